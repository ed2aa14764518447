// engine/filters/ShadowLift.cpp: shadow lift, luminance-band blend and face blend-back.
#include "engine/filters/ShadowLift.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <immintrin.h>

#include "engine/image/ColourKernels.h"
#include "engine/filters/GuidedFilterRows.h"
#include "engine/core/LumaWeights.h"
#include "engine/image/ProcessorFeatures.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

constexpr float kSmallestNormal = 1.17549435e-38f;
constexpr float kBandEps = 0.04f;

inline float max3(float a, float b, float c) { return std::max(std::max(a, b), c); }
inline float min3(float a, float b, float c) { return std::min(std::min(a, b), c); }

// Hue in sextants of a colour; 0 for grey.
inline float hueSextants(float r, float g, float b) {
  const float mx = max3(r, g, b);
  const float d = mx - min3(r, g, b);
  if (!(d > 0.f)) return 0.f;
  if (mx == r) {
    const float h = (g - b) / d;
    return h < 0.f ? h + 6.f : h;
  }
  if (mx == g) return (b - r) / d + 2.f;
  return (r - g) / d + 4.f;
}

// The exponent of the lift at smoothed luma b, in double as the curve is defined.
inline float liftExponent(float b, float curve) {
  return float((1.0 - double(curve)) * double(b) + double(curve) - 1.0);
}

// The lift of one pixel, given its smoothed luma b and the curve parameter G = 1 − 0.65 s.
// Flattened: the HSV conversion of every pixel is inlined here.
[[gnu::flatten]] inline PixelRGB<float> liftPixel(const PixelRGB<float>& p, float b, float curve) {
  const float R = p.r, G = p.g, B = p.b;
  float r2 = R, g2 = G, b2 = B;
  if (b > kSmallestNormal) {
    const float k = std::pow(b, liftExponent(b, curve));
    const float y = float(kLumaRDouble * R + kLumaGDouble * G + kLumaBDouble * B);
    const float cb = float(0.5 * B - (0.3313 * G + 0.1687 * R));
    const float cr = float(0.5 * R - 0.4187 * G - 0.0813 * B);
    const float y2 = ((1.f - k) * y + k) * y;
    r2 = y2 + 1.402f * cr;
    g2 = y2 - 0.34414f * cb - 0.71414f * cr;
    b2 = y2 + 1.772f * cb;
  }
  const float mx = max3(R, G, B);
  const float d = mx - min3(R, G, B);
  const float saturation = d > 0.f ? d / mx : 0.f;
  return hsvToRgb(hueSextants(r2, g2, b2), saturation, max3(r2, g2, b2));
}

// Four pixels at a time: liftPixel lane by lane, every branch computed and chosen by mask, in
// the scalar form's operations and order, so both give the same bits. std::max(a, b) is
// _mm_max_ps(b, a) and std::min(a, b) is _mm_min_ps(b, a), NaN and signed zeros included.
namespace quad {

[[gnu::always_inline]] inline __m128 set(float v) { return _mm_set1_ps(v); }
[[gnu::always_inline]] inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
[[gnu::always_inline]] inline __m128 max3(__m128 a, __m128 b, __m128 c) { return _mm_max_ps(c, _mm_max_ps(b, a)); }
[[gnu::always_inline]] inline __m128 min3(__m128 a, __m128 b, __m128 c) { return _mm_min_ps(c, _mm_min_ps(b, a)); }
[[gnu::always_inline]] inline __m128 abs(__m128 x) { return _mm_andnot_ps(set(-0.f), x); }

// floor of finite lanes; the result keeps the sign of the argument (floor(−0) is −0).
[[gnu::always_inline]] inline __m128 floor(__m128 x) {
  const __m128 whole = _mm_cmpge_ps(abs(x), set(8388608.f));  // 2^23 and above have no fraction
  const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
  const __m128 down = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, x), set(1.f)));
  return select(whole, x, _mm_or_ps(down, _mm_and_ps(x, set(-0.f))));
}

