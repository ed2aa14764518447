// Noise reduction of Bayer data: the four colour positions denoised as half-size planes in a
// variance-stabilised domain; the result keeps the chroma of the denoised mosaic and the luma
// of the noisy one (optionally filtered once more).
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/filters/HIFilter.h"
#include "engine/parallel/Parallel.h"
#include "engine/raw/RawImageData.h"

namespace xkral {

void denoiseRaw(float* samples, PixelRGB<float>* rgb, int32_t w, int32_t h, int px, int py, float strength,
                const RawCancelFlag& cancel, bool denoiseFilterEnabled, bool transformed) {
  const int32_t hw = w / 2, hh = h / 2;
  if (!rawDenoiseRuns(w, h, strength)) {
    preprocessCfaInPlace(samples, rgb, w, h, px, py);
    return;
  }
  hcim::registerTiledProcessors();
  const float k = 1.52f / strength;
  auto U = [k](float t) {
    const float s = 255.0f * t / k;
    return (s * s * s * s - 1000.0f) / 65535.0f;
  };
  const std::size_t n = std::size_t(w) * h, hn = std::size_t(hw) * hh;
  // The transformed mosaic replaces the samples. One block holds the four half planes and,
  // once they are denoised, the luma.
  float* const mosaic = samples;
  // Not zeroed: every value of these blocks is written by the workers before it is read.
  std::unique_ptr<float[]> work(new float[std::max(n, 4 * hn)]);
  float* planes[4] = {work.get(), work.get() + hn, work.get() + 2 * hn, work.get() + 3 * hn};
  std::unique_ptr<float[]> denoised(new float[4 * hn]);
  auto halfIndex = [&](int32_t x, int32_t y) {
    return std::size_t(std::min(y / 2, hh - 1)) * hw + std::size_t(std::min(x / 2, hw - 1));
  };
  parallelFor(h, [&](int64_t yy) {
    const int32_t y = int32_t(yy);
    for (int32_t x = 0; x < w; ++x) {
      float t = samples[std::size_t(y) * w + x];
      if (!transformed) {
        t = rawNoiseTransform(t, strength);
        mosaic[std::size_t(y) * w + x] = t;
      }
      // Only the sample that owns a half position writes it.
      if (x / 2 < hw && y / 2 < hh) planes[2 * (y & 1) + (x & 1)][halfIndex(x, y)] = t;
    }
  });
  {
    std::unique_ptr<float[]> guide(new float[hn]);
    parallelForRange(int64_t(hn), [&](int64_t begin, int64_t end) {
      for (int64_t i = begin; i < end; ++i) {
        const float a = planes[0][i], b = planes[1][i], c = planes[2][i], d = planes[3][i];
        guide[std::size_t(i)] = (std::max({a, b, c, d}) + std::min({a, b, c, d})) / 2;
      }
    });
    float* out[4] = {denoised.get(), denoised.get() + hn, denoised.get() + 2 * hn, denoised.get() + 3 * hn};
    hcim::denoiseImage(planes, guide.get(), out, 4, hw, hh, strength * 0.0046f, false);
  }
  // Between the stages: a close stops the development here instead of after the last one.
  throwIfRawCancelled(cancel, "error");

  // The mosaic is rebuilt from the denoised planes below: the noisy demosaic may use it up.
  preprocessCfaInPlace(mosaic, rgb, w, h, px, py);
  throwIfRawCancelled(cancel, "error");
  float* const luma = work.get();
  parallelForRange(int64_t(n), [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) luma[i] = 0.299f * rgb[i].r + 0.587f * rgb[i].g + 0.114f * rgb[i].b;
  });
  parallelFor(h, [&](int64_t yy) {
    const int32_t y = int32_t(yy);
    for (int32_t x = 0; x < w; ++x)
      mosaic[std::size_t(y) * w + x] = denoised[std::size_t(2 * (y & 1) + (x & 1)) * hn + halfIndex(x, y)];
  });
  denoised.reset();
  preprocessCfaInPlace(mosaic, rgb, w, h, px, py);
  throwIfRawCancelled(cancel, "error");
  std::unique_ptr<float[]> filtered;
  const float* smooth = luma;
  if (denoiseFilterEnabled) {
    filtered.reset(new float[n]);
    float* lumaIn[1] = {luma};
    float* lumaOut[1] = {filtered.get()};
    hcim::denoiseImage(lumaIn, luma, lumaOut, 1, w, h, strength * 0.0003f, false);
    smooth = filtered.get();
    throwIfRawCancelled(cancel, "error");
  }
  parallelFor(h, [&](int64_t yy) {
    PixelRGB<float>* row = rgb + std::size_t(yy) * w;
    const float* l = luma + std::size_t(yy) * w;
    const float* lf = smooth + std::size_t(yy) * w;
    for (int32_t x = 0; x < w; ++x) {
      const PixelRGB<float> p = row[x];
      const float cr = 0.5f * p.r - 0.419f * p.g - 0.081f * p.b;
      const float cb = 0.5f * p.b - 0.331f * p.g - 0.169f * p.r;
      const float y = l[x] + 0.69999f * (lf[x] - l[x]);
      row[x] = {U(y + 1.402f * cr), U(y - 0.344f * cb - 0.714f * cr), U(y + 1.772f * cb)};
    }
    throwIfRawCancelled(cancel);
  });
}

}  // namespace xkral
