// Bayer demosaic on sRGB-encoded samples, with green equilibration.
#include <algorithm>
#include <immintrin.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/filters/ToneCurve.h"
#include "engine/core/LumaWeights.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/EngineSettings.h"
#include "engine/raw/BayerDemosaic.h"
#include "engine/raw/CurveLanes.h"
#include "engine/raw/RawColourTable.h"
#include "engine/raw/RawImageData.h"

namespace xkral {

// A row of pixels is decoded as one run of floats.
static_assert(sizeof(PixelRGB<float>) == 3 * sizeof(float), "pixels are three packed floats");

float greenEquilibrateSetting() {
  try {
    return engineSettings().get<float>("RAW.greenEquilibrate", 2.0f);
  } catch (...) {
    return 2.0f;
  }
}

namespace {

// Means of the existing neighbours of (x, y) in plane p (w x h).
struct Neighbours {
  const float* p;
  int32_t w;
  int32_t h;
  float at(int32_t x, int32_t y) const { return p[std::size_t(y) * w + x]; }
  float vert(int32_t x, int32_t y) const {
    float s = 0;
    int n = 0;
    if (y > 0) s += at(x, y - 1), ++n;
    if (y + 1 < h) s += at(x, y + 1), ++n;
    return n ? s / float(n) : at(x, y);
  }
  float horiz(int32_t x, int32_t y) const {
    float s = 0;
    int n = 0;
    if (x > 0) s += at(x - 1, y), ++n;
    if (x + 1 < w) s += at(x + 1, y), ++n;
    return n ? s / float(n) : at(x, y);
  }
  float cross(int32_t x, int32_t y) const {
    float s = 0;
    int n = 0;
    if (y > 0) s += at(x, y - 1), ++n;
    if (y + 1 < h) s += at(x, y + 1), ++n;
    if (x > 0) s += at(x - 1, y), ++n;
    if (x + 1 < w) s += at(x + 1, y), ++n;
    return n ? s / float(n) : at(x, y);
  }
  float diag(int32_t x, int32_t y) const {
    float s = 0;
    int n = 0;
    const bool up = y > 0, down = y + 1 < h, left = x > 0, right = x + 1 < w;
    if (up && left) s += at(x - 1, y - 1), ++n;
    if (up && right) s += at(x + 1, y - 1), ++n;
    if (down && left) s += at(x - 1, y + 1), ++n;
    if (down && right) s += at(x + 1, y + 1), ++n;
    return n ? s / float(n) : at(x, y);
  }
};

// 0 red, 1 green, 2 blue of (x, y).
inline int siteColour(int32_t x, int32_t y, int px, int py) { return ((x ^ px) & 1) + ((y ^ py) & 1); }

// The same means for a pixel whose neighbours all exist (two away for the gradients): no edge
// tests, the same sums in the same order, so the same values as Neighbours gives.
struct InteriorNeighbours {
  const float* p;
  int32_t w;
  int32_t h;
  float at(int32_t x, int32_t y) const { return p[std::size_t(y) * w + x]; }
  float vert(int32_t x, int32_t y) const {
    float s = 0;
    s += at(x, y - 1);
    s += at(x, y + 1);
    return s / 2.0f;
  }
  float horiz(int32_t x, int32_t y) const {
    float s = 0;
    s += at(x - 1, y);
    s += at(x + 1, y);
    return s / 2.0f;
  }
  float cross(int32_t x, int32_t y) const {
    float s = 0;
    s += at(x, y - 1);
    s += at(x, y + 1);
    s += at(x - 1, y);
    s += at(x + 1, y);
    return s / 4.0f;
  }
  float diag(int32_t x, int32_t y) const {
    float s = 0;
    s += at(x - 1, y - 1);
    s += at(x + 1, y - 1);
    s += at(x - 1, y + 1);
    s += at(x + 1, y + 1);
    return s / 4.0f;
  }
};

// Green and the diagonal colour of site (x, y) from the encoded samples E. gradients: the
// pixel lies two or more from every edge.
template <class N>
inline PixelRGB<float> interpolatedSite(const N& E, int32_t x, int32_t y, int px, int py, bool redRow, bool gradients) {
  const float e = E.at(x, y);
  const int colour = siteColour(x, y, px, py);
  if (colour == 1)
    return redRow ? PixelRGB<float>{E.horiz(x, y), e, E.vert(x, y)} : PixelRGB<float>{E.vert(x, y), e, E.horiz(x, y)};
  float green = E.cross(x, y);
  if (gradients) {
    const float gh = std::fabs(E.at(x - 2, y) - 2 * e + E.at(x + 2, y)) + std::fabs(E.at(x - 1, y) - E.at(x + 1, y));
    const float gv = std::fabs(E.at(x, y - 2) - 2 * e + E.at(x, y + 2)) + std::fabs(E.at(x, y - 1) - E.at(x, y + 1));
    if (std::fabs(gh - gv) < 0.007843138f) {
      green = (2 * (E.at(x, y - 1) + E.at(x, y + 1) + E.at(x - 1, y) + E.at(x + 1, y)) + 4 * e - E.at(x, y - 2) -
               E.at(x, y + 2) - E.at(x - 2, y) - E.at(x + 2, y)) / 8;
    } else if (gh >= gv) {
      green = (2 * E.at(x, y - 1) + 2 * e + 2 * E.at(x, y + 1) - E.at(x, y - 2) - E.at(x, y + 2)) / 4;
    } else {
      green = (2 * E.at(x - 1, y) + 2 * e + 2 * E.at(x + 1, y) - E.at(x - 2, y) - E.at(x + 2, y)) / 4;
    }
  }
  const float other = E.diag(x, y);
  return colour == 0 ? PixelRGB<float>{e, green, other} : PixelRGB<float>{other, green, e};
}

// Red and blue of p (green known) from the colour differences D, still encoded: the row is
// decoded to linear once it is complete.
template <class N>
inline void completeSite(const N& D, PixelRGB<float>& p, int32_t x, int32_t y, int px, int py, bool redRow) {
  const float g = p.g;
  float r = p.r, b = p.b;
  switch (siteColour(x, y, px, py)) {
    case 1:
      if (redRow) {
        r = D.horiz(x, y) + g;
        b = D.vert(x, y) + g;
      } else {
        r = D.vert(x, y) + g;
        b = D.horiz(x, y) + g;
      }
      break;
    case 0:
      b = D.diag(x, y) + g;
      break;
    default:
      r = D.diag(x, y) + g;
      break;
  }
  p.r = r;
  p.b = b;
}

#define XKRAL_BAYER_AVX2 __attribute__((target("avx2")))

bool haveAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2") != 0;
  return yes;
}

// Eight pixels as three channel vectors and back. The t vectors hold the channels in the lane
// order of their places in the 24 interleaved floats, so a blend picks each float from its own.
XKRAL_BAYER_AVX2 inline void loadPixels8(const PixelRGB<float>* p, __m256& r, __m256& g, __m256& b) {
  const float* f = &p[0].r;
  const __m256 in0 = _mm256_loadu_ps(f), in1 = _mm256_loadu_ps(f + 8), in2 = _mm256_loadu_ps(f + 16);
  const __m256 tr = _mm256_blend_ps(_mm256_blend_ps(in0, in1, 0x92), in2, 0x24);
  const __m256 tg = _mm256_blend_ps(_mm256_blend_ps(in0, in1, 0x24), in2, 0x49);
  const __m256 tb = _mm256_blend_ps(_mm256_blend_ps(in0, in1, 0x49), in2, 0x92);
  r = _mm256_permutevar8x32_ps(tr, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
  g = _mm256_permutevar8x32_ps(tg, _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
  b = _mm256_permutevar8x32_ps(tb, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
}

XKRAL_BAYER_AVX2 inline void storePixels8(PixelRGB<float>* p, __m256 r, __m256 g, __m256 b) {
  const __m256 tr = _mm256_permutevar8x32_ps(r, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
  const __m256 tg = _mm256_permutevar8x32_ps(g, _mm256_setr_epi32(5, 0, 3, 6, 1, 4, 7, 2));
  const __m256 tb = _mm256_permutevar8x32_ps(b, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
  float* f = &p[0].r;
  _mm256_storeu_ps(f, _mm256_blend_ps(_mm256_blend_ps(tr, tg, 0x92), tb, 0x24));
  _mm256_storeu_ps(f + 8, _mm256_blend_ps(_mm256_blend_ps(tb, tr, 0x92), tg, 0x24));
  _mm256_storeu_ps(f + 16, _mm256_blend_ps(_mm256_blend_ps(tg, tb, 0x92), tr, 0x24));
}

// Lanes j of eight sites from an even (odd: firstOdd) column that are green in row y.
XKRAL_BAYER_AVX2 inline __m256 abs8(__m256 a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }

XKRAL_BAYER_AVX2 inline __m256 greenLanes(bool redRow, int px, bool firstOdd) {
  const int greenParity = (redRow ? 1 : 0) ^ px ^ (firstOdd ? 1 : 0);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i odd = _mm256_and_si256(lane, _mm256_set1_epi32(1));
  return _mm256_castsi256_ps(_mm256_cmpeq_epi32(odd, _mm256_set1_epi32(greenParity)));
}

// interpolatedSite over the interior of row y (2 <= y < h - 2), eight sites a step from x = 2;
// returns the first site left. Only what completeSite reads is worked out: the green of every
// site and its own colour (the other channels, which it overwrites, hold the sample too). The
// green of red and blue sites takes interpolatedSite's operations in its order, lane by lane.
XKRAL_BAYER_AVX2 int32_t interpolateInteriorWide(const float* encoded, PixelRGB<float>* out, int32_t w, int32_t y,
                                                  int px, bool redRow) {
  const float* r0 = encoded + std::size_t(y) * w;
  const float *rm1 = r0 - w, *rp1 = r0 + w, *rm2 = r0 - 2 * std::size_t(w), *rp2 = r0 + 2 * std::size_t(w);
  const __m256 green = greenLanes(redRow, px, false);
  const __m256 two = _mm256_set1_ps(2.0f), four = _mm256_set1_ps(4.0f);
  const __m256 quarter = _mm256_set1_ps(0.25f), eighth = _mm256_set1_ps(0.125f), flat = _mm256_set1_ps(0.007843138f);
  int32_t x = 2;
  for (; x + 8 <= w - 2; x += 8) {
    const __m256 e = _mm256_loadu_ps(r0 + x);
    const __m256 l1 = _mm256_loadu_ps(r0 + x - 1), r1 = _mm256_loadu_ps(r0 + x + 1);
    const __m256 l2 = _mm256_loadu_ps(r0 + x - 2), r2 = _mm256_loadu_ps(r0 + x + 2);
    const __m256 u1 = _mm256_loadu_ps(rm1 + x), d1 = _mm256_loadu_ps(rp1 + x);
    const __m256 u2 = _mm256_loadu_ps(rm2 + x), d2 = _mm256_loadu_ps(rp2 + x);
    const __m256 twoE = _mm256_mul_ps(two, e);
    const __m256 gh = _mm256_add_ps(abs8(_mm256_add_ps(_mm256_sub_ps(l2, twoE), r2)), abs8(_mm256_sub_ps(l1, r1)));
    const __m256 gv = _mm256_add_ps(abs8(_mm256_add_ps(_mm256_sub_ps(u2, twoE), d2)), abs8(_mm256_sub_ps(u1, d1)));
    const __m256 around = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(u1, d1), l1), r1);
    __m256 a = _mm256_add_ps(_mm256_mul_ps(two, around), _mm256_mul_ps(four, e));
    a = _mm256_mul_ps(_mm256_sub_ps(_mm256_sub_ps(_mm256_sub_ps(_mm256_sub_ps(a, u2), d2), l2), r2), eighth);
    const __m256 v = _mm256_mul_ps(
        _mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(two, u1), twoE), _mm256_mul_ps(two, d1)), u2), d2),
        quarter);
    const __m256 hz = _mm256_mul_ps(
        _mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(two, l1), twoE), _mm256_mul_ps(two, r1)), l2), r2),
        quarter);
    const __m256 even = _mm256_cmp_ps(abs8(_mm256_sub_ps(gh, gv)), flat, _CMP_LT_OQ);
    const __m256 vertical = _mm256_cmp_ps(gh, gv, _CMP_GE_OQ);
    const __m256 g = _mm256_blendv_ps(_mm256_blendv_ps(_mm256_blendv_ps(hz, v, vertical), a, even), e, green);
    storePixels8(out + x, e, g, e);
  }
  return x;
}

