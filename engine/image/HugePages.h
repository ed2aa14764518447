#pragma once
// Picture-sized blocks on transparent huge pages.
#include <cstddef>

namespace xkral {

/** Asks the kernel to back the block with huge pages where it can: a fresh picture then costs
 *  one page fault per 2 MB instead of one per 4 KB, and on virtual machines those faults are
 *  a large part of a render. Small blocks and failures are ignored; the pixels are the same. */
void adviseHugePages(void* block, std::size_t bytes) noexcept;

}  // namespace xkral
