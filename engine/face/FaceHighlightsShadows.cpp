// engine/face/FaceHighlightsShadows.cpp: the two guided passes and the saturation restore.
#include "engine/face/FaceHighlightsShadows.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/filters/GuidedFilter.h"
#include "engine/filters/ShadowLift.h"
#include "engine/core/LumaWeights.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

// The smallest normal float. Guided values not above it skip the tone step, because a power of
// zero with a negative exponent would be infinite.
constexpr float kSmallest = 1.1754944e-38f;

inline float clamp01(float v) { return std::min(std::max(v, 0.f), 1.f); }
inline float lumaOf(float r, float g, float b) { return kLumaR * r + kLumaG * g + kLumaB * b; }

// The colour with its luminance replaced by l, its Cb and Cr kept.
PixelRGB<float> withLuma(float r, float g, float b, float l) {
  // The weights of each difference add up to practically zero, so a grey has no Cb or Cr and comes
  // out as l in all channels.
  const float cb = 0.5f * b - (0.33129999f * g + 0.16869999f * r);
  const float cr = 0.5f * r - 0.41870001f * g - 0.081299998f * b;
  return {l + 1.402f * cr, l - 0.34413999f * cb - 0.71414f * cr, l + 1.772f * cb};
}

// The exponent equals (1 - f) * (q - 1): it is 0 for f = 1, which gives 1 and changes nothing. For
// f below 1 and q between 0 and 1 the result exceeds 1: q = 0.25 and f = 0.5 give about 1.68.
inline float exponentBase(float q, float f) { return std::pow(q, (1.f - f) * q + f - 1.f); }

}  // namespace

PixelRGB<float> highlightPass(const PixelRGB<float>& in, float q, float f) {
  const float oR = std::max(in.r - 1.f, 0.f), oG = std::max(in.g - 1.f, 0.f), oB = std::max(in.b - 1.f, 0.f);
  PixelRGB<float> v{1.f - clamp01(in.r), 1.f - clamp01(in.g), 1.f - clamp01(in.b)};
  if (q > kSmallest) {
    const float beta = exponentBase(q, f);
    const float l = lumaOf(v.r, v.g, v.b);
    // A beta above 1 raises the inverted luminance, which darkens the pixel: beta 1.68 takes 0.5
    // to 0.67.
    v = withLuma(v.r, v.g, v.b, ((1.f - beta) * (1.f - l) + beta) * l);
  }
  return {1.f - v.r + oR, 1.f - v.g + oG, 1.f - v.b + oB};
}

PixelRGB<float> shadowPass(const PixelRGB<float>& in, float q, float f) {
  if (!(q > kSmallest)) return in;
  const float beta = exponentBase(q, f);
  const float l = lumaOf(in.r, in.g, in.b);
  // Luminances 0 and 1 stay fixed and those between move: beta 1.68 takes 0.25 to about 0.38.
  return withLuma(in.r, in.g, in.b, ((1.f - beta) * l + beta) * l);
}

PixelRGB<float> restoreSaturation(const PixelRGB<float>& source, const PixelRGB<float>& result) {
  const float sMax = std::max({source.r, source.g, source.b}), sMin = std::min({source.r, source.g, source.b});
  // A source without a positive maximum has no saturation to give.
  const float saturation = (sMax - sMin > 0.f && sMax > 0.f) ? (sMax - sMin) / sMax : 0.f;
  const float mx = std::max({result.r, result.g, result.b}), mn = std::min({result.r, result.g, result.b});
  const float d = mx - mn;
  float hue = 0.f;
  if (d > 0.f) {
    if (mx == result.r)
      hue = (result.g - result.b) / d + ((result.g - result.b) / d < 0.f ? 6.f : 0.f);
    else if (mx == result.g)
      hue = (result.b - result.r) / d + 2.f;
    else
      hue = (result.r - result.g) / d + 4.f;
  }
  // The value mx is kept and only the spread changes. A source of (0.8, 0.4, 0.2) gives saturation
  // 0.75.
  return hsvToRgb(hue, saturation, mx);
}

void faceHighlightsShadows(const PixelRGB<float>* input, PixelRGB<float>* result, int32_t width, int32_t height,
                           float h, float s, float t, float radiusScale, int32_t radiusWidth) {
  if (!input || !result || width <= 0 || height <= 0) return;
  // Negative highlights count double, so h = -1 gives f1 = 2.3 while h = 1 gives 0.35.
  const float h2 = h < 0.f ? 2.f * h : h;
  const double k = double(t) * 1.5;
  const float eps1 = float((double(h2) * k + 1.0) * 0.039999999);
  const float eps2 = float((double(s) * k + 1.0) * 0.039999999);
  // Taking the whole picture's width gives a part the same smoothing as the full picture: 4000
  // pixels at scale 1 give 90.
  const float radius = float(double(radiusWidth) * 0.022500001 * double(radiusScale));
  const float f1 = float(1.0 - double(h2) * 0.64999998);
  const float f2 = float(1.0 - double(s) * 0.64999998);

  const std::int64_t n = std::int64_t(width) * height;
  std::vector<float> p(static_cast<std::size_t>(n)), q(static_cast<std::size_t>(n));
  // Highlights, on the inverted picture.
  parallelFor(n, [&](std::int64_t i) {
    const PixelRGB<float>& c = input[i];
    // The 0.9 scales only the guide; highlightPass works out the pixel's own luminance without it.
    p[std::size_t(i)] = 0.9f * lumaOf(1.f - clamp01(c.r), 1.f - clamp01(c.g), 1.f - clamp01(c.b));
  });
  fastGuidedFilter(p.data(), q.data(), width, height, radius, eps1);
  parallelFor(n, [&](std::int64_t i) { result[i] = highlightPass(input[i], q[std::size_t(i)], f1); });

  // Shadows, on the result so far.
  parallelFor(n, [&](std::int64_t i) {
    const PixelRGB<float>& c = result[i];
    p[std::size_t(i)] = lumaOf(clamp01(c.r), clamp01(c.g), clamp01(c.b));
  });
  fastGuidedFilter(p.data(), q.data(), width, height, radius, eps2);
  // The saturation comes from input after result has been written by the first pass, so the two
  // buffers must not overlap.
  parallelFor(n, [&](std::int64_t i) { result[i] = restoreSaturation(input[i], shadowPass(result[i], q[std::size_t(i)], f2)); });
}

}  // namespace xkral
