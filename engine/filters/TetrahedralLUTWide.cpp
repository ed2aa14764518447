// engine/filters/TetrahedralLUTWide.cpp: the packed tetrahedral look-up eight colours at a time.
//
// Where the processor has AVX2 the corners are gathered eight lanes at a time; each lane does
// map()'s tests, picks and sums in their order (no FMA), so the bits are those of map().
#include <immintrin.h>

#include <cstdint>
#include <limits>

#include "engine/filters/TetrahedralLUTMapper.h"

namespace xkral {

namespace {

#define XKRAL_AVX2 __attribute__((target("avx2")))
#define XKRAL_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

bool hasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

// max(v, 0) takes its second operand on NaN, so NaN becomes 0, as in map().
XKRAL_AVX2_INLINE __m256 clampUnit(__m256 v) {
  return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.f));
}

XKRAL_AVX2_INLINE __m256i blendIndex(__m256i otherwise, __m256i chosen, __m256 mask) {
  return _mm256_blendv_epi8(otherwise, chosen, _mm256_castps_si256(mask));
}

XKRAL_AVX2_INLINE __m256i triple(__m256i index) { return _mm256_add_epi32(_mm256_add_epi32(index, index), index); }

// w0 c0 + w1 c1 + w2 c2 + w3 c3 of one channel, the corners gathered at float offsets x.
XKRAL_AVX2_INLINE __m256 corners(const float* e, __m256 w0, __m256 w1, __m256 w2, __m256 w3, __m256i x0, __m256i x1,
                                 __m256i x2, __m256i x3) {
  __m256 v = _mm256_mul_ps(w0, _mm256_i32gather_ps(e, x0, 4));
  v = _mm256_add_ps(v, _mm256_mul_ps(w1, _mm256_i32gather_ps(e, x1, 4)));
  v = _mm256_add_ps(v, _mm256_mul_ps(w2, _mm256_i32gather_ps(e, x2, 4)));
  return _mm256_add_ps(v, _mm256_mul_ps(w3, _mm256_i32gather_ps(e, x3, 4)));
}

