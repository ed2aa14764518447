// Large blocks freed on a worker come back to the next one from the heap: already in memory,
// so the stage that asks for them pays no page faults and no zeroing. A picture's block does
// not stack its pages on the free ones that other stages left.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "engine/image/HeapPolicy.h"
#include "engine/image/ImageData.h"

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

// The share of the pages inside [block, block + bytes) that are in memory.
// (An address, not a pointer: the block may be freed.)
double residentShare(std::uintptr_t block, std::size_t bytes) {
  const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t begin = (block + page - 1) & ~(page - 1);
  const std::uintptr_t end = (block + bytes) & ~(page - 1);
  std::vector<unsigned char> pages((end - begin) / page);
  if (pages.empty() || ::mincore(reinterpret_cast<void*>(begin), end - begin, pages.data()) != 0) return -1;
  return double(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; })) /
         double(pages.size());
}

}  // namespace

TEST(HeapPolicy, APictureTakesNoFreshPagesBesideTheFreeOnesOtherStagesLeft) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks back on purpose";
#endif
  xkral::keepLargeBlocksInHeap();
  // A stage's plane, written and freed below a block still in use: a hole of resident pages
  // that a larger picture does not fit.
  const std::size_t planeBytes = std::size_t(40) << 20;
  char* plane = static_cast<char*>(std::malloc(planeBytes));
  void* after = std::malloc(std::size_t(1) << 20);
  touched(after);
  std::memset(plane, 1, planeBytes);
  touched(plane);
  const std::uintptr_t hole = reinterpret_cast<std::uintptr_t>(plane);
  ASSERT_GT(residentShare(hole, planeBytes), 0.9);
  std::free(plane);
  ASSERT_GT(residentShare(hole, planeBytes), 0.9) << "the heap keeps a freed block's pages";
  const _Size_int size{4128, 2176};
  const std::size_t pictureBytes =
      std::size_t(size.width) * std::size_t(size.height) * sizeof(xkral::PixelRGB<float>);
  auto picture = xkral::ImageRGB::create(size, xkral::kColourSpaceWorking);
  EXPECT_LT(residentShare(hole, planeBytes), 0.1) << "the hole's pages stayed beside the picture's";
  std::memset(picture->data, 1, pictureBytes);
  touched(picture->data);
  // The next stage's picture of the same size, in the hole the last one leaves below a block
  // still in use: it keeps the hole's pages instead of having them handed back and faulted in
  // again.
  void* below = std::malloc(std::size_t(1) << 20);
  touched(below);
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(picture->data);
  picture.reset();
  ASSERT_GT(residentShare(last, pictureBytes), 0.9);
  picture = xkral::ImageRGB::create(size, xkral::kColourSpaceWorking);
  EXPECT_GT(residentShare(reinterpret_cast<std::uintptr_t>(picture->data), pictureBytes), 0.9)
      << "the picture's own pages were handed back";
  picture.reset();
  std::free(below);
  std::free(after);
  xkral::releaseFreedMemory();
}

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

// LibRaw zero-fills an image the direct path never writes: inside the scope such a block is a
// mapping of its own whose pages stay untouched; once the last scope ends (not the inner one),
// picture-sized blocks come from the heap again.
TEST(HeapPolicy, ZeroFilledBlocksAreMappedAndUntouchedOnlyWhileAScopeLives) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator ignores the heap settings";
#endif
  xkral::keepLargeBlocksInHeap();
  const std::size_t bytes = std::size_t(64) << 20;
  struct Case {
    const char* what;
    int scopes;  // alive at the calloc: 0 none, 1 the outer one after an inner one ended
    bool mapped;
  };
  const Case cases[] = {{"inside the outer scope", 1, true}, {"after the last scope", 0, false}};
  for (const Case& c : cases) {
    std::optional<xkral::MappedZeroBlocks> outer;
    if (c.scopes > 0) {
      outer.emplace();
      xkral::MappedZeroBlocks inner;
    }
    const std::size_t mappedBefore = ::mallinfo2().hblks;
    auto* block = static_cast<unsigned char*>(std::calloc(bytes, 1));
    ASSERT_NE(block, nullptr) << c.what;
    const bool mapped = ::mallinfo2().hblks > mappedBefore;
    EXPECT_EQ(mapped, c.mapped) << c.what;
    if (c.mapped) {
      EXPECT_LT(residentShare(reinterpret_cast<std::uintptr_t>(block), bytes), 0.1) << c.what << ": pages written";
    }
    for (std::size_t at = 0; at < bytes; at += bytes / 64) EXPECT_EQ(block[at], 0) << c.what;
    std::free(block);
  }
  xkral::releaseFreedMemory();
}
