// Real art: every file of ../shared/corpus and of ../shared/corpus-today (today's packs, many
// drawings wider than 80 columns) is converted under three switch sets as the tool converts
// it, at the width its SAUCE record gives, and its output must look like its input at that
// width under two judges, the screen renderer of these tests and ansilove. Where a file
// cannot, the table below says so, names the construct that makes the difference and the
// offset of its first use, and a test checks those bytes. A file that differs without an
// entry fails, and so does an entry whose file no longer differs.
// Pointed at other art ($KESTRALO_CORPUS, $KESTRALO_CORPUS_TODAY), the table holds for the
// files it names that are there; entries for files that are not are passed over, and so is
// linear mode on a file that is not drawn top-down (linear mode is for art drawn top-down,
// which is what the table says of such a file of the shared art).
// The judges compare drawings, the bytes before a SAUCE record: the tool copies the record
// after the converted drawing with a new FileSize, and it is metadata, not picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ansilove.h"
#include "corpus.h"
#include "engine/engine.h"
#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"
#include "screen_renderer.h"

namespace kestralo::look {
namespace {

const CorpusPlace kCorpora[] = {
    {"corpus", "KESTRALO_CORPUS", KESTRALO_CORPUS_DIR},
    {"corpus-today", "KESTRALO_CORPUS_TODAY", KESTRALO_CORPUS_TODAY_DIR},
};

struct SwitchSet {
  const char* name;
  EngineOptions options;
  // Linear mode may draw spaces for moves and /S drops blanks: such outputs are compared by
  // what the eye sees, normal mode cell by cell.
  bool byLook;
};

constexpr SwitchSet kSwitchSets[] = {
    {"no switches", {false, false, false}, false},
    {"/L", {true, false, false}, true},
    {"/L /S", {true, true, false}, true},
};
constexpr std::size_t kSetCount = std::size(kSwitchSets);

// Bits for the switch sets an expectation covers, in the order of kSwitchSets.
constexpr unsigned kNoSwitches = 1, kLinear = 2, kLinearSpaces = 4;

enum class Judge { screen, ansilove };
enum class Where { input, output };

// A file that cannot look the same under one judge and some switch sets, with the construct
// that makes the difference and the offset of its first use in the input (or, for a
// construct only the output has, in the output of that one switch set).
struct Expectation {
  const char* corpus;
  const char* file;
  Judge judge;
  unsigned sets;
  Construct construct;
  Where where;
  std::size_t offset;
  const char* why;
};

const Expectation kExpectations[] = {
    {"corpus", "ELM.ANS", Judge::screen, kLinear | kLinearSpaces, Construct::position, Where::input,
     9,
     "draws by absolute positions, up and down the screen; linear mode is for art drawn "
     "top-down"},
    {"corpus", "ELM.ANS", Judge::ansilove, kLinear | kLinearSpaces, Construct::position,
     Where::input, 9,
     "draws by absolute positions, up and down the screen; linear mode is for art drawn "
     "top-down"},
    {"corpus", "ELM.ANS", Judge::ansilove, kNoSwitches, Construct::carriageAlone, Where::output,
     257,
     "the output goes back to column 1 with a CR before moving up or forward; ansilove "
     "ignores CR"},
    {"corpus-today", "BYM_FOREVER.ANS", Judge::ansilove, kNoSwitches | kLinear | kLinearSpaces,
     Construct::tab, Where::input, 212033,
     "the input moves with HT, which the screen model takes to the next tab stop and ansilove "
     "8 columns on"},
};

struct ConvertedFile {
  std::string name;
  std::string bytes;
  int width;                 // the one the tool converts it at, and the judges see it at
  std::string_view drawing;  // of `bytes`
  std::string outputs[kSetCount];
  // The drawing of each output: what the judges compare with the input's drawing. The SAUCE
  // record kept after it is metadata, and its FileSize field rightly differs.
  std::string_view outputDrawings[kSetCount];
};

// Converts a file's bytes as the tool does; `widthSwitch` stands for a /W number.
std::string convert(std::string_view bytes, const SwitchSet& set, int widthSwitch = 0) {
  Engine engine(set.options);
  return convertFileBytes(engine, bytes, widthSwitch);
}

// A corpus, converted once for all the tests of this file; nothing when it is absent.
const std::vector<ConvertedFile>* converted(const CorpusPlace& place) {
  static std::optional<std::vector<ConvertedFile>> corpora[std::size(kCorpora)];
  static bool loaded[std::size(kCorpora)] = {};
  const auto which = static_cast<std::size_t>(&place - kCorpora);
  if (!loaded[which]) {
    loaded[which] = true;
    if (const auto directory = corpusDirectory(place)) {
      std::vector<ArtFile> files = loadCorpus(*directory);
      auto& entries = corpora[which].emplace();
      entries.reserve(files.size());  // the drawings point into the entries' bytes
      for (auto& file : files) {
        entries.push_back({std::move(file.name), std::move(file.bytes), 0, {}, {}, {}});
        ConvertedFile& entry = entries.back();
        entry.width = widthOf(entry.bytes);
        entry.drawing = drawingOf(entry.bytes);
        for (std::size_t set = 0; set < kSetCount; ++set) {
          entry.outputs[set] = convert(entry.bytes, kSwitchSets[set]);
          entry.outputDrawings[set] = drawingOf(entry.outputs[set]);
        }
      }
    }
  }
  return corpora[which] ? &*corpora[which] : nullptr;
}

class Corpus : public ::testing::TestWithParam<std::size_t> {
 protected:
  const CorpusPlace& place() const { return kCorpora[GetParam()]; }
  const std::vector<ConvertedFile>* corpus() const { return converted(place()); }
};

#define REQUIRE_CORPUS()                                                                        \
  if (corpus() == nullptr)                                                                      \
  GTEST_SKIP() << "no real art at ../shared/" << place().name << " beside the project (or at $" \
               << place().variable << "): these real-art checks did not run"

const Expectation* expectationFor(const CorpusPlace& place, const std::string& file, Judge judge,
                                  std::size_t set) {
  for (const Expectation& e : kExpectations) {
    if (std::string_view(place.name) == e.corpus && file == e.file && e.judge == judge &&
        (e.sets & (1u << set)) != 0)
      return &e;
  }
  return nullptr;
}

// Holds a verdict against the table: a difference needs an entry, an entry needs a difference.
void checkVerdict(const CorpusPlace& place, const ConvertedFile& file, Judge judge, std::size_t set,
                  const std::string& difference) {
  const Expectation* expected = expectationFor(place, file.name, judge, set);
  const char* judgeName = judge == Judge::screen ? "the screen renderer" : "ansilove";
  if (!difference.empty() && expected == nullptr && kSwitchSets[set].options.linear &&
      !isSharedCorpus(place) && !drawnTopDown(file.drawing)) {
    std::cout << file.name << " is not drawn top-down: " << kSwitchSets[set].name
              << " was not judged under " << judgeName << std::endl;
  } else if (!difference.empty() && expected == nullptr) {
    ADD_FAILURE() << file.name << " converted at width " << file.width << " with "
                  << kSwitchSets[set].name << " looks different under " << judgeName << ": "
                  << difference;
  } else if (difference.empty() && expected != nullptr) {
    ADD_FAILURE() << file.name << " converted with " << kSwitchSets[set].name
                  << " now looks the same under " << judgeName
                  << ": its expectation is out of date (" << expected->why << ")";
  }
}

std::string screenDifference(std::string_view input, std::string_view output, int width,
                             const SwitchSet& set) {
  const ScreenRenderer before = render(input, width);
  const ScreenRenderer after = render(output, width);
  std::string difference = firstDifference(before, after, set.byLook);
  if (difference.empty() && (before.row() != after.row() || before.col() != after.col())) {
    difference = "the cursor ends at row " + std::to_string(after.row()) + " col " +
                 std::to_string(after.col()) + " instead of row " + std::to_string(before.row()) +
                 " col " + std::to_string(before.col());
  }
  if (difference.empty() &&
      (before.foreground() != after.foreground() || before.background() != after.background())) {
    difference = "the final colours differ";
  }
  return difference;
}

std::string imageDifference(const std::string& inputPng, const std::string& outputPng,
                            const SwitchSet& set) {
  if (inputPng == outputPng) return "";
  std::string error;
  const auto before = decodePng(inputPng, error);
  const auto after = before ? decodePng(outputPng, error) : std::nullopt;
  if (!after) return error;
  return firstImageDifference(*before, *after, set.byLook);
}

std::string thousands(std::size_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

TEST_P(Corpus, LooksTheSameOnTheScreenRenderer) {
  REQUIRE_CORPUS();
  std::size_t before = 0, after[kSetCount] = {};
  for (const ConvertedFile& file : *corpus()) {
    before += file.bytes.size();
    for (std::size_t set = 0; set < kSetCount; ++set) {
      after[set] += file.outputs[set].size();
      checkVerdict(
          place(), file, Judge::screen, set,
          screenDifference(file.drawing, file.outputDrawings[set], file.width, kSwitchSets[set]));
    }
  }
  for (std::size_t set = 0; set < kSetCount; ++set) {
    std::ostringstream line;
    line << place().name << ", " << kSwitchSets[set].name << ": " << corpus()->size() << " files, "
         << thousands(before) << " -> " << thousands(after[set]) << " bytes, saved "
         << thousands(before - after[set]) << " (" << std::fixed << std::setprecision(1)
         << 100.0 * static_cast<double>(before - after[set]) / static_cast<double>(before) << "%)";
    std::cout << line.str() << std::endl;
  }
}

TEST_P(Corpus, LooksTheSameUnderAnsilove) {
  REQUIRE_CORPUS();
  std::string whyAbsent;
  const auto judge = Ansilove::find(whyAbsent);
  if (!judge) GTEST_SKIP() << "the outside judge cannot run: " << whyAbsent;
  for (const ConvertedFile& file : *corpus()) {
    std::vector<std::string_view> streams{file.drawing};
    for (const auto& output : file.outputDrawings) streams.push_back(output);
    std::vector<std::string> pngs;
    std::string error;
    ASSERT_TRUE(judge->render(streams, file.width, pngs, error)) << file.name << ": " << error;
    for (std::size_t set = 0; set < kSetCount; ++set) {
      checkVerdict(place(), file, Judge::ansilove, set,
                   imageDifference(pngs[0], pngs[set + 1], kSwitchSets[set]));
    }
  }
}

// Every entry of the table names a file of the corpus and a construct that its bytes really
// use first at the offset given. For a construct of the input, the input up to that offset
// still converts to the same look at the file's width: the difference begins with the
// construct.
TEST_P(Corpus, ExpectationsNameTheBytesThatDiffer) {
  REQUIRE_CORPUS();
  std::string whyAbsent;
  const auto judge = Ansilove::find(whyAbsent);
  for (const Expectation& e : kExpectations) {
    if (std::string_view(place().name) != e.corpus) continue;
    SCOPED_TRACE(std::string(e.file) + ": " + e.why);
    const auto file = std::find_if(corpus()->begin(), corpus()->end(),
                                   [&](const ConvertedFile& f) { return f.name == e.file; });
    if (file == corpus()->end() && !isSharedCorpus(place())) {
      std::cout << e.file << " is not in " << place().name << ": its entry was passed over"
                << std::endl;
      continue;
    }
    ASSERT_NE(file, corpus()->end()) << "not in the corpus";
    ASSERT_NE(e.sets, 0u);
    for (std::size_t set = 0; set < kSetCount; ++set) {
      if ((e.sets & (1u << set)) == 0) continue;
      if (e.where == Where::output) {
        ASSERT_EQ(e.sets & (e.sets - 1), 0u) << "a construct of the output names one switch set";
        EXPECT_EQ(firstUse(file->outputDrawings[set], e.construct, file->width), e.offset)
            << "first use in the output of " << kSwitchSets[set].name;
        continue;
      }
      EXPECT_EQ(firstUse(file->drawing, e.construct, file->width), e.offset)
          << "first use in the input";
      const std::string_view before = file->drawing.substr(0, e.offset);
      const std::string output = convert(before, kSwitchSets[set], file->width);
      if (e.judge == Judge::screen) {
        EXPECT_EQ(screenDifference(before, output, file->width, kSwitchSets[set]), "")
            << "the input before the construct, converted with " << kSwitchSets[set].name;
      } else if (judge) {
        std::vector<std::string> pngs;
        std::string error;
        ASSERT_TRUE(judge->render({before, output}, file->width, pngs, error)) << error;
        EXPECT_EQ(imageDifference(pngs[0], pngs[1], kSwitchSets[set]), "")
            << "the input before the construct, converted with " << kSwitchSets[set].name;
      }
    }
  }
}

// Every entry names one of the corpora.
TEST(CorpusExpectations, NameAKnownCorpus) {
  for (const Expectation& e : kExpectations) {
    EXPECT_TRUE(std::any_of(
        std::begin(kCorpora), std::end(kCorpora),
        [&](const CorpusPlace& place) { return place.name == std::string_view(e.corpus); }))
        << e.corpus << " " << e.file;
  }
}

INSTANTIATE_TEST_SUITE_P(RealArt, Corpus, ::testing::Range<std::size_t>(0, std::size(kCorpora)),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string name = kCorpora[info.param].name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The scanner behind the table finds each construct at its first use and nowhere else.
TEST(CorpusScanner, FirstUseFindsEachConstruct) {
  struct Case {
    Construct construct;
    std::string_view bytes;
    std::optional<std::size_t> offset;
  };
  const Case cases[] = {
      {Construct::cursorUp, "ab\x1b[3B\x1b[2A", 6},
      {Construct::position, "\x1b[s\x1b[3;4f", 3},
      {Construct::restore, "\x1b[s\x1b[u", 3},
      {Construct::reverseIndex, "\x1b[M\x1bM", 3},
      {Construct::indexOrNextLine,
       "\x1b[D\x1b"
       "E",
       3},
      {Construct::clearScreen, "\x1b[J\x1b[21J\x1b[2J", 8},
      {Construct::lineFeedAlone, "a\r\n\n", 3},
      {Construct::carriageAlone, "a\r\n\rb", 3},
      {Construct::tab, "\x1b[9m\t", 4},
      {Construct::controlGlyph, "\t\r\n\x1b[m\a", 6},
      {Construct::eraseLine, "\x1b[1;5K", 0},
      {Construct::emptyColours, "\x1b[0m\x1b[m", 4},
      {Construct::otherEscape, "\x1b[m\x1b(", 3},
      {Construct::trueColour, "\x1b[1;255;0;0t", 0},
      {Construct::forwardPastEdge, "\x1b[79C\x1b[8C\x1b[80C", 9},
      {Construct::cursorUp, "A\x1b[3B", std::nullopt},
      {Construct::clearScreen, "\x1b[2K", std::nullopt},
      {Construct::eraseLine, "\x1b[2", std::nullopt},  // cut off: no final yet
  };
  for (const Case& c : cases) {
    EXPECT_EQ(firstUse(c.bytes, c.construct), c.offset)
        << "construct " << static_cast<int>(c.construct) << " in " << c.bytes.size() << " bytes";
  }
  EXPECT_TRUE(drawnTopDown("ab\r\n\x1b[5C\x1b[2Bc\x1b[1;31m"));
  EXPECT_FALSE(drawnTopDown("ab\x1b[1A"));
  EXPECT_FALSE(drawnTopDown("ab\x1b[u"));
}

}  // namespace
}  // namespace kestralo::look
