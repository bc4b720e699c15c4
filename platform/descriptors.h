// Reading from a descriptor at an offset, as files and a redirected standard input are read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestralo::platform {

// Reads up to `size` bytes from `offset` on without moving the descriptor's position, as many
// as there are: the number read (fewer only at the end), or -1 on a failure. Interrupted
// reads are retried.
std::int64_t readFullyAt(int descriptor, std::int64_t offset, char* buffer, std::size_t size);

}  // namespace kestralo::platform
