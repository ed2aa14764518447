// engine/filters/EffectRowKernels.cpp: four-lane pixel kernels with a scalar tail.
#include "engine/filters/EffectRowKernels.h"

#include <emmintrin.h>

#include "engine/image/ColourKernels.h"
#include "engine/core/LumaWeights.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

using colourkernels::loadQuad;
using colourkernels::storeQuad;

// The offset is applied in pixels before the cast, so i = 4 lands on float 12. This relies on
// PixelRGB<float> being three floats with no padding.
inline const float* floats(const PixelRGB<float>* p, std::int64_t i) {
  return reinterpret_cast<const float*>(p + i);
}
inline float* floats(PixelRGB<float>* p, std::int64_t i) { return reinterpret_cast<float*>(p + i); }

// max(v, 0) takes the second operand on NaN, so NaN lanes become 0.
inline __m128 clampUnitQuad(__m128 v) {
  // The max has to run first: a min taken on NaN would already return 1, and the lane would end at
  // 1 instead of 0.
  return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.f));
}
inline float clampUnit(float v) {
  // A comparison with NaN is false, so NaN takes the 0 branch, as in the quad version. Written as
  // v < 0 ? 0 : v, it would pass NaN on to the next line, which turns it into 1.
  v = v > 0.f ? v : 0.f;
  return v < 1.f ? v : 1.f;
}

// One YCbCr set (Cb and Cr offset by 0.5) back to RGB.
inline void setToRgb(float y, float cb, float cr, float& r, float& g, float& b) {
  // For y = 0.5, cb = 0.5, cr = 1 the offsets are 0 and 0.5, giving r = 1.201, g = 0.143, b = 0.5.
  // Results may leave [0, 1]; nothing is clamped here.
  const float dcb = cb - 0.5f;
  const float dcr = cr - 0.5f;
  r = y + 1.402f * dcr;
  g = (y - 0.344f * dcb) - 0.714f * dcr;
  b = y + 1.772f * dcb;
}
inline void setToRgbQuad(__m128 y, __m128 cb, __m128 cr, __m128& r, __m128& g, __m128& b) {
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 dcb = _mm_sub_ps(cb, half);
  const __m128 dcr = _mm_sub_ps(cr, half);
  r = _mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(1.402f), dcr));
  // The Cb term is subtracted before the Cr term, as in setToRgb; regrouping would change the
  // rounding and make quads differ from the tail.
  g = _mm_sub_ps(_mm_sub_ps(y, _mm_mul_ps(_mm_set1_ps(0.344f), dcb)), _mm_mul_ps(_mm_set1_ps(0.714f), dcr));
  b = _mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(1.772f), dcb));
}

}  // namespace

void saturationRowsVec::operator()(std::int64_t begin, std::int64_t end) const {
  const __m128 s = _mm_set1_ps(factor);
  const __m128 w0 = _mm_set1_ps(kLumaR), w1 = _mm_set1_ps(kLumaG), w2 = _mm_set1_ps(kLumaB);
  std::int64_t i = begin;
  // A quad starts only when four pixels remain before end: a range of 10 takes two quads and
  // leaves two pixels to the tail.
  for (; i + 4 <= end; i += 4) {
    __m128 c0, c1, c2;
    loadQuad(floats(source, i), c0, c1, c2);
    // The gray must be complete before c0, c1 and c2 are overwritten below, since all three
    // results depend on it.
    const __m128 gray = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, w0), _mm_mul_ps(c1, w1)), _mm_mul_ps(c2, w2));
    c0 = clampUnitQuad(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(c0, gray), s), gray));
    c1 = clampUnitQuad(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(c1, gray), s), gray));
    c2 = clampUnitQuad(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(c2, gray), s), gray));
    storeQuad(floats(destination, i), c0, c1, c2);
  }
  for (; i < end; ++i) {
    const PixelRGB<float> p = source[i];
    const float gray = (p.r * kLumaR + p.g * kLumaG) + p.b * kLumaB;
    // Factor 0 gives the gray and 1 the clamped input. Pure red (1, 0, 0) at factor 0.5 has gray
    // 0.299 and becomes (0.6495, 0.1495, 0.1495).
    destination[i] = {clampUnit((p.r - gray) * factor + gray), clampUnit((p.g - gray) * factor + gray),
                      clampUnit((p.b - gray) * factor + gray)};
  }
}

