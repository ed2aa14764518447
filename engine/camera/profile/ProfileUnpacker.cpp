#include "engine/camera/profile/ProfileUnpacker.h"

#include <cstring>

namespace xkral {

namespace {

struct WidthPair {
  uint32_t prefix;    // P: bits of a code's prefix
  uint32_t argument;  // A: bits of the prefix of a code's argument
};

class BitSource {
public:
  BitSource(const uint8_t* data, uint64_t length, uint64_t start) : data_(data), bitEnd_(length * 8), bit_(start * 8) {}

  /** n bits, the first most significant; false when the stream has fewer left. */
  bool read(uint32_t n, uint64_t* value) {
    if (n > bitEnd_ - bit_ || bit_ > bitEnd_) return false;
    uint64_t v = 0;
    for (uint32_t i = 0; i < n; ++i, ++bit_) v = v << 1 | ((data_[bit_ >> 3] >> (7 - (bit_ & 7))) & 1u);
    *value = v;
    return true;
  }

  /** A w-prefixed number: k in w bits, then 2^(k-1) plus k - 1 further bits (0 when k is 0). */
  bool readPrefixed(uint32_t w, uint64_t* value) {
    uint64_t k = 0;
    if (!read(w, &k)) return false;
    if (k == 0) {
      *value = 0;
      return true;
    }
    uint64_t r = 0;
    if (!read(static_cast<uint32_t>(k - 1), &r)) return false;
    *value = (uint64_t(1) << (k - 1)) + r;
    return true;
  }

private:
  const uint8_t* data_;
  uint64_t bitEnd_;
  uint64_t bit_;
};

}  // namespace

bool unpackProfileData(const uint8_t* stream, uint64_t streamLength, uint8_t* out, uint64_t n) {
  if (streamLength < 1) return false;
  const uint8_t flags = stream[0];
  const bool hasTable = flags & 0x01;
  uint64_t tableStart = 0;
  uint64_t bitsStart = 1;
  if (hasTable) {
    if (streamLength < 5) return false;
    const uint32_t t = uint32_t(stream[1]) | uint32_t(stream[2]) << 8 | uint32_t(stream[3]) << 16 |
                       uint32_t(stream[4]) << 24;
    tableStart = uint64_t(t) + 2;
    bitsStart = 5;
  }
  const WidthPair pairs[3] = {
      {4, (flags & 0x04) ? 3u : 2u},
      {(flags & 0x02) ? 5u : 4u, 3},
      {5, 4},
  };
  if (n == 0) return true;

  BitSource bits(stream, streamLength, bitsStart);
  WidthPair widths = pairs[0];
  uint64_t literalWidth = 8;  // W
  uint64_t literalBase = 0;   // B
  uint64_t lastHigh = 0;      // H: the last copy's distance code shifted right by 6
  uint64_t codesOnly = 0;     // Q
  uint64_t o = 0;
  uint64_t left = n;  // R

  // A copy of len bytes with distance code L; a distance of 0 or below reads bytes not yet
  // written, which are zero.
  auto copy = [&](uint64_t L, uint64_t m) -> bool {
    const uint64_t len = m + 3;
    if (len > left) return false;
    const int64_t d = static_cast<int64_t>(L + len) - 7;  // L < 2^32, len < 2^32
    if (d > 0 && static_cast<uint64_t>(d) > o) return false;
    if (d <= 0) {
      std::memset(out + o, 0, static_cast<size_t>(len));
    } else {
      const uint64_t from = o - static_cast<uint64_t>(d);
      for (uint64_t j = 0; j < len; ++j) out[o + j] = out[from + j];  // overlapping copies repeat
    }
    o += len;
    left -= len;
    lastHigh = L >> 6;
    return true;
  };

  while (left != 0) {
    bool isCode = true;
    if (codesOnly > 0) {
      --codesOnly;
    } else {
      uint64_t flag = 0;
      if (!bits.read(1, &flag)) return false;
      isCode = flag == 0;
    }

    if (!isCode) {
      uint64_t v = 0;
      if (!bits.read(static_cast<uint32_t>(literalWidth), &v)) return false;
      const uint64_t x = v + literalBase;
      if (hasTable) {
        if (tableStart >= streamLength || x >= streamLength - tableStart) return false;
        out[o] = stream[tableStart + x];
      } else {
        out[o] = static_cast<uint8_t>(x);
      }
      ++o;
      --left;
      continue;
    }

    uint64_t k = 0;
    if (!bits.read(widths.prefix, &k)) return false;
    if (k == 0) {  // literal parameters
      uint64_t v = 0;
      if (!bits.readPrefixed(4, &v)) return false;
      literalBase = v / 9;
      literalWidth = v % 9;
      continue;
    }
    uint64_t r = 0;
    if (!bits.read(static_cast<uint32_t>(k - 1), &r)) return false;
    const uint64_t l = (uint64_t(1) << (k - 1)) + r;

    if (l >= 2 && l <= 4) {
      widths = pairs[l - 2];
      continue;
    }
    uint64_t m = 0;
    if (!bits.readPrefixed(widths.argument, &m)) return false;
    if (l == 6) {  // run of the previous byte
      if (o == 0 || m + 1 > left) return false;
      std::memset(out + o, out[o - 1], static_cast<size_t>(m + 1));
      o += m + 1;
      left -= m + 1;
    } else if (l == 5) {
      codesOnly = m + 11;
    } else if (l == 1) {  // copy near the last distance
      uint64_t g = 0;
      if (!bits.readPrefixed(3, &g)) return false;
      if (!copy(lastHigh * 64 + g, m)) return false;
    } else {
      if (!copy(l, m)) return false;
    }
  }
  return true;
}

}  // namespace xkral
