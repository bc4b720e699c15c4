// The texts the conversion run shows: names, progress and the report line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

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

// The text a report line shows for an output written under `outputName`.
std::string newFileText(std::string_view outputName);

// The report line of a converted file, written over the "Optimizing..." line from its
// column 1: the name, then its fields at their columns (a field whose column the text
// before it already reaches starts a new line), and the line end.
void printReport(platform::Console& console, const ReportColumns& columns, std::string_view name,
                 std::string_view outputName, std::int64_t oldSize, std::int64_t newSize);

// The same with `outputText` after the name (printable already, see newFileText).
void printReportWithText(platform::Console& console, const ReportColumns& columns,
                         std::string_view name, std::string_view outputText, std::int64_t oldSize,
                         std::int64_t newSize);

}  // namespace kestralo
