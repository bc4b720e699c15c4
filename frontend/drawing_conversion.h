// The conversion of one input, whatever it comes from and goes to: a file of the run or of
// one of its jobs, the filter's redirected file, or a pipe held in memory or kept in an
// unnamed file. The benchmarks and the tests go the same way, through convertFileBytes.
//
// One input is converted in these steps:
//   1. the SAUCE record at its end (with its comment block and the Ctrl-Z before them) is
//      found and kept out of the engine; it gives the drawing's width and iCE flag;
//   2. with /Z or a display target, a first pass records the drawing into its final screen;
//      a still picture is then written again from that screen, or as it is where that is not
//      smaller;
//   3. any other drawing goes through the engine as a stream, in chunks of 512 bytes;
//   4. the record follows the converted drawing, its FileSize set to the drawing's new size.
// Terminal art (picture/terminal_art.h), found by a scan of the drawing before step 2 or named
// by --input=terminal, takes the place of steps 2 and 3: it is read as a terminal reads it and
// a still picture written again from its final screen, with or without /Z.
//
// An XBin or BIN picture (frontend/binary_pictures.h), told after step 1, is instead read
// whole into a final screen with /Z or a display target and written from it with a SAUCE
// record of ANSI, or skipped without them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "frontend/binary_pictures.h"
#include "frontend/drawing_scan.h"
#include "frontend/sauce.h"
#include "picture/terminal_art.h"

namespace kestralo {

// An input that can be read at any offset.
struct DrawingInput {
  std::uint64_t length = 0;
  // Reads up to `size` bytes from `offset` on: the number read, 0 at the end, -1 on a
  // failure. Fewer than asked for is no end: the next call goes on from there.
  std::function<std::int64_t(std::uint64_t offset, char* buffer, std::size_t size)> readAt;
  // The input's file name, by which a BIN picture is told; empty for an input without one.
  std::string_view name;
};

// What the conversion hands its caller as it goes.
struct ConversionHooks {
  // Takes the next bytes of the output, in blocks of about 64 KiB and a last one; false when
  // they could not be written, which ends the conversion.
  std::function<bool(std::string_view bytes)> write;
  // After each chunk of the drawing: the bytes of the input read so far (the metadata counts
  // once the drawing is through) and whether the input is through. When a drawing turns out
  // to be no still picture it is read again from its start, and the count starts again.
  // False when the conversion is to stop.
  std::function<bool(std::uint64_t done, bool finished)> afterChunk;
};

enum class ConversionEnd {
  converted,    // the whole output went to `write`
  stopped,      // afterChunk said to stop
  readFailed,   // readAt failed
  writeFailed,  // write failed
  skipped,      // not converted, for the reason given; nothing was written
};

struct ConversionResult {
  ConversionEnd end = ConversionEnd::converted;
  std::uint64_t outputSize = 0;  // the bytes handed to `write`
  std::string skipReason;        // for a skipped input: "6000 columns wide, at most 4096"
  // What the report tells of the drawing besides its sizes (of terminal art, or what the
  // output of an XBin or BIN picture could not carry: "its own font is not kept"); empty for
  // none.
  std::string note;
  // The input was an XBin or BIN picture: converted, skipped or given up.
  BinaryPictureKind picture = BinaryPictureKind::none;
};

// How drawings are told apart: --input, and whether a display target was named, which terminal
// art is then written for.
struct DrawingReading {
  InputReading input = InputReading::automatic;
  bool targetNamed = false;
};

// An input held in memory: `bytes`, which must outlive it. It has no name.
DrawingInput heldInput(std::string_view bytes);

// Converts one input of `input.length` bytes with the engine's switches. `widthSwitch` is the
// number after /W, 0 for none; it does not apply to a picture, which gives its own width. The
// engine is reset for the file first; its width and iCE flag are those of a drawing afterwards.
ConversionResult convertDrawing(Engine& engine, const DrawingInput& input, int widthSwitch,
                                const ConversionHooks& hooks, const DrawingReading& reading = {});

// The width a drawing is converted at, decided for each file: the /W number from 8 on (a
// number below 8 is no width), else the width its SAUCE record gives, else for a file of LF
// line ends its widest row where that is 80 columns or more, else 80. A width above kMaxWidth
// is one that the drawing cannot be converted at.
int drawingWidth(int widthSwitch, const SauceLayout& layout, const DrawingFacts& facts = {});

// convertDrawing of an input held in memory: the output.
std::string convertFileBytes(Engine& engine, std::string_view input, int widthSwitch = 0,
                             const DrawingReading& reading = {});

// The drawing alone, no record looked for, at the width and iCE flag the engine has: the
// steps 2 and 3 above. An empty input gives an empty output.
std::string convertBytes(Engine& engine, std::string_view input);

}  // namespace kestralo
