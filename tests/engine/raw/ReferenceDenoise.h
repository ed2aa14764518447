#pragma once
// The RAW noise reduction as it ran before its passes were folded into the demosaics: each step
// a pass of its own over fresh blocks. The reference the development must match bit for bit.
#include <algorithm>
#include <memory>

#include "engine/filters/HIFilter.h"
#include "engine/parallel/Parallel.h"
#include "engine/raw/RawImageData.h"

namespace xkral {
namespace referencedenoise {

inline void denoiseRaw(float* samples, PixelRGB<float>* rgb, int32_t w, int32_t h, int px, int py, float strength,
                       bool denoiseFilterEnabled, bool transformed) {
  const int32_t hw = w / 2, hh = h / 2;
  if (!rawDenoiseRuns(w, h, strength)) {
    preprocessCfaInPlace(samples, rgb, w, h, px, py);
    return;
  }
  hcim::registerTiledProcessors();
  const std::size_t n = std::size_t(w) * h, hn = std::size_t(hw) * hh;
  float* const mosaic = samples;
  std::unique_ptr<float[]> work(new float[std::max(n, 4 * hn)]);
  float* planes[4] = {work.get(), work.get() + hn, work.get() + 2 * hn, work.get() + 3 * hn};
  std::unique_ptr<float[]> denoised(new float[4 * hn]);
  auto halfIndex = [&](int32_t x, int32_t y) {
    return std::size_t(std::min(y / 2, hh - 1)) * hw + std::size_t(std::min(x / 2, hw - 1));
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      float t = samples[std::size_t(y) * w + x];
      if (!transformed) {
        t = rawNoiseTransform(t, strength);
        mosaic[std::size_t(y) * w + x] = t;
      }
      if (x / 2 < hw && y / 2 < hh) planes[2 * (y & 1) + (x & 1)][halfIndex(x, y)] = t;
    }
  {
    std::unique_ptr<float[]> guide(new float[hn]);
    for (std::size_t i = 0; i < hn; ++i) {
      const float a = planes[0][i], b = planes[1][i], c = planes[2][i], d = planes[3][i];
      guide[i] = (std::max({a, b, c, d}) + std::min({a, b, c, d})) / 2;
    }
    float* out[4] = {denoised.get(), denoised.get() + hn, denoised.get() + 2 * hn, denoised.get() + 3 * hn};
    hcim::denoiseImage(planes, guide.get(), out, 4, hw, hh, strength * 0.0046f, false);
  }
  preprocessCfaInPlace(mosaic, rgb, w, h, px, py);
  float* const luma = work.get();
  for (std::size_t i = 0; i < n; ++i) luma[i] = 0.299f * rgb[i].r + 0.587f * rgb[i].g + 0.114f * rgb[i].b;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      mosaic[std::size_t(y) * w + x] = denoised[std::size_t(2 * (y & 1) + (x & 1)) * hn + halfIndex(x, y)];
  denoised.reset();
  preprocessCfaInPlace(mosaic, rgb, w, h, px, py);
  std::unique_ptr<float[]> filtered;
  const float* smooth = luma;
  if (denoiseFilterEnabled) {
    filtered.reset(new float[n]);
    float* lumaIn[1] = {luma};
    float* lumaOut[1] = {filtered.get()};
    hcim::denoiseImage(lumaIn, luma, lumaOut, 1, w, h, strength * 0.0003f, false);
    smooth = filtered.get();
  }
  for (int32_t y = 0; y < h; ++y)
    rawNoiseBlendRow(rgb + std::size_t(y) * w, luma + std::size_t(y) * w, smooth + std::size_t(y) * w, w, strength);
}

}  // namespace referencedenoise
}  // namespace xkral
