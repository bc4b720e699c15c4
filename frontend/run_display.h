// What a conversion run shows: each file's line on the console (its progress drawn in place,
// then its report or message), the messages about failures on standard error, and the total.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/report.h"
#include "platform/console.h"

namespace kestralo {

// On a terminal every line stays within the terminal's width, read again for each line and
// for each repaint of the progress, so that each file ends as one screen line; a line that
// fits at the run's columns keeps them. Anywhere else the lines have no limit and the names
// are shown whole.
class RunDisplay {
 public:
  // `errors` takes the messages about failures; it may be the console itself.
  RunDisplay(platform::Console& console, platform::Console& errors, const ReportColumns& columns);

  // Starts the line of a file whose conversion begins: its name and "Optimizing...".
  void beginProgress(std::string_view name);
  // Shows the share read so far (as progressText gives it) on the line begun. When the
  // terminal's width has changed since the line was drawn, the line is drawn again for it.
  void showProgress(std::string_view progress);

  // The report line of a converted file.
  void showReport(std::string_view name, std::string_view outputName, std::int64_t oldSize,
                  std::int64_t newSize);
  // The same with `label` in place of "New file: " ("Replaced" with no output name after it).
  void showReport(std::string_view name, std::string_view label, std::string_view outputName,
                  std::int64_t oldSize, std::int64_t newSize);
  // The line of a file that is skipped, or that fails in a run that it ends: the message,
  // followed by the output's name when it is about the output (empty otherwise).
  void showMessage(std::string_view name, std::string_view message, std::string_view outputName);
  // The line of the file whose conversion the user stopped: " Aborted.".
  void showAborted(std::string_view name);
  // A file that fails in a run that goes on: its line is taken back, and standard error gets
  // "kestralo: NAME: reason", NAME being the file the failure is about.
  void showFailure(std::string_view failedName, const std::string& reason);

  void showTotal(const RunTotals& totals);

  // Takes back the line begun, so that the next line starts as if it had never been shown.
  void takeBackLine();

 private:
  // The columns a line may take now: one less than the terminal's width, 0 for no limit.
  int room() const;
  void drawProgressLine();
  // Blanks what is left of the line shown before, then ends the line.
  void endLine();

  platform::Console& console_;
  platform::Console& errors_;
  const ReportColumns columns_;

  // The line being drawn: the name as it shows it and where the text after it starts, the
  // progress and its column, the room the line was drawn for and the column after its end.
  LineStart shown_;
  std::string shownName_;
  std::string progress_;
  int progressColumn_ = 0;
  int shownRoom_ = 0;
  int shownEnd_ = 1;
  bool lineShown_ = false;
};

}  // namespace kestralo
