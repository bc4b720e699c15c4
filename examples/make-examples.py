#!/usr/bin/env python3
"""Writes the sample drawings of this folder: LOGO.ANS, SUNSET.ANS and PALETTE.ANS.

Each is drawn the way many editors save art: a full colour sequence before every cell or run,
absolute cursor positions where relative moves would do, frames drawn with up, down and back
moves. kestralo shows the same pictures in fewer bytes. Run it again to make them anew; the
output is the same on every run.
"""

from pathlib import Path

ESC = b"\x1b"

# CP437 characters.
FULL, LOWER_HALF, UPPER_HALF = b"\xdb", b"\xdc", b"\xdf"
LIGHT, MEDIUM, DARK = b"\xb0", b"\xb1", b"\xb2"
DOUBLE_H, DOUBLE_V = b"\xcd", b"\xba"
DOUBLE_TL, DOUBLE_TR, DOUBLE_BL, DOUBLE_BR = b"\xc9", b"\xbb", b"\xc8", b"\xbc"

# ANSI colour numbers.
BLACK, RED, GREEN, BROWN, BLUE, MAGENTA, CYAN, WHITE = range(8)


def sgr(foreground, background=BLACK, bright=False, blink=False):
    """A complete colour sequence, the way editors repeat it before every cell."""
    parts = ["0"]
    if bright:
        parts.append("1")
    if blink:
        parts.append("5")
    parts += [f"3{foreground}", f"4{background}"]
    return ESC + b"[" + ";".join(parts).encode() + b"m"


def goto(row, col):
    return ESC + f"[{row};{col}H".encode()


def up(n=1):
    return ESC + f"[{n}A".encode()


def down(n=1):
    return ESC + f"[{n}B".encode()


def right(n=1):
    return ESC + f"[{n}C".encode()


def left(n=1):
    return ESC + f"[{n}D".encode()


CLEAR = ESC + b"[0m" + ESC + b"[2J"
END = ESC + b"[0m\r\n"

