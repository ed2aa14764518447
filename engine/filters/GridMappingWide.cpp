// engine/filters/GridMappingWide.cpp: the grid equalisation's pixel mapping, eight pixels per
// step.
//
// Every branch of the per-pixel mapping becomes a choice between lanes that were all worked
// out, with the same single- and double-precision operations in the same order (AVX2 without
// FMA, so nothing is fused). The four cells of a pixel come in one load from the row's packed
// curves (by gathers without them); the power table is read by gathers, and a lane of its rare
// paths (below its first point, above 1, NaN) is evaluated on its own.
#include "engine/filters/GridMappingWide.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>

#include "engine/filters/Interleaved.h"
#include "engine/filters/Transpose8.h"
#include "engine/image/ProcessorFeatures.h"

namespace xkral {

namespace {

#define XKRAL_AVX2 __attribute__((target("avx2")))
#define XKRAL_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

XKRAL_AVX2_INLINE __m256 select(__m256 mask, __m256 yes, __m256 no) { return _mm256_blendv_ps(no, yes, mask); }

// One channel of eight interleaved pixels (reads two values past the eighth pixel's).
XKRAL_AVX2_INLINE __m256 channel8(const float* p) { return _mm256_set_m128(everyThird(p + 12), everyThird(p)); }

// clamp01: NaN and values not above 0 give 0.
XKRAL_AVX2_INLINE __m256 clamp01(__m256 v) {
  return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.f));
}

// One cell's curve at bin k with the fraction phi: lower + (c[k] − lower)·phi, lower 0 in the
// first bin. idx is the offset of c[k] from base; lanes outside `use` are not read.
XKRAL_AVX2_INLINE __m256 cellValue(const float* base, __m256i idx, __m256i k, __m256 phi, __m256 use) {
  const __m256 zero = _mm256_setzero_ps();
  const __m256 ck = _mm256_mask_i32gather_ps(zero, base, idx, use, 4);
  const __m256 hasLower = _mm256_and_ps(use, _mm256_castsi256_ps(_mm256_cmpgt_epi32(k, _mm256_setzero_si256())));
  const __m256 lower =
      _mm256_mask_i32gather_ps(zero, base, _mm256_sub_epi32(idx, _mm256_set1_epi32(1)), hasLower, 4);
  return _mm256_add_ps(lower, _mm256_mul_ps(_mm256_sub_ps(ck, lower), phi));
}

// CellCurves::bilinear's row blend: 0 + v0·(1 − a) where a ≠ 1, then + v1·a where a ≠ 0.
XKRAL_AVX2_INLINE __m256 blendColumns(__m256 left, __m256 right, __m256 a) {
  const __m256 one = _mm256_set1_ps(1.f), zero = _mm256_setzero_ps();
  const __m256 useLeft = _mm256_cmp_ps(a, one, _CMP_NEQ_UQ), useRight = _mm256_cmp_ps(a, zero, _CMP_NEQ_UQ);
  const __m256 v = select(useLeft, _mm256_add_ps(zero, _mm256_mul_ps(left, _mm256_sub_ps(one, a))), zero);
  return select(useRight, _mm256_add_ps(v, _mm256_mul_ps(right, a)), v);
}

XKRAL_AVX2_INLINE __m256 rowBlend(const float* cells, __m256i idx, __m256i k, __m256 phi, __m256 a, int32_t bins) {
  const __m256 one = _mm256_set1_ps(1.f), zero = _mm256_setzero_ps();
  const __m256 useLeft = _mm256_cmp_ps(a, one, _CMP_NEQ_UQ), useRight = _mm256_cmp_ps(a, zero, _CMP_NEQ_UQ);
  const __m256 left = cellValue(cells, idx, k, phi, useLeft);
  const __m256 right = cellValue(cells, _mm256_add_epi32(idx, _mm256_set1_epi32(bins)), k, phi, useRight);
  return blendColumns(left, right, a);
}

