// The optimizer engine: it interprets an ANSI byte stream into a screen model and writes the
// shortest stream that makes a terminal show the same picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/byte_forms.h"
#include "engine/screen_model.h"
#include "picture/display_target.h"

namespace kestralo {

class PictureRecorder;
class TargetStream;

// The switches the engine reads.
struct EngineOptions {
  bool linear = false;           // /L: drawing shown top-down on a scrolling screen
  bool compressSpaces = false;   // /S: drop spaces and invisible characters (with /L only)
  bool preserveUnknown = false;  // /P: copy unrecognised sequences
  bool finalScreen = false;      // /Z
  // The display the output is for; a target other than dos implies /Z. An input that is not a
  // still picture is written as its stream output in the target's glyphs and colours.
  const DisplayTarget* target = &kDosTarget;
};

class Engine {
 public:
  // A fresh engine: tables and model defaults in place, emit state reset as for a new file.
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Sets the model defaults (width 80, colours 7 on 0, cursor home, full scroll region) and
  // the emit state of a new file.
  void initEngine();
  // Takes the drawing width when it lies in 8..4096 (kMinWidth..kMaxWidth); returns whether it
  // was taken.
  bool applyWidth(int width);
  // Whether blink shows as a bright background (iCE colours, as a SAUCE record says), for the
  // targets that write it as such; set for each file before it is read, as the width is.
  void applyIceColours(bool iceColours);
  // Whether LF is read as CR LF, as for a file whose lines end in LF alone (DOS reads LF as one
  // row down in the same column); set for each file before it is read, as the width is.
  void applyLineFeedReturns(bool returns) { lineFeedReturns_ = returns; }

  // Per-file reset: every file starts from the ground state, whatever the files before it
  // left. The model's colours, cursor, scroll region and saved cursor, the whole emit state
  // and the interpreter's state (no sequence open, an empty parameter buffer, workNumber 0)
  // are set as at the start of a run; only the width is kept. A sequence still open at the
  // end of a file is thereby never written, also with /P.
  void resetForFile();
  // Interprets one chunk: `out` is emptied, then receives the bytes for this chunk.
  void interpretChunk(std::string_view chunk, std::string& out);
  // Appends the end-of-input codes: the model's colours, a move to the model's cursor,
  // and the colours again.
  void finishFile(std::string& out);

  // The colour and cursor encoders. Each appends its bytes to `out` and updates the emit state.
  // The colours asked for are the attribute with the model's RGB colours.
  void encodeAttribute(TextAttribute attribute, std::string& out);
  void encodeMove(int fromRow, int fromCol, int toRow, int toCol, std::string& out);
  void emitMoveAndAttribute(int fromRow, int fromCol, int toRow, int toCol, TextAttribute attribute,
                            std::string& out);

  // Returning forms of the encoders, for callers that want the bytes alone.
  std::string encodeAttribute(TextAttribute attribute);
  std::string encodeMove(int fromRow, int fromCol, int toRow, int toCol);
  std::string emitMoveAndAttribute(int fromRow, int fromCol, int toRow, int toCol,
                                   TextAttribute attribute);

  TextAttribute packAttribute() const { return kestralo::packAttribute(model); }

  // Interpreter state that outlives a chunk, up to the end of the file.
  int escapeState() const { return escapeState_; }
  std::string_view paramBuffer() const { return {paramBuffer_, paramLength_}; }
  int workNumber() const { return workNumber_; }

  // /Z: a still picture written again from its final screen (picture/picture_recorder.h says
  // which inputs are still pictures). After resetForFile, beginPicture starts a recording pass;
  // recordChunk interprets each chunk as interpretChunk does, its output dropped, and draws its
  // text into the final screen as well. It returns false as soon as the input proves to be no
  // still picture: the caller then stops and calls abandonPicture, which gives the final
  // screen's memory back, and converts the input from its start, after resetForFile, as
  // without /Z. At the end of the input endPicture tells whether it is a still picture;
  // nextPictureBytes then appends its rewrite, piece by piece, until it returns false.
  // pictureSize tells the rewrite's bytes before it is given; dropPicture ends a still
  // picture without giving it, when the input is to be written as it is instead.
  void beginPicture();
  bool recordChunk(std::string_view chunk);
  bool endPicture();
  std::uint64_t pictureSize();
  bool nextPictureBytes(std::string& out);
  void dropPicture();
  void abandonPicture();
  // The most bytes the cells of a picture's final screen may take (64 MiB unless set); a
  // picture that needs more is converted as without /Z.
  void limitPicture(std::size_t bytes) { pictureLimit_ = bytes; }

