#include "frontend/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/output_name.h"

namespace kestralo {
namespace {

// The report line as a log holds it.
std::string reportTranscript(std::string_view name, std::int64_t oldSize, std::int64_t newSize,
                             const ReportColumns& columns = {}) {
  return reportLine(columns, name, outputNameFor(name), oldSize, newSize) + "\r\n";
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

// Where the line does not fit, the fields follow each other after one blank and the names
// are shortened, keeping their ends; then the output's name and the bytes saved are left out.
// The sizes stay whole.
TEST(Report, WithinTheRoomOfATerminal) {
  const std::string longName = "us-a-very-long-name-from-a-pack-of-today-2024.ans";
  const ReportColumns wide = reportColumnsFor({"ART.ANS", "cx-jailbreak.24bit.ans"});
  struct Case {
    std::string name;
    std::int64_t oldSize, newSize;
    int room;
    ReportColumns columns;
    std::string line;
  };
  const Case cases[] = {
      // What fits keeps the columns, trailing blank and all.
      {"ART.ANS",
       5000,
       3210,
       79,
       {},
       "ART.ANS       New file: ART.NEW        Old 5000    New 3210    Saved 1790 "},
      {longName,
       123'456'789,
       98'765'432,
       199,
       {},
       longName + " New file: us-a-very-long-name-from-a-pack-of-today-2024.NEW Old 123456789 "
                  "New 98765432 Saved 24691357 "},
      {"ART.ANS", 5000, 3210, 39, {}, "ART.ANS Old 5000 New 3210 Saved 1790"},
      // The run's columns, moved right for a long name, do not fit in 80 columns.
      {"ART.ANS", 5000, 3210, 79, wide, "ART.ANS New file: ART.NEW Old 5000 New 3210 Saved 1790"},
      {"cx-jailbreak.24bit.ans", 37, 19, 79, wide,
       "cx-jailbreak.24bit.ans New file: cx-jailbreak.24bit.NEW Old 37 New 19 Saved 18"},
      // Rather than names too short to tell apart, the output's name goes, then the saving.
      {longName,
       123'456'789,
       98'765'432,
       79,
       {},
       "us-a-very-lo~a-pack-of-today-2024.ans Old 123456789 New 98765432 Saved 24691357"},
      {longName, 123'456'789, 98'765'432, 39, {}, "us-~2024.ans Old 123456789 New 98765432"},
      {longName, 123'456'789, 12'345, 39, {}, "us-a~y-2024.ans Old 123456789 New 12345"},
  };
  for (const Case& c : cases) {
    const std::string line =
        reportLine(c.columns, c.name, outputNameFor(c.name), c.oldSize, c.newSize, c.room);
    EXPECT_EQ(line, c.line) << c.room;
    EXPECT_LE(columnsOf(line), c.room);
  }
}

TEST(Report, MessagesAndTheTotalWithinTheRoom) {
  const std::string longName = "us-a-very-long-name-from-a-pack-of-today-2024.ans";
  EXPECT_EQ(messageLine({}, "A.ANS", "Output file exists: ", "A.NEW", 39),
            "A.ANS         Output file exists: A.NEW");
  EXPECT_EQ(messageLine({}, longName, "Output file exists: ", outputNameFor(longName), 39),
            "us~24.ans Output file exists: us~24.NEW");
  EXPECT_EQ(messageLine({}, longName, "Error opening file.", "", 0),
            longName + " Error opening file.");

  const RunTotals totals{770, 3, 1, 31'234'567, 20'123'456};
  const std::pair<int, std::string> cases[] = {
      {0,
       "Total: 770 converted, 3 skipped, 1 failed; Old 31234567 New 20123456 Saved 11111111 "
       "(35.6%)"},
      {79, "Total: 770 converted, 3 skipped, 1 failed; Saved 35.6%"},
      {41, "Total: 770 converted, 3 skipped, 1 failed"},
      {39, "770 converted, 3 skipped, 1 failed"},
  };
  for (const auto& [room, line] : cases) EXPECT_EQ(totalLine(totals, room), line) << room;
  EXPECT_EQ(totalLine({2, 0, 0, 100, 120}),
            "Total: 2 converted, 0 skipped, 0 failed; Old 100 New "
            "120 Saved-20 (-20.0%)");
  EXPECT_EQ(totalLine({0, 2, 0, 0, 0}),
            "Total: 0 converted, 2 skipped, 0 failed; Old 0 New 0 "
            "Saved 0 (0.0%)");
}

TEST(ShortenedName, KeepsBothEndsAndMarksTheCut) {
  const std::pair<int, std::string> cases[] = {
      {23, "us-a-very-long-name.ans"},
      {20, "us-a-v~long-name.ans"},
      {10, "us-~me.ans"},
      {3, "us~e.ans"},  // never shorter than kShortestName
  };
  for (const auto& [columns, shown] : cases) {
    EXPECT_EQ(shortenedName("us-a-very-long-name.ans", columns), shown) << columns;
  }
  // A character is never cut in two.
  EXPECT_EQ(
      shortenedName("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 8),
      "\xc3\xa9\xc3\xa9~\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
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
