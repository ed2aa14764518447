// Heap settings for picture-sized blocks.
#include "engine/image/HeapPolicy.h"

#include <malloc.h>

namespace xkral {

namespace {
// Above the largest picture a photo makes (a 24 MP float picture is 288 MB); bigger blocks
// still get mappings of their own.
constexpr int kMappedFrom = 1 << 30;
}  // namespace

void keepLargeBlocksInHeap() noexcept {
  static const bool set = [] {
    // A worker's own arena cannot hold a block over 64 MB and would map each one afresh:
    // one arena keeps them all reusable. Small blocks come from each thread's cache first.
    (void)::mallopt(M_ARENA_MAX, 1);
    (void)::mallopt(M_MMAP_THRESHOLD, kMappedFrom);
    return true;
  }();
  (void)set;
}

void releaseFreedMemory() noexcept { (void)::malloc_trim(0); }

}  // namespace xkral