  ScreenModel model;
  EmitState emit;
  EngineOptions options;

  static constexpr std::size_t kParamCapacity = 256;

 private:
  enum class TextAction { emit, substitute, skip };

  // The output under construction. The bytes of a public call are written to outPos_ in
  // the engine's own buffer, which makes the hot path free of per-byte capacity checks and
  // string bookkeeping; the call hands them to its `out` at its end. Every writer reserves
  // the room it needs first (reserveOutput), so outPos_ never passes outEnd_.
  // beginOutput also works out rgbInPlay_ for the call.
  void beginOutput();
  void appendOutputTo(std::string& out) const;
  // The stream's output of a call, in a UTF-8 target's glyphs and colours for such a target.
  void appendStreamOutputTo(std::string& out);
  void reserveOutput(std::size_t bytes) {
    if (static_cast<std::size_t>(outEnd_ - outPos_) < bytes) growOutput(bytes);
  }
  void growOutput(std::size_t bytes);
  std::size_t outputOffset() const { return static_cast<std::size_t>(outPos_ - output_.data()); }
  void put(char c) { *outPos_++ = c; }

  // The encoders writing into the output buffer. The colours they bring the terminal to are
  // the attribute with the model's RGB colours.
  void writeAttribute(TextAttribute attribute);
  void writeMove(int fromRow, int fromCol, int toRow, int toCol);
  void writeMoveAndAttribute(int fromRow, int fromCol, int toRow, int toCol,
                             TextAttribute attribute);
  // Whether spaces may move right once the attribute is in force (writeAttribute).
  bool spacesMayMoveAfter(TextAttribute attribute) const;
  void writeRightMove(int fromCol, int toCol);

  // The interpreter's loop over a chunk's bytes while no RGB colours are in play, one copy
  // for /L /S and one for the rest, each once more for the recording pass of /Z. It stops
  // after a true-colour sequence that brings them into play and returns where it stopped;
  // the rest of the chunk goes to interpretTrueColourBytes, which takes the general steps
  // only.
  template <bool compressing, bool recording>
  const unsigned char* interpretBytes(const unsigned char* p, const unsigned char* end);
  template <bool recording>
  void interpretTrueColourBytes(const unsigned char* p, const unsigned char* end);

  // Text: runs of text; `limit` ends the readable input (at least text + length).
  void writeTextRun(const unsigned char* text, std::size_t length, const unsigned char* limit);
  void writeCompressedTextRun(const unsigned char* text, std::size_t length,
                              const unsigned char* limit);
  const unsigned char* handleShortBlackRun(const unsigned char* text, const unsigned char* end);
  void handleTextChar(unsigned char c);
  TextAction classifyText(unsigned char c) const;
  void writeLineEndForm(unsigned char c);
  void advanceCursor();
  // Mostly the count ends before the last column is passed.
  void advanceCursorBy(std::size_t count) {
    if (model.col < model.width && count <= static_cast<std::size_t>(model.width - model.col)) {
      model.col += static_cast<int>(count);
    } else {
      advanceCursorAcross(count);
    }
  }
  void advanceCursorAcross(std::size_t count);
  void appendModelMove();

  // Control characters
  void handleControl(unsigned char c);
  void lineFeed();

  // Escape sequences
  const unsigned char* continueEscape(const unsigned char* p, const unsigned char* end);
  void afterEscape(unsigned char c);
  void collectParameters(const unsigned char* bytes, std::size_t count);
  const unsigned char* handleWholeSequence(const unsigned char* sequence, const unsigned char* end);
  const unsigned char* handleSimpleColours(const unsigned char* sequence, const unsigned char* end);
  void handleFinal(unsigned char c);
  void applyColours();
  void applyColours(const char* text, std::size_t length);
  void trueColour();
  void copyUnknown(unsigned char final);

  // Ends the model's RGB colours of these planes (kForegroundPlane, kBackgroundPlane).
  void endModelRgb(unsigned planes);

  // Cursor, erase and scroll-region sequences
  void cursorUp();
  void cursorDown();
  void cursorForward();
  void cursorBack();
  void cursorPosition();
  void saveCursor();
  void restoreCursor();
  void eraseOrEdit(unsigned char final);
  void scrollRegion();

  // Parameter values of the sequence in paramBuffer; each stores into `dest` only when the
  // value fits 16 bits.
  void firstParameter(int& dest) const;
  // Returns false when there is no ";".
  bool secondParameter(int& dest) const;
  int firstSemicolonPosition() const;

