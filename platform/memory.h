// How the program's memory is kept between the files of a parallel run.
#pragma once

namespace kestralo::platform {

// Makes the C library's allocator keep the large blocks that the workers of a parallel run
// take for each picture, rather than hand them back to the system when a file is done and
// fault them in again, page by page, for the next one. Called once before the workers start.
void keepLargeBlocks();

}  // namespace kestralo::platform
