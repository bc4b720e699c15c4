// Small helpers that write the byte forms of the output: decimal counts, the cursor
// sequences and the true-colour sequence, and the cursor forms' lengths (so candidates can be
// compared before any is built). Each writer puts its bytes at `p`, which must have room for them
// (at most kMaxFormLength for one form), and returns the position after them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestralo::forms {

inline constexpr char kEsc = 27;

// Room that any single fixed form below needs: "ESC[" and two numbers of an int, ";" and a
// final byte.
inline constexpr std::size_t kMaxFormLength = 2 + 11 + 1 + 11 + 1;

// Number of decimal digits of a non-negative number.
constexpr int decimalLength(int n) {
  if (n < 10) return 1;  // most numbers written are small: colour values, counts
  if (n < 100) return 2;
  if (n < 1000) return 3;
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

inline char* writeDecimal(char* p, int n) {
  if (static_cast<unsigned>(n) < 10) {
    *p = static_cast<char>('0' + n);
    return p + 1;
  }
  if (static_cast<unsigned>(n) < 100) {
    p[0] = static_cast<char>('0' + n / 10);
    p[1] = static_cast<char>('0' + n % 10);
    return p + 2;
  }
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (length > 0) *p++ = digits[--length];
  return p;
}

inline char* writeCsi(char* p) {
  p[0] = kEsc;
  p[1] = '[';
  return p + 2;
}

// "ESC[" final for a count of 1, else "ESC[" n final.
inline char* writeCounted(char* p, int n, char final) {
  p = writeCsi(p);
  if (n != 1) p = writeDecimal(p, n);
  *p = final;
  return p + 1;
}

constexpr int countedLength(int n) {
  return n == 1 ? 3 : 3 + decimalLength(n);
}

// "ESC[" row "H" for column 1, else "ESC[" row ";" col "H".
inline char* writeAbsolute(char* p, int row, int col) {
  p = writeDecimal(writeCsi(p), row);
  if (col != 1) {
    *p++ = ';';
    p = writeDecimal(p, col);
  }
  *p = 'H';
  return p + 1;
}

constexpr int absoluteLength(int row, int col) {
  return col == 1 ? 3 + decimalLength(row) : 4 + decimalLength(row) + decimalLength(col);
}

// The move right from column 1 to column `col`: nothing for column 1.
inline char* writeRightFromFirst(char* p, int col) {
  return col > 1 ? writeCounted(p, col - 1, 'C') : p;
}

constexpr int rightFromFirstLength(int col) {
  return col > 1 ? countedLength(col - 1) : 0;
}

// "ESC[" plane ";" R ";" G ";" B "t" for the colour 0xRRGGBB: plane '0' is the background,
// '1' the foreground; and its length.
inline constexpr std::size_t kTrueColourLengthMax = 2 + 2 + 3 * 4;

constexpr int trueColourLength(std::uint32_t rgb) {
  return 7 + decimalLength(static_cast<int>(rgb >> 16 & 0xFF)) +
         decimalLength(static_cast<int>(rgb >> 8 & 0xFF)) +
         decimalLength(static_cast<int>(rgb & 0xFF));
}

inline char* writeTrueColour(char* p, char plane, std::uint32_t rgb) {
  p = writeCsi(p);
  *p++ = plane;
  for (int shift = 16; shift >= 0; shift -= 8) {
    *p++ = ';';
    p = writeDecimal(p, static_cast<int>(rgb >> shift & 0xFF));
  }
  *p = 't';
  return p + 1;
}

}  // namespace kestralo::forms