// completeSite over the interior of row y (1 <= y < h - 1), eight sites a step from x = 1;
// returns the first site left. Lane by lane completeSite's operations in its order.
XKRAL_BAYER_AVX2 int32_t completeInteriorWide(const float* differences, PixelRGB<float>* out, int32_t w, int32_t y,
                                               int px, bool redRow) {
  const float* d0 = differences + std::size_t(y) * w;
  const float *dm1 = d0 - w, *dp1 = d0 + w;
  const __m256 green = greenLanes(redRow, px, true);
  const __m256 zero = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f), quarter = _mm256_set1_ps(0.25f);
  int32_t x = 1;
  for (; x + 8 <= w - 1; x += 8) {
    __m256 r, g, b;
    loadPixels8(out + x, r, g, b);
    const __m256 hz = _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(zero, _mm256_loadu_ps(d0 + x - 1)), _mm256_loadu_ps(d0 + x + 1)), half);
    const __m256 v = _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(zero, _mm256_loadu_ps(dm1 + x)), _mm256_loadu_ps(dp1 + x)), half);
    __m256 diag = _mm256_add_ps(_mm256_add_ps(zero, _mm256_loadu_ps(dm1 + x - 1)), _mm256_loadu_ps(dm1 + x + 1));
    diag = _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(diag, _mm256_loadu_ps(dp1 + x - 1)), _mm256_loadu_ps(dp1 + x + 1)), quarter);
    const __m256 fromDiag = _mm256_add_ps(diag, g);
    if (redRow) {
      r = _mm256_blendv_ps(r, _mm256_add_ps(hz, g), green);
      b = _mm256_blendv_ps(fromDiag, _mm256_add_ps(v, g), green);
    } else {
      r = _mm256_blendv_ps(fromDiag, _mm256_add_ps(v, g), green);
      b = _mm256_blendv_ps(b, _mm256_add_ps(hz, g), green);
    }
    storePixels8(out + x, r, g, b);
  }
  return x;
}

