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

#include <emmintrin.h>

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

  /** map() of four colours at once, channel by channel in the lanes of r, g and b: the same
   *  bits as four calls. */
  void mapQuad(__m128 r, __m128 g, __m128 b, __m128& outR, __m128& outG, __m128& outB) const {
    const __m128 s = _mm_set1_ps(static_cast<float>(last_));
    const __m128 f0 = _mm_mul_ps(s, clampUnitQuad(r));
    const __m128 f1 = _mm_mul_ps(s, clampUnitQuad(g));
    const __m128 f2 = _mm_mul_ps(s, clampUnitQuad(b));
    const __m128i l0 = _mm_cvttps_epi32(f0), l1 = _mm_cvttps_epi32(f1), l2 = _mm_cvttps_epi32(f2);
    const __m128 a = _mm_sub_ps(f0, _mm_cvtepi32_ps(l0));
    const __m128 bb = _mm_sub_ps(f1, _mm_cvtepi32_ps(l1));
    const __m128 gg = _mm_sub_ps(f2, _mm_cvtepi32_ps(l2));
    // The tests of map(), four lanes each.
    const int gtB = _mm_movemask_ps(_mm_cmpgt_ps(gg, bb)), gtA = _mm_movemask_ps(_mm_cmpgt_ps(gg, a));
    const int aGtB = _mm_movemask_ps(_mm_cmpgt_ps(a, bb)), gLeB = _mm_movemask_ps(_mm_cmple_ps(gg, bb));
    const int gGeA = _mm_movemask_ps(_mm_cmpge_ps(gg, a)), bGeA = _mm_movemask_ps(_mm_cmpge_ps(bb, a));
    const int aGeB = _mm_movemask_ps(_mm_cmpge_ps(a, bb)), bGtG = _mm_movemask_ps(_mm_cmpgt_ps(bb, gg));
    const int aGeG = _mm_movemask_ps(_mm_cmpge_ps(a, gg)), gGeB = _mm_movemask_ps(_mm_cmpge_ps(gg, bb));
    const int t1 = gtB & gtA & aGtB, t2 = gLeB & gGeA, t3 = gtB & bGeA, t4 = aGeB & bGtG, t5 = aGeG & gGeB;
    alignas(16) std::int32_t lo0[4], lo1[4], lo2[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lo0), l0);
    _mm_store_si128(reinterpret_cast<__m128i*>(lo1), l1);
    _mm_store_si128(reinterpret_cast<__m128i*>(lo2), l2);
    alignas(16) float c[4][3][4];  // corner, channel, lane
    for (int lane = 0; lane < 4; ++lane) {
      const unsigned tests = unsigned(t1 >> lane & 1) | unsigned(t2 >> lane & 1) << 1 |
                             unsigned(t3 >> lane & 1) << 2 | unsigned(t4 >> lane & 1) << 3 |
                             unsigned(t5 >> lane & 1) << 4 | 1u << 5;
      const int lo[3] = {lo0[lane], lo1[lane], lo2[lane]};
      std::size_t base = 0;
      std::size_t step[3];
      for (int k = 0; k < 3; ++k) {
        base += static_cast<std::size_t>(lo[k]) * stride_[k];
        step[k] = lo[k] < last_ ? stride_[k] : 0;
      }
      const Order& o = kOrders[__builtin_ctz(tests)];
      const std::size_t i1 = base + step[o.axis[0]];
      const std::size_t index[4] = {base, i1, i1 + step[o.axis[1]], base + step[0] + step[1] + step[2]};
      for (int k = 0; k < 4; ++k) {
        const Triple& e = entries_[index[k]];
        c[k][0][lane] = e.r;
        c[k][1][lane] = e.g;
        c[k][2][lane] = e.b;
      }
    }
    // The weights by falling size: in each tetrahedron its axes' order sorts them, so the
    // largest, middle and smallest value are the ones map() picks by axis.
    const __m128 hi = _mm_max_ps(a, _mm_max_ps(bb, gg));
    const __m128 lo = _mm_min_ps(a, _mm_min_ps(bb, gg));
    const __m128 mid = _mm_max_ps(_mm_min_ps(a, bb), _mm_min_ps(_mm_max_ps(a, bb), gg));
    const __m128 w0 = _mm_sub_ps(_mm_set1_ps(1.f), hi), w1 = _mm_sub_ps(hi, mid), w2 = _mm_sub_ps(mid, lo);
    const auto blend = [&](int ch) {
      __m128 v = _mm_mul_ps(w0, _mm_load_ps(c[0][ch]));
      v = _mm_add_ps(v, _mm_mul_ps(w1, _mm_load_ps(c[1][ch])));
      v = _mm_add_ps(v, _mm_mul_ps(w2, _mm_load_ps(c[2][ch])));
      return _mm_add_ps(v, _mm_mul_ps(lo, _mm_load_ps(c[3][ch])));
    };
    outR = blend(0);
    outG = blend(1);
    outB = blend(2);
  }

  /** map() of n colours given as planes, into planes (the outputs may not overlap the
   *  inputs): the same bits as n calls. Eight colours per step where the processor has AVX2,
   *  then four, then one. */
  void mapPlanes(const float* r, const float* g, const float* b, float* outR, float* outG, float* outB,
                 std::int64_t n) const;

  /** The clamp of map(): max(v, 0) takes its second operand on NaN, so NaN becomes 0. */
  static __m128 clampUnitQuad(__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.f)); }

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
