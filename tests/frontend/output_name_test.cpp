/*
 * Checks two rules on names: outputNameFor() turns an input's name into its default output name,
 * and nameOf() cuts the folders off a path.
 */
#include "frontend/output_name.h"

#include <gtest/gtest.h>

namespace kestralo {
namespace {

TEST(OutputName, IsTheNameWithItsLastExtensionReplacedByNew) {
  struct Case {
    const char* name;
    const char* output;
  };
  // A last dot with nothing after it still counts as an extension, and X.NEW maps to itself.
  const Case cases[] = {
      {"ART.ANS", "ART.NEW"},
      {"README", "README.NEW"},
      {"ART.", "ART.NEW"},
      {"X.NEW", "X.NEW"},
      {"my.art.ans", "my.art.NEW"},
      {"cx-jailbreak.24bit.ans", "cx-jailbreak.24bit.NEW"},
      {"cx-jailbreak.ans", "cx-jailbreak.NEW"},
  };
  for (const Case& c : cases) EXPECT_EQ(outputNameFor(c.name), c.output) << c.name;
}

TEST(OutputName, TheNameOfAPathIsWhatFollowsItsLastSlash) {
  EXPECT_EQ(nameOf("ART.ANS"), "ART.ANS");
  EXPECT_EQ(nameOf("art.v2/D.ANS"), "D.ANS");
  EXPECT_EQ(nameOf("/a/b/c.ans"), "c.ans");
}

}  // namespace
}  // namespace kestralo
