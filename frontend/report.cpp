#include "frontend/report.h"

#include <algorithm>
#include <cstdio>

#include "frontend/output_name.h"

namespace kestralo {

namespace {

// The length of the well-formed UTF-8 character at the start of `text` that is no control
// character, or 0.
std::size_t printableCharacterLength(std::string_view text) {
  unsigned char lead = static_cast<unsigned char>(text[0]);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  std::size_t length;
  char32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) return 0;
    value = (value << 6) | (c & 0x3F);
  }
  constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  bool overlong = value < kSmallest[length];
  bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  bool c1Control = value >= 0x80 && value <= 0x9F;
  if (overlong || surrogate || c1Control || value > 0x10FFFF) return 0;
  return length;
}

// Decimal text of a size with its sign position: a blank for zero or more, else "-".
std::string signedDecimal(std::int64_t value) {
  std::string digits = std::to_string(value);
  return value < 0 ? digits : " " + digits;
}

}  // namespace

std::string printableName(std::string_view name) {
  std::string shown;
  while (!name.empty()) {
    std::size_t length = printableCharacterLength(name);
    if (length == 0) {
      shown += '?';
      length = 1;
    } else {
      shown += name.substr(0, length);
    }
    name.remove_prefix(length);
  }
  return shown;
}

std::string progressText(std::int64_t bytesRead, std::int64_t oldSize) {
  double percent =
      oldSize > 0 ? 100.0 * static_cast<double>(bytesRead) / static_cast<double>(oldSize) : 100.0;
  char text[32];
  std::snprintf(text, sizeof text, "%5.1f%%", percent);
  return text;
}

namespace {

// The columns a shown name takes on the console: one for each character.
int columnsOf(std::string_view shown) {
  return static_cast<int>(std::count_if(shown.begin(), shown.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Moves to a field's column. Text that already reaches the column pushes the field to that
// column of the next line, so that no field runs into the text before it.
void tabToField(platform::Console& console, int column) {
  if (console.column() >= column) console.endLine();
  console.tabTo(column);
}

}  // namespace

ReportColumns reportColumnsFor(const std::vector<std::string>& inputPaths) {
  std::vector<std::string> outputTexts;
  outputTexts.reserve(inputPaths.size());
  for (const std::string& path : inputPaths) {
    outputTexts.push_back(newFileText(outputNameFor(nameOf(path))));
  }
  return reportColumnsFor(inputPaths, outputTexts);
}

ReportColumns reportColumnsFor(const std::vector<std::string>& inputPaths,
                               const std::vector<std::string>& outputTexts) {
  const ReportColumns standard;
  // The widest name and output text that still leave a blank before the next column.
  const int nameRoom = standard.message - 2;
  const int outputRoom = standard.oldSize - standard.message - 1;
  int nameExcess = 0, outputExcess = 0;
  for (const std::string& path : inputPaths) {
    nameExcess = std::max(nameExcess, columnsOf(printableName(nameOf(path))) - nameRoom);
  }
  for (const std::string& text : outputTexts) {
    outputExcess = std::max(outputExcess, columnsOf(text) - outputRoom);
  }
  ReportColumns columns = standard;
  columns.message += nameExcess;
  const int sizesShift = nameExcess + outputExcess;
  columns.oldSize += sizesShift;
  columns.newSize += sizesShift;
  columns.saved += sizesShift;
  return columns;
}

std::string newFileText(std::string_view outputName) {
  return "New file: " + printableName(outputName);
}

void printReport(platform::Console& console, const ReportColumns& columns, std::string_view name,
                 std::string_view outputName, std::int64_t oldSize, std::int64_t newSize) {
  printReportWithText(console, columns, name, newFileText(outputName), oldSize, newSize);
}

void printReportWithText(platform::Console& console, const ReportColumns& columns,
                         std::string_view name, std::string_view outputText, std::int64_t oldSize,
                         std::int64_t newSize) {
  console.moveToColumn(1);
  console.print(printableName(name));
  // A name that reaches the message column pushes the fields to the next line. What is left
  // of "Optimizing..." and the progress behind it is blanked, as the report line would have
  // covered it.
  if (console.column() >= columns.message) console.clearToEndOfLine();
  tabToField(console, columns.message);
  console.print(outputText);
  tabToField(console, columns.oldSize);
  console.print("Old" + signedDecimal(oldSize));
  tabToField(console, columns.newSize);
  console.print("New" + signedDecimal(newSize));
  tabToField(console, columns.saved);
  console.print("Saved" + signedDecimal(oldSize - newSize) + " ");
  console.endLine();
}

}  // namespace kestralo
