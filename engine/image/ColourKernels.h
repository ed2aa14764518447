#pragma once
// Four-lane kernels that turn ZoradodORU float RGB (ProPhoto primaries, sRGB curve) into sRGB
// without Little CMS: float, 16-bit and 8-bit targets, whole blocks of 4, 8 or 16 pixels.
// Every block writes 48 target bytes. No branches per pixel (both curve branches are computed
// and selected by mask), no tables, no allocation.
//
// Header-only on purpose: the colour management in engine/image runs these kernels, and the
// image library sits below the filter library.
#include <cstddef>
#include <cstdint>

#if !defined(__SSE2__)
#error "the colour kernels need SSE2"
#endif
#include <emmintrin.h>

namespace xkral {
namespace colourkernels {

// [x[i0], x[i1], y[j0], y[j1]]
#define XKRAL_SHUF(x, y, i0, i1, j0, j1) _mm_shuffle_ps((x), (y), _MM_SHUFFLE(j1, j0, i1, i0))

/** Natural logarithm, four lanes: the Cephes single-precision log (sse_mathfun's log_ps).
 *  Lanes <= 0 give NaN. */
inline __m128 logQuad(__m128 x) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 invalid = _mm_cmple_ps(x, _mm_setzero_ps());
  x = _mm_max_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x00800000)));  // smallest normal

  __m128i emm0 = _mm_srli_epi32(_mm_castps_si128(x), 23);
  x = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(~0x7f800000)));
  x = _mm_or_ps(x, _mm_set1_ps(0.5f));  // mantissa in [0.5, 1)
  emm0 = _mm_sub_epi32(emm0, _mm_set1_epi32(0x7f));
  __m128 e = _mm_add_ps(_mm_cvtepi32_ps(emm0), one);

  // Mantissas below sqrt(1/2) move down one octave: x = 2x - 1, e = e - 1.
  const __m128 mask = _mm_cmplt_ps(x, _mm_set1_ps(0.707106781186547524f));
  __m128 tmp = _mm_and_ps(x, mask);
  x = _mm_sub_ps(x, one);
  e = _mm_sub_ps(e, _mm_and_ps(one, mask));
  x = _mm_add_ps(x, tmp);

  const __m128 z = _mm_mul_ps(x, x);
  __m128 y = _mm_set1_ps(7.0376836292E-2f);
  y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(-1.1514610310E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(1.1676998740E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(-1.2420140846E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(1.4249322787E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(-1.6668057665E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(2.0000714765E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(-2.4999993993E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(3.3333331174E-1f));
  y = _mm_mul_ps(_mm_mul_ps(y, x), z);

  y = _mm_add_ps(y, _mm_mul_ps(e, _mm_set1_ps(-2.12194440e-4f)));
  y = _mm_sub_ps(y, _mm_mul_ps(z, _mm_set1_ps(0.5f)));
  x = _mm_add_ps(x, y);
  x = _mm_add_ps(x, _mm_mul_ps(e, _mm_set1_ps(0.693359375f)));
  return _mm_or_ps(x, invalid);  // NaN lanes
}

/** Exponential, four lanes: the Cephes single-precision exp (sse_mathfun's exp_ps). */
inline __m128 expQuad(__m128 x) {
  const __m128 one = _mm_set1_ps(1.0f);
  x = _mm_min_ps(x, _mm_set1_ps(88.3762626647949f));
  x = _mm_max_ps(x, _mm_set1_ps(-88.3762626647949f));

  // n = floor(x * log2(e) + 0.5)
  __m128 fx = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(1.44269504088896341f)), _mm_set1_ps(0.5f));
  const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(fx));
  fx = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, fx), one));

  x = _mm_sub_ps(x, _mm_mul_ps(fx, _mm_set1_ps(0.693359375f)));
  x = _mm_sub_ps(x, _mm_mul_ps(fx, _mm_set1_ps(-2.12194440e-4f)));

  const __m128 z = _mm_mul_ps(x, x);
  __m128 y = _mm_set1_ps(1.9875691500E-4f);
  y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(1.3981999507E-3f));
  y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(8.3334519073E-3f));
  y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(4.1665795894E-2f));
  y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(1.6666665459E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(5.0000001201E-1f));
  y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(y, z), x), one);

  // 2^n built in the exponent bits.
  __m128i n = _mm_cvttps_epi32(fx);
  n = _mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(0x7f)), 23);
  return _mm_mul_ps(y, _mm_castsi128_ps(n));
}

