// engine/filters/Highlights.cpp: highlight and shadow base layers and their caches.
#include "engine/filters/Highlights.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <emmintrin.h>

#include "engine/image/ColourKernels.h"
#include "engine/filters/GuidedFilter.h"
#include "engine/filters/ToneCurve.h"
#include "engine/core/LumaWeights.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/EngineError.h"

namespace xkral {

namespace {

constexpr float kSmallestNormal = std::numeric_limits<float>::min();  // 1.17549435e-38
constexpr float kRatioOffset = 1.52590e-4f;
constexpr float kUnitOffset = 1.5259022e-5f;
// The base layers are smoothed over about 1/45 of the picture's width.
constexpr float kRadiusPerWidth = 0.022460938f;

inline float luma(const PixelRGB<float>& p) { return kLumaR * p.r + kLumaG * p.g + kLumaB * p.b; }
inline float clamp01(float v) { return std::min(1.f, std::max(0.f, v)); }
inline float positive(float v) { return std::max(0.f, v); }

template <class Body>
void forPixels(std::int64_t n, const Body& body) {
  parallelForRange(n, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t i = begin; i < end; ++i) body(i);
  });
}

float smoothingRadius(int32_t width, float scale) { return static_cast<float>(width) * kRadiusPerWidth * scale; }

using Directions = HighlightsShadowsDevelop::Directions;

// The layer an amount reads: the raising one above 0, the lowering one otherwise.
Directions directionOf(float amount) { return amount > 0.f ? Directions::raising : Directions::lowering; }

}  // namespace

bool HighlightsValues::operator==(const HighlightsValues& o) const {
  return temperature == o.temperature && tint == o.tint && exposure == o.exposure &&
         autoExposure == o.autoExposure && value5 == o.value5 && highlightsAmount == o.highlightsAmount &&
         value7 == o.value7 && shadowsAmount == o.shadowsAmount && value9 == o.value9 && value10 == o.value10 &&
         value11 == o.value11 && flag12 == o.flag12;
}

HighlightsBase::HighlightsBase()
    : colourLut(std::make_shared<lut_rgb>()), toneLut(std::make_shared<lut_rgb>()) {}

// ---------------------------------------------------------------------------------------
// Base layers

void HighlightsShadowsDevelop::highlightBase(ImageRGB& p, float scale, float white, float x) {
  const std::int64_t n = p.pixelCount();
  if (n == 0) return;
  PixelRGB<float>* px = p.data;
  // Written whole by the first pass.
  const std::unique_ptr<float[]> plane(new float[static_cast<std::size_t>(n)]);
  float* lightness = plane.get();
  forPixels(n, [&](std::int64_t i) {
    const PixelRGB<float> c = px[i];
    lightness[i] = (std::min({c.r, c.g, c.b}) + std::max({c.r, c.g, c.b})) * 0.5f / white;
  });
  fastGuidedFilter(lightness, lightness, p.width, p.height, smoothingRadius(p.width, scale), 0.06f);
  const grfx::curve_t curve(grfx::complementPowerShape, -0.65f * x);
  forPixels(n, [&](std::int64_t i) {
    const float g = curve.lookup(lightness[i]);
    PixelRGB<float>& c = px[i];
    c.r = positive(white * ((c.r / white - 1.f) * g + 1.f));
    c.g = positive(white * ((c.g / white - 1.f) * g + 1.f));
    c.b = positive(white * ((c.b / white - 1.f) * g + 1.f));
  });
}

PixelRGB<float> HighlightsShadowsDevelop::luminanceReplaced(const PixelRGB<float>& p, float t) {
  const float y = luma(p);
  const float dr = p.r - y, dg = p.g - y, db = p.b - y;
  float e = 1.f;
  if (y <= 1.f || t <= 1.f) {
    if (y < 1.f && t < 1.f)
      e = (clamp01(t) + kUnitOffset) / (clamp01(y) + kUnitOffset);
    else if (y >= t)
      e = clamp01(t) * 0.999985f + 1.52588e-5f;
    else
      e = 1.0000153f / (clamp01(y) + kUnitOffset);
  }
  const float q = clamp01(0.9f * std::sqrt((dr * e) * (dr * e) + (dg * e) * (dg * e) + (db * e) * (db * e)));
  const float g = std::min(q * (1.f - e) + e, e);
  return {t + g * dr, t + g * dg, t + g * db};
}

