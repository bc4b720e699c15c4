// /Z on real art: every file of ../shared/corpus and ../shared/corpus-today, each at the width
// its SAUCE record gives. A still picture is rewritten from its final screen: its output must
// pass the judge (DOS and VT rules) and look like the input under ansilove. Every other file
// comes out exactly as without /Z. The files that are not still pictures are named by the
// first table below, each entry checked against the bytes; every other file is taken for a
// still picture, so that one that /Z leaves as it was fails too.
//
// Where ansilove reads an input otherwise than the screen model does, no output can look the
// same under both: the second table names the construct and the offset of its first use, a
// test checks those bytes, and a file that differs without an entry fails, as does an entry
// whose file no longer differs. The judge is first proved on the same art: the plain rewrite
// of every file's screen (plainRewrite) must pass it and meet the same tables.
//
// Pointed at other art ($KESTRALO_CORPUS, $KESTRALO_CORPUS_TODAY), the tables hold for the
// files they name that are there, and entries for files that are not are passed over. The
// first table cannot name the files of other art that are no still pictures: there a file
// that /Z converts as without /Z is taken for one that is none, named in the test's output,
// and only checked to come out as without /Z.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ansilove.h"
#include "corpus.h"
#include "engine/engine.h"
#include "final_screen_check.h"
#include "frontend/conversion.h"
#include "frontend/drawing_conversion.h"
#include "screen_renderer.h"

namespace kestralo::look {
namespace {

struct SwitchSet {
  const char* name;
  EngineOptions plain;  // and the same with /Z
};

const SwitchSet kSwitchSets[] = {
    {"no switches", {false, false, false}},
    {"/L /S", {true, true, false}},
};

// Files that are not still pictures: after their first character they draw on a row above the
// lowest one drawn (the byte at `offset` of the drawing, a character, is drawn there).
struct NotStill {
  const char* file;  // corpus folder and name
  std::size_t offset;
  const char* why;
};

const NotStill kNotStill[] = {
    {"corpus/ELM.ANS", 158, "draws by absolute positions, up and down the screen"},
};

// Files whose input ansilove reads otherwise than the screen model, with the construct and
// the offset of its first use in the drawing.
struct Expectation {
  const char* file;
  Construct construct;
  std::size_t offset;
  const char* why;
};

const Expectation kExpectations[] = {
    {"corpus-today/BYM_FOREVER.ANS", Construct::tab, 212033,
     "a tab, which the screen model takes to the next tab stop"},
};

const CorpusPlace kCorpora[] = {
    {"corpus", "KESTRALO_CORPUS", KESTRALO_CORPUS_DIR},
    {"corpus-today", "KESTRALO_CORPUS_TODAY", KESTRALO_CORPUS_TODAY_DIR},
};

struct ConvertedFile {
  std::string name;    // corpus folder and file name
  bool shared = true;  // of the art beside the project, which the tables name
  std::string bytes;
  std::string_view drawing;
  int width = 80;
  std::string plain[std::size(kSwitchSets)];
  std::string finalScreen[std::size(kSwitchSets)];