/** sRGB decoding, four lanes. */
inline __m128 srgbDecodeQuad(__m128 v) {
  const __m128 linear = _mm_mul_ps(v, _mm_set1_ps(0.0773993805f));
  const __m128 base = _mm_mul_ps(_mm_add_ps(v, _mm_set1_ps(0.055f)), _mm_set1_ps(0.947867274f));
  const __m128 power = expQuad(_mm_mul_ps(_mm_set1_ps(2.4f), logQuad(base)));
  const __m128 useLinear = _mm_cmple_ps(v, _mm_set1_ps(0.04045f));
  return _mm_or_ps(_mm_and_ps(useLinear, linear), _mm_andnot_ps(useLinear, power));
}

/** sRGB encoding, four lanes (the power branch may be NaN in linear lanes; it is discarded). */
inline __m128 srgbEncodeQuad(__m128 v) {
  const __m128 linear = _mm_mul_ps(v, _mm_set1_ps(12.92f));
  const __m128 power = _mm_sub_ps(
      _mm_mul_ps(_mm_set1_ps(1.055f), expQuad(_mm_mul_ps(logQuad(v), _mm_set1_ps(0.41666666f)))),
      _mm_set1_ps(0.055f));
  const __m128 useLinear = _mm_cmple_ps(v, _mm_set1_ps(0.0031308f));
  return _mm_or_ps(_mm_and_ps(useLinear, linear), _mm_andnot_ps(useLinear, power));
}

inline __m128 clamp01Quad(__m128 v) {
  return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
}

/** Four ZoradodORU pixels (planar R, G, B) to sRGB, in place, each result in [0, 1]. */
inline void melissaToSrgbQuad(__m128& r, __m128& g, __m128& b) {
  const __m128 R = srgbDecodeQuad(clamp01Quad(r));
  const __m128 G = srgbDecodeQuad(clamp01Quad(g));
  const __m128 B = srgbDecodeQuad(clamp01Quad(b));
  // Linear ProPhoto to linear sRGB.
  const __m128 r2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(2.033699f), R),
                                          _mm_mul_ps(_mm_set1_ps(-0.727523f), G)),
                               _mm_mul_ps(_mm_set1_ps(-0.308183f), B));
  const __m128 g2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(-0.228732f), R),
                                          _mm_mul_ps(_mm_set1_ps(1.231791f), G)),
                               _mm_mul_ps(_mm_set1_ps(-0.000867f), B));
  const __m128 b2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(-0.008519f), R),
                                          _mm_mul_ps(_mm_set1_ps(-0.153235f), G)),
                               _mm_mul_ps(_mm_set1_ps(1.161342f), B));
  r = clamp01Quad(srgbEncodeQuad(r2));
  g = clamp01Quad(srgbEncodeQuad(g2));
  b = clamp01Quad(srgbEncodeQuad(b2));
}

/** Loads four interleaved RGB float pixels (48 bytes) as planar R, G, B. */
inline void loadQuad(const float* p, __m128& r, __m128& g, __m128& b) {
  const __m128 a = _mm_loadu_ps(p);      // r0 g0 b0 r1
  const __m128 m = _mm_loadu_ps(p + 4);  // g1 b1 r2 g2
  const __m128 c = _mm_loadu_ps(p + 8);  // b2 r3 g3 b3
  r = XKRAL_SHUF(XKRAL_SHUF(a, a, 0, 0, 3, 3), XKRAL_SHUF(m, c, 2, 2, 1, 1), 0, 2, 0, 2);
  g = XKRAL_SHUF(XKRAL_SHUF(a, m, 1, 1, 0, 0), XKRAL_SHUF(m, c, 3, 3, 2, 2), 0, 2, 0, 2);
  b = XKRAL_SHUF(XKRAL_SHUF(a, m, 2, 2, 1, 1), XKRAL_SHUF(c, c, 0, 0, 3, 3), 0, 2, 0, 2);
}

