// engine/filters/Highlights.cpp: highlight and shadow base layers and their caches.
#include "engine/filters/Highlights.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/filters/GuidedFilter.h"
#include "engine/filters/ToneCurve.h"
#include "engine/parallel/Parallel.h"
#include "engine/processing/core/EngineError.h"

namespace xkral {

namespace {

constexpr float kSmallestNormal = std::numeric_limits<float>::min();  // 1.17549435e-38
constexpr float kRatioOffset = 1.52590e-4f;
constexpr float kUnitOffset = 1.5259022e-5f;
// The base layers are smoothed over about 1/45 of the picture's width.
constexpr float kRadiusPerWidth = 0.022460938f;

inline float luma(const PixelRGB<float>& p) { return 0.299f * p.r + 0.587f * p.g + 0.114f * p.b; }
inline float clamp01(float v) { return std::min(1.f, std::max(0.f, v)); }
inline float positive(float v) { return std::max(0.f, v); }

template <class Body>
void forPixels(std::int64_t n, const Body& body) {
  parallelForRange(n, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t i = begin; i < end; ++i) body(i);
  });
}

float smoothingRadius(int32_t width, float scale) { return static_cast<float>(width) * kRadiusPerWidth * scale; }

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

HighlightsShadowsDevelop::cached_t HighlightsShadowsDevelop::highlightLayers(const ImageRGB& s, float scale,
                                                                             float whiteLevel) {
  const float white = (whiteLevel > 0.f ? whiteLevel : 1.f) * 1.5f;
  const std::int64_t n = s.pixelCount();
  cached_t pair;
  for (const float x : {1.f, -1.f}) {
    // The base is turned into the ratio in place: one picture-sized buffer per layer.
    ImageRGBPtr ratio = ImageRGB::copyOf(s);
    highlightBase(*ratio, scale, white, x);
    PixelRGB<float>* base = ratio->data;
    const PixelRGB<float>* src = s.data;
    forPixels(n, [&](std::int64_t i) {
      base[i] = {(positive(base[i].r) + kRatioOffset) / (positive(src[i].r) + kRatioOffset),
                 (positive(base[i].g) + kRatioOffset) / (positive(src[i].g) + kRatioOffset),
                 (positive(base[i].b) + kRatioOffset) / (positive(src[i].b) + kRatioOffset)};
    });
    (x > 0.f ? pair.raising : pair.lowering) = std::move(ratio);
  }
  return pair;
}

HighlightsShadowsDevelop::cached_gray_t HighlightsShadowsDevelop::shadowLayers(const ImageRGB& s, float scale) {
  const std::int64_t n = s.pixelCount();
  cached_gray_t pair;
  for (const float x : {0.5f, -0.5f}) {
    // The plane holds the smoothed luminance, then the ratio of the shadow base's luminance
    // to the source's; the base itself is never stored.
    ImagePlanePtr ratio = ImagePlane::create(s.size(), kColourSpaceNone);
    float* plane = ratio->data;
    const PixelRGB<float>* src = s.data;
    if (n > 0) {
      forPixels(n, [&](std::int64_t i) { plane[i] = positive(luma(src[i])); });
      fastGuidedFilter(plane, plane, s.width, s.height, smoothingRadius(s.width, scale),
                       (std::fabs(x) * 2.5f + 1.f) * 0.04f);
      const float block[2] = {kSmallestNormal, 1.f - (1.f - 0.65f * x)};
      const grfx::curve_t curve(grfx::selfPowerShape, block);
      forPixels(n, [&](std::int64_t i) {
        PixelRGB<float> c = src[i];
        const float b = plane[i];
        if (b > kSmallestNormal) c = luminanceReplaced(c, positive(luma(c)) * curve.lookup(b));
        const PixelRGB<float> base{positive(c.r), positive(c.g), positive(c.b)};
        plane[i] = (positive(luma(base)) + kRatioOffset) / (positive(luma(src[i])) + kRatioOffset);
      });
    }
    (x > 0.f ? pair.raising : pair.lowering) = std::move(ratio);
  }
  return pair;
}

// ---------------------------------------------------------------------------------------
// Cache lookups

std::shared_future<Highlights::cached_gray_t> Highlights::getGrayLayer(const HighlightsCacheKey& key,
                                                                       const future_func_pack& pack) {
  return shadowList.lookup(key, [image = pack.image, scale = pack.scale]() mutable {
    // Released when the layers are done, not when the cache drops the entry.
    const ImageRGBPtr s = std::move(image);
    if (!s) throw EngineError("filters/highlights", "No picture to derive the shadow layers from.");
    return HighlightsShadowsDevelop::shadowLayers(*s, scale);
  });
}

std::shared_future<Highlights::cached_t> Highlights::getColourLayer(const HighlightsCacheKey& key,
                                                                    const future_func_pack& pack) {
  const float white = pack.owner ? pack.owner->whiteLevel : whiteLevel;
  return highlightList.lookup(key, [image = pack.image, scale = pack.scale, white]() mutable {
    const ImageRGBPtr s = std::move(image);
    if (!s) throw EngineError("filters/highlights", "No picture to derive the highlight layers from.");
    return HighlightsShadowsDevelop::highlightLayers(*s, scale, white);
  });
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
    float l = std::numeric_limits<float>::max(), h = kSmallestNormal;
    for (std::int64_t i = first; i < end; ++i) {
      const float v = values[i];
      if (v < l) l = v;
      if (v > h) h = v;
    }
    los[c] = l;
    his[c] = h;
  });
  for (std::int64_t c = 0; c < kChunks; ++c) {
    lo = std::min(lo, los[c]);
    hi = std::max(hi, his[c]);
  }
  return {lo, hi};
}

}  // namespace xkral
