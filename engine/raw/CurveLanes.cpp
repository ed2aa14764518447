// Runs of values through a tone curve, eight lanes at a time where the processor has AVX2.
#include "engine/raw/CurveLanes.h"

#include <immintrin.h>

namespace xkral {

namespace {

// The processor is asked on the first call only; the static keeps the answer for later runs.
bool haveAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2") != 0;
  return yes;
}

}  // namespace

void CurveLanes::evaluateRun(float* values, std::size_t n) const {
  std::size_t i = 0;
  if (haveAvx2()) {
    evaluateRunWide(values, n);
    // This is where evaluateRunWide stops. With n = 23 it handles values 0 to 15, one step of four
    // takes 16 to 19, and the last three go through rest.
    i = n - n % 8;
  }
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(values + i, evaluate(_mm_loadu_ps(values + i)));
  if (i < n) {
    // A padded copy keeps the four-lane load and store from running past values + n; the lanes
    // filled with 0 are evaluated too and then dropped.
    alignas(16) float rest[4] = {0, 0, 0, 0};
    for (std::size_t k = i; k < n; ++k) rest[k - i] = values[k];
    _mm_store_ps(rest, evaluate(_mm_load_ps(rest)));
    for (std::size_t k = i; k < n; ++k) values[k] = rest[k - i];
  }
}

// evaluate's operations on eight lanes; the two samples of each lane are gathered.
__attribute__((target("avx2"))) void CurveLanes::evaluateRunWide(float* values, std::size_t n) const {
  const __m256 scale = _mm256_set1_ps(_mm_cvtss_f32(scale_)), knee = _mm256_set1_ps(_mm_cvtss_f32(knee_)),
               kneeValue = _mm256_set1_ps(_mm_cvtss_f32(kneeValue_)), rise = _mm256_set1_ps(_mm_cvtss_f32(rise_)),
               run = _mm256_set1_ps(_mm_cvtss_f32(run_)), one = _mm256_set1_ps(1.f);
  const __m256i last = _mm256_set1_epi32(last_);
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const __m256 x = _mm256_loadu_ps(values + i);
    const __m256 t = _mm256_mul_ps(scale, x);
    const __m256i top = _mm256_castps_si256(_mm256_cmp_ps(t, scale, _CMP_GE_OQ));
    // Ordered compares are false for NaN, so such a lane gets index 0. Without the masks, its
    // converted integer would send the gather far outside the samples.
    const __m256i inside =
        _mm256_andnot_si256(top, _mm256_castps_si256(_mm256_cmp_ps(t, _mm256_setzero_ps(), _CMP_GT_OQ)));
    const __m256i at = _mm256_or_si256(_mm256_and_si256(top, last), _mm256_and_si256(inside, _mm256_cvttps_epi32(t)));
    const __m256 f = _mm256_sub_ps(t, _mm256_cvtepi32_ps(at));
    const __m256 lower = _mm256_i32gather_ps(samples_, at, 4);
    const __m256 upper = _mm256_i32gather_ps(samples_ + 1, at, 4);
    // Multiply and add stay separate: a fused operation rounds once and could give other bits than
    // evaluate.
    const __m256 table = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, f), lower), _mm256_mul_ps(f, upper));
    // Table and line are computed for every lane; the compare with the knee then picks one.
    const __m256 line = _mm256_add_ps(_mm256_div_ps(_mm256_mul_ps(rise, _mm256_sub_ps(x, knee)), run), kneeValue);
    const __m256 above = _mm256_cmp_ps(x, knee, _CMP_GT_OQ);
    _mm256_storeu_ps(values + i, _mm256_or_ps(_mm256_and_ps(above, line), _mm256_andnot_ps(above, table)));
  }
}

}  // namespace xkral
