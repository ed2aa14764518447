// engine/filters/ShadowLift.cpp: shadow lift, luminance-band blend and face blend-back.
#include "engine/filters/ShadowLift.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/filters/GuidedFilterRows.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

constexpr float kSmallestNormal = 1.17549435e-38f;
constexpr float kBandEps = 0.04f;

inline float max3(float a, float b, float c) { return std::max(std::max(a, b), c); }
inline float min3(float a, float b, float c) { return std::min(std::min(a, b), c); }

// Hue in sextants of a colour; 0 for grey.
inline float hueSextants(float r, float g, float b) {
  const float mx = max3(r, g, b);
  const float d = mx - min3(r, g, b);
  if (!(d > 0.f)) return 0.f;
  if (mx == r) {
    const float h = (g - b) / d;
    return h < 0.f ? h + 6.f : h;
  }
  if (mx == g) return (b - r) / d + 2.f;
  return (r - g) / d + 4.f;
}

// The lift of one pixel, given its smoothed luma b and the curve parameter G = 1 − 0.65 s.
// Flattened: the HSV conversion of every pixel is inlined here.
[[gnu::flatten]] inline PixelRGB<float> liftPixel(const PixelRGB<float>& p, float b, float curve) {
  const float R = p.r, G = p.g, B = p.b;
  float r2 = R, g2 = G, b2 = B;
  if (b > kSmallestNormal) {
    const float k = std::pow(b, float((1.0 - double(curve)) * double(b) + double(curve) - 1.0));
    const float y = float(0.299 * R + 0.587 * G + 0.114 * B);
    const float cb = float(0.5 * B - (0.3313 * G + 0.1687 * R));
    const float cr = float(0.5 * R - 0.4187 * G - 0.0813 * B);
    const float y2 = ((1.f - k) * y + k) * y;
    r2 = y2 + 1.402f * cr;
    g2 = y2 - 0.34414f * cb - 0.71414f * cr;
    b2 = y2 + 1.772f * cb;
  }
  const float mx = max3(R, G, B);
  const float d = mx - min3(R, G, B);
  const float saturation = d > 0.f ? d / mx : 0.f;
  return hsvToRgb(hueSextants(r2, g2, b2), saturation, max3(r2, g2, b2));
}

}  // namespace

PixelRGB<float> hsvToRgb(float hue, float saturation, float value) {
  if (!(saturation > 0.f)) return {value, value, value};
  if (!std::isfinite(hue)) hue = 0.f;
  hue -= 6.f * std::floor(hue / 6.f);
  if (!(hue < 6.f) || hue < 0.f) hue = 0.f;  // rounding at a whole turn
  const int sextant = std::min(int(hue), 5);
  const float f = hue - float(sextant);
  const float p = value * (1.f - saturation);
  const float q = value * (1.f - f * saturation);
  const float t = value * (1.f - (1.f - f) * saturation);
  switch (sextant) {
    case 0: return {value, t, p};
    case 1: return {q, value, p};
    case 2: return {p, value, t};
    case 3: return {p, q, value};
    case 4: return {t, p, value};
    default: return {value, p, q};
  }
}

void shadowLift(const PixelRGB<float>* in, PixelRGB<float>* out, int32_t w, int32_t h, float s, float scale, float k) {
  if (w <= 0 || h <= 0) return;
  const float curve = 1.f - 0.65f * s;
  // The filter reads each input row before it hands out that row's result, so out may be in.
  guidedFilterRows(
      w, h, float(w) * 0.0225f * k, 0.06f * s * scale + 0.04f,
      [&](int32_t y, float* luma) {
        const PixelRGB<float>* p = in + std::ptrdiff_t(y) * w;
        for (int32_t x = 0; x < w; ++x) luma[x] = 0.3f * p[x].r + 0.587f * p[x].g + 0.113f * p[x].b;
      },
      [&](int32_t y, const float* smoothed) {
        const PixelRGB<float>* p = in + std::ptrdiff_t(y) * w;
        PixelRGB<float>* o = out + std::ptrdiff_t(y) * w;
        for (int32_t x = 0; x < w; ++x) o[x] = liftPixel(p[x], smoothed[x], curve);
      });
}

