#include "frontend/drawing_conversion.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "frontend/conversion.h"
#include "frontend/drawing_scan.h"
#include "picture/binary_picture.h"
#include "picture/terminal_reader.h"

namespace kestralo {
namespace {

constexpr char kCtrlZ = 26;

// Output goes to the caller in blocks of about this size rather than once per chunk.
constexpr std::size_t kWriteBlock = std::size_t{64} * 1024;

// The form terminal art is written in for a display named on the command line, read off the
// display's table: UTF-8 in its colours, or CP437 with or without REP.
TerminalTarget terminalTargetOf(const DisplayTarget& target) {
  if (target.glyphs == GlyphCode::utf8) {
    return target.colours == ColourForms::sixteen ? TerminalTarget::utf8Sixteen
                                                  : TerminalTarget::utf8;
  }
  return target.repeats ? TerminalTarget::syncterm : TerminalTarget::dos;
}

ConversionResult endedAs(ConversionEnd end) {
  ConversionResult result;
  result.end = end;
  return result;
}

// One input's conversion: the output not yet handed on, and how it ended.
class DrawingConversion {
 public:
  DrawingConversion(Engine& engine, const DrawingInput& input, const ConversionHooks& hooks,
                    const DrawingReading& reading = {})
      : engine_(engine), input_(input), hooks_(hooks), reading_(reading) {}

  ConversionResult run(int widthSwitch, bool findRecord) {
    engine_.resetForFile();
    SauceLayout layout{input_.length, 0};
    std::string metadata;
    if (findRecord && !readMetadata(layout, metadata)) return endedAs(ConversionEnd::readFailed);
    if (findRecord) {
      std::string firstBytes;
      if (!readPart(0, std::min<std::uint64_t>(layout.contentLength, kBinaryPictureSignatureBytes),
                    firstBytes))
        return endedAs(ConversionEnd::readFailed);
      if (const BinaryPictureKind kind = binaryPictureKindOf(input_.name, firstBytes, layout);
          kind != BinaryPictureKind::none)
        return convertPicture(kind, layout, metadata);
    }
    DrawingFacts facts;
    if (!scanDrawing(layout.contentLength, facts)) return endedAs(ConversionEnd::readFailed);
    if (findRecord) {
      const int width = drawingWidth(widthSwitch, layout, facts);
      if (width > kMaxWidth) {
        ConversionResult result = endedAs(ConversionEnd::skipped);
        result.skipReason =
            std::to_string(width) + " columns wide, at most " + std::to_string(kMaxWidth);
        return result;
      }
      engine_.applyWidth(width);
      engine_.applyIceColours(layout.iceColours);
    }
    engine_.applyLineFeedReturns(facts.lineFeedsAlone);
    terminalWidth_ = terminalArtWidth(widthSwitch, layout);
    const bool drawingWhole = convertContent(layout.contentLength, facts, layout.metadataLength);
    if (end_ == ConversionEnd::converted && drawingWhole && layout.metadataLength > 0 &&
        engine_.options.target->keepsRecord && !ownRecord_) {
      setSauceFileSize(metadata, outputSize_);
      // The viewers take the byte in front of the record (or its comment block) for the
      // Ctrl-Z that ends the drawing, and cut it off: a drawing that does not end with one,
      // or with one and its padding of NULs, gets one there, which is metadata.
      if (!endsWithMark_ && metadata.front() != kCtrlZ) metadata.insert(metadata.begin(), kCtrlZ);
      put(metadata);
    }
    if (end_ == ConversionEnd::converted) flush();
    ConversionResult result = endedAs(end_);
    result.outputSize = outputSize_;
    result.note = std::move(note_);
    return result;
  }

 private:
  // The metadata at the end of the input, read before the drawing goes through the engine.
  bool readMetadata(SauceLayout& layout, std::string& metadata) {
    if (input_.length < kSauceRecordSize) return true;
    const std::uint64_t tailSize = std::min<std::uint64_t>(input_.length, kSauceTailSize);
    std::string tail;
    if (!readPart(input_.length - tailSize, tailSize, tail)) return false;
    layout = findSauce(input_.length, tail);
    metadata = tail.substr(tail.size() - layout.metadataLength);
    return true;
  }

  // Reads `length` bytes from `offset` on into `bytes`; false on a failure or an input that
  // ended before them.
  bool readPart(std::uint64_t offset, std::uint64_t length, std::string& bytes) {
    bytes.assign(static_cast<std::size_t>(length), '\0');
    const ChunkReader::ReadFunction read = readerFrom(offset, offset + length);
    for (std::size_t filled = 0; filled < bytes.size();) {
      const std::int64_t got = read(bytes.data() + filled, bytes.size() - filled);
      if (got <= 0) return false;
      filled += static_cast<std::size_t>(got);
    }
    return true;
  }

