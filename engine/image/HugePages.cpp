// Huge-page advice for large blocks.
#include "engine/image/HugePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace xkral {

namespace {
// Below two huge pages the block rarely holds a whole aligned one.
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;
constexpr std::size_t kLeastBytes = 2 * kHugePageBytes;
}  // namespace

void adviseHugePages(void* block, std::size_t bytes) noexcept {
  if (!block || bytes < kLeastBytes) return;
  static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096);
  // The advice takes whole pages: the block's first and last pages are shared with the
  // allocator's own bookkeeping, which may as well sit on a huge page too.
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(block) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes + page - 1) & ~(page - 1);
  (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace xkral