bool liftShadowsKeepingOverRange(ImageRGB& picture, float s, float k) {
  const std::int64_t n = picture.pixelCount();
  if (n == 0) return false;
  PixelRGB<float>* t = picture.data;
  std::atomic<bool> anyOver{false};
  parallelForRange(n, [&](std::int64_t begin, std::int64_t end) {
    bool over = false;
    for (std::int64_t i = begin; i < end && !over; ++i) over = t[i].r > 1.f || t[i].g > 1.f || t[i].b > 1.f;
    if (over) anyOver.store(true, std::memory_order_relaxed);
  });
  const bool keepOver = anyOver.load();
  // The lift sees every value clamped to [0, 1]; what lay above 1 is added back to its result.
  // Both are worked out from the pixel itself as it is lifted, so the excess needs no
  // picture-sized store.
  const auto clamp = [](float v) { return std::min(std::max(v, 0.f), 1.f); };
  const auto clamped = [&](const PixelRGB<float>& p) { return PixelRGB<float>{clamp(p.r), clamp(p.g), clamp(p.b)}; };
  const auto excess = [](float v) { return v > 1.f ? v - 1.f : 0.f; };
  const int32_t w = picture.width, h = picture.height;
  const float curve = 1.f - 0.65f * s;
  guidedFilterRows(
      w, h, float(w) * 0.0225f * k, 0.06f * s * 1.0f + 0.04f,
      [&](int32_t y, float* luma) {
        const PixelRGB<float>* p = t + std::ptrdiff_t(y) * w;
        for (int32_t x = 0; x < w; ++x) {
          const PixelRGB<float> c = clamped(p[x]);
          luma[x] = 0.3f * c.r + 0.587f * c.g + 0.113f * c.b;
        }
      },
      [&](int32_t y, const float* smoothed) {
        PixelRGB<float>* p = t + std::ptrdiff_t(y) * w;
        for (int32_t x = 0; x < w; ++x) {
          const PixelRGB<float> v = p[x];
          const PixelRGB<float> lifted = liftPixel(clamped(v), smoothed[x], curve);
          p[x] = keepOver ? PixelRGB<float>{lifted.r + excess(v.r), lifted.g + excess(v.g), lifted.b + excess(v.b)}
                          : lifted;
        }
      });
  return keepOver;
}

namespace {

// Inline, so that the band blend's pixel loop has no call per pixel.
inline float bandWeight(float e, const LuminanceBand& band) {
  if (!(e >= band.black && e <= band.white)) return 0.f;
  // Without an edge the band has hard borders: everything inside it keeps the change.
  if (!(band.edge > 0.f)) return 1.f;
  const float g = (e > band.white - band.edge ? band.white - e : e - band.black) * (1.f / band.edge);
  if (g < 0.5f) return 2.f * g * g;
  if (g < 1.f) return 1.f - 2.f * (g - 1.f) * (g - 1.f);
  return 1.f;
}

}  // namespace

float luminanceBandWeight(float e, const LuminanceBand& band) { return bandWeight(e, band); }

void blendLuminanceBand(const ImageRGB& source, ImageRGB& target, const LuminanceBand& band, float radius) {
  const std::int64_t n = source.pixelCount();
  if (n == 0) return;
  const int32_t w = source.width;
  guidedFilterRows(
      w, source.height, radius, kBandEps,
      [&](int32_t y, float* luma) {
        const PixelRGB<float>* s = source.row(y);
        for (int32_t x = 0; x < w; ++x) luma[x] = 0.299f * s[x].r + 0.587f * s[x].g + 0.114f * s[x].b;
      },
      [&](int32_t y, const float* smoothed) {
        const PixelRGB<float>* s = source.row(y);
        PixelRGB<float>* t = target.row(y);
        for (int32_t x = 0; x < w; ++x) {
          const float f = bandWeight(smoothed[x], band);
          t[x] = {s[x].r + (t[x].r - s[x].r) * f, s[x].g + (t[x].g - s[x].g) * f, s[x].b + (t[x].b - s[x].b) * f};
        }
      });
}

void blendBackInsideMask(const ImageRGB& source, ImageRGB& target, const float* mask) {
  const std::int64_t n = source.pixelCount();
  if (n == 0 || !mask) return;
  const PixelRGB<float>* s = source.data;
  PixelRGB<float>* t = target.data;
  parallelForRange(n, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t i = begin; i < end; ++i) {
      const float k = 1.f - mask[i];
      t[i] = {s[i].r + (t[i].r - s[i].r) * k, s[i].g + (t[i].g - s[i].g) * k, s[i].b + (t[i].b - s[i].b) * k};
    }
  });
}

}  // namespace xkral
