/*
 * Draws one file's line at a time on the console and keeps just enough state to overwrite it
 * cleanly. beginProgress draws the name and the fixed text, showProgress rewrites the percentage
 * in place, and a report, message or abort then replaces the line and ends it. For a failure in a
 * run that goes on, the line is taken back and the text goes to the error console. lineShown_,
 * shown_ and shownEnd_ describe what is on screen; endLine and takeBackLine reset the first and
 * last of them, so the next file starts afresh.
 */
#include "frontend/run_display.h"

#include <algorithm>

namespace kestralo {

namespace {

constexpr std::string_view kOptimizing = "Optimizing...";
// The columns of the progress: "###.#%".
constexpr int kProgressColumns = 6;
// The leading blank is the gap after the name, which is why showAborted starts one column before
// the text column.
constexpr std::string_view kAborted = " Aborted.";
// The blanks after " Aborted." that cover what the progress line showed.
constexpr int kAbortBlanks = 37;

}  // namespace

RunDisplay::RunDisplay(platform::Console& console, platform::Console& errors,
                       const ReportColumns& columns)
    : console_(console), errors_(errors), columns_(columns) {}

int RunDisplay::room() const {
  // A width of 80 gives 79. A width of 1 or less gives 0, which the line builders take as no
  // limit.
  const int width = console_.width();
  return width > 1 ? width - 1 : 0;
}

void RunDisplay::beginProgress(std::string_view name) {
  // The full name is kept, not the shortened one, so that a redraw on a wider terminal can show
  // more of it.
  shownName_ = printableName(name);
  progress_.clear();
  drawProgressLine();
}

void RunDisplay::drawProgressLine() {
  // The width reserved includes the six progress columns not yet printed, so the percentage has
  // its place on the line. With the text at column 15, the progress starts at 28 and shownEnd_ is
  // 34.
  shownRoom_ = room();
  shown_ = lineStart(columns_, shownName_, static_cast<int>(kOptimizing.size()) + kProgressColumns,
                     shownRoom_);
  console_.print(shown_.name);
  console_.tabTo(shown_.textColumn);
  console_.print(kOptimizing);
  progressColumn_ = console_.column();
  shownEnd_ = progressColumn_ + kProgressColumns;
  lineShown_ = true;
}

void RunDisplay::showProgress(std::string_view progress) {
  progress_ = progress;
  if (room() != shownRoom_) {
    // The terminal's width has changed: the line is drawn again for the new width.
    console_.moveToColumn(1);
    console_.clearToEndOfLine();
    drawProgressLine();
  } else {
    console_.moveToColumn(progressColumn_);
  }
  console_.print(progress_);
  // No line end follows the percentage, so it is flushed explicitly.
  console_.flush();
}

void RunDisplay::endLine() {
  if (lineShown_ && console_.column() < shownEnd_) {
    // A shorter text leaves the tail of the old line behind. If the terminal has since become so
    // narrow that the old end lies past the room, padding up to it could wrap, so the rest is
    // cleared instead.
    const int limit = room();
    if (limit != 0 && shownEnd_ > limit + 1) {
      console_.clearToEndOfLine();
    } else {
      console_.tabTo(shownEnd_);
    }
  }
  console_.endLine();
  lineShown_ = false;
  shownEnd_ = 1;
}

void RunDisplay::showReport(std::string_view name, std::string_view outputName,
                            std::int64_t oldSize, std::int64_t newSize) {
  showReport(name, kNewFileLabel, outputName, oldSize, newSize);
}

void RunDisplay::showReport(std::string_view name, std::string_view label,
                            std::string_view outputName, std::int64_t oldSize,
                            std::int64_t newSize) {
  console_.moveToColumn(1);
  console_.print(labelledReportLine(columns_, name, label, outputName, oldSize, newSize, room()));
  endLine();
}

void RunDisplay::showMessage(std::string_view name, std::string_view message,
                             std::string_view outputName) {
  const std::string line = messageLine(columns_, name, message, outputName, room());
  // Where the line keeps the start already shown, only the message is written after it.
  std::string start;
  // Rebuilds the name and the blanks up to the text column. If the new line begins the same way,
  // that part stays untouched; a name shortened differently makes the whole line be written again.
  if (lineShown_) {
    start = shown_.name;
    start.append(static_cast<std::size_t>(std::max(0, shown_.textColumn - 1 - columnsOf(start))),
                 ' ');
  }
  if (lineShown_ && line.starts_with(start)) {
    console_.moveToColumn(shown_.textColumn);
    console_.print(std::string_view(line).substr(start.size()));
  } else {
    if (lineShown_) console_.moveToColumn(1);
    console_.print(line);
  }
  endLine();
}

void RunDisplay::showAborted(std::string_view name) {
  const int limit = room();
  if (!lineShown_) {
    // The text's own leading blank is not counted, because lineStart already allows for one after
    // the name.
    shown_ = lineStart(columns_, printableName(name), static_cast<int>(kAborted.size()) - 1, limit);
    console_.print(shown_.name);
  }
  int blanks = kAbortBlanks;
  if (limit != 0) {
    // With the text at column 15 the message ends at column 22. A room of 79 leaves 57 columns,
    // held to 37 blanks; a room of 40 allows 18.
    const int end = shown_.textColumn - 1 + static_cast<int>(kAborted.size()) - 1;
    blanks = std::clamp(limit - end, 0, kAbortBlanks);
  }
  console_.moveToColumn(shown_.textColumn - 1);
  console_.print(std::string(kAborted) + std::string(static_cast<std::size_t>(blanks), ' '));
  endLine();
}

void RunDisplay::takeBackLine() {
  // Does nothing without a begun line, so showFailure can call it for a file that failed before
  // any progress was shown.
  if (!lineShown_) return;
  console_.moveToColumn(1);
  console_.clearToEndOfLine();
  lineShown_ = false;
  shownEnd_ = 1;
}

void RunDisplay::showFailure(std::string_view failedName, const std::string& reason) {
  takeBackLine();
  // What the console holds goes out first, so that on a terminal the message stands on a
  // line of its own.
  console_.flush();
  errors_.print("kestralo: " + printableName(failedName) + ": " + reason);
  errors_.endLine();
}

void RunDisplay::showTotal(const RunTotals& totals) {
  // Bypasses the private endLine, so the last file's line must already be ended or taken back.
  console_.print(totalLine(totals, room()));
  console_.endLine();
}

}  // namespace kestralo