// The packed entries of eight pixels, one 8-float load each, turned into eight vectors:
// v[j] holds value j of every pixel's entry.
XKRAL_AVX2_INLINE void loadPacked(const float* packed, __m256i entry, __m256 v[8]) {
  alignas(32) int32_t at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), entry);
  for (int j = 0; j < 8; ++j) v[j] = _mm256_loadu_ps(packed + at[j]);
  transpose8(v);
}

// cellValue from a packed pair: lower + (c[k] − lower)·phi, lower 0 in the first bin.
XKRAL_AVX2_INLINE __m256 pairValue(__m256 lower, __m256 ck, __m256 phi) {
  return _mm256_add_ps(lower, _mm256_mul_ps(_mm256_sub_ps(ck, lower), phi));
}

// The saturation factor in double, four lanes: 1 + a/(1 + q + q²/2)·(j/(1 − mapped) − 1).
XKRAL_AVX2_INLINE __m128 factor4(__m128 e, __m128 l, __m128 mapped, __m256d ls) {
  const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
  const __m256d i = _mm256_div_pd(_mm256_cvtps_pd(e), ls);
  const __m256d a = _mm256_sub_pd(
      one, _mm256_div_pd(one, _mm256_add_pd(_mm256_add_pd(one, i), _mm256_mul_pd(_mm256_mul_pd(i, i), half))));
  const __m256d j = _mm256_sub_pd(one, _mm256_cvtps_pd(l));
  const __m256d q = _mm256_div_pd(j, ls);
  const __m256d d = _mm256_add_pd(_mm256_add_pd(one, q), _mm256_mul_pd(_mm256_mul_pd(q, q), half));
  const __m256d ratio = _mm256_sub_pd(_mm256_div_pd(j, _mm256_sub_pd(one, _mm256_cvtps_pd(mapped))), one);
  return _mm256_cvtpd_ps(_mm256_add_pd(one, _mm256_mul_pd(_mm256_div_pd(a, d), ratio)));
}

// PowerTable::evaluate: lanes within [step, 1] from the table, zeros to zero (a table's
// exponent is positive), the others one by one.
XKRAL_AVX2_INLINE __m256 power8(const PowerTable& p, __m256 x) {
  alignas(32) float lanes[8];
  const std::vector<float>& table = p.table();
  if (table.empty()) {
    _mm256_store_ps(lanes, x);
    for (float& v : lanes) v = p.evaluate(v);
    return _mm256_load_ps(lanes);
  }
  const __m256 one = _mm256_set1_ps(1.f), step = _mm256_set1_ps(p.step());
  const __m256 inTable = _mm256_and_ps(_mm256_cmp_ps(x, step, _CMP_GE_OQ), _mm256_cmp_ps(x, one, _CMP_LE_OQ));
  const __m256 isZero = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_EQ_OQ);
  const __m256 t = _mm256_div_ps(x, step);
  const __m256i i = _mm256_cvttps_epi32(_mm256_and_ps(t, inTable));
  const __m256 f = _mm256_sub_ps(t, _mm256_cvtepi32_ps(i));
  const __m256i last = _mm256_set1_epi32(int32_t(table.size()) - 1);
  const __m256i hiIndex = _mm256_min_epi32(i, last);
  const __m256i loIndex = _mm256_max_epi32(_mm256_min_epi32(_mm256_sub_epi32(i, _mm256_set1_epi32(1)), last),
                                           _mm256_setzero_si256());
  const __m256 lo = _mm256_i32gather_ps(table.data(), loIndex, 4);
  const __m256 hi = _mm256_i32gather_ps(table.data(), hiIndex, 4);
  __m256 v = lo;
  if (p.interpolate()) {
    const __m256 blend = _mm256_cmp_ps(f, _mm256_setzero_ps(), _CMP_NEQ_UQ);
    v = select(blend, _mm256_add_ps(lo, _mm256_mul_ps(_mm256_sub_ps(hi, lo), f)), lo);
  }
  const __m256 beyond = _mm256_castsi256_ps(_mm256_cmpgt_epi32(i, last));
  v = select(beyond, _mm256_set1_ps(table.back()), v);
  v = select(isZero, _mm256_setzero_ps(), v);
  const int rest = ~_mm256_movemask_ps(_mm256_or_ps(inTable, isZero)) & 0xFF;
  if (rest == 0) return v;
  alignas(32) float in[8];
  _mm256_store_ps(in, x);
  _mm256_store_ps(lanes, v);
  for (int k = 0; k < 8; ++k)
    if (rest & (1 << k)) lanes[k] = p.evaluate(in[k]);
  return _mm256_load_ps(lanes);
}