  // An XBin or BIN picture: read whole (up to the most that a picture can take), converted
  // for the target and written with its record; with neither /Z nor a target, skipped with the
  // switch that converts it named.
  ConversionResult convertPicture(BinaryPictureKind kind, const SauceLayout& layout,
                                  const std::string& metadata) {
    ConversionResult result = endedAs(ConversionEnd::skipped);
    result.picture = kind;
    if (!engine_.options.finalScreen) {
      result.skipReason = std::string(binaryPictureName(kind)) + "; /Z converts it";
      return result;
    }
    std::string content;
    if (!readPart(0, std::min<std::uint64_t>(layout.contentLength, kMaxBinaryPictureBytes + 1),
                  content)) {
      result.end = ConversionEnd::readFailed;
      return result;
    }
    BinaryPictureConversion picture =
        convertBinaryPicture(content, metadata, layout, kind, *engine_.options.target);
    if (!picture.skipReason.empty()) {
      result.skipReason = std::move(picture.skipReason);
      return result;
    }
    result.end = ConversionEnd::converted;
    if (!tell(input_.length, true)) {
      result.end = ConversionEnd::stopped;
      return result;
    }
    put(picture.output);
    flush();
    result.end = end_;
    result.outputSize = outputSize_;
    result.note = std::move(picture.note);
    return result;
  }

  // What the drawing's bytes tell before it is converted, and whether it is terminal art
  // (unless --input names the reading).
  bool scanDrawing(std::uint64_t length, DrawingFacts& facts) {
    DrawingScan scan;
    const bool scanArt = reading_.input != InputReading::dos;
    if (!readBlocks(length, [&](std::string_view part) {
          scan.scan(part);
          if (scanArt) terminalScan_.feed(part);
        }))
      return false;
    facts = scan.finish();
    terminalArt_ = reading_.input == InputReading::terminal ||
                   (reading_.input == InputReading::automatic && terminalScan_.terminalArt());
    return true;
  }

  // Hands the first `length` bytes to `take` in blocks; false when a read failed.
  bool readBlocks(std::uint64_t length, const std::function<void(std::string_view)>& take) {
    std::uint64_t offset = 0;
    const ChunkReader::ReadFunction read = readerFrom(offset, length);
    std::string block(static_cast<std::size_t>(std::min<std::uint64_t>(length, kWriteBlock)), '\0');
    while (offset < length) {
      const std::int64_t got = read(block.data(), block.size());
      if (got < 0) return false;
      if (got == 0) break;
      take(std::string_view(block.data(), static_cast<std::size_t>(got)));
    }
    return true;
  }

  // The terminal-art reading's width: the /W number, else the SAUCE record's, else the
  // widest row (0).
  static int terminalArtWidth(int widthSwitch, const SauceLayout& layout) {
    if (widthSwitch > 0 && widthSwitch <= kMaxTerminalWidth) return widthSwitch;
    return layout.width;
  }

  // A terminal-art drawing up to its Ctrl-Z: its rewrite, or the drawing as it is where it is
  // no still picture or the rewrite is not smaller. What follows the mark is kept as it is
  // where the display keeps the record.
  bool convertTerminalArt(std::uint64_t pictureLength, std::uint64_t length, bool keepsTail) {
    TerminalArtSettings settings;
    settings.width = terminalWidth_;
    settings.keepSequences = engine_.options.preserveUnknown;
    if (reading_.targetNamed) settings.target = terminalTargetOf(*engine_.options.target);
    const bool utf8 = readsAsUtf8(length);
    TerminalArtConversion conversion(settings, utf8);
    std::uint64_t offset = 0;
    ChunkReader reader(readerFrom(offset, pictureLength));
    std::uint64_t done = 0;
    for (bool endOfInput = false; !endOfInput;) {
      std::string_view chunk;
      if (!reader.next(chunk, endOfInput)) {
        end_ = ConversionEnd::readFailed;
        return false;
      }
      done += chunk.size();
      conversion.feed(chunk);
      if (!tell(done, endOfInput)) {
        end_ = ConversionEnd::stopped;
        return false;
      }
    }
    TerminalArtResult result = conversion.finish(pictureLength);
    note_ = std::move(result.note);
    if (result.asIs) {
      // A UTF-8 display gets the picture alone, in valid UTF-8.
      if (engine_.options.target->glyphs == GlyphCode::utf8) return copyAsUtf8(pictureLength, utf8);
      return copyAsItIs(0, length);
    }
    ownRecord_ = result.ownRecord;
    if (!put(result.output) || offset != pictureLength) return false;
    return !keepsTail || ownRecord_ || copyAsItIs(pictureLength, length);
  }

