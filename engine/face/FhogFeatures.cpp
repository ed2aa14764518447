// FHOG features, the pixel pass eight pixels at a time (sixteen with AVX-512).
//
// In a plain x86-64 build dlib gathers every channel byte of its eight-pixel groups one by
// one and multiplies 32-bit integers one lane at a time; that pass is most of a detection's
// feature time. Here each picture row is turned into three float planes once, and the group's
// neighbours are plain vector loads. The histogram is filled in dlib's order (rows top to
// bottom, pixels left to right, four votes per pixel), so each bin's sum is the same float.
#include "engine/face/FhogFeatures.h"

// GCC 12 reports the undefined pass-through vectors inside its own AVX-512 intrinsics as
// values used uninitialised (a false warning about its headers, not about this code).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <dlib/image_transforms/fhog.h>
#include <dlib/simd.h>

#include "engine/image/ProcessorFeatures.h"

namespace xkral {

namespace {

#define XKRAL_FHOG_AVX2 __attribute__((target("avx2")))
#define XKRAL_FHOG_AVX512 __attribute__((target("avx2,avx512f,avx512vl")))

using Grid = dlib::array2d<dlib::rgb_pixel>;
using Features = dlib::array<dlib::array2d<float>>;

constexpr int kBins = 18;

bool haveAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2") != 0;
  return yes;
}

// dlib's unit vectors of the nine orientations, rounded to float as dlib rounds them.
const float kDirections[9][2] = {
    {float(1.0000), float(0.0000)},  {float(0.9397), float(0.3420)}, {float(0.7660), float(0.6428)},
    {float(0.500), float(0.8660)},   {float(0.1736), float(0.9848)}, {float(-0.1736), float(0.9848)},
    {float(-0.5000), float(0.8660)}, {float(-0.7660), float(0.6428)}, {float(-0.9397), float(0.3420)}};

// The histogram column of every picture column and its two bilinear weights. The groups of
// eight and the columns after them work these out differently in dlib (in float with the
// column one cell on, and in double), so each keeps its own formula.
struct VoteColumns {
  std::vector<std::int32_t> cell;  // first bin of the left vote's cell in a histogram row
  std::vector<float> w0, w1;       // dlib's vx0, vx1
  int groupEnd = 1;                // columns [1, groupEnd) are made in groups of eight
};

VoteColumns voteColumns(int visibleCols, int cellSize) {
  VoteColumns columns;
  const std::size_t n = std::size_t(std::max(visibleCols, 1)) + 8;
  columns.cell.assign(n, 0);
  columns.w0.assign(n, 0.0f);
  columns.w1.assign(n, 0.0f);
  int x = 1;
  for (; x < visibleCols - 7; x += 8)
    for (int k = 0; k < 8; ++k) {
      const float xx = float(x + k);
      const float xp = (xx + 0.5f) / float(cellSize) + 0.5f;
      const std::int32_t ixp = std::int32_t(xp);
      const float vx0 = xp - float(ixp);
      columns.cell[std::size_t(x + k)] = ixp * kBins;
      columns.w0[std::size_t(x + k)] = vx0;
      columns.w1[std::size_t(x + k)] = 1.0f - vx0;
    }
  columns.groupEnd = x;
  for (; x < visibleCols; ++x) {
    const float xp = float((double(x) + 0.5) / double(cellSize) - 0.5);
    const int ixp = int(std::floor(xp));
    const float vx0 = xp - float(ixp);
    columns.cell[std::size_t(x)] = (ixp + 1) * kBins;
    columns.w0[std::size_t(x)] = vx0;
    columns.w1[std::size_t(x)] = float(1.0 - double(vx0));
  }
  return columns;
}

// One row's votes: a bin index and four weights per pixel (the eight-lane form), or each
// pixel's four weights side by side with its orientation as lane masks (the sixteen-lane one).
struct RowVotes {
  explicit RowVotes(long cols)
      : bin(std::size_t(cols) + 16), v11(bin.size()), v01(bin.size()), v10(bin.size()), v00(bin.size()),
        quads(4 * bin.size()), low(bin.size()), high(bin.size()) {}
  std::vector<std::int32_t> bin;
  std::vector<float> v11, v01, v10, v00;
  std::vector<float> quads;          // v11, v10, v01, v00
  std::vector<std::uint16_t> low;    // 1 << orientation, for orientations below 16
  std::vector<std::uint8_t> high;    // the four lanes of orientation 16 or 17 (see voteRow16)
};

// dlib's one-pixel form of the votes, for the columns after the last group of eight.
void votesAfterGroups(const float* up, const float* mid, const float* down, long cols, int visibleCols,
                      const VoteColumns& columns, float vy0, float vy1, float* upper, float* lower) {
  for (int x = columns.groupEnd; x < visibleCols; ++x) {
    float gxs = mid[x + 1] - mid[x - 1];
    float gys = down[x] - up[x];
    float len = gxs * gxs + gys * gys;
    for (int ch = 1; ch < 3; ++ch) {
      const float cx = mid[ch * cols + x + 1] - mid[ch * cols + x - 1];
      const float cy = down[ch * cols + x] - up[ch * cols + x];
      const float cl = cx * cx + cy * cy;
      if (cl > len) {
        len = cl;
        gxs = cx;
        gys = cy;
      }
    }
    float best = 0;
    int bestO = 0;
    for (int o = 0; o < 9; ++o) {
      const float dot = kDirections[o][0] * gxs + kDirections[o][1] * gys;
      if (dot > best) {
        best = dot;
        bestO = o;
      } else if (-dot > best) {
        best = -dot;
        bestO = o + 9;
      }
    }
    const float v = std::sqrt(len);
    const float vx0 = columns.w0[std::size_t(x)];
    const float vx1 = columns.w1[std::size_t(x)];
    const std::size_t at = std::size_t(columns.cell[std::size_t(x)]) + std::size_t(bestO);
    upper[at] += vy1 * vx1 * v;
    lower[at] += vy0 * vx1 * v;
    upper[at + kBins] += vy1 * vx0 * v;
    lower[at + kBins] += vy0 * vx0 * v;
  }
}

// The votes of one picture row into the histogram rows `upper` (dlib's iyp + 1) and `lower`.
// up, mid and down are the planes of the rows above, at and below it.

XKRAL_FHOG_AVX2 void voteRow(const float* up, const float* mid, const float* down, long cols, int visibleCols,
                             const VoteColumns& columns, float vy0, float vy1, RowVotes& votes, float* upper,
                             float* lower) {
  __m256 d0[9], d1[9], plain[9], plus9[9];
  for (int o = 0; o < 9; ++o) {
    d0[o] = _mm256_set1_ps(kDirections[o][0]);
    d1[o] = _mm256_set1_ps(kDirections[o][1]);
    plain[o] = _mm256_set1_ps(float(o));
    plus9[o] = _mm256_set1_ps(float(o + 9));
  }
  const __m256 sign = _mm256_set1_ps(-0.0f);
  const __m256 vy0v = _mm256_set1_ps(vy0);
  const __m256 vy1v = _mm256_set1_ps(vy1);
  std::int32_t* bin = votes.bin.data();
  float* v11 = votes.v11.data();
  float* v01 = votes.v01.data();
  float* v10 = votes.v10.data();
  float* v00 = votes.v00.data();
  // Neighbouring pixels mostly vote into the same four bins: those are summed in registers
  // (still one addition per vote, in order) and written back when the bins change.
  constexpr std::size_t kNone = ~std::size_t(0);
  std::size_t held = kNone;
  float u0 = 0, l0 = 0, u1 = 0, l1 = 0;
  auto load = [&](std::size_t at) {
    u0 = upper[at];
    l0 = lower[at];
    u1 = upper[at + kBins];
    l1 = lower[at + kBins];
  };
  auto flush = [&] {
    upper[held] = u0;
    lower[held] = l0;
    upper[held + kBins] = u1;
    lower[held + kBins] = l1;
  };
  int x = 1;
  for (; x < columns.groupEnd; x += 8) {
    __m256 gx[3], gy[3], len[3];
    for (int ch = 0; ch < 3; ++ch) {
      const float* m = mid + ch * cols;
      gx[ch] = _mm256_sub_ps(_mm256_loadu_ps(m + x + 1), _mm256_loadu_ps(m + x - 1));
      gy[ch] = _mm256_sub_ps(_mm256_loadu_ps(down + ch * cols + x), _mm256_loadu_ps(up + ch * cols + x));
      len[ch] = _mm256_add_ps(_mm256_mul_ps(gx[ch], gx[ch]), _mm256_mul_ps(gy[ch], gy[ch]));
    }
    // red over green only when stronger, then that over blue only when stronger
    __m256 pick = _mm256_cmp_ps(len[0], len[1], _CMP_GT_OQ);
    const __m256 tx = _mm256_blendv_ps(gx[1], gx[0], pick);
    const __m256 ty = _mm256_blendv_ps(gy[1], gy[0], pick);
    const __m256 tl = _mm256_blendv_ps(len[1], len[0], pick);
    pick = _mm256_cmp_ps(tl, len[2], _CMP_GT_OQ);
    const __m256 x8 = _mm256_blendv_ps(gx[2], tx, pick);
    const __m256 y8 = _mm256_blendv_ps(gy[2], ty, pick);
    const __m256 v = _mm256_sqrt_ps(_mm256_blendv_ps(len[2], tl, pick));

    // dlib walks dot(0), -dot(0), dot(1), ..., -dot(8) and keeps a value only when it beats the
    // best so far (starting at 0): that is the first of them equal to their maximum, when the
    // maximum is above 0. Found that way the orientations need no chain of nine steps.
    __m256 dot[9];
    __m256 most = _mm256_setzero_ps();
    _Pragma("GCC unroll 9") for (int o = 0; o < 9; ++o) {
      dot[o] = _mm256_add_ps(_mm256_mul_ps(x8, d0[o]), _mm256_mul_ps(y8, d1[o]));
      most = _mm256_max_ps(most, _mm256_andnot_ps(sign, dot[o]));
    }
    __m256 bestO = _mm256_setzero_ps();
    _Pragma("GCC unroll 9") for (int o = 8; o >= 0; --o) {
      const __m256 hit = _mm256_cmp_ps(_mm256_andnot_ps(sign, dot[o]), most, _CMP_EQ_OQ);
      const __m256 positive = _mm256_cmp_ps(dot[o], _mm256_setzero_ps(), _CMP_GT_OQ);
      bestO = _mm256_blendv_ps(bestO, _mm256_blendv_ps(plus9[o], plain[o], positive), hit);
    }
    bestO = _mm256_and_ps(bestO, _mm256_cmp_ps(most, _mm256_setzero_ps(), _CMP_GT_OQ));
    const __m256 vx1 = _mm256_mul_ps(_mm256_loadu_ps(&columns.w1[std::size_t(x)]), v);
    const __m256 vx0 = _mm256_mul_ps(_mm256_loadu_ps(&columns.w0[std::size_t(x)]), v);
    _mm256_storeu_ps(v11 + x, _mm256_mul_ps(vy1v, vx1));
    _mm256_storeu_ps(v01 + x, _mm256_mul_ps(vy0v, vx1));
    _mm256_storeu_ps(v10 + x, _mm256_mul_ps(vy1v, vx0));
    _mm256_storeu_ps(v00 + x, _mm256_mul_ps(vy0v, vx0));
    const __m256i cell = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&columns.cell[std::size_t(x)]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bin + x), _mm256_add_epi32(cell, _mm256_cvttps_epi32(bestO)));
  }
  // The votes in order; the groups' vector work is done first, so neither loop holds the
  // other's registers.
  for (int k = 1; k < columns.groupEnd; ++k) {
    const std::size_t at = std::size_t(bin[k]);
    if (at != held) {
      if (held == kNone) {
        load(at);
      } else if (at == held + kBins) {
        // one cell on with the same orientation: the right-hand bins become the left ones
        upper[held] = u0;
        lower[held] = l0;
        u0 = u1;
        l0 = l1;
        u1 = upper[at + kBins];
        l1 = lower[at + kBins];
      } else {
        flush();
        load(at);
      }
      held = at;
    }
    u0 += v11[k];
    l0 += v01[k];
    u1 += v10[k];
    l1 += v00[k];
  }
  if (held != kNone) flush();
  votesAfterGroups(up, mid, down, cols, visibleCols, columns, vy0, vy1, upper, lower);
}

