// engine/filters/WindowWeights.cpp: the histogram windows' distance weights.
//
// A window gathers every pixel within three sigmas of its cell, so the weights cost one
// quotient per pixel and window: dozens per pixel. The wide kernels replace the double
// division by a reciprocal refined to within 2^11 units in the last place of the double
// quotient. Rounding that to float gives the float of the true double quotient unless the
// quotient lies next to the midpoint between two floats; those rare lanes are divided again
// the plain way, so the result is the same bits.
#include "engine/filters/WindowWeights.h"

#include <emmintrin.h>
#include <immintrin.h>

#include "engine/image/ProcessorFeatures.h"

namespace xkral {

// Never inlined into the wide kernel, where the compiler could fuse its multiplies and adds.
[[gnu::noinline]] float windowWeight(float dx2, float dy2) {
  const float t = (dx2 + dy2) * 0.5f;
  const double t2 = double(t) * double(t);
  const double sum = 1.0 + double(t) + t2 * 0.5 + t2 * double(t) * double(1.f / 3.f) * 0.5;
  return float(1.0 / sum);
}

namespace {

// windowWeight two doubles at a time: the same operations in the same order.
void rowWeightsNarrow(const float* dx2, float dy2, int32_t n, float* out) {
  const __m128 dy = _mm_set1_ps(dy2), halfF = _mm_set1_ps(0.5f);
  const __m128d one = _mm_set1_pd(1.0), half = _mm_set1_pd(0.5), third = _mm_set1_pd(double(1.f / 3.f));
  const auto weight = [&](__m128d t) {
    const __m128d t2 = _mm_mul_pd(t, t);
    const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_add_pd(one, t), _mm_mul_pd(t2, half)),
                                   _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(t2, t), third), half));
    return _mm_cvtpd_ps(_mm_div_pd(one, sum));
  };
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 t = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(dx2 + i), dy), halfF);
    const __m128 low = weight(_mm_cvtps_pd(t));
    const __m128 high = weight(_mm_cvtps_pd(_mm_movehl_ps(t, t)));
    _mm_storeu_ps(out + i, _mm_movelh_ps(low, high));
  }
  for (; i < n; ++i) out[i] = windowWeight(dx2[i], dy2);
}

#define XKRAL_AVX512 __attribute__((target("avx512f,avx512vl")))
#define XKRAL_AVX512_INLINE __attribute__((target("avx512f,avx512vl"), always_inline)) inline

// The zero-masking forms with every lane kept: the plain ones start from an undefined
// register, which GCC 12 warns about.
constexpr __mmask8 kAll = 0xFF;
XKRAL_AVX512_INLINE __m512d mul(__m512d a, __m512d b) {
  return _mm512_maskz_mul_round_pd(kAll, a, b, _MM_FROUND_CUR_DIRECTION);
}
XKRAL_AVX512_INLINE __m512d add(__m512d a, __m512d b) {
  return _mm512_maskz_add_round_pd(kAll, a, b, _MM_FROUND_CUR_DIRECTION);
}

// Eight weights per step; returns how many were written (a multiple of eight).
//
// The sum uses the rounding-mode forms of multiply and add so that the compiler cannot fuse
// them (that would change the sum's bits). The reciprocal estimate q (relative error below
// 2^-14) takes one third-order step, q·(1 + e + e²) with e = 1 − sum·q: the error falls below
// 2^-42 + 2^-53, at most 2^11 + 1 units of the double. The 29 bits a double drops on its way
// to float are 2^28 at a midpoint; a lane within 2^13 units of one is divided again, as is
// one whose t is not in [0, 2^33) (negative, NaN or so large that the steps above no longer
// hold).
XKRAL_AVX512 int32_t rowWeightsWide(const float* dx2, float dy2, int32_t n, float* out) {
  constexpr long long kSlack = 1ll << 13;
  const __m256 dy = _mm256_set1_ps(dy2), halfF = _mm256_set1_ps(0.5f);
  const __m256i tLimit = _mm256_set1_epi32(0x50000000);  // 2^33
  const __m512d one = _mm512_set1_pd(1.0), half = _mm512_set1_pd(0.5), third = _mm512_set1_pd(double(1.f / 3.f));
  const __m512i shift = _mm512_set1_epi64(kSlack - (1ll << 28)), low29 = _mm512_set1_epi64((1ll << 29) - 1);
  const __m512i window = _mm512_set1_epi64(2 * kSlack);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 tf = _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(dx2 + i), dy), halfF);
    const __mmask8 outside = _mm256_cmpge_epu32_mask(_mm256_castps_si256(tf), tLimit);
    const __m512d t = _mm512_maskz_cvtps_pd(kAll, tf);
    const __m512d t2 = mul(t, t);
    const __m512d cubic = mul(mul(mul(t2, t), third), half);
    const __m512d sum = add(add(add(one, t), mul(t2, half)), cubic);
    __m512d q = _mm512_maskz_rcp14_pd(kAll, sum);
    const __m512d e = _mm512_fnmadd_pd(sum, q, one);
    q = _mm512_fmadd_pd(q, _mm512_fmadd_pd(e, e, e), q);
    const __m512i dropped = _mm512_and_si512(_mm512_add_epi64(_mm512_castpd_si512(q), shift), low29);
    const __mmask8 redo = _mm512_cmplt_epu64_mask(dropped, window) | outside;
    _mm256_storeu_ps(out + i, _mm512_maskz_cvtpd_ps(kAll, q));
    if (redo) {
      for (int k = 0; k < 8; ++k)
        if (redo & (1u << k)) out[i + k] = windowWeight(dx2[i + k], dy2);
    }
  }
  return i;
}

#define XKRAL_AVX2 __attribute__((target("avx2")))
#define XKRAL_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// windowWeight four doubles at a time, the same operations in the same order: the divider
// takes four doubles in about the time it takes two.
XKRAL_AVX2_INLINE __m128 weights4(__m128 tf) {
  const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5), third = _mm256_set1_pd(double(1.f / 3.f));
  const __m256d t = _mm256_cvtps_pd(tf);
  const __m256d t2 = _mm256_mul_pd(t, t);
  const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(one, t), _mm256_mul_pd(t2, half)),
                                    _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(t2, t), third), half));
  return _mm256_cvtpd_ps(_mm256_div_pd(one, sum));
}

XKRAL_AVX2 int32_t rowWeightsAvx2(const float* dx2, float dy2, int32_t n, float* out) {
  const __m256 dy = _mm256_set1_ps(dy2), halfF = _mm256_set1_ps(0.5f);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 tf = _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(dx2 + i), dy), halfF);
    _mm_storeu_ps(out + i, weights4(_mm256_castps256_ps128(tf)));
    _mm_storeu_ps(out + i + 4, weights4(_mm256_extractf128_ps(tf, 1)));
  }
  return i;
}

}  // namespace

bool& windowWeightsWide() {
  static bool on = processorHasAvx512() || processorHasAvx2();
  return on;
}

bool& windowWeightsAvx512() {
  static bool on = processorHasAvx512();
  return on;
}

void windowRowWeights(const float* dx2, float dy2, int32_t n, float* out) {
  int32_t done = 0;
  if (windowWeightsWide()) {
    if (windowWeightsAvx512() && processorHasAvx512())
      done = rowWeightsWide(dx2, dy2, n, out);
    else if (processorHasAvx2())
      done = rowWeightsAvx2(dx2, dy2, n, out);
  }
  rowWeightsNarrow(dx2 + done, dy2, n - done, out + done);
}

}  // namespace xkral
