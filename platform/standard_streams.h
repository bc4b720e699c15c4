// The program's standard streams: standard output as the console's destination, standard
// error as the destination of the filter's messages, and standard input and output as the
// filter's input and output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console.h"

namespace kestralo::platform {

bool standardOutputIsTerminal();
// Writes to standard output, waiting while it is full; false once it is closed or broken.
ConsoleSink standardOutputSink();
// The columns of the terminal on standard output: read from the terminal at the first call,
// and again after the terminal has told of a change of its size (SIGWINCH, see signals.h).
ConsoleWidth standardOutputWidth();

bool standardErrorIsTerminal();
// Writes to standard error, the same way.
ConsoleSink standardErrorSink();

// Standard input and output as the filter reads and writes them.
class StandardStreams {
 public:
  virtual ~StandardStreams() = default;

  // What read() returns when a signal arrived while it waited and nothing was read.
  static constexpr std::int64_t kInterrupted = -2;

  // The length of standard input, from its position at the start on, when it is a regular
  // file that can be read at any offset; -1 for anything that can only be read in order (a
  // pipe, a terminal, a device).
  virtual std::int64_t inputLength() = 0;
  // Reads up to `size` bytes at the input's current position: the number delivered, 0 at the
  // end, -1 on a failure, or kInterrupted.
  virtual std::int64_t read(char* buffer, std::size_t size) = 0;
  // For an input with a length: reads up to `size` bytes from `offset` (counted from the
  // input's position at the start) without moving the position: the number delivered (fewer
  // only at the end), or -1 on a failure.
  virtual std::int64_t readAt(std::int64_t offset, char* buffer, std::size_t size) = 0;
  // Writes all the bytes to standard output; false on a failure, a closed pipe included.
  virtual bool write(std::string_view bytes) = 0;
  // After a failed write: whether it failed because the reader of the pipe went away.
  virtual bool readerGone() const = 0;
  // After a failed read or write: the system's reason (an errno value, as failureReason in
  // files.h takes it), 0 when it gave none.
  virtual int lastError() const = 0;
};

// The standard streams of the process.
StandardStreams& systemStandardStreams();

}  // namespace kestralo::platform