// The four-site step of equilibrateGreenPlanes on eight sites (x, x + 2, ..., x + 14 of row y,
// x of parity p) while they fit; returns the first site left.
XKRAL_BAYER_AVX2 int32_t equilibrateRowWide(float* plane, const float* greens, int32_t w, int32_t half, int32_t y,
                                             int32_t x, float t) {
  const int32_t p = x & 1;
  auto row = [&](int32_t dy) { return greens + std::size_t(y + dy) * half; };
  const float *r0 = row(0), *rm1 = row(-1), *rp1 = row(1), *rm2 = row(-2), *rp2 = row(2), *rm3 = row(-3),
              *rp3 = row(3);
  const __m256 one = _mm256_set1_ps(1.0f), half8 = _mm256_set1_ps(0.5f), six = _mm256_set1_ps(6.0f),
               hundred = _mm256_set1_ps(100.0f), tt = _mm256_set1_ps(t);
  const __m256 evenSlots = _mm256_castsi256_ps(_mm256_setr_epi32(-1, 0, -1, 0, -1, 0, -1, 0));
  for (; x + 14 < w - 6; x += 16) {
    const int32_t k = x / 2;
    const __m256 v = _mm256_loadu_ps(r0 + k);
    const __m256 f = _mm256_loadu_ps(rm1 + k - 1 + p), hh = _mm256_loadu_ps(rm1 + k + p);
    const __m256 gg = _mm256_loadu_ps(rp1 + k - 1 + p), l = _mm256_loadu_ps(rp1 + k + p);
    const __m256 m = _mm256_loadu_ps(rm2 + k), o = _mm256_loadu_ps(r0 + k - 1), u = _mm256_loadu_ps(r0 + k + 1),
                 s = _mm256_loadu_ps(rp2 + k);
    __m256 spread = _mm256_add_ps(abs8(_mm256_sub_ps(m, o)), abs8(_mm256_sub_ps(m, s)));
    spread = _mm256_add_ps(spread, abs8(_mm256_sub_ps(m, u)));
    spread = _mm256_add_ps(spread, abs8(_mm256_sub_ps(s, o)));
    spread = _mm256_add_ps(spread, abs8(_mm256_sub_ps(o, u)));
    spread = _mm256_add_ps(spread, abs8(_mm256_sub_ps(s, u)));
    spread = _mm256_add_ps(spread, abs8(_mm256_sub_ps(f, gg)));
    spread = _mm256_add_ps(spread, abs8(_mm256_sub_ps(f, hh)));
    spread = _mm256_add_ps(spread, abs8(_mm256_sub_ps(f, l)));
    spread = _mm256_add_ps(spread, abs8(_mm256_sub_ps(hh, gg)));
    spread = _mm256_add_ps(spread, abs8(_mm256_sub_ps(gg, l)));
    spread = _mm256_add_ps(spread, abs8(_mm256_sub_ps(hh, l)));
    const __m256 diagonal = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(f, hh), gg), l);
    const __m256 cross = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(m, o), u), s);
    const __m256 flat =
        _mm256_cmp_ps(_mm256_mul_ps(_mm256_mul_ps(abs8(_mm256_sub_ps(diagonal, cross)), six), tt), spread, _CMP_GT_OQ);
    if (_mm256_movemask_ps(flat) == 0) continue;
    const __m256 dNW = _mm256_sub_ps(v, _mm256_loadu_ps(rm2 + k - 1)), dNE = _mm256_sub_ps(v, _mm256_loadu_ps(rm2 + k + 1)),
                 dSW = _mm256_sub_ps(v, _mm256_loadu_ps(rp2 + k - 1)), dSE = _mm256_sub_ps(v, _mm256_loadu_ps(rp2 + k + 1));
    const __m256 eNW = _mm256_sub_ps(_mm256_loadu_ps(rm3 + k - 2 + p), f),
                 eNE = _mm256_sub_ps(_mm256_loadu_ps(rm3 + k + 1 + p), hh),
                 eSW = _mm256_sub_ps(_mm256_loadu_ps(rp3 + k - 2 + p), gg),
                 eSE = _mm256_sub_ps(_mm256_loadu_ps(rp3 + k + 1 + p), l);
    const __m256 wNW = _mm256_div_ps(one, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dNW, dNW), one), _mm256_mul_ps(eNW, eNW)));
    const __m256 wNE = _mm256_div_ps(one, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dNE, dNE), one), _mm256_mul_ps(eNE, eNE)));
    const __m256 wSW = _mm256_div_ps(one, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dSW, dSW), one), _mm256_mul_ps(eSW, eSW)));
    const __m256 wSE = _mm256_div_ps(one, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dSE, dSE), one), _mm256_mul_ps(eSE, eSE)));
    __m256 num = _mm256_mul_ps(wNW, _mm256_add_ps(f, _mm256_mul_ps(dNW, half8)));
    num = _mm256_add_ps(num, _mm256_mul_ps(wNE, _mm256_add_ps(hh, _mm256_mul_ps(dNE, half8))));
    num = _mm256_add_ps(num, _mm256_mul_ps(wSW, _mm256_add_ps(gg, _mm256_mul_ps(dSW, half8))));
    num = _mm256_add_ps(num, _mm256_mul_ps(wSE, _mm256_add_ps(l, _mm256_mul_ps(dSE, half8))));
    const __m256 e = _mm256_div_ps(num, _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(wNW, wNE), wSW), wSE));
    const __m256 sum = _mm256_add_ps(e, v);
    const __m256 offset =
        _mm256_cmp_ps(_mm256_mul_ps(abs8(_mm256_sub_ps(e, v)), hundred), _mm256_mul_ps(sum, tt), _CMP_LT_OQ);
    const __m256 evened = _mm256_and_ps(flat, offset);
    if (_mm256_movemask_ps(evened) == 0) continue;
    // Site j is sample 2j from x: the values and the mask spread to the even slots of the 16
    // samples, the odd ones (other colours) kept.
    const __m256 value = _mm256_mul_ps(sum, half8);
    const __m256 vlo = _mm256_unpacklo_ps(value, value), vhi = _mm256_unpackhi_ps(value, value);
    const __m256 mlo = _mm256_unpacklo_ps(evened, evened), mhi = _mm256_unpackhi_ps(evened, evened);
    float* out = plane + std::size_t(y) * w + x;
    const __m256 mask0 = _mm256_and_ps(_mm256_permute2f128_ps(mlo, mhi, 0x20), evenSlots);
    const __m256 mask1 = _mm256_and_ps(_mm256_permute2f128_ps(mlo, mhi, 0x31), evenSlots);
    _mm256_storeu_ps(out, _mm256_blendv_ps(_mm256_loadu_ps(out), _mm256_permute2f128_ps(vlo, vhi, 0x20), mask0));
    _mm256_storeu_ps(out + 8, _mm256_blendv_ps(_mm256_loadu_ps(out + 8), _mm256_permute2f128_ps(vlo, vhi, 0x31), mask1));
  }
  return x;
}

}  // namespace