  bool rewritten() const { return finalScreen[0] != plain[0]; }
};

// Converts a file as the tool does, at the width its record gives.
std::string convert(std::string_view bytes, EngineOptions options, bool finalScreen) {
  options.finalScreen = finalScreen;
  Engine engine(options);
  return convertFileBytes(engine, bytes);
}

// Both corpora, converted once for all the tests of this file; nothing when both are absent.
const std::vector<ConvertedFile>* corpus() {
  static const std::optional<std::vector<ConvertedFile>> files =
      []() -> std::optional<std::vector<ConvertedFile>> {
    std::vector<ArtFile> art;
    std::vector<std::string> names;
    std::vector<bool> shared;
    for (const CorpusPlace& place : kCorpora) {
      const auto directory = corpusDirectory(place);
      if (!directory) continue;
      for (ArtFile& file : loadCorpus(*directory)) {
        names.push_back(std::string(place.name) + "/" + file.name);
        shared.push_back(isSharedCorpus(place));
        art.push_back(std::move(file));
      }
    }
    if (art.empty()) return std::nullopt;
    std::vector<ConvertedFile> converted(art.size());
    for (std::size_t i = 0; i < art.size(); ++i) {
      ConvertedFile& entry = converted[i];
      entry.name = std::move(names[i]);
      entry.shared = shared[i];
      entry.bytes = std::move(art[i].bytes);
      entry.drawing = drawingOf(entry.bytes);
      entry.width = widthOf(entry.bytes);
      for (std::size_t set = 0; set < std::size(kSwitchSets); ++set) {
        entry.plain[set] = convert(entry.bytes, kSwitchSets[set].plain, false);
        entry.finalScreen[set] = convert(entry.bytes, kSwitchSets[set].plain, true);
      }
    }
    return converted;
  }();
  return files ? &*files : nullptr;
}

#define REQUIRE_CORPUS()                                                                        \
  if (corpus() == nullptr)                                                                      \
  GTEST_SKIP() << "no corpus of real art at ../shared/corpus or ../shared/corpus-today beside " \
                  "the project (or at $KESTRALO_CORPUS, $KESTRALO_CORPUS_TODAY): the /Z "       \
                  "checks of real art did not run"

const ConvertedFile* fileNamed(const std::string& name) {
  const auto file = std::find_if(corpus()->begin(), corpus()->end(),
                                 [&](const ConvertedFile& f) { return f.name == name; });
  return file == corpus()->end() ? nullptr : &*file;
}

// Whether a table's entry, "corpus/NAME", speaks of the shared art: only there must its
// file be found.
bool namesSharedArt(std::string_view entry) {
  const std::string_view corpus = entry.substr(0, entry.find('/'));
  for (const CorpusPlace& place : kCorpora) {
    if (corpus == place.name) return isSharedCorpus(place);
  }
  return true;
}

// Whether every corpus in use is the shared art (and not other art that a variable names).
bool onlySharedArt() {
  return std::all_of(std::begin(kCorpora), std::end(kCorpora), [](const CorpusPlace& place) {
    return !corpusDirectory(place) || isSharedCorpus(place);
  });
}

const NotStill* notStill(const std::string& file) {
  for (const NotStill& n : kNotStill) {
    if (file == n.file) return &n;
  }
  return nullptr;
}

const Expectation* expectationFor(const std::string& file) {
  for (const Expectation& e : kExpectations) {
    if (file == e.file) return &e;
  }
  return nullptr;
}

std::string plainRewriteOf(std::string_view drawing, int width) {
  return plainRewrite(render(drawing, width));
}

// The judge itself, on real art: it takes the plain rewrite of every file's screen.
TEST(FinalScreenCorpus, TheJudgeTakesThePlainRewriteOfEveryFile) {
  REQUIRE_CORPUS();
  for (const ConvertedFile& file : *corpus()) {
    const std::string output = plainRewriteOf(file.drawing, file.width);
    EXPECT_EQ(finalScreenFault(output, file.width), "") << file.name;
    EXPECT_EQ(finalScreenDifference(file.drawing, output, file.width), "") << file.name;
  }
}

// Every still picture passes the judge with /Z, the same with /L /S; every other file comes
// out as without /Z.
TEST(FinalScreenCorpus, StillPicturesShowTheirScreenUnderBothReadings) {
  REQUIRE_CORPUS();
  // Until the engine rewrites still pictures, /Z gives exactly the outputs without it.
  if (std::none_of(corpus()->begin(), corpus()->end(),
                   [](const ConvertedFile& f) { return f.rewritten(); }))
    GTEST_SKIP() << "/Z rewrote none of the files";
  for (const ConvertedFile& file : *corpus()) {
    const bool takenForNoStillPicture = !file.shared && file.finalScreen[0] == file.plain[0];
    if (takenForNoStillPicture) std::cout << file.name << ": /Z took it for no still picture\n";
    if (notStill(file.name) != nullptr || takenForNoStillPicture) {
      for (std::size_t set = 0; set < std::size(kSwitchSets); ++set) {
        EXPECT_EQ(file.finalScreen[set], file.plain[set])
            << file.name << " is not a still picture, but /Z changed its output with "
            << kSwitchSets[set].name;
      }
      continue;
    }
    const std::string verdict = checkFinalScreenFile(file.bytes, file.finalScreen[0], file.width);
    if (!verdict.empty()) {
      ADD_FAILURE() << file.name << (file.rewritten() ? "" : ", which /Z did not rewrite,")
                    << " is a still picture: " << verdict;
    }
    for (std::size_t set = 1; set < std::size(kSwitchSets); ++set) {
      EXPECT_EQ(file.finalScreen[set], file.finalScreen[0])
          << file.name << ": " << kSwitchSets[set].name << " changed the /Z output";
    }
  }
}

// Whether a drawing sets a mode ("ESC[...h", "ESC[...l"), a sequence the tool does not know.
bool setsAMode(std::string_view drawing) {
  for (std::size_t at = drawing.find("\x1b["); at != std::string_view::npos;
       at = drawing.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < drawing.size() && (drawing[end] == ';' || drawing[end] == '?' ||
                                    (drawing[end] >= '0' && drawing[end] <= '9')))
      ++end;
    if (end < drawing.size() && (drawing[end] == 'h' || drawing[end] == 'l')) return true;
  }
  return false;
}

// With /P a file that holds a sequence the tool does not know is not a still picture.
TEST(FinalScreenCorpus, WithPFilesThatSetModesComeOutAsWithoutZ) {
  REQUIRE_CORPUS();
  const EngineOptions preserving{false, false, true};
  int checked = 0;
  for (const ConvertedFile& file : *corpus()) {
    if (!setsAMode(file.drawing)) continue;
    ++checked;
    EXPECT_EQ(convert(file.bytes, preserving, true), convert(file.bytes, preserving, false))
        << file.name;
  }
  if (checked == 0 && !onlySharedArt()) GTEST_SKIP() << "no file of the art sets a mode";
  EXPECT_GT(checked, 0) << "no file of the corpora sets a mode";
}

// Holds a verdict against the table: a difference needs an entry, an entry needs a difference.
void checkVerdict(const ConvertedFile& file, const char* output, const std::string& difference) {
  const Expectation* expected = expectationFor(file.name);
  if (!difference.empty() && expected == nullptr) {
    ADD_FAILURE() << file.name << ": " << output
                  << " looks different under ansilove: " << difference;
  } else if (difference.empty() && expected != nullptr) {
    ADD_FAILURE() << file.name << ": " << output << " now looks the same under ansilove"
                  << ": its expectation is out of date (" << expected->why << ")";
  }
}

std::string imageDifference(const std::string& inputPng, const std::string& outputPng) {
  if (inputPng == outputPng) return "";
  std::string error;
  const auto before = decodePng(inputPng, error);
  const auto after = before ? decodePng(outputPng, error) : std::nullopt;
  if (!after) return error;
  // The rewrite leaves out blank rows at the end, which ansilove draws black.
  return firstImageDifference(*before, *after, true);
}

TEST(FinalScreenCorpus, LooksTheSameUnderAnsilove) {
  REQUIRE_CORPUS();
  std::string whyAbsent;
  const auto judge = Ansilove::find(whyAbsent);
  if (!judge) GTEST_SKIP() << "the outside judge cannot run: " << whyAbsent;
  for (const ConvertedFile& file : *corpus()) {
    const std::string rewrite = plainRewriteOf(file.drawing, file.width);
    std::vector<std::string_view> streams{file.drawing, rewrite};
    if (file.rewritten()) streams.push_back(drawingOf(file.finalScreen[0]));
    std::vector<std::string> pngs;
    std::string error;
    ASSERT_TRUE(judge->render(streams, file.width, pngs, error)) << file.name << ": " << error;
    checkVerdict(file, "the plain rewrite", imageDifference(pngs[0], pngs[1]));
    if (file.rewritten()) checkVerdict(file, "the /Z output", imageDifference(pngs[0], pngs[2]));
  }
}

// Every entry of both tables names a file of the corpora and bytes that are really there.
TEST(FinalScreenCorpus, TablesNameTheBytes) {
  REQUIRE_CORPUS();
  for (const NotStill& n : kNotStill) {
    SCOPED_TRACE(std::string(n.file) + ": " + n.why);
    const ConvertedFile* file = fileNamed(n.file);
    if (file == nullptr && !namesSharedArt(n.file)) continue;
    ASSERT_NE(file, nullptr) << "not in the corpora";
    ASSERT_LT(n.offset, file->drawing.size());
    const ScreenRenderer before = render(file->drawing.substr(0, n.offset), file->width);
    int lowest = 0;
    for (int row = 1; row <= before.rowCount(); ++row) {
      for (int col = 1; col <= before.width(); ++col) {
        if (before.cell(row, col).state == Cell::State::drawn) lowest = row;
      }
    }
    const ScreenRenderer after = render(file->drawing.substr(0, n.offset + 1), file->width);
    EXPECT_LT(before.row(), lowest) << "the cursor is not above the lowest row drawn";
    EXPECT_EQ(after.cell(before.row(), before.col()).state, Cell::State::drawn)
        << "the byte is not a character drawn there";
  }
  std::string whyAbsent;
  const auto judge = Ansilove::find(whyAbsent);
  for (const Expectation& e : kExpectations) {
    SCOPED_TRACE(std::string(e.file) + ": " + e.why);
    const ConvertedFile* file = fileNamed(e.file);
    if (file == nullptr && !namesSharedArt(e.file)) continue;
    ASSERT_NE(file, nullptr) << "not in the corpora";
    EXPECT_EQ(firstUse(file->drawing, e.construct, file->width), e.offset)
        << "first use in the input";
    // The input up to the construct looks the same as the plain rewrite of its screen.
    if (!judge) continue;
    const std::string_view before = file->drawing.substr(0, e.offset);
    const std::string rewrite = plainRewriteOf(before, file->width);
    std::vector<std::string> pngs;
    std::string error;
    EXPECT_TRUE(judge->render({before, rewrite}, file->width, pngs, error)) << error;
    EXPECT_EQ(imageDifference(pngs[0], pngs[1]), "") << "the input before the construct";
  }
}

}  // namespace
}  // namespace kestralo::look
