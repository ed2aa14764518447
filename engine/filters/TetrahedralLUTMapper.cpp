// engine/filters/TetrahedralLUTMapper.cpp: tetrahedral interpolation and grid filling.
#include "engine/filters/TetrahedralLUTMapper.h"

#include <algorithm>

#include "engine/parallel/Parallel.h"
#include "engine/core/EngineError.h"

namespace xkral {

namespace {

using Triple = BaseLUTMapper::Triple;

// Infinite input is handled too: +infinity ends at 1 and -infinity at 0, so the grid index
// computed from the result is always finite.
inline float clampUnit(float v) {
  // NaN fails both tests and becomes 0.
  if (!(v > 0.f)) return 0.f;
  return v < 1.f ? v : 1.f;
}

// The terms are added strictly left to right. PackedTetrahedralLUT sums in the same order to give
// the same bits, so regrouping here would break that match.
inline Triple blend(float w0, const Triple& c0, float w1, const Triple& c1, float w2, const Triple& c2,
                    float w3, const Triple& c3) {
  return {w0 * c0.r + w1 * c1.r + w2 * c2.r + w3 * c3.r, w0 * c0.g + w1 * c1.g + w2 * c2.g + w3 * c3.g,
          w0 * c0.b + w1 * c1.b + w2 * c2.b + w3 * c3.b};
}

// One grid slice per index.
struct FillSliceBody {
  const BaseLUTMapper::Generator* generator;
  TetrahedralLUTMapper* mapper;
  int n;
  float d;
  // Index i writes only grid[i] and resizes nothing, so slices can be filled concurrently without
  // a lock.
  void operator()(std::uint64_t i) const {
    const float x = static_cast<float>(i) * d;
    const Triple lo = mapper->outMin;
    // With outMin and outMax both at their default 0, the span is 0 and every finite generator
    // result is stored as 0, so set the range before filling.
    const Triple span{mapper->outMax.r - lo.r, mapper->outMax.g - lo.g, mapper->outMax.b - lo.b};
    auto& slice = mapper->grid[i];
    for (int j = 0; j < n; ++j) {
      auto& row = slice[static_cast<std::size_t>(j)];
      const float y = static_cast<float>(j) * d;
      for (int k = 0; k < n; ++k) {
        const Triple r = (*generator)(mapper->params, Triple{x, y, static_cast<float>(k) * d});
        row[static_cast<std::size_t>(k)] = {span.r * r.r + lo.r, span.g * r.g + lo.g, span.b * r.b + lo.b};
      }
    }
  }
};

}  // namespace

Triple TetrahedralLUTMapper::map(const Triple& input) const {
  const int last = size - 1;
  const float s = static_cast<float>(last);
  const float in[3] = {clampUnit(input.r), clampUnit(input.g), clampUnit(input.b)};
  int lo[3];
  int hi[3];
  float w[3];
  for (int c = 0; c < 3; ++c) {
    const float f = s * in[c];
    // Truncation is a floor here because f is never negative. With size 5, input 0.6 gives f =
    // 2.4, so lo = 2, hi = 3 and w = 0.4; input 1 gives lo = hi = 4 and w = 0.
    lo[c] = static_cast<int>(f);
    hi[c] = std::min(std::max(lo[c] + 1, 0), last);
    w[c] = f - static_cast<float>(lo[c]);
  }
  const auto at = [this](int i, int j, int k) -> const Triple& {
    return grid[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
  };
  const Triple& c000 = at(lo[0], lo[1], lo[2]);
  const Triple& c111 = at(hi[0], hi[1], hi[2]);
  const float a = w[0];
  const float b = w[1];
  const float g = w[2];
  // Each case walks from c000 to c111, stepping along the axis with the largest fraction first.
  // The weights are the differences of the sorted fractions and sum to 1: a = 0.5, b = 0.2, g =
  // 0.7 gives 0.3, 0.2, 0.3 and 0.2.
  if (g > b && g > a && a > b)
    return blend(1.f - g, c000, g - a, at(lo[0], lo[1], hi[2]), a - b, at(hi[0], lo[1], hi[2]), b, c111);
  if (g <= b && g >= a)
    return blend(1.f - b, c000, b - g, at(lo[0], hi[1], lo[2]), g - a, at(lo[0], hi[1], hi[2]), a, c111);
  // This also takes the tie a == b below g, which the strict first test leaves over.
  if (g > b && b >= a)
    return blend(1.f - g, c000, g - b, at(lo[0], lo[1], hi[2]), b - a, at(lo[0], hi[1], hi[2]), a, c111);
  if (a >= b && b > g)
    return blend(1.f - a, c000, a - b, at(hi[0], lo[1], lo[2]), b - g, at(hi[0], hi[1], lo[2]), g, c111);
  if (a >= g && g >= b)
    return blend(1.f - a, c000, a - g, at(hi[0], lo[1], lo[2]), g - b, at(hi[0], lo[1], hi[2]), b, c111);
  // b > a and a >= g: every finite combination ends here at the latest.
  return blend(1.f - b, c000, b - a, at(lo[0], hi[1], lo[2]), a - g, at(hi[0], hi[1], lo[2]), g, c111);
}

void TetrahedralLUTMapper::fill(const Generator& generator, int n) {
  if (!generator) throw std::bad_function_call();
  const auto un = static_cast<std::size_t>(n);
  // The shape is checked before any entry is written, and n >= 2 also keeps the step 1 / (n - 1)
  // finite.
  bool shaped = n >= 2 && n == size && grid.size() == un;
  for (std::size_t i = 0; shaped && i < un; ++i) {
    shaped = grid[i].size() == un;
    for (std::size_t j = 0; shaped && j < un; ++j) shaped = grid[i][j].size() == un;
  }
  if (!shaped) throw EngineError("filters/lut", "LUT grid does not have the size it is filled with.");
  const FillSliceBody body{&generator, this, n, static_cast<float>(1.0 / static_cast<double>(n - 1))};
  taskx<FillSliceBody>::run(static_cast<std::uint64_t>(n), body);
}

PackedTetrahedralLUT::PackedTetrahedralLUT(const TetrahedralLUTMapper& mapper) {
  const int n = mapper.size;
  // A negative size becomes 0 here instead of wrapping to a huge unsigned count.
  const auto un = static_cast<std::size_t>(std::max(n, 0));
  bool shaped = n >= 2 && mapper.grid.size() == un;
  for (std::size_t i = 0; shaped && i < un; ++i) {
    shaped = mapper.grid[i].size() == un;
    for (std::size_t j = 0; shaped && j < un; ++j) shaped = mapper.grid[i][j].size() == un;
  }
  if (!shaped) throw EngineError("filters/lut", "LUT grid does not have the size it is packed with.");
  entries_.reserve(un * un * un);
  for (const auto& slice : mapper.grid)
    for (const auto& row : slice) entries_.insert(entries_.end(), row.begin(), row.end());
  // For size 5 the strides are 25, 5 and 1, so entry (1, 2, 3) lies at 25 + 10 + 3 = 38.
  stride_[0] = un * un;
  stride_[1] = un;
  stride_[2] = 1;
  last_ = n - 1;
}

// Set size first, then call this before fill, which rejects a grid of another shape. All earlier
// entries are replaced, and a size of 0 or less leaves the grid empty.
void TetrahedralLUTMapper::resizeGrid(const Triple& value) {
  const auto n = static_cast<std::size_t>(std::max(size, 0));
  grid.assign(n, std::vector<std::vector<Triple>>(n, std::vector<Triple>(n, value)));
}

}  // namespace xkral