// float(c0 a + c1 b + c2 c) with the products and sums in double, left to right.
[[gnu::always_inline]] inline __m128 dot3Double(__m128 a, __m128 b, __m128 c, double c0, double c1, double c2) {
  const __m128d k0 = _mm_set1_pd(c0), k1 = _mm_set1_pd(c1), k2 = _mm_set1_pd(c2);
  const auto half = [&](__m128d x, __m128d y, __m128d z) {
    return _mm_cvtpd_ps(_mm_add_pd(_mm_add_pd(_mm_mul_pd(k0, x), _mm_mul_pd(k1, y)), _mm_mul_pd(k2, z)));
  };
  const __m128 lo = half(_mm_cvtps_pd(a), _mm_cvtps_pd(b), _mm_cvtps_pd(c));
  const __m128 hi = half(_mm_cvtps_pd(_mm_movehl_ps(a, a)), _mm_cvtps_pd(_mm_movehl_ps(b, b)),
                         _mm_cvtps_pd(_mm_movehl_ps(c, c)));
  return _mm_movelh_ps(lo, hi);
}

// float(0.5 B − (0.3313 G + 0.1687 R)) in double.
[[gnu::always_inline]] inline __m128 chromaBlue(__m128 r, __m128 g, __m128 b) {
  const auto half = [](__m128d R, __m128d G, __m128d B) {
    return _mm_cvtpd_ps(_mm_sub_pd(_mm_mul_pd(_mm_set1_pd(0.5), B),
                                   _mm_add_pd(_mm_mul_pd(_mm_set1_pd(0.3313), G), _mm_mul_pd(_mm_set1_pd(0.1687), R))));
  };
  const __m128 lo = half(_mm_cvtps_pd(r), _mm_cvtps_pd(g), _mm_cvtps_pd(b));
  const __m128 hi = half(_mm_cvtps_pd(_mm_movehl_ps(r, r)), _mm_cvtps_pd(_mm_movehl_ps(g, g)),
                         _mm_cvtps_pd(_mm_movehl_ps(b, b)));
  return _mm_movelh_ps(lo, hi);
}

// hueSextants, four lanes.
[[gnu::always_inline]] inline __m128 hue(__m128 r, __m128 g, __m128 b) {
  const __m128 mx = max3(r, g, b);
  const __m128 d = _mm_sub_ps(mx, min3(r, g, b));
  const __m128 isR = _mm_cmpeq_ps(mx, r), isG = _mm_cmpeq_ps(mx, g);
  const __m128 h = _mm_div_ps(select(isR, _mm_sub_ps(g, b), select(isG, _mm_sub_ps(b, r), _mm_sub_ps(r, g))), d);
  const __m128 fromR = select(_mm_cmplt_ps(h, _mm_setzero_ps()), _mm_add_ps(h, set(6.f)), h);
  const __m128 other = _mm_add_ps(h, select(isG, set(2.f), set(4.f)));
  return _mm_and_ps(_mm_cmpgt_ps(d, _mm_setzero_ps()), select(isR, fromR, other));
}

// hsvToRgb, four lanes.
[[gnu::always_inline]] inline void hsvToRgb(__m128 hue, __m128 s, __m128 v, __m128& r, __m128& g, __m128& b) {
  const __m128 one = set(1.f), six = set(6.f);
  hue = _mm_and_ps(_mm_cmplt_ps(abs(hue), set(INFINITY)), hue);  // not finite: 0
  // Hues of a pixel are in [0, 6] already: there the whole turns leave them as they are.
  if (_mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(hue, _mm_setzero_ps()), _mm_cmpgt_ps(hue, six))))
    hue = _mm_sub_ps(hue, _mm_mul_ps(six, floor(_mm_div_ps(hue, six))));
  hue = _mm_andnot_ps(_mm_or_ps(_mm_cmpnlt_ps(hue, six), _mm_cmplt_ps(hue, _mm_setzero_ps())), hue);
  const __m128 sextant = _mm_min_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(hue)), set(5.f));
  const __m128 f = _mm_sub_ps(hue, sextant);
  const __m128 p = _mm_mul_ps(v, _mm_sub_ps(one, s));
  const __m128 q = _mm_mul_ps(v, _mm_sub_ps(one, _mm_mul_ps(f, s)));
  const __m128 t = _mm_mul_ps(v, _mm_sub_ps(one, _mm_mul_ps(_mm_sub_ps(one, f), s)));
  const __m128 s0 = _mm_cmpeq_ps(sextant, _mm_setzero_ps()), s1 = _mm_cmpeq_ps(sextant, one),
               s2 = _mm_cmpeq_ps(sextant, set(2.f)), s3 = _mm_cmpeq_ps(sextant, set(3.f)),
               s4 = _mm_cmpeq_ps(sextant, set(4.f)), s5 = _mm_cmpeq_ps(sextant, set(5.f));
  const __m128 grey = _mm_cmpgt_ps(s, _mm_setzero_ps());  // true: coloured
  r = select(grey, select(_mm_or_ps(s0, s5), v, select(s1, q, select(_mm_or_ps(s2, s3), p, t))), v);
  g = select(grey, select(s0, t, select(_mm_or_ps(s1, s2), v, select(s3, q, p))), v);
  b = select(grey, select(_mm_or_ps(s0, s1), p, select(s2, t, select(_mm_or_ps(s3, s4), v, q))), v);
}