namespace {

inline int32_t firstGreenOf(int32_t y, int px, int py) { return int32_t((1 + px + py + y) % 2); }

// The greens of one row into its row of the copy; the one cell a row may have no green for is
// zeroed.
inline void copyGreens(const float* planeRow, float* greensRow, int32_t w, int32_t first) {
  greensRow[(w + 1) / 2 - 1] = 0.0f;
  for (int32_t x = first; x < w; x += 2) greensRow[x / 2] = planeRow[x];
}

void evenGreens(float* plane, const float* greens, int32_t w, int32_t h, float t, int px, int py);

}  // namespace

void equilibrateGreenPlanes(float* plane, int32_t w, int32_t h, float t, int px, int py) {
  if (w < 11 || h < 9) return;
  const int32_t half = (w + 1) / 2;
  std::unique_ptr<float[]> greens(new float[std::size_t(half) * h]);
  parallelFor(h, [&](int64_t y) {
    copyGreens(plane + std::size_t(y) * w, greens.get() + std::size_t(y) * half, w, firstGreenOf(int32_t(y), px, py));
  });
  evenGreens(plane, greens.get(), w, h, t, px, py);
}

namespace {

// equilibrateGreenPlanes on the copy of the greens (half = (w + 1) / 2 a row).
void evenGreens(float* plane, const float* greens, int32_t w, int32_t h, float t, int px, int py) {
  const int32_t half = (w + 1) / 2;
  auto firstGreen = [&](int32_t y) { return firstGreenOf(y, px, py); };
  const bool wide = haveAvx2();
  // Only green positions are read: (x, y) green means (x +- 1, y +- 1) and (x +- 2, y) are too.
  auto g = [&](int32_t x, int32_t y) { return greens[std::size_t(y) * half + x / 2]; };
  // One green site: the scalar form of the four-site step below, for the ends of the rows.
  auto site = [&](int32_t x, int32_t y) {
    const float v = g(x, y);
    const float f = g(x - 1, y - 1), hh = g(x + 1, y - 1), gg = g(x - 1, y + 1), l = g(x + 1, y + 1);
    const float m = g(x, y - 2), o = g(x - 2, y), u = g(x + 2, y), s = g(x, y + 2);
    const float spread = std::fabs(m - o) + std::fabs(m - s) + std::fabs(m - u) + std::fabs(s - o) +
                         std::fabs(o - u) + std::fabs(s - u) + std::fabs(f - gg) + std::fabs(f - hh) +
                         std::fabs(f - l) + std::fabs(hh - gg) + std::fabs(gg - l) + std::fabs(hh - l);
    if (!(std::fabs((f + hh + gg + l) - (m + o + u + s)) * 6.0f * t > spread)) return;
    const float dNW = v - g(x - 2, y - 2), dNE = v - g(x + 2, y - 2), dSW = v - g(x - 2, y + 2),
                dSE = v - g(x + 2, y + 2);
    const float eNW = g(x - 3, y - 3) - f, eNE = g(x + 3, y - 3) - hh, eSW = g(x - 3, y + 3) - gg,
                eSE = g(x + 3, y + 3) - l;
    const float wNW = 1.0f / (dNW * dNW + 1.0f + eNW * eNW), wNE = 1.0f / (dNE * dNE + 1.0f + eNE * eNE),
                wSW = 1.0f / (dSW * dSW + 1.0f + eSW * eSW), wSE = 1.0f / (dSE * dSE + 1.0f + eSE * eSE);
    const float e = (wNW * (f + dNW / 2) + wNE * (hh + dNE / 2) + wSW * (gg + dSW / 2) + wSE * (l + dSE / 2)) /
                    (wNW + wNE + wSW + wSE);
    // Only a small relative mismatch (t percent of the level) is a channel offset to even
    // out; a larger one is detail on the sensor and stays.
    if (std::fabs(e - v) * 100.0f < (e + v) * t) plane[std::size_t(y) * w + x] = (e + v) / 2;
  };
  parallelFor(4, int64_t(h) - 4, [&](int64_t yy) {
    const int32_t y = int32_t(yy);
    int32_t x = firstGreen(y);
    while (x < 4) x += 2;
    // Four neighbouring green sites of the row at once: their greens lie side by side in the
    // rows of the copy. The same operations in the same order as site(), so the same bits.
    if (wide) x = equilibrateRowWide(plane, greens, w, half, y, x, t);
    const int32_t p = x & 1;
    auto row = [&](int32_t dy) { return greens + std::size_t(y + dy) * half; };
    const float *r0 = row(0), *rm1 = row(-1), *rp1 = row(1), *rm2 = row(-2), *rp2 = row(2), *rm3 = row(-3),
                *rp3 = row(3);
    const __m128 sign = _mm_set1_ps(-0.0f), one = _mm_set1_ps(1.0f), half4 = _mm_set1_ps(0.5f);
    const __m128 six = _mm_set1_ps(6.0f), hundred = _mm_set1_ps(100.0f), tt = _mm_set1_ps(t);
    auto abs4 = [&](__m128 a) { return _mm_andnot_ps(sign, a); };
    for (; x + 6 < w - 6; x += 8) {
      const int32_t k = x / 2;
      const __m128 v = _mm_loadu_ps(r0 + k);
      const __m128 f = _mm_loadu_ps(rm1 + k - 1 + p), hh = _mm_loadu_ps(rm1 + k + p);
      const __m128 gg = _mm_loadu_ps(rp1 + k - 1 + p), l = _mm_loadu_ps(rp1 + k + p);
      const __m128 m = _mm_loadu_ps(rm2 + k), o = _mm_loadu_ps(r0 + k - 1), u = _mm_loadu_ps(r0 + k + 1),
                   s = _mm_loadu_ps(rp2 + k);
      __m128 spread = _mm_add_ps(abs4(_mm_sub_ps(m, o)), abs4(_mm_sub_ps(m, s)));
      spread = _mm_add_ps(spread, abs4(_mm_sub_ps(m, u)));
      spread = _mm_add_ps(spread, abs4(_mm_sub_ps(s, o)));
      spread = _mm_add_ps(spread, abs4(_mm_sub_ps(o, u)));
      spread = _mm_add_ps(spread, abs4(_mm_sub_ps(s, u)));
      spread = _mm_add_ps(spread, abs4(_mm_sub_ps(f, gg)));
      spread = _mm_add_ps(spread, abs4(_mm_sub_ps(f, hh)));
      spread = _mm_add_ps(spread, abs4(_mm_sub_ps(f, l)));
      spread = _mm_add_ps(spread, abs4(_mm_sub_ps(hh, gg)));
      spread = _mm_add_ps(spread, abs4(_mm_sub_ps(gg, l)));
      spread = _mm_add_ps(spread, abs4(_mm_sub_ps(hh, l)));
      const __m128 diagonal = _mm_add_ps(_mm_add_ps(_mm_add_ps(f, hh), gg), l);
      const __m128 cross = _mm_add_ps(_mm_add_ps(_mm_add_ps(m, o), u), s);
      const __m128 flat = _mm_cmpgt_ps(_mm_mul_ps(_mm_mul_ps(abs4(_mm_sub_ps(diagonal, cross)), six), tt), spread);
      if (_mm_movemask_ps(flat) == 0) continue;
      const __m128 dNW = _mm_sub_ps(v, _mm_loadu_ps(rm2 + k - 1)), dNE = _mm_sub_ps(v, _mm_loadu_ps(rm2 + k + 1)),
                   dSW = _mm_sub_ps(v, _mm_loadu_ps(rp2 + k - 1)), dSE = _mm_sub_ps(v, _mm_loadu_ps(rp2 + k + 1));
      const __m128 eNW = _mm_sub_ps(_mm_loadu_ps(rm3 + k - 2 + p), f), eNE = _mm_sub_ps(_mm_loadu_ps(rm3 + k + 1 + p), hh),
                   eSW = _mm_sub_ps(_mm_loadu_ps(rp3 + k - 2 + p), gg), eSE = _mm_sub_ps(_mm_loadu_ps(rp3 + k + 1 + p), l);
      auto weight = [&](__m128 d, __m128 e) {
        return _mm_div_ps(one, _mm_add_ps(_mm_add_ps(_mm_mul_ps(d, d), one), _mm_mul_ps(e, e)));
      };
      const __m128 wNW = weight(dNW, eNW), wNE = weight(dNE, eNE), wSW = weight(dSW, eSW), wSE = weight(dSE, eSE);
      __m128 num = _mm_mul_ps(wNW, _mm_add_ps(f, _mm_mul_ps(dNW, half4)));
      num = _mm_add_ps(num, _mm_mul_ps(wNE, _mm_add_ps(hh, _mm_mul_ps(dNE, half4))));
      num = _mm_add_ps(num, _mm_mul_ps(wSW, _mm_add_ps(gg, _mm_mul_ps(dSW, half4))));
      num = _mm_add_ps(num, _mm_mul_ps(wSE, _mm_add_ps(l, _mm_mul_ps(dSE, half4))));
      const __m128 e = _mm_div_ps(num, _mm_add_ps(_mm_add_ps(_mm_add_ps(wNW, wNE), wSW), wSE));
      const __m128 sum = _mm_add_ps(e, v);
      const __m128 offset = _mm_cmplt_ps(_mm_mul_ps(abs4(_mm_sub_ps(e, v)), hundred), _mm_mul_ps(sum, tt));
      const __m128 evened = _mm_and_ps(flat, offset);
      if (_mm_movemask_ps(evened) == 0) continue;
      // The four sites are every second sample from x: read the eight, blend the evened sites
      // in and write the eight back (the other four unchanged), no branch per site.
      float* out = plane + std::size_t(y) * w + x;
      const __m128 a = _mm_loadu_ps(out), b = _mm_loadu_ps(out + 4);
      const __m128 sites = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 others = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
      const __m128 blended = _mm_or_ps(_mm_and_ps(evened, _mm_mul_ps(sum, half4)), _mm_andnot_ps(evened, sites));
      _mm_storeu_ps(out, _mm_unpacklo_ps(blended, others));
      _mm_storeu_ps(out + 4, _mm_unpackhi_ps(blended, others));
    }
    for (; x < w - 6; x += 2) site(x, y);
  });
}

}  // namespace