  // The colour encoder's bytes, written into a buffer of at least kColourBytesMax bytes;
  // returns their number. Without RGB colours in play they are those of attributeBytes, the
  // SGR sequence alone (from the cache below); otherwise trueColourBytes writes them.
  std::size_t colourBytes(const Colours& colours, char* buffer);
  std::size_t attributeBytes(TextAttribute attribute, char* buffer);
  std::size_t trueColourBytes(const Colours& colours, char* buffer);
  // writeAttribute without and with RGB colours in play.
  void writePaletteAttribute(TextAttribute attribute);
  void writeTrueColours(TextAttribute attribute);
  // The SGR sequence to `attribute`. It also ends the RGB colour of the planes in
  // `planesToEnd` (kForegroundPlane, kBackgroundPlane), and its reset form is taken as
  // `resetExtra` bytes longer.
  std::size_t composeAttribute(TextAttribute attribute, unsigned planesToEnd,
                               std::size_t resetExtra, char* buffer) const;

  // The SGR sequence takes at most kAttributeBytesMax bytes, and a true-colour sequence for
  // each plane may follow it.
  static constexpr std::size_t kAttributeBytesMax = 16;
  static constexpr std::size_t kColourBytesMax =
      kAttributeBytesMax + 2 * forms::kTrueColourLengthMax;

  // Colour changes encoded recently, without RGB colours. The encoding depends only on the
  // old and the new attribute, and a drawing repeats the same few changes over and over.
  struct AttributeCacheEntry {
    std::int16_t from = -2;  // no entry
    std::int16_t to = -2;
    std::uint8_t length = 0;
    char bytes[kAttributeBytesMax] = {};
  };
  static constexpr std::size_t kAttributeCacheSize = 4096;
  std::array<AttributeCacheEntry, kAttributeCacheSize> attributeCache_{};

  // Colour sequences seen recently, by their bytes after "ESC[" up to and including the
  // "m" (at most eight, as one word). Such a sequence does the same to any colours: it keeps
  // some bits of the foreground and background and sets others, and leaves workNumber at a
  // fixed value. Sequences that depend on the colours or on workNumber (reverse, concealed,
  // a value too large) are not kept. The cache serves interpretBytes only, while no RGB
  // colour is in play: the RGB colours a sequence ends are not part of its effect here.
  // The keep and set masks of both colours are held as one word each, laid out as the
  // model's foreground and background, so that one step applies them to both.
  struct ColourSequenceEntry {
    std::uint64_t key = 0;  // no entry: a real key holds at least the "m"
    std::uint64_t keep = ~std::uint64_t{0};
    std::uint64_t set = 0;
    int workNumber = 0;
  };
  static constexpr int kColourSequenceCacheBits = 10;
  static constexpr std::size_t kColourSequenceCacheSize = std::size_t{1}
                                                          << kColourSequenceCacheBits;
  std::array<ColourSequenceEntry, kColourSequenceCacheSize> colourSequenceCache_{};
  static bool composeColourSequence(const unsigned char* parameters, std::size_t count,
                                    ColourSequenceEntry& entry);
  const unsigned char* handleShortSequence(const unsigned char* sequence, const unsigned char* end);

  // Whether an RGB colour may be in force in the model or on the terminal. While it is false
  // neither shows one, and the colour work keeps to its RGB-free paths, which are those of
  // drawings without RGB colours. It is worked out from the state at the start of every
  // public call that writes, and set by a true-colour sequence.
  bool rgbInPlay_ = false;

  int escapeState_ = 0;
  char paramBuffer_[kParamCapacity] = {};
  std::size_t paramLength_ = 0;
  int workNumber_ = 0;

  // The recording pass of /Z.
  // A run of text from the model's cursor on, drawn into the final screen.
  void recordText(const unsigned char* text, const unsigned char* end);
  // Sequences that the final screen of a still picture cannot hold, and a clear of the screen.
  void spoilPicture();
  void clearPicture();
  bool pictureStill() const;
  std::unique_ptr<PictureRecorder> recorder_;
  bool coloursSet_ = false;  // whether the input set colours
  std::size_t pictureLimit_ = std::size_t{64} << 20;
  bool iceColours_ = false;
  bool lineFeedReturns_ = false;
  // The stream output in a UTF-8 target's forms; none for the other targets.
  std::unique_ptr<TargetStream> targetStream_;

  static constexpr std::size_t kInitialOutputCapacity = 4096;
  std::vector<char> output_ = std::vector<char>(kInitialOutputCapacity);
  // Valid only during a public call that writes (set by beginOutput).
  char* outPos_ = nullptr;
  char* outEnd_ = nullptr;
};

}  // namespace kestralo
