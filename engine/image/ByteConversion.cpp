// The float-to-byte rule over runs of values, eight at a time where the processor has AVX2.
#include "engine/image/ByteConversion.h"

#include <immintrin.h>

namespace xkral {

namespace {

bool haveAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2") != 0;
  return yes;
}

// unitToByte lane by lane: the maximum with 0 gives 0 for NaN as well (maxps returns its second
// operand when either is NaN), the minimum with 1 gives 255 from 1 on, and the product is
// truncated as the cast does.
__attribute__((target("avx2"))) std::size_t unitsToBytesWide(const float* values, uint8_t* bytes, std::size_t n) {
  const __m256 zero = _mm256_setzero_ps();
  const __m256 one = _mm256_set1_ps(1.f);
  const __m256 scale = _mm256_set1_ps(255.f);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  auto ints = [&](const float* p) __attribute__((target("avx2"))) {
    const __m256 v = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(p), zero), one);
    return _mm256_cvttps_epi32(_mm256_mul_ps(v, scale));
  };
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i low = _mm256_packus_epi32(ints(values + i), ints(values + i + 8));
    const __m256i high = _mm256_packus_epi32(ints(values + i + 16), ints(values + i + 24));
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), packed);
  }
  return i;
}

}  // namespace

void unitsToBytes(const float* values, uint8_t* bytes, std::size_t n) {
  std::size_t i = haveAvx2() ? unitsToBytesWide(values, bytes, n) : 0;
  for (; i < n; ++i) bytes[i] = unitToByte(values[i]);
}

}  // namespace xkral