  // Whether terminal art is read as UTF-8. The scan that told it terminal art knows only while
  // its bytes were UTF-8; otherwise a scan of its own counts the characters of several bytes
  // against the malformed ones.
  bool readsAsUtf8(std::uint64_t length) {
    if (terminalScan_.validUtf8()) return terminalScan_.readsAsUtf8();
    TerminalArtScan scan;
    readBlocks(length, [&scan](std::string_view part) { scan.feed(part); });
    return scan.readsAsUtf8();
  }

  // Reads the input on from `offset` up to `end`, moving `offset` along.
  ChunkReader::ReadFunction readerFrom(std::uint64_t& offset, std::uint64_t end) {
    return [this, &offset, end](char* buffer, std::size_t size) -> std::int64_t {
      const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - offset));
      if (wanted == 0) return 0;
      const std::int64_t got = input_.readAt(offset, buffer, wanted);
      if (got > 0) offset += static_cast<std::uint64_t>(got);
      return got;
    };
  }

  // The drawing of the first `length` bytes: rewritten from its final screen, as it is, or
  // as a stream. True when all of it came through, so that the metadata may follow: a file
  // that got shorter while it was read lost its end, and the metadata with it.
  bool convertContent(std::uint64_t length, const DrawingFacts& facts,
                      std::uint64_t metadataLength) {
    if (length == 0) {
      // Nothing to read: the progress of a file of metadata alone is whole at once.
      if (metadataLength > 0) hooks_.afterChunk(input_.length, true);
      return true;
    }
    // The picture ends at the first Ctrl-Z. A display that keeps the record keeps what lies
    // between that mark and the record too, as it is; a terminal would show it as text.
    const bool keepsTail = engine_.options.target->keepsRecord;
    if (terminalArt_) return convertTerminalArt(facts.pictureLength, length, keepsTail);
    // The viewers draw BEL and FF, which the final screen cannot hold, as DOS does not: such
    // a drawing is converted as without /Z.
    if (engine_.options.finalScreen && facts.pictureLength > 0 && !facts.viewerGlyphs) {
      switch (recordPicture(facts.pictureLength)) {
        case PictureOutcome::still:
          if (!rewriteIsSmaller(engine_, facts.pictureLength)) return copyAsItIs(0, length);
          for (bool more = true; more && end_ == ConversionEnd::converted;) {
            const std::size_t before = pending_.size();
            more = engine_.nextPictureBytes(pending_);
            noteEnding(std::string_view(pending_).substr(before));
            outputSize_ += pending_.size() - before;
            if (pending_.size() >= kWriteBlock) flush();
          }
          return !keepsTail || copyAsItIs(facts.pictureLength, length);
        case PictureOutcome::notStill: break;
        case PictureOutcome::stopped: return false;
      }
    }
    return stream(keepsTail ? length : facts.pictureLength);
  }

  // The recording pass of /Z over the first `length` bytes; a stop leaves end_ telling why.
  PictureOutcome recordPicture(std::uint64_t length) {
    std::uint64_t offset = 0;
    ChunkReader reader(readerFrom(offset, length));
    bool saidStop = false;
    const PictureOutcome outcome =
        kestralo::recordPicture(engine_, reader, [&](std::uint64_t read, bool endOfInput) {
          saidStop = !tell(read, endOfInput);
          return !saidStop;
        });
    if (outcome == PictureOutcome::stopped) {
      end_ = saidStop ? ConversionEnd::stopped : ConversionEnd::readFailed;
    }
    return outcome;
  }

  // The first `length` bytes through the engine as a stream, in chunks.
  bool stream(std::uint64_t length) {
    std::uint64_t offset = 0;
    ChunkReader reader(readerFrom(offset, length));
    std::string chunkOutput;
    std::uint64_t done = 0;  // the reader reads ahead of the chunks it hands out
    for (;;) {
      std::string_view chunk;
      bool endOfInput = false;
      if (!reader.next(chunk, endOfInput)) {
        end_ = ConversionEnd::readFailed;
        return false;
      }
      done += chunk.size();
      convertChunk(engine_, chunk, endOfInput, chunkOutput);
      if (!put(chunkOutput)) return false;
      if (!tell(done, endOfInput)) {
        end_ = ConversionEnd::stopped;
        return false;
      }
      if (endOfInput) return offset == length;
    }
  }

  // Tells the progress after `read` bytes; the whole input counts as read at the end.
  bool tell(std::uint64_t read, bool endOfInput) {
    return hooks_.afterChunk(endOfInput ? input_.length : read, endOfInput);
  }

