#pragma once
// Picture-sized scratch blocks on transparent huge pages where the kernel allows them: the
// first touch of a fresh block then faults 2 MB at a time instead of 4 KB. On the virtual
// machines we run on, those faults are most of what a fresh block costs.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "engine/image/HugePages.h"
#include "engine/image/MallocBlock.h"

namespace xkral {

template <class T>
using LargeBlock = MallocBlock<T>;

/** count values of T, not initialised. Throws std::bad_alloc when the heap refuses. */
template <class T>
LargeBlock<T> newLargeBlock(std::size_t count) {
  constexpr std::size_t kHugePage = std::size_t(2) << 20;
  const std::size_t bytes = std::max<std::size_t>(count * sizeof(T), 1);
  void* p = nullptr;
  if (bytes >= 4 * kHugePage) {
    if (posix_memalign(&p, kHugePage, bytes) != 0) p = nullptr;
    // Aligned so that every 2 MB of it can be a huge page; without them it is an ordinary block.
    if (p) adviseHugePages(p, bytes);
  } else {
    p = std::malloc(bytes);
  }
  if (!p) throw std::bad_alloc();
  return LargeBlock<T>(static_cast<T*>(p));
}

}  // namespace xkral