// voteRow sixteen pixels a vector with AVX-512, the same operations lane by lane. The votes
// go into the bins in the same order with the same additions: the eighteen bins of the
// pixel's left and right cells in the upper and lower histogram rows are held in registers
// (bins 0-15 of each in a vector of its own, bins 16 and 17 of all four in one more), and a
// pixel's vote is added into its orientation's lane only, by mask, so no branch depends on
// the orientation. When the pixels reach the next cell, the right cells' bins become the left
// ones.
XKRAL_FHOG_AVX512 void voteRow16(const float* up, const float* mid, const float* down, long cols, int visibleCols,
                                 const VoteColumns& columns, float vy0, float vy1, RowVotes& votes, float* upper,
                                 float* lower) {
  const __m512 vy0v = _mm512_set1_ps(vy0);
  const __m512 vy1v = _mm512_set1_ps(vy1);
  const __m512 zero = _mm512_setzero_ps();
  // The lanes of orientations 16 and 17 in the vector of the high bins.
  const __m512i highLo = _mm512_setzero_si512();
  const __m512i highHi = _mm512_setr_epi32(0x0F, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  float* quads = votes.quads.data();
  std::uint16_t* low = votes.low.data();
  std::uint8_t* high = votes.high.data();
  const int groupEnd = columns.groupEnd;
  // Lanes past groupEnd are worked out and never used.
  for (int x = 1; x < groupEnd; x += 16) {
    __m512 gx[3], gy[3], len[3];
    for (int ch = 0; ch < 3; ++ch) {
      const float* m = mid + ch * cols;
      gx[ch] = _mm512_sub_ps(_mm512_loadu_ps(m + x + 1), _mm512_loadu_ps(m + x - 1));
      gy[ch] = _mm512_sub_ps(_mm512_loadu_ps(down + ch * cols + x), _mm512_loadu_ps(up + ch * cols + x));
      len[ch] = _mm512_add_ps(_mm512_mul_ps(gx[ch], gx[ch]), _mm512_mul_ps(gy[ch], gy[ch]));
    }
    __mmask16 pick = _mm512_cmp_ps_mask(len[0], len[1], _CMP_GT_OQ);
    const __m512 tx = _mm512_mask_blend_ps(pick, gx[1], gx[0]);
    const __m512 ty = _mm512_mask_blend_ps(pick, gy[1], gy[0]);
    const __m512 tl = _mm512_mask_blend_ps(pick, len[1], len[0]);
    pick = _mm512_cmp_ps_mask(tl, len[2], _CMP_GT_OQ);
    const __m512 x16 = _mm512_mask_blend_ps(pick, gx[2], tx);
    const __m512 y16 = _mm512_mask_blend_ps(pick, gy[2], ty);
    const __m512 v = _mm512_sqrt_ps(_mm512_mask_blend_ps(pick, len[2], tl));

    __m512 dot[9];
    __m512 most = zero;
    _Pragma("GCC unroll 9") for (int o = 0; o < 9; ++o) {
      dot[o] = _mm512_add_ps(_mm512_mul_ps(x16, _mm512_set1_ps(kDirections[o][0])),
                             _mm512_mul_ps(y16, _mm512_set1_ps(kDirections[o][1])));
      most = _mm512_max_ps(most, _mm512_abs_ps(dot[o]));
    }
    __m512i bestO = _mm512_setzero_si512();
    _Pragma("GCC unroll 9") for (int o = 8; o >= 0; --o) {
      const __mmask16 hit = _mm512_cmp_ps_mask(_mm512_abs_ps(dot[o]), most, _CMP_EQ_OQ);
      const __mmask16 positive = _mm512_cmp_ps_mask(dot[o], zero, _CMP_GT_OQ);
      const __m512i value = _mm512_mask_blend_epi32(positive, _mm512_set1_epi32(o + 9), _mm512_set1_epi32(o));
      bestO = _mm512_mask_blend_epi32(hit, bestO, value);
    }
    bestO = _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(most, zero, _CMP_GT_OQ), bestO);

    const __m512 vx1 = _mm512_mul_ps(_mm512_loadu_ps(&columns.w1[std::size_t(x)]), v);
    const __m512 vx0 = _mm512_mul_ps(_mm512_loadu_ps(&columns.w0[std::size_t(x)]), v);
    const __m512 v11 = _mm512_mul_ps(vy1v, vx1);
    const __m512 v01 = _mm512_mul_ps(vy0v, vx1);
    const __m512 v10 = _mm512_mul_ps(vy1v, vx0);
    const __m512 v00 = _mm512_mul_ps(vy0v, vx0);
    const __m512i one = _mm512_sllv_epi32(_mm512_set1_epi32(1), bestO);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(low + x), _mm512_cvtepi32_epi16(one));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(high + x),
                     _mm512_cvtepi32_epi8(_mm512_permutex2var_epi32(highLo, bestO, highHi)));
    // The four weights of each pixel side by side.
    const __m512 t0 = _mm512_unpacklo_ps(v11, v10), t1 = _mm512_unpackhi_ps(v11, v10);
    const __m512 t2 = _mm512_unpacklo_ps(v01, v00), t3 = _mm512_unpackhi_ps(v01, v00);
    const __m512 q0 = _mm512_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));  // pixels 0, 4, 8, 12
    const __m512 q1 = _mm512_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));  // 1, 5, 9, 13
    const __m512 q2 = _mm512_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));  // 2, 6, 10, 14
    const __m512 q3 = _mm512_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));  // 3, 7, 11, 15
    const __m512 a = _mm512_shuffle_f32x4(q0, q1, _MM_SHUFFLE(1, 0, 1, 0));  // 0, 4, 1, 5
    const __m512 b = _mm512_shuffle_f32x4(q2, q3, _MM_SHUFFLE(1, 0, 1, 0));  // 2, 6, 3, 7
    const __m512 c = _mm512_shuffle_f32x4(q0, q1, _MM_SHUFFLE(3, 2, 3, 2));  // 8, 12, 9, 13
    const __m512 d = _mm512_shuffle_f32x4(q2, q3, _MM_SHUFFLE(3, 2, 3, 2));  // 10, 14, 11, 15
    float* q = quads + 4 * std::size_t(x);
    _mm512_storeu_ps(q, _mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm512_storeu_ps(q + 16, _mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    _mm512_storeu_ps(q + 32, _mm512_shuffle_f32x4(c, d, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm512_storeu_ps(q + 48, _mm512_shuffle_f32x4(c, d, _MM_SHUFFLE(3, 1, 3, 1)));
  }

  // The votes in order. ul, ur, ll, lr: bins 0-15 of the left and right cells in the upper and
  // lower rows; hi: bin 16 of ul, ur, ll, lr, then bin 17 of them, which a pixel's four
  // weights meet side by side twice.
  __m512 ul = zero, ur = zero, ll = zero, lr = zero;
  __m256 hi = _mm256_setzero_ps();
  constexpr long kNone = -1;
  long held = kNone;
  const auto load = [&](long at) XKRAL_FHOG_AVX512 {
    ul = _mm512_loadu_ps(upper + at);
    ur = _mm512_loadu_ps(upper + at + kBins);
    ll = _mm512_loadu_ps(lower + at);
    lr = _mm512_loadu_ps(lower + at + kBins);
    hi = _mm256_setr_ps(upper[at + 16], upper[at + kBins + 16], lower[at + 16], lower[at + kBins + 16], upper[at + 17],
                        upper[at + kBins + 17], lower[at + 17], lower[at + kBins + 17]);
  };
  const auto storeLeft = [&](long at) XKRAL_FHOG_AVX512 {
    alignas(32) float h[8];
    _mm256_store_ps(h, hi);
    _mm512_storeu_ps(upper + at, ul);
    _mm512_storeu_ps(lower + at, ll);
    upper[at + 16] = h[0];
    lower[at + 16] = h[2];
    upper[at + 17] = h[4];
    lower[at + 17] = h[6];
  };
  const auto storeRight = [&](long at) XKRAL_FHOG_AVX512 {
    alignas(32) float h[8];
    _mm256_store_ps(h, hi);
    _mm512_storeu_ps(upper + at + kBins, ur);
    _mm512_storeu_ps(lower + at + kBins, lr);
    upper[at + kBins + 16] = h[1];
    lower[at + kBins + 16] = h[3];
    upper[at + kBins + 17] = h[5];
    lower[at + kBins + 17] = h[7];
  };
  const __m256i rightToLeft = _mm256_setr_epi32(1, 1, 3, 3, 5, 5, 7, 7);
  for (int k = 1; k < groupEnd; ++k) {
    const long at = long(columns.cell[std::size_t(k)]);
    if (at != held) {
      if (held != kNone && at == held + kBins) {
        // one cell on: the right-hand bins become the left ones
        storeLeft(held);
        ul = ur;
        ll = lr;
        ur = _mm512_loadu_ps(upper + at + kBins);
        lr = _mm512_loadu_ps(lower + at + kBins);
        const __m256 fresh = _mm256_setr_ps(0.f, upper[at + kBins + 16], 0.f, lower[at + kBins + 16], 0.f,
                                            upper[at + kBins + 17], 0.f, lower[at + kBins + 17]);
        hi = _mm256_blend_ps(_mm256_permutevar8x32_ps(hi, rightToLeft), fresh, 0xAA);
      } else {
        if (held != kNone) {
          storeLeft(held);
          storeRight(held);
        }
        load(at);
      }
      held = at;
    }
    const float* q = quads + 4 * std::size_t(k);
    const __mmask16 m = low[k];
    ul = _mm512_mask_add_ps(ul, m, ul, _mm512_set1_ps(q[0]));
    ur = _mm512_mask_add_ps(ur, m, ur, _mm512_set1_ps(q[1]));
    ll = _mm512_mask_add_ps(ll, m, ll, _mm512_set1_ps(q[2]));
    lr = _mm512_mask_add_ps(lr, m, lr, _mm512_set1_ps(q[3]));
    hi = _mm256_mask_add_ps(hi, __mmask8(high[k]), hi, _mm256_broadcast_ps(reinterpret_cast<const __m128*>(q)));
  }
  if (held != kNone) {
    storeLeft(held);
    storeRight(held);
  }
  // dlib's one-pixel form for the columns after the last group.
  votesAfterGroups(up, mid, down, cols, visibleCols, columns, vy0, vy1, upper, lower);
}

}  // namespace

bool fastFhog(int cellSize) { return cellSize > 1 && haveAvx2(); }

bool& fhogVotesAvx512() {
  static bool on = processorHasAvx512();
  return on;
}

void extractFhog(const Grid& image, Features& hog, int cellSize, int rowsPadding, int colsPadding) {
  if (!fastFhog(cellSize)) {
    dlib::extract_fhog_features(image, hog, cellSize, rowsPadding, colsPadding);
    return;
  }
  extractFhogRows(image.size() ? &image[0][0] : nullptr, image.nr(), image.nc(), hog, cellSize, rowsPadding, colsPadding);
}

namespace {

// The sizes of dlib's extraction.
struct FhogSizes {
  int cellsNr, cellsNc, hogNr, hogNc;
  FhogSizes(long rows, long cols, int cellSize)
      : cellsNr(int(float(rows) / float(cellSize) + 0.5)), cellsNc(int(float(cols) / float(cellSize) + 0.5)),
        hogNr(std::max(cellsNr - 2, 0)), hogNc(std::max(cellsNc - 2, 0)) {}
  bool empty() const { return cellsNr == 0 || cellsNc == 0 || hogNr == 0 || hogNc == 0; }
};

}  // namespace

void extractFhogRowsInto(const dlib::rgb_pixel* pixels, long rows, long cols, int cellSize, float* const* features,
                         long stride, long rowShift, long colShift, long first, long end) {
  const FhogSizes sizes(rows, cols, cellSize);
  if (sizes.empty()) return;
  const int cellsNr = sizes.cellsNr, cellsNc = sizes.cellsNc, hogNc = sizes.hogNc;
  first = std::max(first, 0L);
  end = std::min(end, long(sizes.hogNr));
  const long histCols = cellsNc + 2;
  std::vector<float> hist(std::size_t(cellsNr + 2) * std::size_t(histCols) * kBins, 0.0f);
  auto bins = [&](long r, long c) { return &hist[(std::size_t(r) * std::size_t(histCols) + std::size_t(c)) * kBins]; };

  const int visibleNr = int(std::min(long(cellsNr) * cellSize, rows)) - 1;
  const int visibleNc = int(std::min(long(cellsNc) * cellSize, cols)) - 1;
  const VoteColumns columns = voteColumns(visibleNc, cellSize);
  // Planes of three consecutive rows, each row converted once.
  std::vector<float> planes(std::size_t(9 * cols) + 16);
  long held[3] = {-1, -1, -1};
  auto planesOf = [&](long row) -> const float* {
    const int slot = int(row % 3);
    float* p = &planes[std::size_t(slot) * 3 * std::size_t(cols)];
    if (held[slot] != row) {
      rowPlanes(pixels + row * cols, cols, p);
      held[slot] = row;
    }
    return p;
  };
  RowVotes votes(cols);
  const bool sixteen = fhogVotesAvx512() && processorHasAvx512();
  for (int y = 1; y < visibleNr; ++y) {
    const float yp = float((double(float(y)) + 0.5) / double(float(cellSize)) - 0.5);
    const int iyp = int(std::floor(yp));
    const float vy0 = yp - float(iyp);
    const float vy1 = float(1.0 - double(vy0));
    const float* up = planesOf(y - 1);
    const float* mid = planesOf(y);
    const float* down = planesOf(y + 1);
    if (sixteen)
      voteRow16(up, mid, down, cols, visibleNc, columns, vy0, vy1, votes, bins(iyp + 1, 0), bins(iyp + 2, 0));
    else
      voteRow(up, mid, down, cols, visibleNc, columns, vy0, vy1, votes, bins(iyp + 1, 0), bins(iyp + 2, 0));
  }

  // From here on dlib's own arithmetic, cell by cell.
  dlib::array2d<float> norm(cellsNr, cellsNc);
  dlib::assign_all_pixels(norm, 0);
  for (int r = 0; r < cellsNr; ++r)
    for (int c = 0; c < cellsNc; ++c) {
      const float* h = bins(r + 1, c + 1);
      for (int o = 0; o < 9; o++) norm[r][c] += (h[o] + h[o + 9]) * (h[o] + h[o + 9]);
    }

  using dlib::simd4f;
  const float eps = 0.0001;
  for (int y = int(first); y < int(end); y++) {
    float* const* out = features;
    const std::size_t yy = std::size_t(y + rowShift) * std::size_t(stride);
    for (int x = 0; x < hogNc; x++) {
      const simd4f z1(norm[y + 1][x + 1], norm[y][x + 1], norm[y + 1][x], norm[y][x]);
      const simd4f z2(norm[y + 1][x + 2], norm[y][x + 2], norm[y + 1][x + 1], norm[y][x + 1]);
      const simd4f z3(norm[y + 2][x + 1], norm[y + 1][x + 1], norm[y + 2][x], norm[y + 1][x]);
      const simd4f z4(norm[y + 2][x + 2], norm[y + 1][x + 2], norm[y + 2][x + 1], norm[y + 1][x + 1]);
      const simd4f nn = 0.2 * sqrt(z1 + z2 + z3 + z4 + eps);
      const simd4f n = 0.1 / nn;
      simd4f t = 0;
      const std::size_t xx = yy + std::size_t(x + colShift);
      const float* h = bins(y + 2, x + 2);
      // contrast-sensitive features
      for (int o = 0; o < 18; o += 3) {
        const simd4f h0 = min(simd4f(h[o]), nn) * n;
        const simd4f h1 = min(simd4f(h[o + 1]), nn) * n;
        const simd4f h2 = min(simd4f(h[o + 2]), nn) * n;
        out[o][xx] = sum(h0);
        out[o + 1][xx] = sum(h1);
        out[o + 2][xx] = sum(h2);
        t += h0 + h1 + h2;
      }
      t *= 2 * 0.2357;
      // contrast-insensitive features
      for (int o = 0; o < 9; o += 3) {
        const simd4f h0 = min(simd4f(h[o] + h[o + 9]), nn) * n;
        const simd4f h1 = min(simd4f(h[o + 1] + h[o + 9 + 1]), nn) * n;
        const simd4f h2 = min(simd4f(h[o + 2] + h[o + 9 + 2]), nn) * n;
        out[o + 18][xx] = sum(h0);
        out[o + 18 + 1][xx] = sum(h1);
        out[o + 18 + 2][xx] = sum(h2);
      }
      float temp[4];
      t.store(temp);
      // texture features
      out[27][xx] = temp[0];
      out[28][xx] = temp[1];
      out[29][xx] = temp[2];
      out[30][xx] = temp[3];
    }
  }
}

void extractFhogRows(const dlib::rgb_pixel* pixels, long rows, long cols, Features& hog, int cellSize, int rowsPadding,
                     int colsPadding) {
  const FhogSizes sizes(rows, cols, cellSize);
  if (sizes.empty()) {
    hog.clear();
    hog.resize(31);
    return;
  }
  dlib::impl_fhog::init_hog(hog, sizes.hogNr, sizes.hogNc, rowsPadding, colsPadding);
  float* planes[31];
  for (int o = 0; o < 31; ++o) planes[o] = &hog[std::size_t(o)][0][0];
  extractFhogRowsInto(pixels, rows, cols, cellSize, planes, hog[0].nc(), (rowsPadding - 1) / 2, (colsPadding - 1) / 2, 0,
                      sizes.hogNr);
}

namespace {

static_assert(sizeof(dlib::rgb_pixel) == 3, "rows of packed red, green and blue bytes");

// Eight pixels at a time: four pixels' twelve bytes in each half of a register, sorted into
// red, green and blue runs, then widened to floats. The loads of the upper half reach two
// pixels further than the eight.
XKRAL_FHOG_AVX2 long rowPlanesWide(const dlib::rgb_pixel* row, long cols, float* red, float* green, float* blue) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(row);
  const __m256i sort = _mm256_setr_epi8(0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11, -1, -1, -1, -1,  //
                                        0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11, -1, -1, -1, -1);
  const __m256i gather = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  long c = 0;
  for (; c + 10 <= cols; c += 8) {
    const unsigned char* at = bytes + 3 * c;
    const __m256i four = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 12)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    const __m256i runs = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(four, sort), gather);
    const __m128i rg = _mm256_castsi256_si128(runs);
    const __m128i b = _mm256_extracti128_si256(runs, 1);
    _mm256_storeu_ps(red + c, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(rg)));
    _mm256_storeu_ps(green + c, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(rg, 8))));
    _mm256_storeu_ps(blue + c, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(b)));
  }
  return c;
}

}  // namespace

void rowPlanes(const dlib::rgb_pixel* row, long cols, float* planes) {
  float* red = planes;
  float* green = planes + cols;
  float* blue = planes + 2 * cols;
  long c = haveAvx2() ? rowPlanesWide(row, cols, red, green, blue) : 0;
  for (; c < cols; ++c) {
    red[c] = float(row[c].red);
    green[c] = float(row[c].green);
    blue[c] = float(row[c].blue);
  }
}

}  // namespace xkral