// Colours [0, n - n % 8) of the planes; entries hold (last + 1)^3 RGB triples, (i, j, k) at
// (i * size + j) * size + k.
XKRAL_AVX2 void mapPlanesWide(const float* entries, int last, const float* r, const float* g, const float* b,
                              float* outR, float* outG, float* outB, std::int64_t n) {
  const int size = last + 1;
  const __m256 s = _mm256_set1_ps(static_cast<float>(last));
  const __m256 one = _mm256_set1_ps(1.f);
  const __m256i lastV = _mm256_set1_epi32(last);
  const __m256i stride0 = _mm256_set1_epi32(size * size), stride1 = _mm256_set1_epi32(size),
                stride2 = _mm256_set1_epi32(1);
  for (std::int64_t i = 0; i + 8 <= n; i += 8) {
    const __m256 f0 = _mm256_mul_ps(s, clampUnit(_mm256_loadu_ps(r + i)));
    const __m256 f1 = _mm256_mul_ps(s, clampUnit(_mm256_loadu_ps(g + i)));
    const __m256 f2 = _mm256_mul_ps(s, clampUnit(_mm256_loadu_ps(b + i)));
    const __m256i l0 = _mm256_cvttps_epi32(f0), l1 = _mm256_cvttps_epi32(f1), l2 = _mm256_cvttps_epi32(f2);
    const __m256 a = _mm256_sub_ps(f0, _mm256_cvtepi32_ps(l0));
    const __m256 bb = _mm256_sub_ps(f1, _mm256_cvtepi32_ps(l1));
    const __m256 gg = _mm256_sub_ps(f2, _mm256_cvtepi32_ps(l2));
    const __m256 gtB = _mm256_cmp_ps(gg, bb, _CMP_GT_OS), gtA = _mm256_cmp_ps(gg, a, _CMP_GT_OS);
    const __m256 aGtB = _mm256_cmp_ps(a, bb, _CMP_GT_OS), gLeB = _mm256_cmp_ps(gg, bb, _CMP_LE_OS);
    const __m256 gGeA = _mm256_cmp_ps(gg, a, _CMP_GE_OS), bGeA = _mm256_cmp_ps(bb, a, _CMP_GE_OS);
    const __m256 aGeB = _mm256_cmp_ps(a, bb, _CMP_GE_OS), bGtG = _mm256_cmp_ps(bb, gg, _CMP_GT_OS);
    const __m256 aGeG = _mm256_cmp_ps(a, gg, _CMP_GE_OS), gGeB = _mm256_cmp_ps(gg, bb, _CMP_GE_OS);
    const __m256 t1 = _mm256_and_ps(_mm256_and_ps(gtB, gtA), aGtB), t2 = _mm256_and_ps(gLeB, gGeA),
                 t3 = _mm256_and_ps(gtB, bGeA), t4 = _mm256_and_ps(aGeB, bGtG), t5 = _mm256_and_ps(aGeG, gGeB);
    // The top grid point has no upper neighbour.
    const __m256i s0 = _mm256_and_si256(_mm256_cmpgt_epi32(lastV, l0), stride0);
    const __m256i s1 = _mm256_and_si256(_mm256_cmpgt_epi32(lastV, l1), stride1);
    const __m256i s2 = _mm256_and_si256(_mm256_cmpgt_epi32(lastV, l2), stride2);
    // The steps along the first two axes of the first tetrahedron whose test holds: the
    // default (1, 0), then the tests from the last to the first, so the first one wins.
    __m256i first = s1, second = s0;
    first = blendIndex(first, s0, t5);
    second = blendIndex(second, s2, t5);
    first = blendIndex(first, s0, t4);
    second = blendIndex(second, s1, t4);
    first = blendIndex(first, s2, t3);
    second = blendIndex(second, s1, t3);
    first = blendIndex(first, s1, t2);
    second = blendIndex(second, s2, t2);
    first = blendIndex(first, s2, t1);
    second = blendIndex(second, s0, t1);
    const __m256i base = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(l0, stride0), _mm256_mullo_epi32(l1, stride1)), l2);
    const __m256i i1 = _mm256_add_epi32(base, first);
    const __m256i i2 = _mm256_add_epi32(i1, second);
    const __m256i i3 = _mm256_add_epi32(_mm256_add_epi32(base, s0), _mm256_add_epi32(s1, s2));
    const __m256i x0 = triple(base), x1 = triple(i1), x2 = triple(i2), x3 = triple(i3);
    const __m256 hi = _mm256_max_ps(a, _mm256_max_ps(bb, gg));
    const __m256 lo = _mm256_min_ps(a, _mm256_min_ps(bb, gg));
    const __m256 mid = _mm256_max_ps(_mm256_min_ps(a, bb), _mm256_min_ps(_mm256_max_ps(a, bb), gg));
    const __m256 w0 = _mm256_sub_ps(one, hi), w1 = _mm256_sub_ps(hi, mid), w2 = _mm256_sub_ps(mid, lo);
    _mm256_storeu_ps(outR + i, corners(entries, w0, w1, w2, lo, x0, x1, x2, x3));
    _mm256_storeu_ps(outG + i, corners(entries + 1, w0, w1, w2, lo, x0, x1, x2, x3));
    _mm256_storeu_ps(outB + i, corners(entries + 2, w0, w1, w2, lo, x0, x1, x2, x3));
  }
}

}  // namespace

void PackedTetrahedralLUT::mapPlanes(const float* r, const float* g, const float* b, float* outR, float* outG,
                                     float* outB, std::int64_t n) const {
  static const bool avx2 = hasAvx2();
  std::int64_t i = 0;
  // Gather offsets are 32-bit: three floats per entry.
  const std::int64_t side = last_ + 1;
  if (avx2 && side * side * side * 3 < std::numeric_limits<std::int32_t>::max()) {
    mapPlanesWide(reinterpret_cast<const float*>(entries_.data()), last_, r, g, b, outR, outG, outB, n);
    i = n - n % 8;
  }
  for (; i + 4 <= n; i += 4) {
    __m128 mr, mg, mb;
    mapQuad(_mm_loadu_ps(r + i), _mm_loadu_ps(g + i), _mm_loadu_ps(b + i), mr, mg, mb);
    _mm_storeu_ps(outR + i, mr);
    _mm_storeu_ps(outG + i, mg);
    _mm_storeu_ps(outB + i, mb);
  }
  for (; i < n; ++i) {
    const Triple m = map(Triple{r[i], g[i], b[i]});
    outR[i] = m.r;
    outG[i] = m.g;
    outB[i] = m.b;
  }
}

}  // namespace xkral
