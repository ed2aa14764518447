// Colour conversion by distinct colours.
#include "engine/raw/DistinctColours.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/image/ColourManagement.h"
#include "engine/parallel/Parallel.h"
#include "engine/io/ColourSet.h"

namespace xkral {

namespace {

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

// Built on the first call. The caller fetches it before its parallel loop, so the workers only
// read it.
const ByteValues& byteValues() {
  static const ByteValues values;
  return values;
}

// The byte whose value v is, or -1.
inline int byteOf(float v, const ByteValues& bytes) {
  // Negated so that NaN fails as well; it also keeps the cast to int in range.
  if (!(v >= 0.0f && v <= 1.0f)) return -1;
  // Rounds to the nearest byte, which is only a candidate: 0.5 gives 128, but 128 / 255 is not
  // 0.5, so the result is -1.
  const int b = int(v * 255.0f + 0.5f);
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // Bits are compared, not values, so -0.0 is refused although it equals 0.
  return bits == bytes.bits[b] ? b : -1;
}

}  // namespace

// One pass turns pixels into keys and marks them, a second lists the marked colours in key order
// for conversion, and a third writes target through the ranks.
bool convertByDistinctColours(const ImageRGB& source, ImageRGB& target) {
  if (source.width != target.width || source.height != target.height) return false;
  if (source.colourSpace == kColourSpaceWorking && target.colourSpace == kColourSpaceSRGB) return false;
  const int64_t n = source.pixelCount();
  if (n <= 0) return false;
  const ByteValues& bytes = byteValues();
  std::vector<uint32_t> keys(static_cast<std::size_t>(n));
  ColourSet set;
  std::atomic<bool> other{false};
  parallelForRange(n, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end && !other.load(std::memory_order_relaxed); ++i) {
      const PixelRGB<float>& p = source.data[i];
      const int r = byteOf(p.r, bytes), g = byteOf(p.g, bytes), b = byteOf(p.b, bytes);
      // Only -1 sets the sign bit, so the OR is negative as soon as one channel is no byte value.
      if ((r | g | b) < 0) {
        other = true;
        return;
      }
      const uint32_t key = ColourSet::keyOf(r, g, b);
      keys[std::size_t(i)] = key;
      set.mark(key);
    }
  });
  // Leaves before target is written, as does a failed conversion below.
  if (other) return false;
  // The rank of a colour among those seen is its place in the list converted.
  set.rank();
  auto colours = ImageRGB::create(_Size_int{int32_t(set.count), 1}, source.colourSpace);
  auto converted = ImageRGB::create(_Size_int{int32_t(set.count), 1}, target.colourSpace);
  parallelForRange(int64_t(ColourSet::kWords), [&](int64_t begin, int64_t end) {
    for (int64_t w = begin; w < end; ++w) {
      uint64_t bits = set.words[std::size_t(w)].bits;
      // Each word knows the rank of its first colour, so workers fill separate stretches of the
      // list.
      uint32_t rank = set.words[std::size_t(w)].below;
      while (bits) {
        // A word covers 64 keys: bit 5 of word 3 is key 197, which is red 0, green 0, blue 197.
        const uint32_t key = uint32_t(w) << 6 | uint32_t(__builtin_ctzll(bits));
        // Clears the lowest set bit, the one just used.
        bits &= bits - 1;
        colours->data[rank++] = {bytes.value[key >> 16], bytes.value[(key >> 8) & 255], bytes.value[key & 255]};
      }
    }
  });
  if (!convertColorSpace(reinterpret_cast<const float*>(colours->data), reinterpret_cast<float*>(converted->data),
                         source.colourSpace, target.colourSpace, converted->size()))
    return false;
  parallelForRange(n, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) target.data[i] = converted->data[set.rankOf(keys[std::size_t(i)])];
  });
  return true;
}

}  // namespace xkral