void contrastAutoRowsVec::operator()(std::int64_t begin, std::int64_t end) const {
  const float range = hi - lo;
  // A flat picture has no range to stretch from: the luma stays.
  const bool stretch = range != 0.f;
  const __m128 vLo = _mm_set1_ps(lo), vRange = _mm_set1_ps(range), vAmount = _mm_set1_ps(amount);
  std::int64_t i = begin;
  for (; i + 4 <= end; i += 4) {
    __m128 r, g, b;
    loadQuad(floats(source, i), r, g, b);
    const __m128 y =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(r, _mm_set1_ps(kLumaR)), _mm_mul_ps(g, _mm_set1_ps(kLumaG))),
                   _mm_mul_ps(b, _mm_set1_ps(kLumaB)));
    // Cb and Cr stay centred on 0 here, without the 0.5 offset that setToRgb removes, so the way
    // back below uses them directly. The weights of each sum to 0, which gives a gray pixel no
    // chroma.
    const __m128 cr = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(0.5f), r), _mm_mul_ps(_mm_set1_ps(0.419f), g)),
                                 _mm_mul_ps(_mm_set1_ps(0.081f), b));
    const __m128 cb = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(0.5f), b),
                                 _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.169f), r), _mm_mul_ps(_mm_set1_ps(0.331f), g)));
    __m128 y2 = y;
    // Skipping the stretch when the range is 0 avoids dividing by it; a luma equal to lo would
    // otherwise give 0 / 0 and spread NaN to all channels.
    if (stretch)
      y2 = _mm_add_ps(y, _mm_mul_ps(_mm_sub_ps(_mm_div_ps(_mm_sub_ps(y, vLo), vRange), y), vAmount));
    // r, g and b are reused as outputs, so y, cr and cb must all be taken from the source values
    // before this point.
    r = _mm_add_ps(y2, _mm_mul_ps(cr, _mm_set1_ps(1.402f)));
    g = _mm_sub_ps(_mm_sub_ps(y2, _mm_mul_ps(cb, _mm_set1_ps(0.344f))), _mm_mul_ps(cr, _mm_set1_ps(0.714f)));
    b = _mm_add_ps(y2, _mm_mul_ps(cb, _mm_set1_ps(1.772f)));
    storeQuad(floats(destination, i), r, g, b);
  }
  for (; i < end; ++i) {
    const PixelRGB<float> p = source[i];
    const float y = (p.r * kLumaR + p.g * kLumaG) + p.b * kLumaB;
    const float cr = (0.5f * p.r - 0.419f * p.g) - 0.081f * p.b;
    const float cb = 0.5f * p.b - (0.169f * p.r + 0.331f * p.g);
    // With lo = 0.25, hi = 0.75, amount = 0.5, a luma of 0.375 stretches to 0.25 and lands
    // halfway, at 0.3125. A luma below lo stretches to a negative value.
    const float y2 = stretch ? y + ((y - lo) / range - y) * amount : y;
    destination[i] = {y2 + cr * 1.402f, (y2 - cb * 0.344f) - cr * 0.714f, y2 + cb * 1.772f};
  }
}

void faceYCbCrRowsVec::operator()(std::int64_t begin, std::int64_t end) const {
  const __m128 vAmount = _mm_set1_ps(amount), half = _mm_set1_ps(0.5f);
  std::int64_t i = begin;
  for (; i + 4 <= end; i += 4) {
    __m128 r1, g1, b1, r2, g2, b2, r3, g3, b3;
    // Planes, mask, base and output share the pixel index i. The unaligned loads let a range begin
    // at any pixel.
    setToRgbQuad(_mm_loadu_ps(y1 + i), _mm_loadu_ps(cb1 + i), _mm_loadu_ps(cr1 + i), r1, g1, b1);
    setToRgbQuad(_mm_loadu_ps(y2 + i), _mm_loadu_ps(cb2 + i), _mm_loadu_ps(cr2 + i), r2, g2, b2);
    setToRgbQuad(_mm_loadu_ps(y3 + i), _mm_loadu_ps(cb3 + i), _mm_loadu_ps(cr3 + i), r3, g3, b3);
    __m128 br, bg, bb;
    loadQuad(floats(base, i), br, bg, bb);
    const __m128 k = _mm_mul_ps(_mm_loadu_ps(mask + i), vAmount);
    const __m128 vr = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(r1, r2), half), r3);
    const __m128 vg = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(g1, g2), half), g3);
    const __m128 vb = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b1, b2), half), b3);
    // Base is loaded before this store, so output may be the same image. Where mask × amount is 0,
    // finite values leave the base pixel unchanged.
    storeQuad(floats(output, i), _mm_add_ps(br, _mm_mul_ps(_mm_sub_ps(vr, br), k)),
              _mm_add_ps(bg, _mm_mul_ps(_mm_sub_ps(vg, bg), k)), _mm_add_ps(bb, _mm_mul_ps(_mm_sub_ps(vb, bb), k)));
  }
  for (; i < end; ++i) {
    float r1, g1, b1, r2, g2, b2, r3, g3, b3;
    setToRgb(y1[i], cb1[i], cr1[i], r1, g1, b1);
    setToRgb(y2[i], cb2[i], cr2[i], r2, g2, b2);
    setToRgb(y3[i], cb3[i], cr3[i], r3, g3, b3);
    const PixelRGB<float> p = base[i];
    const float k = mask[i] * amount;
    // For red values 0.6, 0.4 and 0.5 of the three sets, vr = 0.1 + 0.5 = 0.6; a base of 0.4 with
    // k = 0.25 then gives 0.45.
    const float vr = (r1 - r2) * 0.5f + r3;
    const float vg = (g1 - g2) * 0.5f + g3;
    const float vb = (b1 - b2) * 0.5f + b3;
    output[i] = {p.r + (vr - p.r) * k, p.g + (vg - p.g) * k, p.b + (vb - p.b) * k};
  }
}

void saturationRows(const PixelRGB<float>* source, PixelRGB<float>* destination, std::int64_t count, float factor) {
  if (!source || !destination) return;
  parallelForRange(count, saturationRowsVec{source, destination, factor});
}

void contrastAutoRows(const PixelRGB<float>* source, PixelRGB<float>* destination, std::int64_t count, float lo,
                      float hi, float amount) {
  if (!source || !destination) return;
  // The initialiser follows the member order of the struct; lo, hi and amount are all floats, so a
  // swap would still compile.
  parallelForRange(count, contrastAutoRowsVec{source, destination, lo, hi, amount});
}

// The caller fills in the kernel: every plane, the mask, base and output must hold at least count
// elements, as no pointer is tested here.
void faceYCbCrRows(const faceYCbCrRowsVec& kernel, std::int64_t count) { parallelForRange(count, kernel); }

}  // namespace xkral