namespace {

// A layer of s's size, colour space and stage, its pixels written by the caller.
ImageRGBPtr layerLike(const ImageRGB& s) {
  ImageRGBPtr layer = ImageRGB::create(s.size(), s.colourSpace);
  layer->stage = s.stage;
  return layer;
}

inline PixelRGB<float> highlightRatio(const PixelRGB<float>& c, float white, float g) {
  // The base pixel of highlightBase, then its ratio to the source pixel.
  const PixelRGB<float> base{positive(white * ((c.r / white - 1.f) * g + 1.f)),
                             positive(white * ((c.g / white - 1.f) * g + 1.f)),
                             positive(white * ((c.b / white - 1.f) * g + 1.f))};
  return {(positive(base.r) + kRatioOffset) / (positive(c.r) + kRatioOffset),
          (positive(base.g) + kRatioOffset) / (positive(c.g) + kRatioOffset),
          (positive(base.b) + kRatioOffset) / (positive(c.b) + kRatioOffset)};
}

// curve.lookup of four values, lane by lane the same index and interpolation; the curve has
// at least two samples.
inline __m128 lookupQuad(const grfx::curve_t& curve, __m128 x) {
  const float m = static_cast<float>(curve.samples.size() - 2);
  const __m128 t = _mm_mul_ps(_mm_set1_ps(m), x);
  // At or above m the last segment, below 0 (or NaN) the first: as lookup() decides before
  // its conversion.
  const __m128i index = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), _mm_set1_ps(m)));
  const __m128 f = _mm_sub_ps(t, _mm_cvtepi32_ps(index));
  alignas(16) std::int32_t at[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
  const float* s = curve.samples.data();
  const __m128 lo = _mm_setr_ps(s[at[0]], s[at[1]], s[at[2]], s[at[3]]);
  const __m128 hi = _mm_setr_ps(s[at[0] + 1], s[at[1] + 1], s[at[2] + 1], s[at[3] + 1]);
  return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.f), f), lo), _mm_mul_ps(f, hi));
}

// highlightRatio of four pixels (channels in lanes), stored as four interleaved pixels.
// max(v, 0) takes its second operand on NaN, as positive() gives 0 for NaN.
inline void highlightRatioQuad(__m128 r, __m128 g, __m128 b, __m128 white, __m128 gain, float* out) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f), offset = _mm_set1_ps(kRatioOffset);
  const auto ratio = [&](__m128 c) {
    const __m128 base =
        _mm_max_ps(_mm_mul_ps(white, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_div_ps(c, white), one), gain), one)), zero);
    return _mm_div_ps(_mm_add_ps(_mm_max_ps(base, zero), offset), _mm_add_ps(_mm_max_ps(c, zero), offset));
  };
  colourkernels::storeQuad(out, ratio(r), ratio(g), ratio(b));
}

inline float shadowRatio(const PixelRGB<float>& s, float b, const grfx::curve_t& curve) {
  PixelRGB<float> c = s;
  if (b > kSmallestNormal) c = HighlightsShadowsDevelop::luminanceReplaced(c, positive(luma(c)) * curve.lookup(b));
  const PixelRGB<float> base{positive(c.r), positive(c.g), positive(c.b)};
  return (positive(luma(base)) + kRatioOffset) / (positive(luma(s)) + kRatioOffset);
}

inline __m128 select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
inline __m128 lumaQuad(__m128 r, __m128 g, __m128 b) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(kLumaR), r), _mm_mul_ps(_mm_set1_ps(kLumaG), g)),
                    _mm_mul_ps(_mm_set1_ps(kLumaB), b));
}
// clamp01() and positive(): std::max(0, v) is v > 0 ? v : 0 and std::min(1, v) is
// v < 1 ? v : 1, which max_ps(v, 0) and min_ps(v, 1) are, NaN included.
inline __m128 clampUnitQuad(__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.f)); }
inline __m128 positiveQuad(__m128 v) { return _mm_max_ps(v, _mm_setzero_ps()); }

