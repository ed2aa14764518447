#pragma once
// An extended tone curve evaluated for the four lanes of an SSE register at once: the table
// look-up and the straight line above the knee of curve_ext_t::evaluate, operation for
// operation, so each lane gets the bits the scalar evaluation gives.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "engine/filters/ToneCurve.h"

namespace xkral {

class CurveLanes {
public:
  /** The curve must hold at least two samples and outlive this. */
  explicit CurveLanes(const grfx::curve_ext_t& curve)
      : samples_(curve.samples.data()),
        last_(int32_t(curve.samples.size()) - 2),
        scale_(_mm_set1_ps(float(last_))),
        knee_(_mm_set1_ps(curve.knee)),
        kneeValue_(_mm_set1_ps(curve.kneeValue)),
        rise_(_mm_set1_ps(curve.endValue - curve.kneeValue)),
        run_(_mm_set1_ps(1.f - curve.knee)) {}

  __m128 evaluate(__m128 x) const {
    const __m128 t = _mm_mul_ps(scale_, x);
    // i = last when t >= last, int(t) when t > 0, else 0 (NaN too).
    const __m128i top = _mm_castps_si128(_mm_cmpge_ps(t, scale_));
    const __m128i inside = _mm_andnot_si128(top, _mm_castps_si128(_mm_cmpgt_ps(t, _mm_setzero_ps())));
    const __m128i i = _mm_or_si128(_mm_and_si128(top, _mm_set1_epi32(last_)), _mm_and_si128(inside, _mm_cvttps_epi32(t)));
    const __m128 f = _mm_sub_ps(t, _mm_cvtepi32_ps(i));
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), i);
    // Each lane's two neighbouring samples in one 8-byte read, then sorted into the lower and
    // the upper sample of the four lanes.
    auto pair = [&](int lane) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples_ + at[lane]))); };
    const __m128 p01 = _mm_movelh_ps(pair(0), pair(1)), p23 = _mm_movelh_ps(pair(2), pair(3));
    const __m128 lower = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 upper = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 table = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.f), f), lower), _mm_mul_ps(f, upper));
    const __m128 line = _mm_add_ps(_mm_div_ps(_mm_mul_ps(rise_, _mm_sub_ps(x, knee_)), run_), kneeValue_);
    const __m128 above = _mm_cmpgt_ps(x, knee_);
    return _mm_or_ps(_mm_and_ps(above, line), _mm_andnot_ps(above, table));
  }

  /** evaluate of n floats in place, each the bits of its lane above: eight at a time where
   *  the processor has AVX2 (engine/raw/CurveLanes.cpp), else four. */
  void evaluateRun(float* values, std::size_t n) const;

private:
  void evaluateRunWide(float* values, std::size_t n) const;

  const float* samples_;
  int32_t last_;
  __m128 scale_, knee_, kneeValue_, rise_, run_;
};

}  // namespace xkral
