// engine/filters/TetrahedralLUTMapper.h: 3-D colour lookup by tetrahedral interpolation.
//
// An adjustment that is costly per pixel is evaluated once on an n x n x n grid of input
// colours; each pixel is then mapped from the four corners of the tetrahedron around it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/image/ImageData.h"

namespace xkral {

class BaseLUTMapper {
public:
  using Triple = PixelRGB<float>;  // channels 0, 1, 2 are r, g, b
  /** Receives the mapper's parameter block and an input triple; returns outputs in [0, 1].
   *  Called from several workers at once. */
  using Generator = std::function<Triple(const float* params, const Triple& input)>;

  virtual ~BaseLUTMapper() = default;
  virtual Triple map(const Triple& input) const = 0;
  virtual void fill(const Generator& generator, int n) = 0;
};

class TetrahedralLUTMapper : public BaseLUTMapper {
public:
  using Grid = std::vector<std::vector<std::vector<Triple>>>;

  /** Maps one colour. Channels are clamped to [0, 1] (NaN to 0) first, so the grid is never
   *  read outside; the grid must hold size x size x size entries, size >= 2. */
  Triple map(const Triple& input) const override;

  /** Fills every grid entry from the generator: grid[i][j][k] is (outMax - outMin) x
   *  generator(params, (i, j, k) / (n - 1)) + outMin. n must equal size and the grid must
   *  already have that shape (else xkral::EngineError); an empty generator throws
   *  std::bad_function_call. Must not overlap mapping or another fill. */
  void fill(const Generator& generator, int n) override;

  /** Sizes the grid to size x size x size entries of `value`. */
  void resizeGrid(const Triple& value = Triple{0.f, 0.f, 0.f});

  Triple outMin{0.f, 0.f, 0.f};
  Triple outMax{0.f, 0.f, 0.f};
  std::int32_t size = 0;
  Grid grid;  // grid[i][j][k]: i along input channel 0, j along 1, k along 2
  float params[2] = {0.f, 0.f};
};

/** A mapper's grid in one contiguous array, for per-pixel loops: map() gives the same bits
 *  as TetrahedralLUTMapper::map on the grid it was packed from (the same tetrahedron, ties
 *  included, and the same sums in the same order), without three pointer hops and a chain of
 *  unpredictable branches per pixel. Pack again after the grid changes. */
class PackedTetrahedralLUT {
public:
  using Triple = BaseLUTMapper::Triple;

  PackedTetrahedralLUT() = default;
  /** The mapper's grid must hold size x size x size entries, size >= 2 (else EngineError). */
  explicit PackedTetrahedralLUT(const TetrahedralLUTMapper& mapper);

  int size() const { return last_ + 1; }

  Triple map(const Triple& input) const {
    const float s = static_cast<float>(last_);
    const float in[3] = {clampUnit(input.r), clampUnit(input.g), clampUnit(input.b)};
    float w[3];
    std::size_t base = 0;
    std::size_t step[3];
    for (int c = 0; c < 3; ++c) {
      const float f = s * in[c];
      const int lo = static_cast<int>(f);
      w[c] = f - static_cast<float>(lo);
      base += static_cast<std::size_t>(lo) * stride_[c];
      step[c] = lo < last_ ? stride_[c] : 0;  // the top grid point has no upper neighbour
    }
    const float a = w[0], b = w[1], g = w[2];
    // The first tetrahedron whose test holds, in the order of the mapper's tests.
    const unsigned tests = unsigned((g > b) & (g > a) & (a > b)) | unsigned((g <= b) & (g >= a)) << 1 |
                           unsigned((g > b) & (b >= a)) << 2 | unsigned((a >= b) & (b > g)) << 3 |
                           unsigned((a >= g) & (g >= b)) << 4 | 1u << 5;
    const Order& o = kOrders[__builtin_ctz(tests)];
    const float hi = w[o.axis[0]], mid = w[o.axis[1]], lo = w[o.axis[2]];
    const std::size_t i1 = base + step[o.axis[0]];
    const std::size_t i2 = i1 + step[o.axis[1]];
    const std::size_t i3 = base + step[0] + step[1] + step[2];
    const Triple& c0 = entries_[base];
    const Triple& c1 = entries_[i1];
    const Triple& c2 = entries_[i2];
    const Triple& c3 = entries_[i3];
    const float w0 = 1.f - hi, w1 = hi - mid, w2 = mid - lo, w3 = lo;
    return {w0 * c0.r + w1 * c1.r + w2 * c2.r + w3 * c3.r, w0 * c0.g + w1 * c1.g + w2 * c2.g + w3 * c3.g,
            w0 * c0.b + w1 * c1.b + w2 * c2.b + w3 * c3.b};
  }

private:
  // The channels by falling weight inside one tetrahedron.
  struct Order {
    unsigned char axis[3];
  };
  static constexpr Order kOrders[6] = {{{2, 0, 1}}, {{1, 2, 0}}, {{2, 1, 0}}, {{0, 1, 2}}, {{0, 2, 1}}, {{1, 0, 2}}};

  static float clampUnit(float v) {
    if (!(v > 0.f)) return 0.f;  // NaN too
    return v < 1.f ? v : 1.f;
  }

  std::vector<Triple> entries_;  // entry (i, j, k) at (i * size + j) * size + k
  std::size_t stride_[3] = {0, 0, 0};
  int last_ = 0;
};

}  // namespace xkral