// shadowRatio of four pixels: every branch of luminanceReplaced computed, each lane taking
// the one the scalar form takes.
inline __m128 shadowRatioQuad(__m128 r, __m128 g, __m128 b, __m128 smooth, const grfx::curve_t& curve) {
  const __m128 one = _mm_set1_ps(1.f), unit = _mm_set1_ps(kUnitOffset);
  const __m128 y = lumaQuad(r, g, b);
  const __m128 t = _mm_mul_ps(positiveQuad(y), lookupQuad(curve, smooth));
  const __m128 dr = _mm_sub_ps(r, y), dg = _mm_sub_ps(g, y), db = _mm_sub_ps(b, y);
  const __m128 eBoth = _mm_div_ps(_mm_add_ps(clampUnitQuad(t), unit), _mm_add_ps(clampUnitQuad(y), unit));
  const __m128 eAbove = _mm_add_ps(_mm_mul_ps(clampUnitQuad(t), _mm_set1_ps(0.999985f)), _mm_set1_ps(1.52588e-5f));
  const __m128 eBelow = _mm_div_ps(_mm_set1_ps(1.0000153f), _mm_add_ps(clampUnitQuad(y), unit));
  const __m128 below = _mm_and_ps(_mm_cmplt_ps(y, one), _mm_cmplt_ps(t, one));
  const __m128 any = _mm_or_ps(_mm_cmple_ps(y, one), _mm_cmple_ps(t, one));
  const __m128 e = select(any, select(below, eBoth, select(_mm_cmpge_ps(y, t), eAbove, eBelow)), one);
  const __m128 er = _mm_mul_ps(dr, e), eg = _mm_mul_ps(dg, e), eb = _mm_mul_ps(db, e);
  const __m128 q = clampUnitQuad(_mm_mul_ps(
      _mm_set1_ps(0.9f),
      _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(er, er), _mm_mul_ps(eg, eg)), _mm_mul_ps(eb, eb)))));
  // std::min(a, e) is e < a ? e : a.
  const __m128 k = _mm_min_ps(e, _mm_add_ps(_mm_mul_ps(q, _mm_sub_ps(one, e)), e));
  const __m128 replace = _mm_cmpgt_ps(smooth, _mm_set1_ps(kSmallestNormal));
  const __m128 cr = select(replace, _mm_add_ps(t, _mm_mul_ps(k, dr)), r);
  const __m128 cg = select(replace, _mm_add_ps(t, _mm_mul_ps(k, dg)), g);
  const __m128 cb = select(replace, _mm_add_ps(t, _mm_mul_ps(k, db)), b);
  const __m128 offset = _mm_set1_ps(kRatioOffset);
  return _mm_div_ps(_mm_add_ps(positiveQuad(lumaQuad(positiveQuad(cr), positiveQuad(cg), positiveQuad(cb))), offset),
                    _mm_add_ps(positiveQuad(y), offset));
}

}  // namespace

