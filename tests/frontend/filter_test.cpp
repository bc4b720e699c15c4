// The filter over standard streams of its own: a file that can be read at any offset, or a
// pipe that delivers its bytes in pieces, and an output that can be made to fail.
#include "frontend/filter.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "frontend/binary_pictures.h"
#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"
#include "frontend/program.h"
#include "frontend/sauce.h"
#include "test_support.h"

namespace kestralo {
namespace {

class FakeStreams final : public platform::StandardStreams {
 public:
  std::string input;
  bool seekable = false;
  std::size_t perRead = 1000;  // a pipe delivers at most this much per read
  int interruptEvery = 0;      // every so many reads is interrupted by a signal first
  std::int64_t failReadAt = -1;
  bool outOfMemory = false;                         // a read runs out of memory
  std::size_t failWritesAfter = std::string::npos;  // bytes taken before writes fail
  bool readerGoesAway = false;  // the failing writes find the reader of the pipe gone
  std::string output;

  std::int64_t inputLength() override {
    return seekable ? static_cast<std::int64_t>(input.size()) : -1;
  }
  std::int64_t read(char* buffer, std::size_t size) override {
    if (outOfMemory) throw std::bad_alloc();
    if (interruptEvery > 0 && ++reads_ % interruptEvery == 0) return kInterrupted;
    if (failReadAt >= 0 && static_cast<std::int64_t>(position_) >= failReadAt) {
      lastError_ = EIO;
      return -1;
    }
    const std::size_t n = std::min({size, perRead, input.size() - position_});
    std::copy_n(input.data() + position_, n, buffer);
    position_ += n;
    return static_cast<std::int64_t>(n);
  }
  std::int64_t readAt(std::int64_t offset, char* buffer, std::size_t size) override {
    EXPECT_TRUE(seekable);
    if (failReadAt >= 0 && offset >= failReadAt) {
      lastError_ = EIO;
      return -1;
    }
    const auto start = std::min(input.size(), static_cast<std::size_t>(offset));
    const std::size_t n = std::min(size, input.size() - start);
    std::copy_n(input.data() + start, n, buffer);
    return static_cast<std::int64_t>(n);
  }
  bool write(std::string_view bytes) override {
    if (output.size() + bytes.size() > failWritesAfter) {
      lastError_ = ENOSPC;
      return false;
    }
    output += bytes;
    return true;
  }
  bool readerGone() const override { return readerGoesAway; }
  // A failed read is an I/O error, a failed write a full disk.
  int lastError() const override { return lastError_; }

 private:
  std::size_t position_ = 0;
  int reads_ = 0;
  int lastError_ = 0;
};

class FakeSignals final : public platform::Signals {
 public:
  int signal = 0;
  int pendingSignal() override { return signal; }
  int guardOutput(const std::string&) override { return 0; }
  void releaseOutput(int) override {}
  void reserveGuards(int) override {}
};

// A record whose FileSize field the conversion sets, with a comment block before it. With a
// width, it is the record of an ANSI drawing of that width.
std::string metadata(int commentLines, int width = 0) {
  std::string bytes = "\x1a";
  if (commentLines > 0) {
    bytes += "COMNT" + std::string(kSauceCommentLineSize * commentLines, 'c');
  }
  std::string record = "SAUCE00Title";
  record.resize(kSauceRecordSize, ' ');
  if (width != 0) {
    record[94] = 1;  // a character file
    record[95] = 1;  // of ANSI
    record[96] = static_cast<char>(width);
    record[97] = 0;
  }
  record[104] = static_cast<char>(commentLines);
  return bytes + record;
}

constexpr std::size_t kLimit = 40'000;  // the hold limit of these tests

class FilterTest : public ::testing::Test {
 protected:
  int run(const Options& options = {}) {
    messages_.clear();
    platform::Console console(
        [this](std::string_view bytes) {
          messages_ += bytes;
          return true;
        },
        false);
    FilterStreams filter{streams_, console};
    return runFilter(options, filter, signals_, kLimit);
  }

