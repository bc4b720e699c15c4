#include "frontend/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/output_name.h"

namespace kestralo {
namespace {

std::string reportTranscript(std::string_view name, std::int64_t oldSize, std::int64_t newSize,
                             const ReportColumns& columns = {}) {
  std::string bytes;
  {
    platform::Console console(
        [&](std::string_view b) {
          bytes += b;
          return true;
        },
        false);
    printReport(console, columns, name, outputNameFor(name), oldSize, newSize);
  }
  return bytes;
}

TEST(Report, FieldsStandAtTheirColumns) {
  // ART.ANS in columns 1-7, "New file: ART.NEW" from 15, "Old 5000" from 40, "New 3210"
  // from 52, "Saved 1790 " from 64.
  EXPECT_EQ(reportTranscript("ART.ANS", 5000, 3210),
            "ART.ANS       New file: ART.NEW        Old 5000    New 3210    Saved 1790 \r\n");
  EXPECT_EQ(reportTranscript("E.ANS", 0, 0),
            "E.ANS         New file: E.NEW          Old 0       New 0       Saved 0 \r\n");
  EXPECT_EQ(reportTranscript("R.ANS", 10, 17),
            "R.ANS         New file: R.NEW          Old 10      New 17      Saved-7 \r\n");
}

// A field whose column the text before it reaches follows it after one blank: a log holds
// one line per file whatever the sizes, and the fields that still can keep their columns.
TEST(Report, AFieldPastItsColumnFollowsAfterOneBlank) {
  EXPECT_EQ(reportTranscript("BIG.ANS", 5'000'000'000, 123'456'789),
            "BIG.ANS       New file: BIG.NEW        Old 5000000000 New 123456789 "
            "Saved 4876543211 \r\n");
  // Text that ends right before a field's column would run into it.
  EXPECT_EQ(reportTranscript("we-pikapoo.ANS", 12'345'678, 2),
            "we-pikapoo.ANS New file: we-pikapoo.NEW Old 12345678 New 2     Saved 12345676 \r\n");
}

// The columns move only for names that would not leave a blank before the next field: the
// input's name before "New file: ", the output's name before "Old".
TEST(ReportColumns, MoveRightForTheLongestNamesOfTheRun) {
  struct Case {
    std::vector<std::string> paths;
    ReportColumns columns;
  };
  const Case cases[] = {
      {{"ART.ANS", "E.ANS", "README"}, {15, 40, 52, 64}},
      // The longest that fit: 13 columns of name, 14 of output name; folders do not count.
      {{"ABCDEFGHI.ANS", "ABCDEFGHIJ.A", "a-long-folder-name/X.ANS"}, {15, 40, 52, 64}},
      // Characters count one column each, control bytes as the "?" they are shown as.
      {{"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.ANS"},
       {15, 40, 52, 64}},
      {{"ABCDEFGHI\x1b.ANS"}, {16, 41, 53, 65}},
      {{"ABCDEFGHIJ.ANS"}, {16, 41, 53, 65}},  // the name, and with it the output, is one longer
      {{"ABCDEFGHIJK.A"}, {15, 41, 53, 65}},   // only the output is one longer
      {{"ART.ANS", "cx-jailbreak.24bit.ans"}, {24, 57, 69, 81}},
  };
  for (const Case& c : cases) {
    const ReportColumns columns = reportColumnsFor(c.paths);
    EXPECT_EQ(columns.message, c.columns.message) << ::testing::PrintToString(c.paths);
    EXPECT_EQ(columns.oldSize, c.columns.oldSize) << ::testing::PrintToString(c.paths);
    EXPECT_EQ(columns.newSize, c.columns.newSize) << ::testing::PrintToString(c.paths);
    EXPECT_EQ(columns.saved, c.columns.saved) << ::testing::PrintToString(c.paths);
  }
}

TEST(Report, LongNamesGetOneLineAtTheRunsColumns) {
  const ReportColumns columns = reportColumnsFor({"ART.ANS", "cx-jailbreak.24bit.ans"});
  EXPECT_EQ(reportTranscript("cx-jailbreak.24bit.ans", 37, 19, columns),
            "cx-jailbreak.24bit.ans New file: cx-jailbreak.24bit.NEW Old 37      New 19      "
            "Saved 18 \r\n");
  EXPECT_EQ(reportTranscript("ART.ANS", 5000, 3210, columns),
            "ART.ANS                New file: ART.NEW                Old 5000    New 3210    "
            "Saved 1790 \r\n");
}

TEST(PrintableName, ShowsControlBytesAndBrokenCharactersAsQuestionMarks) {
  EXPECT_EQ(printableName("A\x1b[2J\x07.ANS"), "A?[2J?.ANS");
  EXPECT_EQ(printableName("\x7f\x01"), "??");
  EXPECT_EQ(printableName("caf\xc3\xa9.ans"), "caf\xc3\xa9.ans");
  EXPECT_EQ(printableName("\xe2\x96\x88\xf0\x9f\x8e\xa8"), "\xe2\x96\x88\xf0\x9f\x8e\xa8");
  EXPECT_EQ(printableName("\xff\xc3"), "??");  // not UTF-8; cut off
  EXPECT_EQ(printableName("\xc2\x9b"
                          "2J"),
            "??2J");  // the C1 control CSI
  EXPECT_EQ(printableName("\x9b"
                          "2J"),
            "?2J");
  EXPECT_EQ(printableName("\xc0\xaf"), "??");  // overlong
}

TEST(ProgressText, OneDecimalRightAlignedInFiveCharacters) {
  EXPECT_EQ(progressText(0, 1000), "  0.0%");
  EXPECT_EQ(progressText(512, 1000), " 51.2%");
  EXPECT_EQ(progressText(1, 3), " 33.3%");
  EXPECT_EQ(progressText(2, 3), " 66.7%");
  EXPECT_EQ(progressText(1000, 1000), "100.0%");
  EXPECT_EQ(progressText(3'000'000'000, 6'000'000'000), " 50.0%");
}

}  // namespace
}  // namespace kestralo
