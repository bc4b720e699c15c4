// Where outputs go with --dest, --in-place and --recursive, and what a destination refuses.
#include "frontend/output_plan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace kestralo {
namespace {

namespace fs = std::filesystem;

// One call of planOutputs(): "expected" holds one entry for each input, in the order of the
// inputs.
struct PlanCase {
  const char* what;
  OutputPlace place;
  std::vector<RunInput> inputs;
  std::vector<std::string> expected;  // the output, or "refused: " and the reason
};

// Paths relative to a temporary folder that holds in/a.ans and in/b/a.ans, and "out".
TEST(OutputPlanTest, PlacesEachOutputAndRefusesCollisions) {
  testing::TempDir dir;
  fs::create_directories(dir / "in" / "b");
  fs::create_directories(dir / "out");
  testing::writeFile(dir / "in" / "a.ans", "A");
  testing::writeFile(dir / "in" / "b" / "a.ans", "B");
  // Gives in/a.ans a second name in "out". The two paths share no text that would tell, so the
  // last case below can be refused only by finding that both lead to the same file.
  fs::create_hard_link(dir / "in" / "a.ans", dir / "out" / "hard.ans");
  // An input is its path and the name it takes below a destination: with "b/a.ans" as that name,
  // in/b/a.ans goes to out/b/a.ans and keeps its extension, while "beside" works from the path and
  // gives in/b/a.NEW. Of two inputs with the same output the first keeps it. No out/a.ans exists
  // here, so the input out/./a.ans is matched by its path once the "." is taken out.
  const std::vector<PlanCase> cases = {
      {"current folder", OutputPlace::currentFolder, {{"in/b/a.ans", "a.ans"}}, {"a.NEW"}},
      {"beside", OutputPlace::besideInput, {{"in/b/a.ans", "b/a.ans"}}, {"in/b/a.NEW"}},
      {"in place", OutputPlace::inPlace, {{"in/b/a.ans", "a.ans"}}, {"in/b/a.ans"}},
      {"in place, one file under two names",
       OutputPlace::inPlace,
       {{"in/a.ans", "a.ans"}, {"in/b/a.ans", "a.ans"}, {"in/b/../a.ans", "a.ans"}},
       {"in/a.ans", "in/b/a.ans", "refused: the same file as in/a.ans"}},
      {"mirrored",
       OutputPlace::destination,
       {{"in/a.ans", "a.ans"}, {"in/b/a.ans", "b/a.ans"}},
       {"out/a.ans", "out/b/a.ans"}},
      {"same name from two folders",
       OutputPlace::destination,
       {{"in/a.ans", "a.ans"}, {"in/b/a.ans", "a.ans"}},
       {"out/a.ans", "refused: its output out/a.ans is already that of in/a.ans"}},
      {"an output that is an input by its path",
       OutputPlace::destination,
       {{"in/a.ans", "a.ans"}, {"out/./a.ans", "a.ans"}},
       {"refused: its output out/a.ans is an input of this run",
        "refused: its output out/a.ans is an input of this run"}},
      {"an output that is another name of an input",
       OutputPlace::destination,
       {{"in/a.ans", "hard.ans"}},
       {"refused: its output out/hard.ans is an input of this run"}},
  };
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process, so it is put back at the end, before the
  // temporary folder goes and other tests run.
  fs::current_path(dir.path());
  for (const PlanCase& planCase : cases) {
    std::vector<std::string> got;
    for (const PlannedOutput& planned :
         planOutputs(planCase.inputs, planCase.place, "out", platform::systemFiles())) {
      got.push_back(planned.refusal.empty() ? planned.path : "refused: " + planned.refusal);
    }
    // EXPECT rather than ASSERT: a return from here would skip putting the current folder back.
    EXPECT_EQ(got, planCase.expected) << planCase.what;
  }
  fs::current_path(before);
}

// Which outputs' names the plan found free, so that the jobs need not look them up: a name
// taken in any case, or of other than ASCII letters, may exist; one in a folder still to be
// made is free.
TEST(OutputPlanTest, KnowsWhichOutputNamesAreFree) {
  testing::TempDir dir;
  fs::create_directories(dir / "in" / "b");
  fs::create_directories(dir / "out");
  for (const char* name : {"a.ans", "b/a.ans", "a.NEW", "taken.ans", "case.ans", "\xc3\xa9.ans"})
    testing::writeFile(dir / "in" / name, "A");
  // One name taken as it is spelled and, next, one taken in capitals, for an input named case.ans.
  testing::writeFile(dir / "out" / "taken.ans", "");
  testing::writeFile(dir / "out" / "CASE.ANS", "");
  const std::vector<RunInput> inputs = {{"in/a.ans", "a.ans"},
                                        {"in/b/a.ans", "b/a.ans"},
                                        {"in/taken.ans", "taken.ans"},
                                        {"in/case.ans", "case.ans"},
                                        {"in/\xc3\xa9.ans", "\xc3\xa9.ans"}};
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  auto freeNames = [&](OutputPlace place) {
    std::vector<bool> free;
    // A false value says that the name may exist, not that it does.
    for (const PlannedOutput& planned : planOutputs(inputs, place, "out", platform::systemFiles()))
      free.push_back(planned.knownAbsent);
    return free;
  };
  // In order: out/a.ans is not there; out/b is still to be made; out/taken.ans exists;
  // out/CASE.ANS matches case.ans but for case; the last name has letters beyond ASCII, so it
  // counts as possibly taken although "out" has no such file.
  EXPECT_EQ(freeNames(OutputPlace::destination),
            (std::vector<bool>{true, true, false, false, false}));
  // Beside the inputs the names end in .NEW: in/a.NEW exists, while in/b/a.NEW, in/taken.NEW and
  // in/case.NEW do not. The files in "out" play no part here.
  EXPECT_EQ(freeNames(OutputPlace::besideInput),
            (std::vector<bool>{false, true, true, true, false}));
  fs::current_path(before);
}

TEST(OutputPlanTest, TellsADestinationThatCannotTakeOutputsAndMakesTheFoldersBelowOne) {
  testing::TempDir dir;
  testing::writeFile(dir / "file", "");
  auto& files = platform::systemFiles();
  EXPECT_EQ(destinationProblem(files, (dir / "missing").string()), "No such file or directory");
  EXPECT_EQ(destinationProblem(files, (dir / "file").string()), "Not a directory");
  EXPECT_EQ(destinationProblem(files, dir.path().string()), "");

  const std::string destination = (dir / "out").string();
  // The destination itself is made first; the call then adds "a" and "a/b" below it, the folders
  // that c.ans needs.
  fs::create_directory(destination);
  ASSERT_TRUE(makeOutputFolders(files, destination, destination + "/a/b/c.ans"));
  EXPECT_TRUE(fs::is_directory(dir / "out" / "a" / "b"));
  // A plain file stands where the folder "x" would have to be, so the call must fail and leave the
  // reason in lastError().
  testing::writeFile(dir / "out" / "x", "");
  EXPECT_FALSE(makeOutputFolders(files, destination, destination + "/x/y.ans"));
  EXPECT_EQ(platform::failureReason(files.lastError()), "Not a directory");
}

}  // namespace
}  // namespace kestralo