// Both directions smooth the same lightness (shadows: the same luminance with the same eps),
// so each pair shares one guided filter and one pass that writes both layers, instead of a
// base copy and three whole-picture passes per layer.
HighlightsShadowsDevelop::cached_t HighlightsShadowsDevelop::highlightLayers(const ImageRGB& s, float scale,
                                                                             float whiteLevel, Directions which,
                                                                             const ImageRGBPtr& into) {
  const float white = (whiteLevel > 0.f ? whiteLevel : 1.f) * 1.5f;
  const std::int64_t n = s.pixelCount();
  ImageRGBPtr single;
  if (which != Directions::both && into && into.get() != &s && into->data != s.data &&
      sameSize(into->size(), s.size())) {
    // A picture the caller already holds: its pages are not faulted in and freed again.
    single = into;
    single->colourSpace = s.colourSpace;
    single->stage = s.stage;
  }
  cached_t pair;
  if (which != Directions::lowering) pair.raising = single ? single : layerLike(s);
  if (which != Directions::raising) pair.lowering = single ? single : layerLike(s);
  if (n == 0) return pair;
  const PixelRGB<float>* src = s.data;
  const std::unique_ptr<float[]> plane(new float[static_cast<std::size_t>(n)]);
  float* lightness = plane.get();
  forPixels(n, [&](std::int64_t i) {
    const PixelRGB<float> c = src[i];
    lightness[i] = (std::min({c.r, c.g, c.b}) + std::max({c.r, c.g, c.b})) * 0.5f / white;
  });
  fastGuidedFilter(lightness, lightness, s.width, s.height, smoothingRadius(s.width, scale), 0.06f);
  const grfx::curve_t up(grfx::complementPowerShape, -0.65f * 1.f);
  const grfx::curve_t down(grfx::complementPowerShape, -0.65f * -1.f);
  PixelRGB<float>* raising = pair.raising ? pair.raising->data : nullptr;
  PixelRGB<float>* lowering = pair.lowering ? pair.lowering->data : nullptr;
  parallelForRange(n, [&](std::int64_t begin, std::int64_t end) {
    std::int64_t i = begin;
    if (up.samples.size() >= 2 && down.samples.size() >= 2) {
      const __m128 w = _mm_set1_ps(white);
      for (; i + 4 <= end; i += 4) {
        __m128 r, g, b;
        colourkernels::loadQuad(reinterpret_cast<const float*>(src + i), r, g, b);
        const __m128 l = _mm_loadu_ps(lightness + i);
        if (raising) highlightRatioQuad(r, g, b, w, lookupQuad(up, l), reinterpret_cast<float*>(raising + i));
        if (lowering) highlightRatioQuad(r, g, b, w, lookupQuad(down, l), reinterpret_cast<float*>(lowering + i));
      }
    }
    for (; i < end; ++i) {
      const PixelRGB<float> c = src[i];
      const float l = lightness[i];
      if (raising) raising[i] = highlightRatio(c, white, up.lookup(l));
      if (lowering) lowering[i] = highlightRatio(c, white, down.lookup(l));
    }
  });
  return pair;
}

HighlightsShadowsDevelop::cached_gray_t HighlightsShadowsDevelop::shadowLayers(const ImageRGB& s, float scale,
                                                                               Directions which) {
  const std::int64_t n = s.pixelCount();
  cached_gray_t pair;
  if (which != Directions::lowering) pair.raising = ImagePlane::create(s.size(), kColourSpaceNone);
  if (which != Directions::raising) pair.lowering = ImagePlane::create(s.size(), kColourSpaceNone);
  if (n == 0) return pair;
  // The first plane holds the smoothed luminance until the last pass turns the planes into
  // the ratio of the shadow base's luminance to the source's; the bases are never stored.
  float* raising = pair.raising ? pair.raising->data : nullptr;
  float* lowering = pair.lowering ? pair.lowering->data : nullptr;
  float* smoothed = raising ? raising : lowering;
  const PixelRGB<float>* src = s.data;
  forPixels(n, [&](std::int64_t i) { smoothed[i] = positive(luma(src[i])); });
  fastGuidedFilter(smoothed, smoothed, s.width, s.height, smoothingRadius(s.width, scale),
                   (std::fabs(0.5f) * 2.5f + 1.f) * 0.04f);
  const float upBlock[2] = {kSmallestNormal, 1.f - (1.f - 0.65f * 0.5f)};
  const float downBlock[2] = {kSmallestNormal, 1.f - (1.f - 0.65f * -0.5f)};
  const grfx::curve_t up(grfx::selfPowerShape, upBlock);
  const grfx::curve_t down(grfx::selfPowerShape, downBlock);
  parallelForRange(n, [&](std::int64_t begin, std::int64_t end) {
    std::int64_t i = begin;
    if (up.samples.size() >= 2 && down.samples.size() >= 2) {
      for (; i + 4 <= end; i += 4) {
        __m128 r, g, b;
        colourkernels::loadQuad(reinterpret_cast<const float*>(src + i), r, g, b);
        // Written after the read: the first plane may be the smoothed one.
        const __m128 smooth = _mm_loadu_ps(smoothed + i);
        const __m128 toRaise = raising ? shadowRatioQuad(r, g, b, smooth, up) : _mm_setzero_ps();
        const __m128 toLower = lowering ? shadowRatioQuad(r, g, b, smooth, down) : _mm_setzero_ps();
        if (raising) _mm_storeu_ps(raising + i, toRaise);
        if (lowering) _mm_storeu_ps(lowering + i, toLower);
      }
    }
    for (; i < end; ++i) {
      const PixelRGB<float> c = src[i];
      const float b = smoothed[i];
      if (raising) raising[i] = shadowRatio(c, b, up);
      if (lowering) lowering[i] = shadowRatio(c, b, down);
    }
  });
  return pair;
}

