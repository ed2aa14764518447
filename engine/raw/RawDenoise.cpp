// Noise reduction of Bayer data: the four colour positions denoised as half-size planes in a
// variance-stabilised domain; the result keeps the chroma of the denoised mosaic and the luma
// of the noisy one (optionally filtered once more).
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/filters/HIFilter.h"
#include "engine/parallel/Parallel.h"
#include "engine/raw/RawImageData.h"

namespace xkral {

void denoiseRaw(const float* samples, PixelRGB<float>* rgb, int32_t w, int32_t h, int px, int py, float strength,
                const RawCancelFlag& cancel, bool denoiseFilterEnabled) {
  const int32_t hw = w / 2, hh = h / 2;
  if (strength <= 0 || hw < 1 || hh < 1) {
    preprocessCfa(samples, rgb, w, h, px, py);
    return;
  }
  hcim::registerTiledProcessors();
  const float k = 1.52f / strength;
  auto T = [k](float v) { return std::pow(std::max(65535.0f * v + 1000.0f, 0.0f), 0.25f) * k / 255.0f; };
  auto U = [k](float t) {
    const float s = 255.0f * t / k;
    return (s * s * s * s - 1000.0f) / 65535.0f;
  };
  const std::size_t n = std::size_t(w) * h, hn = std::size_t(hw) * hh;
  std::vector<float> mosaic(n);
  std::vector<std::vector<float>> planes(4, std::vector<float>(hn)), denoised(4, std::vector<float>(hn));
  auto halfIndex = [&](int32_t x, int32_t y) {
    return std::size_t(std::min(y / 2, hh - 1)) * hw + std::size_t(std::min(x / 2, hw - 1));
  };
  parallelFor(h, [&](int64_t yy) {
    const int32_t y = int32_t(yy);
    for (int32_t x = 0; x < w; ++x) {
      const float t = T(samples[std::size_t(y) * w + x]);
      mosaic[std::size_t(y) * w + x] = t;
      // Only the sample that owns a half position writes it.
      if (x / 2 < hw && y / 2 < hh) planes[std::size_t(2 * (y & 1) + (x & 1))][halfIndex(x, y)] = t;
    }
  });
  std::vector<float> guide(hn);
  parallelForRange(int64_t(hn), [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) {
      const float a = planes[0][i], b = planes[1][i], c = planes[2][i], d = planes[3][i];
      guide[std::size_t(i)] = (std::max({a, b, c, d}) + std::min({a, b, c, d})) / 2;
    }
  });
  float* in[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
  float* out[4] = {denoised[0].data(), denoised[1].data(), denoised[2].data(), denoised[3].data()};
  hcim::denoiseImage(in, guide.data(), out, 4, hw, hh, strength * 0.0046f, false);

  preprocessCfa(mosaic.data(), rgb, w, h, px, py);
  std::vector<float> luma(n);
  parallelForRange(int64_t(n), [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) luma[std::size_t(i)] = 0.299f * rgb[i].r + 0.587f * rgb[i].g + 0.114f * rgb[i].b;
  });
  parallelFor(h, [&](int64_t yy) {
    const int32_t y = int32_t(yy);
    for (int32_t x = 0; x < w; ++x)
      mosaic[std::size_t(y) * w + x] = denoised[std::size_t(2 * (y & 1) + (x & 1))][halfIndex(x, y)];
  });
  preprocessCfa(mosaic.data(), rgb, w, h, px, py);
  std::vector<float> filtered;
  const std::vector<float>* smooth = &luma;
  if (denoiseFilterEnabled) {
    filtered.resize(n);
    float* lumaIn[1] = {luma.data()};
    float* lumaOut[1] = {filtered.data()};
    hcim::denoiseImage(lumaIn, luma.data(), lumaOut, 1, w, h, strength * 0.0003f, false);
    smooth = &filtered;
  }
  parallelFor(h, [&](int64_t yy) {
    PixelRGB<float>* row = rgb + std::size_t(yy) * w;
    const float* l = luma.data() + std::size_t(yy) * w;
    const float* lf = smooth->data() + std::size_t(yy) * w;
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