  FakeStreams streams_;
  FakeSignals signals_;
  std::string messages_;
};

// Whatever the kind of input and its size, standard output gets what a file of the same
// bytes converts to: a pipe too long to hold is kept in an unnamed temporary file.
TEST_F(FilterTest, ConvertsAsAFileIsConverted) {
  const std::string art = testing::sampleArt(100'000, 4) + std::string(150, 'x');
  struct Case {
    const char* name;
    std::string input;
  };
  const Case cases[] = {
      {"empty", ""},
      {"a record alone", metadata(0, 160)},
      {"shorter than a record", art.substr(0, 100)},
      {"a chunk", art.substr(0, kChunkSize)},
      {"within the limit, with a record", art.substr(0, 30'000) + metadata(2, 160)},
      {"at the limit", art.substr(0, kLimit - 1000) + metadata(0).substr(0, 1000)},
      {"past the limit", art},
      {"past the limit, with a record", art + metadata(3, 132)},
      // The drawing ends on a chunk boundary, and the comment block is full.
      {"past the limit, a full comment block", art.substr(0, 200 * kChunkSize) + metadata(255)},
      {"past the limit, a record alone at the end", art.substr(0, kLimit) + metadata(0, 80)},
  };
  for (const Case& c : cases) {
    for (bool seekable : {true, false}) {
      for (int widthSwitch : {0, 100}) {
        SCOPED_TRACE(std::string(c.name) + (seekable ? ", seekable" : ", a pipe") + ", /W" +
                     std::to_string(widthSwitch));
        streams_ = FakeStreams();
        streams_.input = c.input;
        streams_.seekable = seekable;
        streams_.perRead = widthSwitch == 0 ? std::size_t{1} << 20 : 777;
        Options options;
        options.linear = true;
        options.width = widthSwitch;
        EXPECT_EQ(run(options), kExitSuccess);
        if (c.input.ends_with(metadata(2, 160)) || c.input.ends_with(metadata(3, 132))) {
          Engine plain;
          ASSERT_NE(convertFileBytes(plain, c.input), convertFileBytes(plain, c.input, 80));
        }
        Engine engine(EngineOptions{true, false, false});
        EXPECT_EQ(streams_.output, convertFileBytes(engine, c.input, widthSwitch));
        EXPECT_EQ(messages_, "");
      }
    }
  }
}

// With /Z a still picture is written again, from a redirected file or a pipe of any length.
// Only where no temporary file can be made does a pipe too long to hold go without /Z, and
// with the width of /W or 80, saying so.
TEST_F(FilterTest, WithZAStillPictureIsWrittenAgain) {
  const std::string still = testing::sampleArt(20'000) + metadata(1);
  const std::string longStill = testing::sampleArt(kLimit + 10'000) + metadata(1, 132);
  Options options;
  options.finalScreen = true;
  for (const std::string* input : {&still, &longStill}) {
    for (bool seekable : {true, false}) {
      streams_ = FakeStreams();
      streams_.input = *input;
      streams_.seekable = seekable;
      EXPECT_EQ(run(options), kExitSuccess);
      Engine withZ(EngineOptions{false, false, false, true}), without;
      EXPECT_EQ(streams_.output, convertFileBytes(withZ, *input)) << seekable;
      EXPECT_NE(streams_.output, convertFileBytes(without, *input)) << seekable;
      EXPECT_EQ(messages_, "");
    }
  }
  // A still picture whose rewrite would be larger comes out as it is.
  const std::string fullRows = testing::fullRowsArt(20);
  for (bool seekable : {true, false}) {
    streams_ = FakeStreams();
    streams_.input = fullRows + metadata(1);
    streams_.seekable = seekable;
    EXPECT_EQ(run(options), kExitSuccess);
    Engine withZ(EngineOptions{false, false, false, true});
    EXPECT_EQ(streams_.output, convertFileBytes(withZ, streams_.input)) << seekable;
    EXPECT_EQ(streams_.output.substr(0, fullRows.size()), fullRows) << seekable;
    EXPECT_EQ(streams_.output.size(), streams_.input.size()) << seekable;
  }

  const char* const temporaryFolder = std::getenv("TMPDIR");
  const std::string saved = temporaryFolder != nullptr ? temporaryFolder : "";
  ::setenv("TMPDIR", "/nonexistent/kestralo", 1);
  streams_ = FakeStreams();
  streams_.input = longStill;
  EXPECT_EQ(run(options), kExitSuccess);
  if (temporaryFolder != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  Engine without;
  EXPECT_EQ(streams_.output, convertFileBytes(without, longStill, 80));
  EXPECT_EQ(messages_,
            "No temporary file for standard input: No such file or directory.\r\n"
            "/Z was not used: the pipe was too long to hold.\r\n"
            "The SAUCE record's width of 132 was not used: the pipe was too long to hold.\r\n");
}

// An XBin, or a BIN told by its record (a pipe has no name to tell one by), is converted with
// /Z as the run converts it, from a redirected file or a pipe; without /Z it goes on as it
// came. What the output cannot carry is told.
TEST_F(FilterTest, PicturesStoredAsCellsAreConvertedWithZ) {
  using namespace std::string_literals;
  std::string binRecord = metadata(0);
  binRecord[1 + 94] = 5;  // BinaryText
  binRecord[1 + 95] = 1;  // of 2 columns
  const struct {
    const char* name;
    std::string input;
    BinaryPictureKind kind;
    const char* note;
  } cases[] = {
      {"XBin",
       "XBIN\x1a\x02\x00\x01\x00\x10\x00"
       "A\x07"
       "B\x1f"s,
       BinaryPictureKind::xbin, ""},
      {"XBin of its own font",
       "XBIN\x1a\x02\x00\x01\x00\x08\x02"s + std::string(8 * 256, '\0') +
           "A\x07"
           "B\x1f",
       BinaryPictureKind::xbin, "its own font is not kept\r\n"},
      {"BIN with its record",
       "A\x07"
       "B\x1f"
       "C\x4e"s +
           binRecord,
       BinaryPictureKind::bin, ""},
  };
  for (const auto& c : cases) {
    const std::string_view input = c.input;
    const SauceLayout layout = findSauce(
        input.size(), input.substr(input.size() - std::min(input.size(), kSauceTailSize)));
    const std::string expected =
        convertBinaryPicture(input.substr(0, layout.contentLength),
                             input.substr(layout.contentLength), layout, c.kind, kDosTarget)
            .output;
    for (bool seekable : {true, false}) {
      for (bool finalScreen : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + (seekable ? ", seekable" : ", a pipe") +
                     (finalScreen ? ", /Z" : ""));
        streams_ = FakeStreams();
        streams_.input = c.input;
        streams_.seekable = seekable;
        Options options;
        options.finalScreen = finalScreen;
        EXPECT_EQ(run(options), kExitSuccess);
        if (finalScreen) {
          EXPECT_EQ(streams_.output, expected);
          EXPECT_EQ(messages_, c.note);
        } else {
          EXPECT_EQ(streams_.output, c.input);
          EXPECT_EQ(messages_, "kestralo: standard input: "s +
                                   std::string(binaryPictureName(c.kind)) +
                                   "; /Z converts it; written as it is.\r\n");
        }
      }
    }
  }
}

TEST_F(FilterTest, FailuresEndItWithAMessage) {
  struct Case {
    bool seekable;
    std::int64_t failReadAt;
    std::size_t failWritesAfter;
    int signal;
    std::string message;
    int status;
    bool readerGone = false;
  };
  const Case cases[] = {
      {true, 5000, std::string::npos, 0, "kestralo: standard input: Input/output error",
       kExitFailure},
      {false, 5000, std::string::npos, 0, "kestralo: standard input: Input/output error",
       kExitFailure},
      {false, 50'000, std::string::npos, 0, "kestralo: standard input: Input/output error",
       kExitFailure},
      {true, -1, 100, 0, "kestralo: standard output: No space left on device", kExitFailure},
      {false, -1, 100, 0, "kestralo: standard output: No space left on device", kExitFailure},
      {false, -1, std::string::npos, 15, "Aborted.", 128 + 15},
      // The reader went away: no message, as cat gives none.
      {false, -1, 100, 0, "", kExitReaderGone, true},
  };
  for (const Case& c : cases) {
    streams_ = FakeStreams();
    streams_.input = testing::sampleArt(200'000, 5) + metadata(1);
    streams_.seekable = c.seekable;
    streams_.failReadAt = c.failReadAt;
    streams_.failWritesAfter = c.failWritesAfter;
    streams_.readerGoesAway = c.readerGone;
    signals_.signal = c.signal;
    EXPECT_EQ(run(), c.status) << c.message;
    EXPECT_EQ(messages_, c.message.empty() ? "" : c.message + "\r\n");
    EXPECT_LE(streams_.output.size(), 200'000u);  // the record never came after a failure
  }
}

// A signal while the filter waits for input: the wait ends, and so does the filter when the
// signal is one that ends the program; other signals are waited through.
TEST_F(FilterTest, AnInterruptedReadGoesOnUnlessASignalIsPending) {
  streams_.input = testing::sampleArt(50'000, 6);
  streams_.interruptEvery = 3;
  EXPECT_EQ(run(), kExitSuccess);
  Engine engine;
  EXPECT_EQ(streams_.output, convertFileBytes(engine, streams_.input));  // at 80

  streams_ = FakeStreams();
  streams_.input = testing::sampleArt(50'000, 6);
  streams_.interruptEvery = 1;
  signals_.signal = 2;
  EXPECT_EQ(run(), 128 + 2);
  EXPECT_EQ(messages_, "Aborted.\r\n");
  EXPECT_EQ(streams_.output, "");
}

// Even a failure that ends the whole program leaves standard output to the drawing.
TEST_F(FilterTest, RunningOutOfMemoryIsToldOnTheMessageConsole) {
  streams_.input = testing::sampleArt(10'000, 7);
  streams_.outOfMemory = true;
  std::string standardOutput;
  platform::Console console(
      [&](std::string_view bytes) {
        standardOutput += bytes;
        return true;
      },
      false);
  platform::Console messageConsole(
      [this](std::string_view bytes) {
        messages_ += bytes;
        return true;
      },
      false);
  platform::NoKeyboard keyboard;
  Platform platform{console, keyboard, platform::systemFiles(), signals_};
  FilterStreams filter{streams_, messageConsole};
  EXPECT_EQ(runProgram({"-"}, platform, filter), kExitFailure);
  EXPECT_EQ(standardOutput, "");
  EXPECT_EQ(streams_.output, "");
  EXPECT_NE(messages_.find("ERROR: Out of memory."), std::string::npos) << messages_;
}

}  // namespace
}  // namespace kestralo
