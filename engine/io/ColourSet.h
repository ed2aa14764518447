#pragma once
// The set of 24-bit colours of a picture from an 8-bit file, for converting each colour once.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace xkral {

/** A bit per colour, and per word of 64 colours the number of colours seen below it, so that a
 *  colour's rank among those seen is one popcount. mark() may run on several threads at once;
 *  rank() after the last mark, rankOf() after rank(). */
struct ColourSet {
  struct Word {
    uint64_t bits;
    uint32_t below;
    uint32_t unused;
  };
  static constexpr std::size_t kWords = (std::size_t(1) << 24) / 64;
  std::vector<Word> words = std::vector<Word>(kWords, Word{0, 0, 0});
  uint32_t count = 0;

  static uint32_t keyOf(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
  static uint32_t keyOf(const uint8_t* p) { return keyOf(p[0], p[1], p[2]); }
  void mark(uint32_t key) {
    uint64_t* word = &words[key >> 6].bits;
    const uint64_t bit = uint64_t(1) << (key & 63);
    if ((__atomic_load_n(word, __ATOMIC_RELAXED) & bit) == 0) __atomic_fetch_or(word, bit, __ATOMIC_RELAXED);
  }
  void rank() {
    count = 0;
    for (Word& w : words) {
      w.below = count;
      count += uint32_t(__builtin_popcountll(w.bits));
    }
  }
  uint32_t rankOf(uint32_t key) const {
    const Word& w = words[key >> 6];
    return w.below + uint32_t(__builtin_popcountll(w.bits & ((uint64_t(1) << (key & 63)) - 1)));
  }
};

}  // namespace xkral