void preprocessCfa(const float* samples, PixelRGB<float>* rgb, int32_t w, int32_t h, int px, int py) {
  if (w <= 0 || h <= 0) return;
  std::vector<float> copy(samples, samples + std::size_t(w) * std::size_t(h));
  preprocessCfaInPlace(copy.data(), rgb, w, h, px, py);
}

void preprocessCfaInPlace(float* samples, PixelRGB<float>* rgb, int32_t w, int32_t h, int px, int py) {
  preprocessCfaInPlace(samples, rgb, w, h, px, py, BayerPassExtras{});
}

void preprocessCfaInPlace(float* samples, PixelRGB<float>* rgb, int32_t w, int32_t h, int px, int py,
                          const BayerPassExtras& extras) {
  if (w <= 0 || h <= 0) return;
  px &= 1;
  py &= 1;
  const std::size_t n = std::size_t(w) * std::size_t(h);
  float* const encoded = samples;
  const float t = greenEquilibrateSetting();
  // The equilibration's copy of the greens lives in the picture's block, which is written only
  // after it; each row's greens are copied as the row is encoded.
  const int32_t half = (w + 1) / 2;
  float* const greens = t > 0 && w >= 11 && h >= 9 ? &rgb[0].r : nullptr;
  const CurveLanes encode(linearToSrgbCurve());
  parallelFor(h, [&](int64_t yy) {
    const int32_t y = int32_t(yy);
    float* row = encoded + std::size_t(y) * w;
    if (extras.fillRow) extras.fillRow(y, row);
    encode.evaluateRun(row, std::size_t(w));
    if (greens) copyGreens(row, greens + std::size_t(y) * half, w, firstGreenOf(y, px, py));
  });
  if (greens) evenGreens(encoded, greens, w, h, t, px, py);

  const bool wide = haveAvx2();
  const Neighbours E{encoded, w, h};
  const InteriorNeighbours EI{encoded, w, h};
  parallelFor(h, [&](int64_t yy) {
    const int32_t y = int32_t(yy);
    PixelRGB<float>* out = rgb + std::size_t(y) * w;
    const bool redRow = (y & 1) == py;
    const bool middleRow = y >= 2 && y < h - 2;
    const int32_t left = middleRow ? std::min<int32_t>(2, w) : w, right = middleRow ? std::max<int32_t>(w - 2, left) : w;
    for (int32_t x = 0; x < left; ++x) out[x] = interpolatedSite(E, x, y, px, py, redRow, false);
    const int32_t rest = middleRow && wide ? interpolateInteriorWide(encoded, out, w, y, px, redRow) : left;
    for (int32_t x = rest; x < right; ++x) out[x] = interpolatedSite(EI, x, y, px, py, redRow, true);
    for (int32_t x = right; x < w; ++x) out[x] = interpolatedSite(E, x, y, px, py, redRow, false);
  });
  // The encoded samples are read no more: they become the colour differences to green in
  // place, instead of in a mosaic-sized plane of their own.
  parallelForRange(int64_t(n), [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) encoded[i] -= rgb[i].g;
  });
  const Neighbours D{encoded, w, h};
  const InteriorNeighbours DI{encoded, w, h};
  const CurveLanes decode(srgbToLinearCurve());
  parallelFor(h, [&](int64_t yy) {
    const int32_t y = int32_t(yy);
    PixelRGB<float>* out = rgb + std::size_t(y) * w;
    const bool redRow = (y & 1) == py;
    const bool middleRow = y >= 1 && y < h - 1;
    const int32_t left = middleRow ? std::min<int32_t>(1, w) : w, right = middleRow ? std::max<int32_t>(w - 1, left) : w;
    for (int32_t x = 0; x < left; ++x) completeSite(D, out[x], x, y, px, py, redRow);
    const int32_t rest = middleRow && wide ? completeInteriorWide(encoded, out, w, y, px, redRow) : left;
    for (int32_t x = rest; x < right; ++x) completeSite(DI, out[x], x, y, px, py, redRow);
    for (int32_t x = right; x < w; ++x) completeSite(D, out[x], x, y, px, py, redRow);
    // Channel by channel the decoding is the same in any lane: the row's floats in one run.
    decode.evaluateRun(&out[0].r, std::size_t(w) * 3);
    if (float* l = extras.luma ? extras.luma + std::size_t(y) * w : nullptr)
      for (int32_t x = 0; x < w; ++x) l[x] = kLumaR * out[x].r + kLumaG * out[x].g + kLumaB * out[x].b;
  });
}

