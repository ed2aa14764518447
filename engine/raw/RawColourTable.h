#pragma once
// The 64^3 colour tables of RAW colour development, looked up with the three channels of a
// pixel in one SSE register, and the bilinear sample of the detections the same way. Grid point k holds the value of (1.26 k / 64)^4, so a channel's
// coordinate is its fourth root times 64 / 1.26; channels are clamped to [0, 2] first, which
// keeps every coordinate below 61 and so every corner inside the table. The arithmetic is
// the scalar trilinear interpolation's, operation for operation: the same bits.
#include <emmintrin.h>

#include "engine/filters/Highlights.h"
#include "engine/image/ImageData.h"
#include "engine/image/Sampling.h"

namespace xkral {

namespace rawcolour {

/** A pixel in lanes 0-2 (lane 3 zero), read without touching the bytes after it. */
inline __m128 loadPixel(const PixelRGB<float>& p) {
  // An unaligned 8-byte load: the pixel's address need not suit a double.
  const __m128 rg = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p.r)));
  return _mm_movelh_ps(rg, _mm_load_ss(&p.b));
}

inline void storePixel(PixelRGB<float>& p, __m128 v) {
  _mm_storel_pi(reinterpret_cast<__m64*>(&p.r), v);
  _mm_store_ss(&p.b, _mm_movehl_ps(v, v));
}

/** Trilinear look-up of the pixel in lanes 0-2 (lane 3 is ignored); NaN counts as 0. */
inline __m128 lookUp(const lut_rgb& lut, __m128 p) {
  const __m128 zero = _mm_setzero_ps(), two = _mm_set1_ps(2.0f);
  // std::clamp(v, 0, 2): v < 0 gives 0, 2 < v gives 2, anything else (-0 too) stays.
  __m128 v = _mm_andnot_ps(_mm_cmplt_ps(p, zero), p);
  const __m128 over = _mm_cmplt_ps(two, v);
  v = _mm_or_ps(_mm_andnot_ps(over, v), _mm_and_ps(over, two));
  v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
  const __m128 c = _mm_mul_ps(_mm_sqrt_ps(_mm_sqrt_ps(v)), _mm_set1_ps(50.793652f));
  const __m128i cell = _mm_cvttps_epi32(c);
  const __m128 f = _mm_sub_ps(c, _mm_cvtepi32_ps(cell));
  const __m128 g = _mm_sub_ps(_mm_set1_ps(1.0f), f);
  alignas(16) int32_t k[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(k), cell);
  const float* e = &lut.entries[lut_rgb::index(k[0], k[1], k[2])].r;
  constexpr std::size_t dx = 3, dy = 3 * lut_rgb::kSide, dz = 3 * lut_rgb::kSide * lut_rgb::kSide;
  const __m128 fx = _mm_shuffle_ps(f, f, 0x00), fy = _mm_shuffle_ps(f, f, 0x55), fz = _mm_shuffle_ps(f, f, 0xaa);
  const __m128 gx = _mm_shuffle_ps(g, g, 0x00), gy = _mm_shuffle_ps(g, g, 0x55);
  // Four floats from each corner: the fourth belongs to the next entry and is never used; the
  // last corner read is (61, 61, 61), far from the end of the table.
  auto slice = [&](const float* s) {
    const __m128 a = _mm_loadu_ps(s), b = _mm_loadu_ps(s + dx), cc = _mm_loadu_ps(s + dy),
                 d = _mm_loadu_ps(s + dy + dx);
    const __m128 top = _mm_add_ps(_mm_mul_ps(a, gx), _mm_mul_ps(b, fx));
    const __m128 bottom = _mm_add_ps(_mm_mul_ps(cc, gx), _mm_mul_ps(d, fx));
    return _mm_add_ps(_mm_mul_ps(top, gy), _mm_mul_ps(bottom, fy));
  };
  const __m128 s0 = slice(e), s1 = slice(e + dz);
  return _mm_add_ps(s0, _mm_mul_ps(_mm_sub_ps(s1, s0), fz));
}

/** sampleRgbClampToEdge (engine/image/Sampling.h) of a non-empty image with the three
 *  channels of the four corners in one register each: the same clamping, weights and sums in
 *  the same order, so the same r, g and b (weight left 0). 1 - fx in single precision is the
 *  float that the double difference rounds to. */
inline RgbSample bilinearSample(const PixelRGB<float>* pixels, int32_t width, int32_t height, float x, float y) {
  float cx = x > 0.0f ? x : 0.0f;
  float cy = y > 0.0f ? y : 0.0f;
  const float maxX = float(double(width) - 1.0);
  const float maxY = float(double(height) - 1.0);
  if (cx > maxX) cx = maxX;
  if (cy > maxY) cy = maxY;
  const int32_t ix = int32_t(cx);
  const int32_t iy = int32_t(cy);
  const float fx = cx - float(ix);
  const float fy = cy - float(iy);
  const std::ptrdiff_t right = ix + 1 < width ? 1 : 0;
  const std::ptrdiff_t down = iy + 1 < height ? width : 0;
  const std::ptrdiff_t i = std::ptrdiff_t(iy) * width + ix;
  const float gx = 1.0f - fx, gy = 1.0f - fy;
  const __m128 w00 = _mm_set1_ps(gx * gy), w10 = _mm_set1_ps(fx * gy), w01 = _mm_set1_ps(gx * fy),
               w11 = _mm_set1_ps(fx * fy);
  __m128 sum = _mm_mul_ps(w00, loadPixel(pixels[i]));
  sum = _mm_add_ps(sum, _mm_mul_ps(w10, loadPixel(pixels[i + right])));
  sum = _mm_add_ps(sum, _mm_mul_ps(w01, loadPixel(pixels[i + down])));
  sum = _mm_add_ps(sum, _mm_mul_ps(w11, loadPixel(pixels[i + right + down])));
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, sum);
  return {0.0f, lanes[0], lanes[1], lanes[2]};
}

/** Both look-ups of a run of n pixels in place: each pixel becomes lookUp(second,
 *  lookUp(first, pixel)), the same bits. Where the processor has AVX2 the coordinates of eight
 *  pixels are worked out side by side and their eight interpolations follow independently
 *  (engine/raw/RawColourRuns.cpp). */
void lookUpBoth(const lut_rgb& first, const lut_rgb& second, PixelRGB<float>* pixels, int64_t n);

}  // namespace rawcolour

}  // namespace xkral