  // The bytes from `from` up to `to` as they are: the drawing where its rewrite would not be
  // smaller, or what follows its picture.
  bool copyAsItIs(std::uint64_t from, std::uint64_t to) {
    std::uint64_t offset = from;
    const std::int64_t copied = copyDrawing(readerFrom(offset, to), to - from,
                                            [this](std::string_view bytes) { return put(bytes); });
    if (copied < 0) end_ = ConversionEnd::readFailed;
    return copied == static_cast<std::int64_t>(to - from);
  }

  // The first `length` bytes of terminal art as they are, for a UTF-8 display (Utf8AsItIs).
  bool copyAsUtf8(std::uint64_t length, bool utf8) {
    Utf8AsItIs translation(utf8);
    std::string translated;
    std::uint64_t offset = 0;
    const std::int64_t copied =
        copyDrawing(readerFrom(offset, length), length, [&](std::string_view bytes) {
          translated.clear();
          translation.translate(bytes, translated);
          return put(translated);
        });
    if (copied < 0) end_ = ConversionEnd::readFailed;
    translated.clear();
    translation.finish(translated);
    return put(translated) && copied == static_cast<std::int64_t>(length);
  }

  // Whether the output so far ends with a Ctrl-Z, or with one and NULs after it.
  void noteEnding(std::string_view bytes) {
    const std::size_t last = bytes.find_last_not_of('\0');
    if (last != std::string_view::npos) endsWithMark_ = bytes[last] == kCtrlZ;
  }

  bool put(std::string_view bytes) {
    noteEnding(bytes);
    pending_ += bytes;
    outputSize_ += bytes.size();
    if (pending_.size() >= kWriteBlock) flush();
    return end_ == ConversionEnd::converted;
  }

  void flush() {
    if (!pending_.empty() && end_ == ConversionEnd::converted && !hooks_.write(pending_)) {
      end_ = ConversionEnd::writeFailed;
    }
    pending_.clear();
  }

  Engine& engine_;
  const DrawingInput& input_;
  const ConversionHooks& hooks_;
  const DrawingReading reading_;
  TerminalArtScan terminalScan_{true};
  bool terminalArt_ = false;
  int terminalWidth_ = 0;
  bool ownRecord_ = false;  // terminal art written for DOS ends with a SAUCE record of its own
  std::string note_;
  ConversionEnd end_ = ConversionEnd::converted;
  std::string pending_;
  std::uint64_t outputSize_ = 0;
  bool endsWithMark_ = false;
};

std::string convertHeld(Engine& engine, std::string_view bytes, int widthSwitch, bool findRecord,
                        const DrawingReading& reading = {}) {
  std::string output;
  const DrawingInput input = heldInput(bytes);
  const ConversionHooks hooks{[&output](std::string_view part) {
                                output += part;
                                return true;
                              },
                              [](std::uint64_t, bool) { return true; }};
  DrawingConversion(engine, input, hooks, reading).run(widthSwitch, findRecord);
  return output;
}

}  // namespace

DrawingInput heldInput(std::string_view bytes) {
  return {bytes.size(),
          [bytes](std::uint64_t offset, char* buffer, std::size_t size) {
            const std::string_view part =
                bytes.substr(std::min<std::uint64_t>(offset, bytes.size()), size);
            std::copy(part.begin(), part.end(), buffer);
            return static_cast<std::int64_t>(part.size());
          },
          {}};
}

ConversionResult convertDrawing(Engine& engine, const DrawingInput& input, int widthSwitch,
                                const ConversionHooks& hooks, const DrawingReading& reading) {
  return DrawingConversion(engine, input, hooks, reading).run(widthSwitch, true);
}

int drawingWidth(int widthSwitch, const SauceLayout& layout, const DrawingFacts& facts) {
  if (widthSwitch >= kMinWidth) return widthSwitch;
  if (layout.width != 0) return layout.width;
  // A file of LF line ends, made for a terminal, goes at its widest row and one column more:
  // in the DOS reading a glyph in the last column takes the cursor on to the next row, where
  // the line end would open an empty row.
  if (facts.lineFeedsAlone && facts.widestRow >= kDefaultWidth) {
    return std::min(facts.widestRow + 1, kMaxWidth);
  }
  return kDefaultWidth;
}

std::string convertFileBytes(Engine& engine, std::string_view input, int widthSwitch,
                             const DrawingReading& reading) {
  return convertHeld(engine, input, widthSwitch, true, reading);
}

std::string convertBytes(Engine& engine, std::string_view input) {
  return convertHeld(engine, input, 0, false);
}

}  // namespace kestralo
