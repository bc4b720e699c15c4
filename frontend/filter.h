// The filter: one drawing from standard input, converted to standard output.
#pragma once

#include <cstddef>

#include "frontend/command_line.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"

namespace kestralo {

// The most bytes of a pipe held in memory to find a SAUCE record at its end before the
// drawing is converted.
inline constexpr std::size_t kFilterHoldLimit = std::size_t{16} << 20;

// The filter's services: standard input and output, and the console on standard error that
// takes its messages.
struct FilterStreams {
  platform::StandardStreams& streams;
  platform::Console& messages;
};

// Converts standard input to standard output as a file is converted: the switches apply, and
// a SAUCE record at the end is kept, its FileSize set. Standard output gets the converted
// drawing and nothing else; messages go to `messages`; there is no progress and no key is
// read. An input that can be read at any offset is read like a file, its tail first. A pipe
// is held in memory up to `holdLimit` bytes to find a record at its end; past that the
// drawing is converted as it streams in, and the record is still kept. Returns the exit
// status: success, failure after a read or write error, or 128 plus a signal's number.
int runFilter(const Options& options, FilterStreams& filter, platform::Signals& signals,
              std::size_t holdLimit = kFilterHoldLimit);

}  // namespace kestralo