# A 5x5 block font for the logo.
FONT = {
    "A": [".###.", "#...#", "#####", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#"],
    "S": [".####", "#....", ".###.", "....#", "####."],
    "I": ["#####", "..#..", "..#..", "..#..", "#####"],
    "R": ["####.", "#...#", "####.", "#..#.", "#...#"],
    "T": ["#####", "..#..", "..#..", "..#..", "..#.."],
}


def frame(top, left_col, height, width, colour):
    """A double-line box: the top left to right, the right side downwards with down-and-back
    moves, the bottom right to left with back moves, the left side upwards."""
    out = bytearray()
    out += goto(top, left_col) + sgr(colour, bright=True) + DOUBLE_TL
    for _ in range(width - 2):
        out += sgr(colour, bright=True) + DOUBLE_H
    out += sgr(colour, bright=True) + DOUBLE_TR
    for _ in range(height - 2):
        out += down() + left() + sgr(colour) + DOUBLE_V
    out += down() + left() + sgr(colour) + DOUBLE_BR
    for _ in range(width - 2):
        out += left(2) + sgr(colour) + DOUBLE_H
    out += left(2) + sgr(colour) + DOUBLE_BL
    for _ in range(height - 2):
        out += up() + left() + sgr(colour) + DOUBLE_V
    return out


def logo():
    """"ANSI ART" in block letters with a drop shadow, in a frame."""
    out = bytearray(CLEAR)
    out += frame(1, 2, 15, 78, BLUE)
    # Two pixel columns per font column keep the letters square.
    words = [("ANSI", 3, 16), ("ART", 9, 22)]
    letter_rows = [(BROWN, True), (BROWN, False), (RED, True), (RED, False), (MAGENTA, False)]
    for word, top, start in words:
        # The shadow first, one pixel down and to the right, then the letters over it.
        for shadow in (True, False):
            for index, letter in enumerate(word):
                for r, line in enumerate(FONT[letter]):
                    for c, pixel in enumerate(line):
                        if pixel != "#":
                            continue
                        row = top + r + (1 if shadow else 0)
                        col = start + index * 12 + 2 * c + (2 if shadow else 0)
                        if shadow:
                            out += goto(row, col) + sgr(BLACK, bright=True) + MEDIUM + MEDIUM
                        else:
                            colour, bright = letter_rows[r]
                            out += goto(row, col) + sgr(colour, bright=bright) + FULL + FULL
    out += goto(15, 60) + sgr(WHITE) + b" self-made sample "
    out += goto(17, 1) + END
    return bytes(out)


def sunset():
    """A sky from deep blue to red, a sun with a glow, and a sea that mirrors it. The rows fill
    all 80 columns and wrap to the next line by themselves."""
    out = bytearray(CLEAR + goto(1, 1))
    width, sky_rows, sea_rows = 80, 10, 5
    sun_col, sun_row, sun_radius = 40, 7, 4.5
    # Bands from top to bottom: (background, shade foreground, bright shade).
    bands = [
        (BLUE, BLACK, False), (BLUE, MAGENTA, False), (MAGENTA, BLUE, False),
        (MAGENTA, RED, False), (RED, MAGENTA, False), (RED, BROWN, False),
        (RED, BROWN, True), (BROWN, RED, True), (BROWN, BROWN, True), (BROWN, WHITE, True),
    ]
    # The colour sequence is written whole whenever the colour changes, and at every row.
    current = None

    def cell(colour, character):
        nonlocal current
        if colour != current:
            current = colour
            out.extend(colour)
        out.extend(character)

    for row in range(1, sky_rows + 1):
        background, shade, bright = bands[row - 1]
        current = None
        for col in range(1, width + 1):
            distance = (((col - sun_col) / 2.0) ** 2 + (row - sun_row) ** 2) ** 0.5
            if distance < sun_radius:
                cell(sgr(BROWN, background, bright=True), FULL)
            elif distance < sun_radius + 1.5:
                cell(sgr(BROWN, background, bright=True), MEDIUM)
            else:
                # A dither that thins out towards the band's lower colour.
                cell(sgr(shade, background, bright=bright), (LIGHT, MEDIUM, LIGHT, b" ")[(col + row) % 4])
    for row in range(sea_rows):
        current = None
        for col in range(1, width + 1):
            if abs(col - sun_col) < (sun_radius * 2 - row * 2) and (col + row) % 3 != 0:
                cell(sgr(BROWN, BLUE, bright=True), UPPER_HALF if row % 2 else LOWER_HALF)
            else:
                cell(sgr(CYAN, BLUE, bright=(col % 7 == 0)), (LIGHT, b" ", MEDIUM, b" ", b" ")[(col + 2 * row) % 5])
    out += END
    return bytes(out)


def palette():
    """Every foreground on every background, drawn column by column with absolute moves."""
    out = bytearray(CLEAR)
    out += goto(1, 3) + sgr(WHITE, bright=True) + b"Colour chart: 16 foregrounds on 8 backgrounds"
    for fg in range(16):
        for bg in range(8):
            row, col = 3 + bg, 3 + fg * 4
            out += goto(row, col) + sgr(fg % 8, bg, bright=fg >= 8) + DARK + MEDIUM + LIGHT
    # A row of half blocks that mixes neighbouring colours.
    for fg in range(8):
        for step in range(8):
            out += goto(12, 3 + fg * 8 + step) + sgr(fg, (fg + 1) % 8, bright=step >= 4)
            out += UPPER_HALF if step % 2 else LOWER_HALF
    out += goto(14, 1) + END
    return bytes(out)


def main():
    folder = Path(__file__).resolve().parent
    for name, draw in (("LOGO.ANS", logo), ("SUNSET.ANS", sunset), ("PALETTE.ANS", palette)):
        (folder / name).write_bytes(draw())


if __name__ == "__main__":
    main()
