/*
 * Builds the names, figures and lines a conversion run shows as plain strings; it prints nothing
 * and keeps no state between calls. Raw names go through printableName first, so that columnsOf
 * can then count one column per character, and the layouts rest on those counts. reportColumnsFor
 * derives the columns from the whole list of inputs. lineStart, messageLine and labelledReportLine
 * try the layout at those columns first and fall back to shortened names when it takes more than
 * the room. A room of 0 lifts the limit throughout.
 */
#include "frontend/report.h"

#include <algorithm>
#include <cstdio>

#include "frontend/output_name.h"

namespace kestralo {

namespace {

// The length of the well-formed UTF-8 character at the start of `text` that is no control
// character, or 0.
std::size_t printableCharacterLength(std::string_view text) {
  // Reads the first byte unchecked, so `text` must not be empty; the loop in printableName sees to
  // that.
  unsigned char lead = static_cast<unsigned char>(text[0]);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  std::size_t length;
  char32_t value;
  // The lead ranges leave out 0xC0 and 0xC1, which could only start overlong forms, and bytes
  // above 0xF4, which would pass 0x10FFFF. A stray continuation byte falls to the last branch too.
  // Each mask keeps the value bits of its lead byte.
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
  // A character cut off by the end of the name is refused here, before the loop could read past
  // the end.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) return 0;
    value = (value << 6) | (c & 0x3F);
  }
  // Indexed by length, so the first two entries are fillers. E0 80 AF decodes to 0x2F, below
  // 0x800, and is refused as overlong; C2 85 decodes to 0x85 and is refused as a control
  // character.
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

// An empty input counts as fully read, which also avoids dividing by zero. 50 of 200 bytes gives "
// 25.0%" and the end gives "100.0%", both six characters, so a later figure covers an earlier one
// drawn in the same place.
std::string progressText(std::int64_t bytesRead, std::int64_t oldSize) {
  double percent =
      oldSize > 0 ? 100.0 * static_cast<double>(bytesRead) / static_cast<double>(oldSize) : 100.0;
  char text[32];
  std::snprintf(text, sizeof text, "%5.1f%%", percent);
  return text;
}

// Counts the bytes that do not continue a UTF-8 character, so the result is a number of characters
// only for well-formed text, such as printableName returns.
int columnsOf(std::string_view shown) {
  return static_cast<int>(std::count_if(shown.begin(), shown.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// With 10 columns for a name of 20, kept is 9, head 3 and tail 6: characters 0 to 2, the mark,
// then characters 14 to 19. A request below kShortestName is raised to it, so the result can be
// wider than the caller asked.
std::string shortenedName(std::string_view shown, int columns) {
  columns = std::max(columns, kShortestName);
  const int length = columnsOf(shown);
  if (length <= columns) return std::string(shown);
  // The byte offset of a column, so that a character is never cut in two.
  auto offsetOf = [&](int column) {
    std::size_t at = 0;
    for (int seen = 0; at < shown.size(); ++at) {
      if ((static_cast<unsigned char>(shown[at]) & 0xC0) == 0x80) continue;
      if (seen++ == column) break;
    }
    return at;
  };
  const int kept = columns - 1;  // the cut mark takes one column
  const int head = kept / 3;
  const int tail = kept - head;
  return std::string(shown.substr(0, offsetOf(head))) + "~" +
         std::string(shown.substr(offsetOf(length - tail)));
}

namespace {

// Zero means no limit, so callers must not pass a computed remainder that may happen to be 0.
bool fits(int lineColumns, int room) {
  return room == 0 || lineColumns <= room;
}

// Shortens two names, the longer first, until together they take no more than `room`
// columns; false when they do not fit so even at `shortest` columns each.
bool shareRoom(std::string& first, std::string& second, int room, int shortest = kShortestName) {
  // Takes one column at a time from the wider name, the first on a tie. Widths 20 and 10 with room
  // for 24 end at 14 and 10: the short name stays whole. A name already narrower than `shortest`
  // is never cut.
  int a = columnsOf(first), b = columnsOf(second);
  while (a + b > room) {
    if (a >= b && a > shortest) {
      --a;
    } else if (b > shortest) {
      --b;
    } else if (a > shortest) {
      --a;
    } else {
      break;
    }
  }
  first = shortenedName(first, a);
  second = shortenedName(second, b);
  return a + b <= room;
}

// Pads `line`, which takes `at` - 1 columns, to `column`; text that already reaches the column
// gets one blank, so that no field runs into the text before it.
void padTo(std::string& line, int& at, int column) {
  // `at` is the 1-based column the next character will take. From 10 to column 15 this adds 5
  // blanks; at 15 or beyond it adds one.
  const int blanks = at < column ? column - at : 1;
  line.append(static_cast<std::size_t>(blanks), ' ');
  at += blanks;
}

// Advances `at` by columns, not bytes; otherwise a name with multi-byte characters would pull the
// later fields to the left.
void appendField(std::string& line, int& at, int column, std::string_view text) {
  padTo(line, at, column);
  line += text;
  at += columnsOf(text);
}

// Which fields a report line that does not fit at the run's columns keeps, tried in order,
// and the fewest columns a name may then have: a field goes before names become too short to
// tell the files of a pack apart.
struct PackedForm {
  bool outputName;
  bool saved;
  int shortestName;
};
// Ordered from the fullest form to the barest. The last one is used even if its name does not fit,
// so it has the lowest limit.
constexpr PackedForm kPackedForms[] = {
    {true, true, 16}, {false, true, 16}, {false, false, kShortestName}};

}  // namespace

ReportColumns reportColumnsFor(const std::vector<std::string>& inputPaths) {
  std::vector<std::string> outputTexts;
  outputTexts.reserve(inputPaths.size());
  for (const std::string& path : inputPaths) {
    // The label is part of the measured text because it stands in the same field as the output's
    // name.
    outputTexts.push_back(std::string(kNewFileLabel) + printableName(outputNameFor(nameOf(path))));
  }
  return reportColumnsFor(inputPaths, outputTexts);
}

ReportColumns reportColumnsFor(const std::vector<std::string>& inputPaths,
                               const std::vector<std::string>& outputTexts) {
  const ReportColumns standard;
  // The widest name and output text that still leave a blank before the next column.
  const int nameRoom = standard.message - 2;
  // At the standard columns a name has 13 columns and the output text 24. A widest name of 16 and
  // a widest output text of 30 give excesses of 3 and 6: the message column moves to 18 and the
  // sizes to 49, 61 and 73.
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

LineStart lineStart(const ReportColumns& columns, std::string_view shownName, int textColumns,
                    int room) {
  // The name must also end before the blank in front of the message column, or the text would run
  // into it.
  if (fits(columns.message - 1 + textColumns, room) && columnsOf(shownName) < columns.message - 1) {
    return {std::string(shownName), columns.message};
  }
  // For 19 columns of text in a room of 30, the name gets 10 and the text starts at column 12,
  // ending exactly at 30. Without a limit the name's own width is passed, which leaves it whole.
  std::string name =
      shortenedName(shownName, room == 0 ? columnsOf(shownName) : room - 1 - textColumns);
  const int textColumn = columnsOf(name) + 2;
  return {std::move(name), textColumn};
}

std::string messageLine(const ReportColumns& columns, std::string_view name,
                        std::string_view message, std::string_view outputName, int room) {
  std::string shown = printableName(name), output = printableName(outputName);
  const int textColumns = columnsOf(message) + columnsOf(output);
  if (fits(columns.message - 1 + textColumns, room)) {
    std::string line = shown;
    int at = columnsOf(shown) + 1;
    appendField(line, at, columns.message, std::string(message) + output);
    return line;
  }
  // One column is set aside for the blank after the name. A room of 0 never gets here, since it
  // passes the test above.
  shareRoom(shown, output, room - 1 - columnsOf(message));
  return shown + " " + std::string(message) + output;
}

std::string reportLine(const ReportColumns& columns, std::string_view name,
                       std::string_view outputName, std::int64_t oldSize, std::int64_t newSize,
                       int room) {
  return labelledReportLine(columns, name, kNewFileLabel, outputName, oldSize, newSize, room);
}

std::string labelledReportLine(const ReportColumns& columns, std::string_view name,
                               std::string_view label, std::string_view outputName,
                               std::int64_t oldSize, std::int64_t newSize, int room) {
  // A file that grew has a negative saving, shown as "Saved-12", where the sign takes the place of
  // the blank.
  std::string shown = printableName(name), output = printableName(outputName);
  const std::string oldField = "Old" + signedDecimal(oldSize);
  const std::string newField = "New" + signedDecimal(newSize);
  const std::string savedField = "Saved" + signedDecimal(oldSize - newSize);

  std::string line = shown;
  int at = columnsOf(shown) + 1;
  appendField(line, at, columns.message, std::string(label) + output);
  appendField(line, at, columns.oldSize, oldField);
  appendField(line, at, columns.newSize, newField);
  appendField(line, at, columns.saved, savedField + " ");
  // `at` is one past the last column written, so this measures the whole line, including the blank
  // after the saving.
  if (fits(at - 1, room)) return line;

  std::string packed;
  for (const PackedForm& form : kPackedForms) {
    const std::string sizes =
        " " + oldField + " " + newField + (form.saved ? " " + savedField : std::string());
    // Both names are made afresh for each form, because shareRoom shortens them in place.
    std::string first = printableName(name), second = printableName(outputName);
    bool namesFit;
    if (form.outputName) {
      // The extra column is the blank before the label. Two names of 12 beside 29 columns of sizes
      // and "New file: " need 64 columns. In a room of 59 they would have to share 19, and neither
      // may be cut below 16, so the next form drops the output's name.
      const int labelColumns = 1 + columnsOf(label);
      namesFit =
          shareRoom(first, second, room - columnsOf(sizes) - labelColumns, form.shortestName);
      packed = first + " " + std::string(label) + second + sizes;
    } else {
      const int nameRoom = room - columnsOf(sizes);
      // A name shorter than the form's minimum needs only its own width, so a short name does not
      // force the saving out.
      namesFit = nameRoom >= std::min(form.shortestName, columnsOf(first));
      packed = shortenedName(first, nameRoom) + sizes;
    }
    if (namesFit) break;
  }
  return packed;
}

// 5000 bytes reduced to 3210 give "35.8%"; 100 grown to 110 give "-10.0%". No old bytes give
// "0.0%" instead of a division by zero.
std::string savingText(std::int64_t oldBytes, std::int64_t newBytes) {
  const double percent = oldBytes > 0 ? 100.0 * static_cast<double>(oldBytes - newBytes) /
                                            static_cast<double>(oldBytes)
                                      : 0.0;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", percent);
  return text;
}

std::string totalLine(const RunTotals& totals, int room) {
  const std::string counts = std::to_string(totals.converted) + " converted, " +
                             std::to_string(totals.skipped) + " skipped, " +
                             std::to_string(totals.failed) + " failed";
  const std::string saving = savingText(totals.oldBytes, totals.newBytes);
  const std::string forms[] = {
      "Total: " + counts + "; Old" + signedDecimal(totals.oldBytes) + " New" +
          signedDecimal(totals.newBytes) + " Saved" +
          signedDecimal(totals.oldBytes - totals.newBytes) + " (" + saving + ")",
      "Total: " + counts + "; Saved " + saving,
      "Total: " + counts,
      counts,
  };
  // The forms run from longest to shortest, so the first that fits tells the most.
  for (const std::string& form : forms) {
    if (fits(columnsOf(form), room)) return form;
  }
  // The bare counts are returned even when they are wider than the room, so the run always gets a
  // total.
  return forms[std::size(forms) - 1];
}

}  // namespace kestralo
