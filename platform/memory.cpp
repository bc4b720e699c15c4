#include "platform/memory.h"

#include <cstddef>
#include <new>

namespace kestralo::platform {

namespace {

// Larger than the blocks of a picture's search, and below the largest size up to which the
// C library lets a block given back raise its bound.
constexpr std::size_t kLargeBlock = std::size_t{31} << 20;

}  // namespace

void keepLargeBlocks() {
  // The C library of this system serves a block above a bound straight from the system, and
  // hands it back when it is freed; it raises the bound to the size of such a block once it
  // is freed, and with it the free room it keeps before giving memory back. One such block,
  // taken and freed, lets every later block of a picture come from the workers' own heaps
  // and stay there for the next file. An allocator that does not work so merely maps and
  // unmaps a block that is never touched.
  void* block = ::operator new(kLargeBlock);
  ::operator delete(block);
}

}  // namespace kestralo::platform
