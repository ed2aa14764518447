#pragma once
// Owner of a block taken with malloc: held while a loop that a stop can end fills it, then
// released to whoever frees it with free() (an interface record, a buffer's own free).
#include <cstdlib>
#include <memory>

namespace xkral {

struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};
template <class T>
using MallocBlock = std::unique_ptr<T[], FreeBlock>;

}  // namespace xkral
