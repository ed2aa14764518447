// Large blocks freed on a worker come back to the next one from the heap: already in memory,
// so the stage that asks for them pays no page faults and no zeroing.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/image/HeapPolicy.h"

namespace {

long minorFaultsOfThisThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Keeps the compiler from dropping a block's writes, or the block.
void touched(void* block) { asm volatile("" : : "r"(block) : "memory"); }

// The page faults of writing a fresh block of `bytes`, on a thread of its own, after a block
// of the same size was written and freed there.
long faultsOfTheSecondBlock(std::size_t bytes) {
  long faults = -1;
  std::thread([&] {
    void* first = std::malloc(bytes);
    // Larger than any small free piece, so it comes from above the block and keeps the freed
    // block off the top of the heap, which is handed back at once.
    void* after = std::malloc(std::size_t(1) << 20);
    touched(after);
    std::memset(first, 1, bytes);
    touched(first);
    std::free(first);
    const long before = minorFaultsOfThisThread();
    void* second = std::malloc(bytes);
    std::memset(second, 2, bytes);
    touched(second);
    faults = minorFaultsOfThisThread() - before;
    std::free(second);
    std::free(after);
  }).join();
  return faults;
}

}  // namespace

TEST(HeapPolicy, APictureSizedBlockFreedOnAWorkerIsReusedWithoutPageFaults) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks back on purpose";
#endif
  xkral::keepLargeBlocksInHeap();
  // 100 MB: beyond what a worker's own arena holds, like a 12 MP float picture.
  const std::size_t bytes = std::size_t(100) << 20;
  const long pages = long(bytes / 4096);
  // The least of three tries: the kernel may reclaim a cold block's pages at any time.
  long faults = pages;
  for (int attempt = 0; attempt < 3 && faults >= pages / 20; ++attempt)
    faults = std::min(faults, faultsOfTheSecondBlock(bytes));
  EXPECT_LT(faults, pages / 20);
  xkral::releaseFreedMemory();
}