// ---------------------------------------------------------------------------------------
// Cache lookups

std::shared_future<Highlights::cached_gray_t> Highlights::getGrayLayer(const HighlightsCacheKey& key,
                                                                       const future_func_pack& pack) {
  const float amount = pack.owner ? pack.owner->shadowsAmount : shadowsAmount;
  auto producer = [image = pack.image, scale = pack.scale](Directions which) {
    return [image, scale, which]() mutable {
      // Released when the layers are done, not when the cache drops the entry.
      const ImageRGBPtr s = std::move(image);
      if (!s) throw EngineError("filters/highlights", "No picture to derive the shadow layers from.");
      return HighlightsShadowsDevelop::shadowLayers(*s, scale, which);
    };
  };
  return shadowList.lookup(key, producer(Directions::both), producer(directionOf(amount)));
}

std::shared_future<Highlights::cached_t> Highlights::getColourLayer(const HighlightsCacheKey& key,
                                                                    const future_func_pack& pack) {
  const float white = pack.owner ? pack.owner->whiteLevel : whiteLevel;
  const float amount = pack.owner ? pack.owner->highlightsAmount : highlightsAmount;
  auto producer = [image = pack.image, scale = pack.scale, white](Directions which, ImageRGBPtr into) {
    return [image, scale, white, which, into]() mutable {
      const ImageRGBPtr s = std::move(image);
      if (!s) throw EngineError("filters/highlights", "No picture to derive the highlight layers from.");
      return HighlightsShadowsDevelop::highlightLayers(*s, scale, white, which, into);
    };
  };
  // Only an uncached layer may live in the caller's picture: a cached one outlives the call.
  return highlightList.lookup(key, producer(Directions::both, nullptr), producer(directionOf(amount), pack.target));
}

std::pair<float, float> computeMinMax(const float* values, std::int64_t count) {
  float lo = std::numeric_limits<float>::max();
  float hi = kSmallestNormal;
  if (!values || count <= 0) return {lo, hi};
  // Fixed chunks, each reduced on its own, then combined in order.
  constexpr std::int64_t kChunks = 64;
  float los[kChunks], his[kChunks];
  parallelForFixed<kChunks>([&](std::int64_t c) {
    const std::int64_t first = c * count / kChunks, end = (c + 1) * count / kChunks;
    // Eight running pairs, so the comparisons do not wait on each other; a NaN compares
    // false and leaves them as they are.
    constexpr int kLanes = 8;
    float l[kLanes], h[kLanes];
    std::fill(l, l + kLanes, std::numeric_limits<float>::max());
    std::fill(h, h + kLanes, kSmallestNormal);
    std::int64_t i = first;
    for (; i + kLanes <= end; i += kLanes) {
      for (int k = 0; k < kLanes; ++k) {
        const float v = values[i + k];
        l[k] = v < l[k] ? v : l[k];
        h[k] = v > h[k] ? v : h[k];
      }
    }
    for (; i < end; ++i) {
      const float v = values[i];
      l[0] = v < l[0] ? v : l[0];
      h[0] = v > h[0] ? v : h[0];
    }
    float chunkLo = l[0], chunkHi = h[0];
    for (int k = 1; k < kLanes; ++k) {
      chunkLo = l[k] < chunkLo ? l[k] : chunkLo;
      chunkHi = h[k] > chunkHi ? h[k] : chunkHi;
    }
    los[c] = chunkLo;
    his[c] = chunkHi;
  });
  for (std::int64_t c = 0; c < kChunks; ++c) {
    lo = std::min(lo, los[c]);
    hi = std::max(hi, his[c]);
  }
  return {lo, hi};
}

}  // namespace xkral