// liftPixel of four pixels; k holds the lift's power for the lanes whose b is lifted.
[[gnu::always_inline]] inline void lift(__m128& R, __m128& G, __m128& B, __m128 b, __m128 k) {
  const __m128 lifted = _mm_cmpgt_ps(b, set(kSmallestNormal));
  const __m128 y = dot3Double(R, G, B, kLumaRDouble, kLumaGDouble, kLumaBDouble);
  const __m128 cb = chromaBlue(R, G, B);
  const __m128 cr = dot3Double(R, G, B, 0.5, -0.4187, -0.0813);
  const __m128 y2 = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(set(1.f), k), y), k), y);
  const __m128 r2 = select(lifted, _mm_add_ps(y2, _mm_mul_ps(set(1.402f), cr)), R);
  const __m128 g2 = select(
      lifted, _mm_sub_ps(_mm_sub_ps(y2, _mm_mul_ps(set(0.34414f), cb)), _mm_mul_ps(set(0.71414f), cr)), G);
  const __m128 b2 = select(lifted, _mm_add_ps(y2, _mm_mul_ps(set(1.772f), cb)), B);
  const __m128 mx = max3(R, G, B);
  const __m128 d = _mm_sub_ps(mx, min3(R, G, B));
  const __m128 saturation = _mm_and_ps(_mm_cmpgt_ps(d, _mm_setzero_ps()), _mm_div_ps(d, mx));
  hsvToRgb(hue(r2, g2, b2), saturation, max3(r2, g2, b2), R, G, B);
}

}  // namespace quad

// Eight pixels at a time where the processor has AVX2: quad's operations on 256-bit vectors,
// lane by lane the same, so the bits are those of liftPixel too.
namespace octet {

#define XKRAL_AVX2 __attribute__((target("avx2")))
#define XKRAL_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

XKRAL_AVX2_INLINE __m256 set(float v) { return _mm256_set1_ps(v); }
XKRAL_AVX2_INLINE __m256 select(__m256 mask, __m256 a, __m256 b) {
  return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}
XKRAL_AVX2_INLINE __m256 max3(__m256 a, __m256 b, __m256 c) { return _mm256_max_ps(c, _mm256_max_ps(b, a)); }
XKRAL_AVX2_INLINE __m256 min3(__m256 a, __m256 b, __m256 c) { return _mm256_min_ps(c, _mm256_min_ps(b, a)); }
XKRAL_AVX2_INLINE __m256 abs(__m256 x) { return _mm256_andnot_ps(set(-0.f), x); }
XKRAL_AVX2_INLINE __m256 gt(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
XKRAL_AVX2_INLINE __m256 lt(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
XKRAL_AVX2_INLINE __m256 eq(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
XKRAL_AVX2_INLINE __m256 combine(__m128 lo, __m128 hi) { return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1); }

XKRAL_AVX2_INLINE __m256 floor(__m256 x) {
  const __m256 whole = _mm256_cmp_ps(abs(x), set(8388608.f), _CMP_GE_OS);
  const __m256 t = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(x));
  const __m256 down = _mm256_sub_ps(t, _mm256_and_ps(gt(t, x), set(1.f)));
  return select(whole, x, _mm256_or_ps(down, _mm256_and_ps(x, set(-0.f))));
}

// float(c0 a + c1 b + c2 c) of four lanes, in double, left to right.
XKRAL_AVX2_INLINE __m128 dot3DoubleHalf(__m128 a, __m128 b, __m128 c, double c0, double c1, double c2) {
  return _mm256_cvtpd_ps(_mm256_add_pd(
      _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(c0), _mm256_cvtps_pd(a)), _mm256_mul_pd(_mm256_set1_pd(c1), _mm256_cvtps_pd(b))),
      _mm256_mul_pd(_mm256_set1_pd(c2), _mm256_cvtps_pd(c))));
}
XKRAL_AVX2_INLINE __m256 dot3Double(__m256 a, __m256 b, __m256 c, double c0, double c1, double c2) {
  return combine(dot3DoubleHalf(_mm256_castps256_ps128(a), _mm256_castps256_ps128(b), _mm256_castps256_ps128(c), c0,
                                c1, c2),
                 dot3DoubleHalf(_mm256_extractf128_ps(a, 1), _mm256_extractf128_ps(b, 1), _mm256_extractf128_ps(c, 1),
                                c0, c1, c2));
}