XKRAL_AVX2_INLINE __m256 floor8(__m256 v) { return _mm256_floor_ps(v); }

XKRAL_AVX2_INLINE __m256 isSector(__m256i sector, int v) {
  return _mm256_castsi256_ps(_mm256_cmpeq_epi32(sector, _mm256_set1_epi32(v)));
}

XKRAL_AVX2 int32_t mapRow(const GridRowMapping& m) {
  const int32_t w = m.width;
  const float* in = reinterpret_cast<const float*>(m.in);
  float* out = reinterpret_cast<float*>(m.out);
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.f), half = _mm256_set1_ps(0.5f),
               two = _mm256_set1_ps(2.f);
  const __m256 inv = _mm256_set1_ps(m.inv), binScale = _mm256_set1_ps(m.binScale);
  const __m256i lastBin = _mm256_set1_epi32(m.bins - 1), bins = _mm256_set1_epi32(m.bins);
  const __m256 b = _mm256_set1_ps(m.b), oneMinusB = _mm256_set1_ps(1.f - m.b);
  const bool useRow0 = m.b != 1.f, useRow1 = m.b != 0.f;
  const __m256d ls = _mm256_set1_pd(double(m.saturationCorrectionL));
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  const __m256 infinity = _mm256_set1_ps(__builtin_inff());
  int32_t x = 0;
  for (; x + 9 <= w; x += 8) {
    const float* p = in + 3 * std::ptrdiff_t(x);
    const __m256 r = clamp01(_mm256_mul_ps(channel8(p), inv));
    const __m256 g = clamp01(_mm256_mul_ps(channel8(p + 1), inv));
    const __m256 bl = clamp01(_mm256_mul_ps(channel8(p + 2), inv));

    // rgbToHslDegrees
    const __m256 mx = _mm256_max_ps(_mm256_max_ps(r, g), bl);
    const __m256 mn = _mm256_min_ps(_mm256_min_ps(r, g), bl);
    const __m256 l = _mm256_mul_ps(_mm256_add_ps(mn, mx), half);
    const __m256 d = _mm256_sub_ps(mx, mn);
    const __m256 coloured = _mm256_cmp_ps(d, zero, _CMP_GT_OQ);
    const __m256 isR = _mm256_cmp_ps(mx, r, _CMP_EQ_OQ);
    const __m256 isG = _mm256_andnot_ps(isR, _mm256_cmp_ps(mx, g, _CMP_EQ_OQ));
    const __m256 num = select(isR, _mm256_sub_ps(g, bl), select(isG, _mm256_sub_ps(bl, r), _mm256_sub_ps(r, g)));
    const __m256 offset = select(isR, _mm256_set1_ps(6.f), select(isG, two, _mm256_set1_ps(4.f)));
    const __m256 addOffset = _mm256_or_ps(_mm256_andnot_ps(isR, _mm256_castsi256_ps(_mm256_set1_epi32(-1))),
                                          _mm256_cmp_ps(g, bl, _CMP_LT_OQ));
    __m256 h = _mm256_div_ps(num, d);
    h = select(addOffset, _mm256_add_ps(h, offset), h);
    const __m256 bright = _mm256_cmp_ps(l, half, _CMP_GT_OQ);
    const __m256 s = _mm256_and_ps(coloured, _mm256_div_ps(d, select(bright, _mm256_sub_ps(two, _mm256_mul_ps(two, l)),
                                                                     _mm256_mul_ps(two, l))));
    h = _mm256_and_ps(coloured, _mm256_mul_ps(h, _mm256_set1_ps(60.f)));

    // The curves at the lightness.
    const __m256 z = _mm256_mul_ps(clamp01(l), binScale);
    const __m256i k = _mm256_min_epi32(_mm256_cvttps_epi32(z), lastBin);
    const __m256 phi = _mm256_sub_ps(z, _mm256_cvtepi32_ps(k));
    const __m256i taps0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.columns + x));
    const __m256i taps1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.columns + x + 4));
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i t0 = _mm256_permutevar8x32_epi32(taps0, order), t1 = _mm256_permutevar8x32_epi32(taps1, order);
    const __m256i x0 = _mm256_permute2x128_si256(t0, t1, 0x20);
    const __m256 a = _mm256_castsi256_ps(_mm256_permute2x128_si256(t0, t1, 0x31));
    const __m256i idx = _mm256_add_epi32(_mm256_mullo_epi32(x0, bins), k);
    __m256 mapped = zero;
    if (m.packed) {
      __m256 v[8];
      loadPacked(m.packed, _mm256_slli_epi32(idx, 3), v);
      if (useRow0)
        mapped = _mm256_add_ps(
            mapped, _mm256_mul_ps(blendColumns(pairValue(v[0], v[1], phi), pairValue(v[2], v[3], phi), a), oneMinusB));
      if (useRow1)
        mapped = _mm256_add_ps(
            mapped, _mm256_mul_ps(blendColumns(pairValue(v[4], v[5], phi), pairValue(v[6], v[7], phi), a), b));
    } else {
      if (useRow0) mapped = _mm256_add_ps(mapped, _mm256_mul_ps(rowBlend(m.row0, idx, k, phi, a, m.bins), oneMinusB));
      if (useRow1) mapped = _mm256_add_ps(mapped, _mm256_mul_ps(rowBlend(m.row1, idx, k, phi, a, m.bins), b));
    }

    // Less saturation where the lightness drops, none taken away where the new one is white.
    const __m256 e = _mm256_max_ps(_mm256_sub_ps(l, mapped), zero);
    const __m256 f = _mm256_set_m128(
        factor4(_mm256_extractf128_ps(e, 1), _mm256_extractf128_ps(l, 1), _mm256_extractf128_ps(mapped, 1), ls),
        factor4(_mm256_castps256_ps128(e), _mm256_castps256_ps128(l), _mm256_castps256_ps128(mapped), ls));
    const __m256 factor = select(_mm256_cmp_ps(mapped, one, _CMP_LT_OQ), f, one);
    const __m256 corrected = power8(*m.saturationPower, _mm256_mul_ps(s, factor));
    __m256 s2 = clamp01(corrected);
    __m256 l2 = clamp01(mapped);
    if (m.faceMask) {
      const __m256 kf = _mm256_sub_ps(one, _mm256_loadu_ps(m.faceMask + x));
      s2 = _mm256_add_ps(s, _mm256_mul_ps(_mm256_sub_ps(s2, s), kf));
      if (m.faceMode == 20) {
        const __m256 keep = _mm256_max_ps(l, l2);
        l2 = _mm256_add_ps(keep, _mm256_mul_ps(_mm256_sub_ps(l2, keep), kf));
      }
    }

    // hslDegreesToRgb
    const __m256 hue = _mm256_and_ps(h, _mm256_cmp_ps(_mm256_and_ps(h, absMask), infinity, _CMP_LT_OQ));
    const __m256 brightOut = _mm256_cmp_ps(l2, half, _CMP_GT_OQ);
    const __m256 c = _mm256_mul_ps(select(brightOut, _mm256_sub_ps(two, _mm256_mul_ps(two, l2)), _mm256_mul_ps(two, l2)), s2);
    const __m256 mm = _mm256_sub_ps(l2, _mm256_mul_ps(c, half));
    const __m256 full = _mm256_set1_ps(360.f), sixty = _mm256_set1_ps(60.f);
    // Hues within [0, 360) lose no whole turn (hue / 360 stays below 1 and hue − 0 is hue), so
    // only a step with a lane outside divides by the turn.
    const __m256 inTurn = _mm256_and_ps(_mm256_cmp_ps(hue, zero, _CMP_GE_OQ), _mm256_cmp_ps(hue, full, _CMP_LT_OQ));
    const __m256 hp = _mm256_movemask_ps(inTurn) == 0xFF
                          ? _mm256_div_ps(hue, sixty)
                          : _mm256_div_ps(_mm256_sub_ps(hue, _mm256_mul_ps(full, floor8(_mm256_div_ps(hue, full)))), sixty);
    const __m256 tri = _mm256_sub_ps(_mm256_sub_ps(hp, _mm256_mul_ps(two, floor8(_mm256_mul_ps(hp, half)))), one);
    const __m256 xv = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, _mm256_and_ps(tri, absMask)), c), mm);
    const __m256 cm = _mm256_add_ps(c, mm);
    const __m256i sector = _mm256_min_epi32(_mm256_cvttps_epi32(hp), _mm256_set1_epi32(5));
    const __m256 s0 = isSector(sector, 0), s1 = isSector(sector, 1), s2m = isSector(sector, 2),
                 s3 = isSector(sector, 3), s4 = isSector(sector, 4), s5 = isSector(sector, 5);
    const __m256 valid = _mm256_castsi256_ps(_mm256_cmpgt_epi32(sector, _mm256_set1_epi32(-1)));
    const __m256 R = _mm256_and_ps(
        valid, select(_mm256_or_ps(s0, s5), cm, select(_mm256_or_ps(s1, s4), xv, mm)));
    const __m256 G = _mm256_and_ps(
        valid, select(_mm256_or_ps(s1, s2m), cm, select(_mm256_or_ps(s0, s3), xv, mm)));
    const __m256 B = _mm256_and_ps(
        valid, select(_mm256_or_ps(s3, s4), cm, select(_mm256_or_ps(s2m, s5), xv, mm)));

    alignas(32) float rr[8], gg[8], bb[8];
    _mm256_store_ps(rr, R);
    _mm256_store_ps(gg, G);
    _mm256_store_ps(bb, B);
    float* o = out + 3 * std::ptrdiff_t(x);
    for (int q = 0; q < 8; ++q) {
      o[3 * q] = rr[q];
      o[3 * q + 1] = gg[q];
      o[3 * q + 2] = bb[q];
    }
  }
  return x;
}

}  // namespace

void packGridRow(const float* row0, const float* row1, int32_t nx, int32_t bins, float* out) {
  const auto value = [&](const float* cells, int32_t column, int32_t k) {
    return cells && column < nx && k >= 0 ? cells[std::ptrdiff_t(column) * bins + k] : 0.f;
  };
  for (int32_t x0 = 0; x0 < nx; ++x0)
    for (int32_t k = 0; k < bins; ++k) {
      float* e = out + (std::ptrdiff_t(x0) * bins + k) * kPackedBin;
      e[0] = value(row0, x0, k - 1);
      e[1] = value(row0, x0, k);
      e[2] = value(row0, x0 + 1, k - 1);
      e[3] = value(row0, x0 + 1, k);
      e[4] = value(row1, x0, k - 1);
      e[5] = value(row1, x0, k);
      e[6] = value(row1, x0 + 1, k - 1);
      e[7] = value(row1, x0 + 1, k);
    }
}

bool& gridMappingWide() {
  static bool on = processorHasAvx2();
  return on;
}

int32_t mapGridRowWide(const GridRowMapping& m) { return gridMappingWide() ? mapRow(m) : 0; }

}  // namespace xkral
