// The texts the conversion run shows: names, progress and the report line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestralo {

// A name as it may be shown: control bytes (below 32, and 127), bytes that are not part of a
// well-formed UTF-8 character, and UTF-8 control characters appear as "?", so a file name
// cannot send sequences to the terminal.
std::string printableName(std::string_view name);

// The share of the input read so far in the form "###.#%": rounded to one decimal,
// right-aligned in five characters, then "%".
std::string progressText(std::int64_t bytesRead, std::int64_t oldSize);

// Where the fields of a file's lines stand. The name starts each line in column 1; after it,
// "Optimizing..." and the messages about the file, or the report's "New file: " and the
// output's name, then the old size, the new size and the bytes saved.
struct ReportColumns {
  int message = 15;
  int oldSize = 40;
  int newSize = 52;
  int saved = 64;
};

// The columns of a run over these inputs (paths; their names alone are shown). When every
// input's name and every output's name leave a blank before the next field at the columns
// 15, 40, 52 and 64, those are the columns; otherwise they move right, the same for every
// line of the run, until the longest names do.
ReportColumns reportColumnsFor(const std::vector<std::string>& inputPaths);

// The same for lines whose text after the name is `outputTexts` (one per input, such as
// "New file: out/ART.ANS" or "Replaced") rather than "New file: " and NAME.NEW.
ReportColumns reportColumnsFor(const std::vector<std::string>& inputPaths,
                               const std::vector<std::string>& outputTexts);

// What a report line shows before the output's name.
inline constexpr std::string_view kNewFileLabel = "New file: ";

// The columns a shown name takes on the console: one for each character.
int columnsOf(std::string_view shown);

// Names are shortened to no fewer columns than this.
inline constexpr int kShortestName = 8;

// A shown name in at most `columns` columns (kShortestName at least): whole when it fits,
// else its beginning and its end with the cut mark "~" in place of its middle. The end gets
// two thirds: it holds the extension and what tells the files of a pack apart.
std::string shortenedName(std::string_view shown, int columns);

// The start of a file's line on the console: the name as the line shows it, and the column
// at which the text after the name starts.
struct LineStart {
  std::string name;
  int textColumn = 1;
};

// `room` is the number of columns a line may take: on a terminal one less than its width, so
// that no line reaches the last column and wraps; 0 for no limit (a log or a pipe).

// The start of a line whose text after the name takes `textColumns` columns: the whole name
// with the text at the run's message column when the line fits in `room` so, else the name
// shortened as far as it must be, and the text one blank after it.
LineStart lineStart(const ReportColumns& columns, std::string_view shownName, int textColumns,
                    int room);

// The line of a file that is skipped or fails: the name, and at the message column the
// message, followed by the output's name when it has one. Where that does not fit in `room`,
// the message follows the name after one blank and the names are shortened, the longer first.
std::string messageLine(const ReportColumns& columns, std::string_view name,
                        std::string_view message, std::string_view outputName, int room);

// The report line of a converted file, without its line end: the name, then its fields at
// their columns. A field whose column the text before it already reaches follows that text
// after one blank, so the report is one line whatever the sizes. Where the line does not fit
// in `room`, the fields follow each other after one blank with the names shortened; rather
// than names too short to tell apart, the output's name and then the bytes saved are left
// out. The sizes are always shown whole.
std::string reportLine(const ReportColumns& columns, std::string_view name,
                       std::string_view outputName, std::int64_t oldSize, std::int64_t newSize,
                       int room = 0);

// The same with `label` in place of "New file: "; `outputName` may be empty ("Replaced").
std::string labelledReportLine(const ReportColumns& columns, std::string_view name,
                               std::string_view label, std::string_view outputName,
                               std::int64_t oldSize, std::int64_t newSize, int room = 0);

// What a run of several files did, for the total line after its last file.
struct RunTotals {
  int converted = 0;
  int skipped = 0;
  int failed = 0;
  std::int64_t oldBytes = 0;  // of the files converted
  std::int64_t newBytes = 0;
};

// The saving of a run as a percentage of the old bytes, with one decimal: "35.8%".
std::string savingText(std::int64_t oldBytes, std::int64_t newBytes);

// The total line, without its line end: "Total: 2 converted, 1 skipped, 0 failed; Old 5000
// New 3210 Saved 1790 (35.8%)". Where that does not fit in `room`, the sizes, then the
// saving and then the word "Total:" are left out.
std::string totalLine(const RunTotals& totals, int room = 0);

}  // namespace kestralo