// float(0.5 B − (0.3313 G + 0.1687 R)) of four lanes, in double.
XKRAL_AVX2_INLINE __m128 chromaBlueHalf(__m128 r, __m128 g, __m128 b) {
  return _mm256_cvtpd_ps(_mm256_sub_pd(
      _mm256_mul_pd(_mm256_set1_pd(0.5), _mm256_cvtps_pd(b)),
      _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.3313), _mm256_cvtps_pd(g)),
                    _mm256_mul_pd(_mm256_set1_pd(0.1687), _mm256_cvtps_pd(r)))));
}
XKRAL_AVX2_INLINE __m256 chromaBlue(__m256 r, __m256 g, __m256 b) {
  return combine(chromaBlueHalf(_mm256_castps256_ps128(r), _mm256_castps256_ps128(g), _mm256_castps256_ps128(b)),
                 chromaBlueHalf(_mm256_extractf128_ps(r, 1), _mm256_extractf128_ps(g, 1), _mm256_extractf128_ps(b, 1)));
}

XKRAL_AVX2_INLINE __m256 hue(__m256 r, __m256 g, __m256 b) {
  const __m256 zero = _mm256_setzero_ps();
  const __m256 mx = max3(r, g, b);
  const __m256 d = _mm256_sub_ps(mx, min3(r, g, b));
  const __m256 isR = eq(mx, r), isG = eq(mx, g);
  const __m256 h = _mm256_div_ps(
      select(isR, _mm256_sub_ps(g, b), select(isG, _mm256_sub_ps(b, r), _mm256_sub_ps(r, g))), d);
  const __m256 fromR = select(lt(h, zero), _mm256_add_ps(h, set(6.f)), h);
  const __m256 other = _mm256_add_ps(h, select(isG, set(2.f), set(4.f)));
  return _mm256_and_ps(gt(d, zero), select(isR, fromR, other));
}

XKRAL_AVX2_INLINE void hsvToRgb(__m256 hue, __m256 s, __m256 v, __m256& r, __m256& g, __m256& b) {
  const __m256 zero = _mm256_setzero_ps(), one = set(1.f), six = set(6.f);
  hue = _mm256_and_ps(lt(abs(hue), set(INFINITY)), hue);
  if (_mm256_movemask_ps(_mm256_or_ps(lt(hue, zero), gt(hue, six))))
    hue = _mm256_sub_ps(hue, _mm256_mul_ps(six, floor(_mm256_div_ps(hue, six))));
  hue = _mm256_andnot_ps(_mm256_or_ps(_mm256_cmp_ps(hue, six, _CMP_NLT_US), lt(hue, zero)), hue);
  const __m256 sextant = _mm256_min_ps(_mm256_cvtepi32_ps(_mm256_cvttps_epi32(hue)), set(5.f));
  const __m256 f = _mm256_sub_ps(hue, sextant);
  const __m256 p = _mm256_mul_ps(v, _mm256_sub_ps(one, s));
  const __m256 q = _mm256_mul_ps(v, _mm256_sub_ps(one, _mm256_mul_ps(f, s)));
  const __m256 t = _mm256_mul_ps(v, _mm256_sub_ps(one, _mm256_mul_ps(_mm256_sub_ps(one, f), s)));
  const __m256 s0 = eq(sextant, zero), s1 = eq(sextant, one), s2 = eq(sextant, set(2.f)), s3 = eq(sextant, set(3.f)),
               s4 = eq(sextant, set(4.f)), s5 = eq(sextant, set(5.f));
  const __m256 coloured = gt(s, zero);
  r = select(coloured, select(_mm256_or_ps(s0, s5), v, select(s1, q, select(_mm256_or_ps(s2, s3), p, t))), v);
  g = select(coloured, select(s0, t, select(_mm256_or_ps(s1, s2), v, select(s3, q, p))), v);
  b = select(coloured, select(_mm256_or_ps(s0, s1), p, select(s2, t, select(_mm256_or_ps(s3, s4), v, q))), v);
}

