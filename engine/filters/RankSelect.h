// engine/filters/RankSelect.h: the K-th largest of many floats without sorting them: the
// floats' bits as keys that sort like the floats, counted by their upper and then their lower
// 16-bit digit, in parallel slices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace xkral {

/** Digits of 16 bits: the number of counts per pass. */
constexpr std::size_t kSelectBins = 1u << 16;
/** Values per counting step: a slice is cut into runs of at most this many, so that 32-bit
 *  counts never overflow. */
constexpr std::int64_t kSelectRun = std::int64_t(1) << 30;

/** Counts of the upper digits of keys. Neighbouring pixels mostly share a digit, so lane k of
// each step of four values counts into a table of its own: one count's increment never
// waits for the one just before it. Fewer than 2^32 values may be added. */
class UpperDigitTables {
public:
  UpperDigitTables() : lanes_(4 * kSelectBins, 0) {}

  /** Counts the upper digits of values [0, count), NaNs left out. */
  void add(const float* values, std::int64_t count);

  // The counts of digits [first, last) added to bins.
  void addTo(std::uint64_t* bins, std::size_t first, std::size_t last) const {
    const std::uint32_t* t = lanes_.data();
    for (std::size_t d = first; d < last; ++d)
      bins[d] += std::uint64_t(t[d]) + t[d + kSelectBins] + t[d + 2 * kSelectBins] + t[d + 3 * kSelectBins];
  }

private:
  std::vector<std::uint32_t> lanes_;
};


/** The counts of the upper digits of values [0, count) (NaNs left out), slices in parallel. */
std::vector<std::uint64_t> upperDigitCounts(const float* values, std::int64_t count);

/** The rank-th largest of values [0, count) (rank from 1, below 1 counts as 1; a rank beyond
 *  the number of values, or NaN, gives the smallest), NaNs left out, given the counts of
 *  their upper digits; none when every value is NaN. */
std::optional<float> largestAtRank(const float* values, std::int64_t count, double rank,
                                   const std::vector<std::uint64_t>& upperCounts);

}  // namespace xkral
