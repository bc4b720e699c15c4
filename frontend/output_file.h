// The files of one conversion: the input, closed however the step that opened it ends, and
// the output while it is written, which takes its name only once it is whole.
#pragma once

#include <string>

#include "frontend/program.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace kestralo {

// Closes a file however the step that opened it ends.
class OpenFile {
 public:
  OpenFile(platform::Files& files, int handle) : files_(files), handle_(handle) {}
  ~OpenFile() { close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  explicit operator bool() const { return handle_ >= 0; }
  int handle() const { return handle_; }
  // False when the system reports a failure on closing.
  bool close() {
    if (handle_ < 0) return true;
    bool closed = files_.close(handle_);
    handle_ = -1;
    return closed;
  }

 private:
  platform::Files& files_;
  int handle_;
};

// An output while it is written: a hidden temporary file in the output's folder that takes
// the output's name only once it is whole and closed. Until then the name stands for what it
// stood for before (nothing, or with /O the older output), however the run stops: the
// temporary file is deleted when the output is given up, and by the signal handlers when the
// program is ended meanwhile. Only a kill that no handler sees can leave it behind.
class OutputBeingWritten {
 public:
  OutputBeingWritten(Platform& platform, const std::string& outputName)
      : files_(platform.files),
        signals_(platform.signals),
        outputName_(outputName),
        file_(files_, files_.createTemporary(outputName.substr(0, outputName.rfind('/') + 1),
                                             temporaryName_)) {
    if (file_) guard_ = signals_.guardOutput(temporaryName_);
  }
  ~OutputBeingWritten() { discard(); }
  OutputBeingWritten(const OutputBeingWritten&) = delete;
  OutputBeingWritten& operator=(const OutputBeingWritten&) = delete;

  explicit operator bool() const { return static_cast<bool>(file_); }
  int handle() const { return file_.handle(); }
  // False when the system reports a failure on closing.
  bool close() { return file_.close(); }

  // Gives the closed output its name. With `replace` an older output of that name is replaced
  // in the same step; without it an entry of that name is kept, also one that has appeared
  // while the output was written (nameTaken). Anything but done leaves the output given up.
  platform::Files::RenameResult commit(bool replace) {
    file_.close();
    auto result = files_.rename(temporaryName_, outputName_, replace);
    if (result != platform::Files::RenameResult::done) {
      discard();
      return result;
    }
    temporaryName_.clear();
    signals_.releaseOutput(guard_);
    return result;
  }

  // Closes and deletes the temporary file, unless the output has taken its name.
  void discard() {
    file_.close();
    if (temporaryName_.empty()) return;
    files_.remove(temporaryName_);
    temporaryName_.clear();
    signals_.releaseOutput(guard_);
  }

 private:
  platform::Files& files_;
  platform::Signals& signals_;
  const std::string outputName_;
  std::string temporaryName_;  // empty once the output has its name or is given up
  OpenFile file_;
  int guard_ = -1;
};

}  // namespace kestralo