XKRAL_AVX2_INLINE void lift(__m256& R, __m256& G, __m256& B, __m256 b, __m256 k) {
  const __m256 lifted = gt(b, set(kSmallestNormal));
  const __m256 y = dot3Double(R, G, B, kLumaRDouble, kLumaGDouble, kLumaBDouble);
  const __m256 cb = chromaBlue(R, G, B);
  const __m256 cr = dot3Double(R, G, B, 0.5, -0.4187, -0.0813);
  const __m256 y2 = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(set(1.f), k), y), k), y);
  const __m256 r2 = select(lifted, _mm256_add_ps(y2, _mm256_mul_ps(set(1.402f), cr)), R);
  const __m256 g2 = select(
      lifted, _mm256_sub_ps(_mm256_sub_ps(y2, _mm256_mul_ps(set(0.34414f), cb)), _mm256_mul_ps(set(0.71414f), cr)),
      G);
  const __m256 b2 = select(lifted, _mm256_add_ps(y2, _mm256_mul_ps(set(1.772f), cb)), B);
  const __m256 mx = max3(R, G, B);
  const __m256 d = _mm256_sub_ps(mx, min3(R, G, B));
  const __m256 saturation = _mm256_and_ps(gt(d, _mm256_setzero_ps()), _mm256_div_ps(d, mx));
  hsvToRgb(hue(r2, g2, b2), saturation, max3(r2, g2, b2), R, G, B);
}

XKRAL_AVX2_INLINE __m256 clampUnit(__m256 v) { return _mm256_min_ps(set(1.f), _mm256_max_ps(_mm256_setzero_ps(), v)); }
XKRAL_AVX2_INLINE __m256 withExcess(__m256 lifted, __m256 v) {
  return select(gt(v, set(1.f)), _mm256_add_ps(lifted, _mm256_sub_ps(v, set(1.f))), lifted);
}

// Pixels [0, n − n % 8) of a run: in → out with the powers k of their lumas.
template <bool kClamp, bool kKeepOver>
XKRAL_AVX2 void liftRun(const PixelRGB<float>* in, const float* smoothed, const float* k, PixelRGB<float>* out,
                        int32_t n) {
  for (int32_t i = 0; i + 8 <= n; i += 8) {
    __m128 r0, g0, b0, r1, g1, b1;
    colourkernels::loadQuad(reinterpret_cast<const float*>(in + i), r0, g0, b0);
    colourkernels::loadQuad(reinterpret_cast<const float*>(in + i + 4), r1, g1, b1);
    const __m256 vr = combine(r0, r1), vg = combine(g0, g1), vb = combine(b0, b1);
    __m256 r = vr, g = vg, b = vb;
    if (kClamp) {
      r = clampUnit(r);
      g = clampUnit(g);
      b = clampUnit(b);
    }
    lift(r, g, b, _mm256_loadu_ps(smoothed + i), _mm256_loadu_ps(k + i));
    if (kKeepOver) {
      r = withExcess(r, vr);
      g = withExcess(g, vg);
      b = withExcess(b, vb);
    }
    colourkernels::storeQuad(reinterpret_cast<float*>(out + i), _mm256_castps256_ps128(r), _mm256_castps256_ps128(g),
                             _mm256_castps256_ps128(b));
    colourkernels::storeQuad(reinterpret_cast<float*>(out + i + 4), _mm256_extractf128_ps(r, 1),
                             _mm256_extractf128_ps(g, 1), _mm256_extractf128_ps(b, 1));
  }
}

#undef XKRAL_AVX2
#undef XKRAL_AVX2_INLINE

}  // namespace octet

// The lift's powers of a run of smoothed lumas; only lifted lumas need one (the others are
// not read).
inline void liftPowers(const float* smoothed, float* k, int32_t n, float curve) {
  for (int32_t x = 0; x < n; ++x) {
    const float b = smoothed[x];
    k[x] = b > kSmallestNormal ? std::pow(b, liftExponent(b, curve)) : 0.f;
  }
}

// Pixels per run of powers: a stack buffer.
constexpr int32_t kRun = 256;

