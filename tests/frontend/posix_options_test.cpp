// The options of the POSIX form: their spellings, their values and the usage errors.
#include "frontend/posix_options.h"

#include <gtest/gtest.h>

namespace kestralo {
namespace {

struct OptionCase {
  std::vector<std::string> arguments;
  std::string expected;  // the options read, in the form of describe(), or the error
};

// Names the options that are set, in a fixed order and each with a space after it, so the order of
// the arguments does not show. A jobs value of 0 means that no number was given.
std::string describe(const RunOptions& o) {
  std::string text;
  if (!o.destination.empty()) text += "d=" + o.destination + " ";
  if (o.inPlace) text += "i ";
  if (o.preserve) text += "p ";
  if (o.dryRun) text += "n ";
  if (o.quiet) text += "q ";
  if (o.recursive) text += "r ";
  if (o.jobs != 0) text += "j=" + std::to_string(o.jobs) + " ";
  return text;
}

// Reads every argument as an option, as the argument sorting does.
std::string readAll(const std::vector<std::string>& arguments) {
  RunOptions options;
  // readRunOption() moves the index on when it takes the next argument as a value: for "-d", "out"
  // it goes from 0 to 1, and the loop then ends instead of reading "out" as an option.
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    std::string error;
    switch (readRunOption(arguments, index, options, error)) {
      case OptionResult::taken: break;
      case OptionResult::unknown: return "unknown " + arguments[index];
      case OptionResult::invalid: return "error: " + error;
    }
  }
  return describe(options);
}

TEST(PosixOptionsTest, ReadsEverySpelling) {
  // Short options can share one dash, and the value of the last may follow in the same argument or
  // the next: "-j8" and "-rj", "4" both work. A missing number is reported as ''.
  const std::vector<OptionCase> cases = {
      {{"-i", "-p", "-n", "-q", "-r"}, "i p n q r "},
      {{"--in-place", "--preserve", "--dry-run", "--quiet", "--recursive"}, "i p n q r "},
      {{"-nqr"}, "n q r "},
      {{"-d", "out"}, "d=out "},
      {{"-dout"}, "d=out "},
      {{"--dest=out"}, "d=out "},
      {{"--dest", "out"}, "d=out "},
      {{"-d", "-x"}, "d=-x "},  // the value of -d may begin with "-"
      {{"-rj", "4"}, "r j=4 "},
      {{"-j8", "--jobs=256", "-j", "3"}, "j=3 "},
      {{"-d", "a", "--dest=b"}, "d=b "},  // the last counts
      {{"-x"}, "unknown -x"},
      {{"-nx"}, "unknown -nx"},
      {{"--jobz=2"}, "unknown --jobz=2"},
      {{"-j", "0"}, "error: option -j needs a number from 1 to 256, not '0'"},
      {{"--jobs=257"}, "error: option --jobs needs a number from 1 to 256, not '257'"},
      {{"-j", "four"}, "error: option -j needs a number from 1 to 256, not 'four'"},
      {{"-j"}, "error: option -j needs a number from 1 to 256, not ''"},
      {{"--jobs=-1"}, "error: option --jobs needs a number from 1 to 256, not '-1'"},
      {{"-d"}, "error: option -d needs a folder"},
      {{"--dest="}, "error: option --dest needs a folder"},
      {{"--quiet=yes"}, "error: option --quiet takes no value"},
  };
  for (const OptionCase& c : cases) {
    EXPECT_EQ(readAll(c.arguments), c.expected) << c.arguments.front();
  }
}

TEST(PosixOptionsTest, RefusesWhatMakesNoSenseTogether) {
  RunOptions options;
  // The second argument tells whether the run reads standard input. Such a run may still be given
  // --quiet and --jobs.
  EXPECT_EQ(combinationError(options, true), "");
  options.quiet = true;
  options.jobs = 4;
  EXPECT_EQ(combinationError(options, true), "");
  options.inPlace = true;
  EXPECT_NE(combinationError(options, true), "");
  EXPECT_EQ(combinationError(options, false), "");
  // inPlace is still set from above, so this pair is refused even without standard input.
  options.destination = "out";
  EXPECT_NE(combinationError(options, false).find("--in-place and --dest"), std::string::npos);
  for (bool RunOptions::*flag :
       {&RunOptions::preserve, &RunOptions::dryRun, &RunOptions::recursive}) {
    // Fresh options for each flag, so that an error can come from that flag alone.
    RunOptions withFilter;
    withFilter.*flag = true;
    EXPECT_NE(combinationError(withFilter, true), "");
    EXPECT_EQ(combinationError(withFilter, false), "");
  }
}

}  // namespace
}  // namespace kestralo
