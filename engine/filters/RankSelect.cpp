// engine/filters/RankSelect.cpp: the K-th largest float by two passes of 16-bit digits.
#include "engine/filters/RankSelect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

// Float bits in an order that sorts like the floats: a larger key is a larger value.
inline std::uint32_t orderedKey(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

inline float fromOrderedKey(std::uint32_t key) {
  const std::uint32_t u = (key & 0x80000000u) ? (key & 0x7FFFFFFFu) : ~key;
  float v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

constexpr int kSelectSlices = 16;

// orderedKey of four values, and a mask of the lanes that are not NaN.
inline __m128i orderedKeys(const float* p, int& present) {
  const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i magnitude = _mm_and_si128(u, _mm_set1_epi32(0x7FFFFFFF));
  present = 0xF & ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(magnitude, _mm_set1_epi32(0x7F800000))));
  const __m128i flip = _mm_or_si128(_mm_srai_epi32(u, 31), _mm_set1_epi32(int32_t(0x80000000u)));
  return _mm_xor_si128(u, flip);
}

}  // namespace

void UpperDigitTables::add(const float* values, std::int64_t count) {
  std::uint32_t* t0 = lanes_.data();
  std::uint32_t* t1 = t0 + kSelectBins;
  std::uint32_t* t2 = t1 + kSelectBins;
  std::uint32_t* t3 = t2 + kSelectBins;
  std::int64_t i = 0;
  alignas(16) std::uint32_t keys[4];
  for (; i + 4 <= count; i += 4) {
    int present;
    _mm_store_si128(reinterpret_cast<__m128i*>(keys), _mm_srli_epi32(orderedKeys(values + i, present), 16));
    if (present == 0xF) {
      ++t0[keys[0]];
      ++t1[keys[1]];
      ++t2[keys[2]];
      ++t3[keys[3]];
    } else {
      if (present & 1) ++t0[keys[0]];
      if (present & 2) ++t1[keys[1]];
      if (present & 4) ++t2[keys[2]];
      if (present & 8) ++t3[keys[3]];
    }
  }
  for (; i < count; ++i)
    if (!std::isnan(values[i])) ++t0[orderedKey(values[i]) >> 16];
}

namespace {

// The upper digits of values [begin, end) counted into bins, in runs short enough for the
// tables' counts.
void countUpperDigits(const float* values, std::int64_t begin, std::int64_t end, std::uint64_t* bins) {
  while (begin < end) {
    const std::int64_t runEnd = std::min(end, begin + kSelectRun);
    UpperDigitTables tables;
    tables.add(values + begin, runEnd - begin);
    tables.addTo(bins, 0, kSelectBins);
    begin = runEnd;
  }
}

// The lower digits of the keys of values [begin, end) whose upper digit is upper, counted
// into bins: four keys compared at a time, the few that match counted one by one.
void countLowerDigits(const float* values, std::int64_t begin, std::int64_t end, int upper, std::uint64_t* bins) {
  const __m128i wanted = _mm_set1_epi32(upper);
  std::int64_t i = begin;
  alignas(16) std::uint32_t keys[4];
  for (; i + 4 <= end; i += 4) {
    int present;
    const __m128i key = orderedKeys(values + i, present);
    const int match = present & _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_srli_epi32(key, 16), wanted)));
    if (match == 0) continue;
    _mm_store_si128(reinterpret_cast<__m128i*>(keys), key);
    for (int k = 0; k < 4; ++k)
      if (match & (1 << k)) ++bins[keys[k] & 0xFFFFu];
  }
  for (; i < end; ++i) {
    if (std::isnan(values[i])) continue;
    const std::uint32_t key = orderedKey(values[i]);
    if (int(key >> 16) == upper) ++bins[key & 0xFFFFu];
  }
}

// Counts of the 16-bit digits of the keys of values (NaNs left out), per slice in parallel:
// the upper digit, or with `upper` given, the lower digit of the keys whose upper digit it is.
std::vector<std::uint64_t> digitCounts(const float* values, std::int64_t count, int upper) {
  // Each slice clears its own counts: no serial fill of all of them.
  const std::unique_ptr<std::uint64_t[]> slices(new std::uint64_t[kSelectSlices * kSelectBins]);
  parallelForFixed<kSelectSlices>([&](std::int64_t slice) {
    std::uint64_t* bins = slices.get() + std::size_t(slice) * kSelectBins;
    std::fill(bins, bins + kSelectBins, std::uint64_t(0));
    const std::int64_t begin = count * slice / kSelectSlices, end = count * (slice + 1) / kSelectSlices;
    if (upper < 0)
      countUpperDigits(values, begin, end, bins);
    else
      countLowerDigits(values, begin, end, upper, bins);
  });
  // The slices' counts summed digit by digit, ranges of digits in parallel.
  std::vector<std::uint64_t> total(kSelectBins, 0);
  constexpr std::int64_t kDigitRanges = 16;
  parallelForFixed<kDigitRanges>([&](std::int64_t part) {
    const std::size_t first = std::size_t(part) * (kSelectBins / kDigitRanges), last = first + kSelectBins / kDigitRanges;
    for (int s = 0; s < kSelectSlices; ++s) {
      const std::uint64_t* bins = slices.get() + std::size_t(s) * kSelectBins;
      for (std::size_t d = first; d < last; ++d) total[d] += bins[d];
    }
  });
  return total;
}

// The digit holding the rank-th largest key (rank from 1), and the rank left inside it.
std::pair<int, std::uint64_t> digitOfRank(const std::vector<std::uint64_t>& bins, std::uint64_t rank) {
  for (int d = int(kSelectBins) - 1; d >= 0; --d) {
    if (rank <= bins[std::size_t(d)]) return {d, rank};
    rank -= bins[std::size_t(d)];
  }
  return {0, 1};
}

}  // namespace

std::vector<std::uint64_t> upperDigitCounts(const float* values, std::int64_t count) {
  return digitCounts(values, count, -1);
}

std::optional<float> largestAtRank(const float* values, std::int64_t count, double rank,
                                   const std::vector<std::uint64_t>& upperCounts) {
  std::uint64_t present = 0;
  for (std::uint64_t c : upperCounts) present += c;
  if (present == 0) return std::nullopt;
  const std::uint64_t k = rank <= double(present) ? std::uint64_t(std::max(rank, 1.0)) : present;
  const auto [upper, rest] = digitOfRank(upperCounts, k);
  const std::vector<std::uint64_t> low = digitCounts(values, count, upper);
  const int lower = digitOfRank(low, rest).first;
  return fromOrderedKey((std::uint32_t(upper) << 16) | std::uint32_t(lower));
}

}  // namespace xkral