// The lift of one row: in → out, optionally with the channels clamped to [0, 1] first and
// their excess over 1 added back to the result (liftShadowsKeepingOverRange).
template <bool kClamp, bool kKeepOver>
void liftRowAs(const PixelRGB<float>* in, const float* smoothed, PixelRGB<float>* out, int32_t w, float curve) {
  alignas(16) float k[kRun];
  const auto clamp = [](float v) { return std::min(std::max(v, 0.f), 1.f); };
  const auto withExcess = [](float lifted, float v) { return v > 1.f ? lifted + (v - 1.f) : lifted; };
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f);
  const auto clampQuad = [&](__m128 v) { return _mm_min_ps(one, _mm_max_ps(zero, v)); };
  const auto withExcessQuad = [&](__m128 lifted, __m128 v) {
    return quad::select(_mm_cmpgt_ps(v, one), _mm_add_ps(lifted, _mm_sub_ps(v, one)), lifted);
  };
  static const bool wide = processorHasAvx2();
  for (int32_t x0 = 0; x0 < w; x0 += kRun) {
    const int32_t n = std::min(kRun, w - x0);
    liftPowers(smoothed + x0, k, n, curve);
    int32_t i = 0;
    if (wide) {
      octet::liftRun<kClamp, kKeepOver>(in + x0, smoothed + x0, k, out + x0, n);
      i = n - n % 8;
    }
    for (; i + 4 <= n; i += 4) {
      const std::ptrdiff_t x = x0 + i;
      __m128 r, g, b;
      colourkernels::loadQuad(reinterpret_cast<const float*>(in + x), r, g, b);
      const __m128 vr = r, vg = g, vb = b;
      if (kClamp) {
        r = clampQuad(r);
        g = clampQuad(g);
        b = clampQuad(b);
      }
      quad::lift(r, g, b, _mm_loadu_ps(smoothed + x), _mm_load_ps(k + i));
      if (kKeepOver) {
        r = withExcessQuad(r, vr);
        g = withExcessQuad(g, vg);
        b = withExcessQuad(b, vb);
      }
      colourkernels::storeQuad(reinterpret_cast<float*>(out + x), r, g, b);
    }
    for (; i < n; ++i) {
      const std::ptrdiff_t x = x0 + i;
      const PixelRGB<float> v = in[x];
      const PixelRGB<float> c = kClamp ? PixelRGB<float>{clamp(v.r), clamp(v.g), clamp(v.b)} : v;
      const PixelRGB<float> lifted = liftPixel(c, smoothed[x], curve);
      out[x] = kKeepOver ? PixelRGB<float>{withExcess(lifted.r, v.r), withExcess(lifted.g, v.g), withExcess(lifted.b, v.b)}
                         : lifted;
    }
  }
}

// The guide's weights: not the luma's, but those the lift's strength was tuned on.
constexpr float kGuideR = 0.3f;
constexpr float kGuideG = 0.587f;
constexpr float kGuideB = 0.113f;

// The lift's guide 0.3 R + 0.587 G + 0.113 B of a row, of the channels clamped to [0, 1] when
// asked; true when a channel of the row exceeds 1.
template <bool kClamp>
bool guideRow(const PixelRGB<float>* p, float* luma, int32_t w) {
  const auto clamp = [](float v) { return kClamp ? std::min(std::max(v, 0.f), 1.f) : v; };
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f);
  const auto clampQuad = [&](__m128 v) { return kClamp ? _mm_min_ps(one, _mm_max_ps(zero, v)) : v; };
  __m128 over = _mm_setzero_ps();
  int32_t x = 0;
  for (; x + 4 <= w; x += 4) {
    __m128 r, g, b;
    colourkernels::loadQuad(reinterpret_cast<const float*>(p + x), r, g, b);
    over = _mm_or_ps(over, _mm_or_ps(_mm_cmpgt_ps(r, one), _mm_or_ps(_mm_cmpgt_ps(g, one), _mm_cmpgt_ps(b, one))));
    const __m128 l = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(kGuideR), clampQuad(r)),
                                           _mm_mul_ps(_mm_set1_ps(kGuideG), clampQuad(g))),
                                _mm_mul_ps(_mm_set1_ps(kGuideB), clampQuad(b)));
    _mm_storeu_ps(luma + x, l);
  }
  bool anyOver = _mm_movemask_ps(over) != 0;
  for (; x < w; ++x) {
    anyOver = anyOver || p[x].r > 1.f || p[x].g > 1.f || p[x].b > 1.f;
    luma[x] = kGuideR * clamp(p[x].r) + kGuideG * clamp(p[x].g) + kGuideB * clamp(p[x].b);
  }
  return anyOver;
}

}  // namespace