void demosaicXTrans(const float* samples, PixelRGB<float>* rgb, int32_t w, int32_t h,
                    const std::array<uint8_t, 36>& pattern) {
  // Each colour is the mean of its samples in the 3 x 3 (5 x 5 when a colour is missing there)
  // neighbourhood; the own sample keeps its value. Every 3 x 3 X-Trans window holds all three.
  parallelFor(h, [&](int64_t yy) {
    const int32_t y = int32_t(yy);
    for (int32_t x = 0; x < w; ++x) {
      float sum[3] = {0, 0, 0};
      int count[3] = {0, 0, 0};
      for (int radius = 1; radius <= 2; ++radius) {
        for (int32_t dy = -radius; dy <= radius; ++dy) {
          const int32_t sy = y + dy;
          if (sy < 0 || sy >= h) continue;
          for (int32_t dx = -radius; dx <= radius; ++dx) {
            const int32_t sx = x + dx;
            if (sx < 0 || sx >= w) continue;
            const int c = pattern[std::size_t((sy % 6) * 6 + (sx % 6))];
            sum[c] += samples[std::size_t(sy) * w + sx];
            ++count[c];
          }
        }
        if (count[0] && count[1] && count[2]) break;
        if (radius == 1) sum[0] = sum[1] = sum[2] = 0, count[0] = count[1] = count[2] = 0;
      }
      float value[3];
      for (int c = 0; c < 3; ++c) value[c] = count[c] ? sum[c] / float(count[c]) : 0.0f;
      value[pattern[std::size_t((y % 6) * 6 + (x % 6))]] = samples[std::size_t(y) * w + x];
      rgb[std::size_t(y) * w + x] = {value[0], value[1], value[2]};
    }
  });
}

}  // namespace xkral