/** Stores planar R, G, B as four interleaved RGB float pixels (48 bytes). */
inline void storeQuad(float* p, __m128 r, __m128 g, __m128 b) {
  _mm_storeu_ps(p, XKRAL_SHUF(XKRAL_SHUF(r, g, 0, 0, 0, 0), XKRAL_SHUF(b, r, 0, 0, 1, 1), 0, 2, 0, 2));
  _mm_storeu_ps(p + 4, XKRAL_SHUF(XKRAL_SHUF(g, b, 1, 1, 1, 1), XKRAL_SHUF(r, g, 2, 2, 2, 2), 0, 2, 0, 2));
  _mm_storeu_ps(p + 8, XKRAL_SHUF(XKRAL_SHUF(b, r, 2, 2, 3, 3), XKRAL_SHUF(g, b, 3, 3, 3, 3), 0, 2, 0, 2));
}

#undef XKRAL_SHUF

/** Converts one group of four pixels and scales it to integers: clamp, × scale, round to
 *  nearest (ties to even, the default rounding mode). */
inline void quadToIntegers(const float* source, float scale, int32_t* r, int32_t* g, int32_t* b) {
  __m128 R, G, B;
  loadQuad(source, R, G, B);
  melissaToSrgbQuad(R, G, B);
  const __m128 s = _mm_set1_ps(scale);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(r), _mm_cvtps_epi32(_mm_mul_ps(clamp01Quad(R), s)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(g), _mm_cvtps_epi32(_mm_mul_ps(clamp01Quad(G), s)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b), _mm_cvtps_epi32(_mm_mul_ps(clamp01Quad(B), s)));
}

}  // namespace colourkernels

/** count (a multiple of 4) ZoradodORU pixels to sRGB floats, blocks of 4 pixels. */
inline void melissaToSrgbFloatBlocks(const float* source, float* target, std::size_t count) {
  for (std::size_t i = 0; i + 4 <= count; i += 4) {
    __m128 r, g, b;
    colourkernels::loadQuad(source + 3 * i, r, g, b);
    colourkernels::melissaToSrgbQuad(r, g, b);
    colourkernels::storeQuad(target + 3 * i, r, g, b);
  }
}

/** count (a multiple of 8) ZoradodORU pixels to 16-bit sRGB, blocks of 8 pixels. */
inline void melissaToSrgb16Blocks(const float* source, uint16_t* target, std::size_t count) {
  alignas(16) int32_t r[8], g[8], b[8];
  for (std::size_t i = 0; i + 8 <= count; i += 8) {
    colourkernels::quadToIntegers(source + 3 * i, 65535.0f, r, g, b);
    colourkernels::quadToIntegers(source + 3 * i + 12, 65535.0f, r + 4, g + 4, b + 4);
    uint16_t* out = target + 3 * i;
    for (int k = 0; k < 8; ++k) {
      out[3 * k] = static_cast<uint16_t>(r[k]);
      out[3 * k + 1] = static_cast<uint16_t>(g[k]);
      out[3 * k + 2] = static_cast<uint16_t>(b[k]);
    }
  }
}

/** count (a multiple of 16) ZoradodORU pixels to 8-bit sRGB, blocks of 16 pixels. */
inline void melissaToSrgb8Blocks(const float* source, uint8_t* target, std::size_t count) {
  alignas(16) int32_t r[16], g[16], b[16];
  for (std::size_t i = 0; i + 16 <= count; i += 16) {
    for (int q = 0; q < 4; ++q) {
      colourkernels::quadToIntegers(source + 3 * (i + 4 * q), 255.0f, r + 4 * q, g + 4 * q, b + 4 * q);
    }
    uint8_t* out = target + 3 * i;
    for (int k = 0; k < 16; ++k) {
      // Already within 0 … 255 after the clamp; the saturation is for safety only.
      out[3 * k] = static_cast<uint8_t>(r[k] < 0 ? 0 : (r[k] > 255 ? 255 : r[k]));
      out[3 * k + 1] = static_cast<uint8_t>(g[k] < 0 ? 0 : (g[k] > 255 ? 255 : g[k]));
      out[3 * k + 2] = static_cast<uint8_t>(b[k] < 0 ? 0 : (b[k] > 255 ? 255 : b[k]));
    }
  }
}

}  // namespace xkral
