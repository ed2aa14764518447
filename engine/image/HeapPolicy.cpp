// Heap settings for picture-sized blocks.
#include "engine/image/HeapPolicy.h"

#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "engine/image/HugePages.h"

namespace xkral {

namespace {
// Above the largest picture a photo makes (a 24 MP float picture is 288 MB); bigger blocks
// still get mappings of their own.
constexpr int kMappedFrom = 1 << 30;
// The heap's free top is kept, up to this much, rather than handed back on every free: the
// next stage would fault the same pages in again. An export's release hands it back.
constexpr int kKeptTop = INT_MAX;
// From a full-size picture of about 6 MP on; a preview's pictures are below it.
constexpr std::size_t kPictureSized = std::size_t(64) << 20;
// What a 24 MP export's heap grows to, and some: taken from the system in blocks below the
// mmap threshold, so that they are the heap's own.
constexpr std::size_t kReserveBlock = std::size_t(256) << 20;
constexpr int kReserveBlocks = 6;

// The sanitizer's allocator ignores the heap settings and would keep the reserve in its
// quarantine.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnHeap = false;
#else
constexpr bool kOwnHeap = true;
#endif

// Grows the heap's top by the reserve, advises all of it onto huge pages and frees it again.
// The pages are not touched, so nothing is resident yet; every block later carved from the
// top, scratch vectors and library buffers alike, then faults in 2 MB at a time instead of
// 4 KB, which on virtual machines is the larger part of what a fresh page costs.
void reserveHugeTop() noexcept {
  // Under strict overcommit the untouched reserve would still count against the system's
  // commit limit, and other programs' allocations could fail for it.
  static const bool strict = [] {
    std::FILE* mode = std::fopen("/proc/sys/vm/overcommit_memory", "r");
    const bool two = mode && std::fgetc(mode) == '2';
    if (mode) std::fclose(mode);
    return two;
  }();
  if (strict) return;
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  void* blocks[kReserveBlocks] = {};
  char* begin = nullptr;
  char* end = nullptr;
  for (int i = 0; i < kReserveBlocks; ++i) {
    blocks[i] = std::malloc(kReserveBlock);
    char* block = static_cast<char*>(blocks[i]);
    // A block that did not come from the heap's break is a mapping of its own: no reserve.
    if (!block || static_cast<char*>(::sbrk(0)) < block + kReserveBlock) break;
    if (!begin || block < begin) begin = block;
    if (block + kReserveBlock > end) end = block + kReserveBlock;
  }
  if (begin) adviseHugePages(begin, std::size_t(end - begin));
  for (int i = kReserveBlocks - 1; i >= 0; --i) std::free(blocks[i]);
}

// Whether keepLargeBlocksInHeap set the mmap threshold, and how many MappedZeroBlocks live.
std::mutex& mappedZeroMutex() {
  static std::mutex mutex;
  return mutex;
}
bool thresholdSet = false;
int mappedZeroScopes = 0;
// Below this a zero-filled block costs little either way.
constexpr int kMappedZeroFrom = 16 << 20;
}  // namespace

void keepLargeBlocksInHeap() noexcept {
  static const bool set = [] {
    const std::lock_guard<std::mutex> lock(mappedZeroMutex());
    // A worker's own arena cannot hold a block over 64 MB and would map each one afresh:
    // one arena keeps them all reusable. Small blocks come from each thread's cache first.
    (void)::mallopt(M_ARENA_MAX, 1);
    (void)::mallopt(M_MMAP_THRESHOLD, kMappedFrom);
    thresholdSet = true;
    if (kOwnHeap && ::mallopt(M_TRIM_THRESHOLD, kKeptTop) == 1) reserveHugeTop();
    return true;
  }();
  (void)set;
}

MappedZeroBlocks::MappedZeroBlocks() noexcept {
  const std::lock_guard<std::mutex> lock(mappedZeroMutex());
  if (!thresholdSet || mappedZeroScopes++ > 0) return;
  (void)::mallopt(M_MMAP_THRESHOLD, kMappedZeroFrom);
  // A block the heap's top can serve never reaches the threshold: the top (and the reserve in
  // it) goes back first, as takeBlock's release does.
  if (kOwnHeap) (void)::malloc_trim(0);
}

MappedZeroBlocks::~MappedZeroBlocks() {
  const std::lock_guard<std::mutex> lock(mappedZeroMutex());
  if (!thresholdSet || --mappedZeroScopes > 0) return;
  (void)::mallopt(M_MMAP_THRESHOLD, kMappedFrom);
  if (kOwnHeap) reserveHugeTop();
}

void* takeBlock(std::size_t bytes) noexcept {
  void* block = std::malloc(bytes);
  // After the block is taken: the free pages of a hole it fits stay its own instead of being
  // handed back and faulted in again.
  if (block && bytes >= kPictureSized) releaseFreedMemory();
  return block;
}

void releaseFreedMemory() noexcept {
  (void)::malloc_trim(0);
  // The trim took the top with it: the next job's blocks come from a fresh reserve.
  if (kOwnHeap) reserveHugeTop();
}

}  // namespace xkral