PixelRGB<float> hsvToRgb(float hue, float saturation, float value) {
  if (!(saturation > 0.f)) return {value, value, value};
  if (!std::isfinite(hue)) hue = 0.f;
  hue -= 6.f * std::floor(hue / 6.f);
  if (!(hue < 6.f) || hue < 0.f) hue = 0.f;  // rounding at a whole turn
  const int sextant = std::min(int(hue), 5);
  const float f = hue - float(sextant);
  const float p = value * (1.f - saturation);
  const float q = value * (1.f - f * saturation);
  const float t = value * (1.f - (1.f - f) * saturation);
  switch (sextant) {
    case 0: return {value, t, p};
    case 1: return {q, value, p};
    case 2: return {p, value, t};
    case 3: return {p, q, value};
    case 4: return {t, p, value};
    default: return {value, p, q};
  }
}

void shadowLift(const PixelRGB<float>* in, PixelRGB<float>* out, int32_t w, int32_t h, float s, float scale, float k) {
  if (w <= 0 || h <= 0) return;
  const float curve = 1.f - 0.65f * s;
  // The filter reads each input row before it hands out that row's result, so out may be in.
  guidedFilterRows(
      w, h, float(w) * 0.0225f * k, 0.06f * s * scale + 0.04f,
      [&](int32_t y, float* luma) {
        guideRow<false>(in + std::ptrdiff_t(y) * w, luma, w);
      },
      [&](int32_t y, const float* smoothed) {
        const PixelRGB<float>* p = in + std::ptrdiff_t(y) * w;
        liftRowAs<false, false>(p, smoothed, out + std::ptrdiff_t(y) * w, w, curve);
      });
}

void shadowLiftRow(const PixelRGB<float>* in, const float* smoothed, PixelRGB<float>* out, int32_t n, float s) {
  if (n > 0) liftRowAs<false, false>(in, smoothed, out, n, 1.f - 0.65f * s);
}

bool liftShadowsKeepingOverRange(ImageRGB& picture, float s, float k) {
  return liftShadowsKeepingOverRange(picture, s, k, {});
}

bool liftShadowsKeepingOverRange(ImageRGB& picture, float s, float k, const std::function<void(int32_t y)>& prepare) {
  if (picture.pixelCount() == 0) return false;
  PixelRGB<float>* t = picture.data;
  // The lift sees every value clamped to [0, 1]; what lay above 1 is added back to its result.
  // Both are worked out from the pixel itself as it is lifted, so the excess needs no
  // picture-sized store, and the guide's pass finds whether there was any.
  std::atomic<bool> anyOver{false};
  const int32_t w = picture.width, h = picture.height;
  const float curve = 1.f - 0.65f * s;
  guidedFilterRows(
      w, h, float(w) * 0.0225f * k, 0.06f * s * 1.0f + 0.04f,
      [&](int32_t y, float* luma) {
        if (prepare) prepare(y);
        if (guideRow<true>(t + std::ptrdiff_t(y) * w, luma, w)) anyOver.store(true, std::memory_order_relaxed);
      },
      [&](int32_t y, const float* smoothed) {
        PixelRGB<float>* p = t + std::ptrdiff_t(y) * w;
        liftRowAs<true, true>(p, smoothed, p, w, curve);
      });
  return anyOver.load();
}

namespace {

// Inline, so that the band blend's pixel loop has no call per pixel.
inline float bandWeight(float e, const LuminanceBand& band) {
  if (!(e >= band.black && e <= band.white)) return 0.f;
  // Without an edge the band has hard borders: everything inside it keeps the change.
  if (!(band.edge > 0.f)) return 1.f;
  const float g = (e > band.white - band.edge ? band.white - e : e - band.black) * (1.f / band.edge);
  if (g < 0.5f) return 2.f * g * g;
  if (g < 1.f) return 1.f - 2.f * (g - 1.f) * (g - 1.f);
  return 1.f;
}

}  // namespace

float luminanceBandWeight(float e, const LuminanceBand& band) { return bandWeight(e, band); }

