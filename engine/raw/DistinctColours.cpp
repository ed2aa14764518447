// Colour conversion by distinct colours.
#include "engine/raw/DistinctColours.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/image/ColourManagement.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

constexpr std::size_t kColours = std::size_t(1) << 24;
constexpr std::size_t kWords = kColours / 64;

// The float a byte b reads as, b / 255, and its bits.
struct ByteValues {
  float value[256];
  uint32_t bits[256];
  ByteValues() {
    for (int b = 0; b < 256; ++b) {
      value[b] = float(b) / 255.0f;
      std::memcpy(&bits[b], &value[b], sizeof bits[b]);
    }
  }
};

const ByteValues& byteValues() {
  static const ByteValues values;
  return values;
}

// The byte whose value v is, or -1.
inline int byteOf(float v, const ByteValues& bytes) {
  if (!(v >= 0.0f && v <= 1.0f)) return -1;
  const int b = int(v * 255.0f + 0.5f);
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits == bytes.bits[b] ? b : -1;
}

}  // namespace

bool convertByDistinctColours(const ImageRGB& source, ImageRGB& target) {
  if (source.width != target.width || source.height != target.height) return false;
  if (source.colourSpace == kColourSpaceWorking && target.colourSpace == kColourSpaceSRGB) return false;
  const int64_t n = source.pixelCount();
  if (n <= 0) return false;
  const ByteValues& bytes = byteValues();
  std::vector<uint32_t> keys(static_cast<std::size_t>(n));
  std::vector<uint64_t> seen(kWords, 0);  // a bit for each colour seen
  std::atomic<bool> other{false};
  parallelForRange(n, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end && !other.load(std::memory_order_relaxed); ++i) {
      const PixelRGB<float>& p = source.data[i];
      const int r = byteOf(p.r, bytes), g = byteOf(p.g, bytes), b = byteOf(p.b, bytes);
      if ((r | g | b) < 0) {
        other = true;
        return;
      }
      const uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
      keys[std::size_t(i)] = key;
      const uint64_t bit = uint64_t(1) << (key & 63);
      uint64_t* word = &seen[key >> 6];
      if ((__atomic_load_n(word, __ATOMIC_RELAXED) & bit) == 0) __atomic_fetch_or(word, bit, __ATOMIC_RELAXED);
    }
  });
  if (other) return false;
  // The rank of a colour among those seen is its place in the list converted.
  std::vector<uint32_t> firstRank(kWords);
  uint32_t count = 0;
  for (std::size_t w = 0; w < kWords; ++w) {
    firstRank[w] = count;
    count += uint32_t(__builtin_popcountll(seen[w]));
  }
  auto colours = ImageRGB::create(_Size_int{int32_t(count), 1}, source.colourSpace);
  auto converted = ImageRGB::create(_Size_int{int32_t(count), 1}, target.colourSpace);
  parallelForRange(int64_t(kWords), [&](int64_t begin, int64_t end) {
    for (int64_t w = begin; w < end; ++w) {
      uint64_t bits = seen[std::size_t(w)];
      uint32_t rank = firstRank[std::size_t(w)];
      while (bits) {
        const uint32_t key = uint32_t(w) << 6 | uint32_t(__builtin_ctzll(bits));
        bits &= bits - 1;
        colours->data[rank++] = {bytes.value[key >> 16], bytes.value[(key >> 8) & 255], bytes.value[key & 255]};
      }
    }
  });
  if (!convertColorSpace(reinterpret_cast<const float*>(colours->data), reinterpret_cast<float*>(converted->data),
                         source.colourSpace, target.colourSpace, converted->size()))
    return false;
  parallelForRange(n, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) {
      const uint32_t key = keys[std::size_t(i)];
      const uint64_t below = seen[key >> 6] & ((uint64_t(1) << (key & 63)) - 1);
      target.data[i] = converted->data[firstRank[key >> 6] + uint32_t(__builtin_popcountll(below))];
    }
  });
  return true;
}

}  // namespace xkral
