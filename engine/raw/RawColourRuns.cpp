// Both colour-table look-ups of a run of pixels, eight pixels' coordinates at a time.
#include <immintrin.h>

#include "engine/raw/RawColourTable.h"

namespace xkral {
namespace rawcolour {

namespace {

// Sends runs of pixels through two colour tables in place, choosing the AVX2 route or the
// pixel-by-pixel one at run time. The wide route works out the cells and fractions of eight pixels
// at once, interpolates each pixel separately, then repeats both steps on the results for the
// second table. The attribute compiles single functions for AVX2, so these may be entered only
// after haveAvx2 has said yes.
#define XKRAL_COLOUR_AVX2 __attribute__((target("avx2")))

// The processor is asked once; later calls read the stored answer.
bool haveAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2") != 0;
  return yes;
}

// The cells, fractions and their complements of eight pixels, channel by channel.
struct Coordinates {
  // The aligned stores in coordinates need these arrays on 32-byte boundaries.
  alignas(32) int32_t cell[3][8];
  alignas(32) float f[3][8];
  alignas(32) float g[3][8];
};

// lookUp's coordinates, each lane the same operations on one channel of one pixel.
XKRAL_COLOUR_AVX2 inline void coordinates(const float (&channels)[3][8], Coordinates& out) {
  const __m256 zero = _mm256_setzero_ps(), two = _mm256_set1_ps(2.0f), one = _mm256_set1_ps(1.0f),
               scale = _mm256_set1_ps(50.793652f);
  for (int c = 0; c < 3; ++c) {
    const __m256 p = _mm256_load_ps(channels[c]);
    __m256 v = _mm256_andnot_ps(_mm256_cmp_ps(p, zero, _CMP_LT_OQ), p);
    const __m256 over = _mm256_cmp_ps(two, v, _CMP_LT_OQ);
    v = _mm256_or_ps(_mm256_andnot_ps(over, v), _mm256_and_ps(over, two));
    // NaN fails both comparisons above and is turned into 0 here. This must precede the conversion
    // to integers, which would give a cell far outside the table.
    v = _mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_ORD_Q));
    const __m256 k = _mm256_mul_ps(_mm256_sqrt_ps(_mm256_sqrt_ps(v)), scale);
    // The largest channel, 2, has a fourth root of 1.189 and lands at 60.4: cell 60, fraction 0.4.
    const __m256i cell = _mm256_cvttps_epi32(k);
    const __m256 f = _mm256_sub_ps(k, _mm256_cvtepi32_ps(cell));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.cell[c]), cell);
    _mm256_store_ps(out.f[c], f);
    _mm256_store_ps(out.g[c], _mm256_sub_ps(one, f));
  }
}

// lookUp's interpolation for pixel i of the eight.
XKRAL_COLOUR_AVX2 inline __m128 interpolate(const lut_rgb& lut, const Coordinates& k, int i) {
  const float* e = &lut.entries[lut_rgb::index(k.cell[0][i], k.cell[1][i], k.cell[2][i])].r;
  // Steps in floats to the next entry along x, y and z: 3, 192 and 12288.
  constexpr std::size_t dx = 3, dy = 3 * lut_rgb::kSide, dz = 3 * lut_rgb::kSide * lut_rgb::kSide;
  const __m128 fx = _mm_set1_ps(k.f[0][i]), fy = _mm_set1_ps(k.f[1][i]), fz = _mm_set1_ps(k.f[2][i]);
  const __m128 gx = _mm_set1_ps(k.g[0][i]), gy = _mm_set1_ps(k.g[1][i]);
  auto slice = [&](const float* s) {
    const __m128 a = _mm_loadu_ps(s), b = _mm_loadu_ps(s + dx), c = _mm_loadu_ps(s + dy), d = _mm_loadu_ps(s + dy + dx);
    // Multiply and add stay separate and in the order of lookUp; fusing them would round
    // differently and change the bits.
    const __m128 top = _mm_add_ps(_mm_mul_ps(a, gx), _mm_mul_ps(b, fx));
    const __m128 bottom = _mm_add_ps(_mm_mul_ps(c, gx), _mm_mul_ps(d, fx));
    return _mm_add_ps(_mm_mul_ps(top, gy), _mm_mul_ps(bottom, fy));
  };
  const __m128 s0 = slice(e), s1 = slice(e + dz);
  return _mm_add_ps(s0, _mm_mul_ps(_mm_sub_ps(s1, s0), fz));
}

XKRAL_COLOUR_AVX2 void lookUpBothWide(const lut_rgb& first, const lut_rgb& second, PixelRGB<float>* pixels,
                                      int64_t n) {
  alignas(32) float channels[3][8];
  alignas(16) float between[8][4];
  Coordinates k;
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    PixelRGB<float>* p = pixels + i;
    for (int j = 0; j < 8; ++j) {
      channels[0][j] = p[j].r;
      channels[1][j] = p[j].g;
      channels[2][j] = p[j].b;
    }
    coordinates(channels, k);
    // The first results wait in between; the pixels are overwritten only after the second look-up.
    for (int j = 0; j < 8; ++j) _mm_store_ps(between[j], interpolate(first, k, j));
    for (int j = 0; j < 8; ++j) {
      channels[0][j] = between[j][0];
      channels[1][j] = between[j][1];
      channels[2][j] = between[j][2];
    }
    coordinates(channels, k);
    for (int j = 0; j < 8; ++j) storePixel(p[j], interpolate(second, k, j));
  }
  // Handles the up to seven pixels left over: of 19, the loop above takes 16 and this one 3.
  for (; i < n; ++i) storePixel(pixels[i], lookUp(second, lookUp(first, loadPixel(pixels[i]))));
}

}  // namespace

void lookUpBoth(const lut_rgb& first, const lut_rgb& second, PixelRGB<float>* pixels, int64_t n) {
  if (haveAvx2()) {
    lookUpBothWide(first, second, pixels, n);
    return;
  }
  for (int64_t i = 0; i < n; ++i) storePixel(pixels[i], lookUp(second, lookUp(first, loadPixel(pixels[i]))));
}

}  // namespace rawcolour
}  // namespace xkral