namespace {

// bandWeight of four smoothed lumas, every branch chosen by mask in the same operations.
inline __m128 bandWeightQuad(__m128 e, const LuminanceBand& band) {
  const __m128 one = _mm_set1_ps(1.f), black = _mm_set1_ps(band.black), white = _mm_set1_ps(band.white);
  const __m128 inside = _mm_and_ps(_mm_cmpge_ps(e, black), _mm_cmple_ps(e, white));
  if (!(band.edge > 0.f)) return _mm_and_ps(inside, one);
  const __m128 edge = _mm_set1_ps(band.edge);
  const __m128 upper = _mm_cmpgt_ps(e, _mm_sub_ps(white, edge));
  const __m128 distance = quad::select(upper, _mm_sub_ps(white, e), _mm_sub_ps(e, black));
  const __m128 g = _mm_mul_ps(distance, _mm_set1_ps(1.f / band.edge));
  const __m128 gm1 = _mm_sub_ps(g, one);
  const __m128 rising = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.f), g), g);
  const __m128 falling = _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.f), gm1), gm1));
  const __m128 w = quad::select(_mm_cmplt_ps(g, _mm_set1_ps(0.5f)), rising,
                                quad::select(_mm_cmplt_ps(g, one), falling, one));
  return _mm_and_ps(inside, w);
}

// s + (t − s)·f of four interleaved pixels, f spread over each pixel's three channels.
inline void blendQuad(const float* s, float* t, __m128 f) {
  const __m128 f0 = _mm_shuffle_ps(f, f, _MM_SHUFFLE(1, 0, 0, 0));  // f0 f0 f0 f1
  const __m128 f1 = _mm_shuffle_ps(f, f, _MM_SHUFFLE(2, 2, 1, 1));  // f1 f1 f2 f2
  const __m128 f2 = _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 3, 3, 2));  // f2 f3 f3 f3
  const __m128 weights[3] = {f0, f1, f2};
  for (int k = 0; k < 3; ++k) {
    const __m128 sv = _mm_loadu_ps(s + 4 * k), tv = _mm_loadu_ps(t + 4 * k);
    _mm_storeu_ps(t + 4 * k, _mm_add_ps(sv, _mm_mul_ps(_mm_sub_ps(tv, sv), weights[k])));
  }
}

}  // namespace

void blendLuminanceBand(const ImageRGB& source, ImageRGB& target, const LuminanceBand& band, float radius) {
  const std::int64_t n = source.pixelCount();
  if (n == 0) return;
  const int32_t w = source.width;
  guidedFilterRows(
      w, source.height, radius, kBandEps,
      [&](int32_t y, float* luma) {
        const PixelRGB<float>* s = source.row(y);
        int32_t x = 0;
        for (; x + 4 <= w; x += 4) {
          __m128 r, g, b;
          colourkernels::loadQuad(reinterpret_cast<const float*>(s + x), r, g, b);
          _mm_storeu_ps(luma + x, _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(kLumaR), r),
                                                        _mm_mul_ps(_mm_set1_ps(kLumaG), g)),
                                             _mm_mul_ps(_mm_set1_ps(kLumaB), b)));
        }
        for (; x < w; ++x) luma[x] = kLumaR * s[x].r + kLumaG * s[x].g + kLumaB * s[x].b;
      },
      [&](int32_t y, const float* smoothed) {
        const PixelRGB<float>* s = source.row(y);
        PixelRGB<float>* t = target.row(y);
        int32_t x = 0;
        for (; x + 4 <= w; x += 4)
          blendQuad(reinterpret_cast<const float*>(s + x), reinterpret_cast<float*>(t + x),
                    bandWeightQuad(_mm_loadu_ps(smoothed + x), band));
        for (; x < w; ++x) {
          const float f = bandWeight(smoothed[x], band);
          t[x] = {s[x].r + (t[x].r - s[x].r) * f, s[x].g + (t[x].g - s[x].g) * f, s[x].b + (t[x].b - s[x].b) * f};
        }
      });
}

void blendBackInsideMask(const ImageRGB& source, ImageRGB& target, const float* mask, bool oneRow) {
  const std::int64_t n = source.pixelCount();
  if (n == 0 || !mask) return;
  const PixelRGB<float>* s = source.data;
  PixelRGB<float>* t = target.data;
  const std::int64_t w = source.width;
  parallelForRange(n, [&](std::int64_t begin, std::int64_t end) {
    // With one row, m walks the row and wraps at its end.
    std::int64_t m = oneRow ? begin % w : begin;
    for (std::int64_t i = begin; i < end; ++i, ++m) {
      if (oneRow && m == w) m = 0;
      const float k = 1.f - mask[m];
      t[i] = {s[i].r + (t[i].r - s[i].r) * k, s[i].g + (t[i].g - s[i].g) * k, s[i].b + (t[i].b - s[i].b) * k};
    }
  });
}

}  // namespace xkral
