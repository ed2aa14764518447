// Noise reduction of Bayer data: the four colour positions denoised as half-size planes in a
// variance-stabilised domain; the result keeps the chroma of the denoised mosaic and the luma
// of the noisy one (optionally filtered once more).
#include <algorithm>
#include <emmintrin.h>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/filters/HIFilter.h"
#include "engine/parallel/Parallel.h"
#include "engine/raw/BayerDemosaic.h"
#include "engine/raw/RawImageData.h"
#include "engine/raw/RawLargeBlocks.h"

namespace xkral {

void rawNoiseBlendRow(PixelRGB<float>* row, const float* l, const float* lf, int32_t w, float strength) {
  const float k = 1.52f / strength;
  auto U = [k](float t) {
    const float s = 255.0f * t / k;
    return (s * s * s * s - 1000.0f) / 65535.0f;
  };
  // Four pixels a step: each lane the operations of the pixel-by-pixel form below, in its order.
  const __m128 kk = _mm_set1_ps(k);
  auto U4 = [&](__m128 t) {
    const __m128 s = _mm_div_ps(_mm_mul_ps(_mm_set1_ps(255.0f), t), kk);
    const __m128 s4 = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(s, s), s), s);
    return _mm_div_ps(_mm_sub_ps(s4, _mm_set1_ps(1000.0f)), _mm_set1_ps(65535.0f));
  };
  auto times = [](float c, __m128 v) { return _mm_mul_ps(_mm_set1_ps(c), v); };
  int32_t x = 0;
  for (; x + 4 <= w; x += 4) {
    alignas(16) float r[4], g[4], b[4];
    for (int i = 0; i < 4; ++i) r[i] = row[x + i].r, g[i] = row[x + i].g, b[i] = row[x + i].b;
    const __m128 pr = _mm_load_ps(r), pg = _mm_load_ps(g), pb = _mm_load_ps(b);
    const __m128 cr = _mm_sub_ps(_mm_sub_ps(times(0.5f, pr), times(0.419f, pg)), times(0.081f, pb));
    const __m128 cb = _mm_sub_ps(_mm_sub_ps(times(0.5f, pb), times(0.331f, pg)), times(0.169f, pr));
    const __m128 lx = _mm_loadu_ps(l + x);
    const __m128 y = _mm_add_ps(lx, times(0.69999f, _mm_sub_ps(_mm_loadu_ps(lf + x), lx)));
    _mm_store_ps(r, U4(_mm_add_ps(y, times(1.402f, cr))));
    _mm_store_ps(g, U4(_mm_sub_ps(_mm_sub_ps(y, times(0.344f, cb)), times(0.714f, cr))));
    _mm_store_ps(b, U4(_mm_add_ps(y, times(1.772f, cb))));
    for (int i = 0; i < 4; ++i) row[x + i] = {r[i], g[i], b[i]};
  }
  for (; x < w; ++x) {
    const PixelRGB<float> p = row[x];
    const float cr = 0.5f * p.r - 0.419f * p.g - 0.081f * p.b;
    const float cb = 0.5f * p.b - 0.331f * p.g - 0.169f * p.r;
    const float y = l[x] + 0.69999f * (lf[x] - l[x]);
    row[x] = {U(y + 1.402f * cr), U(y - 0.344f * cb - 0.714f * cr), U(y + 1.772f * cb)};
  }
}

void denoiseRaw(float* samples, PixelRGB<float>* rgb, int32_t w, int32_t h, int px, int py, float strength,
                const RawCancelFlag& cancel, bool denoiseFilterEnabled, bool transformed) {
  const int32_t hw = w / 2, hh = h / 2;
  if (!rawDenoiseRuns(w, h, strength)) {
    preprocessCfaInPlace(samples, rgb, w, h, px, py);
    return;
  }
  hcim::registerTiledProcessors();
  // The second run's tiles reuse the first's buffers and pages instead of faulting fresh ones
  // in; the demosaic between them takes no block of its own.
  const hcim::KeptTileWorkspaces keptTiles;
  const std::size_t n = std::size_t(w) * h, hn = std::size_t(hw) * hh;
  // The transformed mosaic replaces the samples. One block holds the four half planes and,
  // once they are denoised, the luma.
  float* const mosaic = samples;
  // Not zeroed: every value of these blocks is written by the workers before it is read.
  LargeBlock<float> work = newLargeBlock<float>(std::max(n, 4 * hn));
  float* planes[4] = {work.get(), work.get() + hn, work.get() + 2 * hn, work.get() + 3 * hn};
  LargeBlock<float> denoised = newLargeBlock<float>(4 * hn);
  auto halfIndex = [&](int32_t x, int32_t y) {
    return std::size_t(std::min(y / 2, hh - 1)) * hw + std::size_t(std::min(x / 2, hw - 1));
  };
  // The guide lives in the picture's block, which the first demosaic fills only after the
  // denoise: no block of its own.
  float* const guide = &rgb[0].r;
  auto transformRow = [&](int32_t y) {
    float* m = mosaic + std::size_t(y) * w;
    if (!transformed)
      for (int32_t x = 0; x < w; ++x) m[x] = rawNoiseTransform(m[x], strength);
  };
  // A pair of rows a task: the four half planes of its half row, then their guide.
  parallelFor(hh, [&](int64_t k) {
    for (int32_t y = int32_t(2 * k); y < int32_t(2 * k + 2); ++y) {
      transformRow(y);
      const float* m = mosaic + std::size_t(y) * w;
      float* even = planes[2 * (y & 1)] + std::size_t(k) * hw;
      float* odd = planes[2 * (y & 1) + 1] + std::size_t(k) * hw;
      for (int32_t i = 0; i < hw; ++i) even[i] = m[2 * i], odd[i] = m[2 * i + 1];
    }
    for (std::size_t i = std::size_t(k) * hw, end = i + std::size_t(hw); i < end; ++i) {
      const float a = planes[0][i], b = planes[1][i], c = planes[2][i], d = planes[3][i];
      guide[i] = (std::max({a, b, c, d}) + std::min({a, b, c, d})) / 2;
    }
  });
  if (h % 2) transformRow(h - 1);  // no half position of its own
  {
    float* out[4] = {denoised.get(), denoised.get() + hn, denoised.get() + 2 * hn, denoised.get() + 3 * hn};
    hcim::denoiseImage(planes, guide, out, 4, hw, hh, strength * 0.0046f, false);
  }
  // Between the stages: a close stops the development here instead of after the last one.
  throwIfRawCancelled(cancel, "error");

  // The mosaic is rebuilt from the denoised planes below: the noisy demosaic may use it up. It
  // leaves the luma of its picture in the work block.
  float* const luma = work.get();
  BayerPassExtras noisy;
  noisy.luma = luma;
  preprocessCfaInPlace(mosaic, rgb, w, h, px, py, noisy);
  throwIfRawCancelled(cancel, "error");
  // The denoised mosaic is written row by row as the demosaic encodes it.
  BayerPassExtras clean;
  clean.fillRow = [&](int32_t y, float* row) {
    for (int32_t x = 0; x < w; ++x) row[x] = denoised[std::size_t(2 * (y & 1) + (x & 1)) * hn + halfIndex(x, y)];
  };
  preprocessCfaInPlace(mosaic, rgb, w, h, px, py, clean);
  denoised.reset();
  throwIfRawCancelled(cancel, "error");
  const float* smooth = luma;
  if (denoiseFilterEnabled) {
    // The mosaic is spent: it takes the filtered luma.
    float* lumaIn[1] = {luma};
    float* lumaOut[1] = {mosaic};
    hcim::denoiseImage(lumaIn, luma, lumaOut, 1, w, h, strength * 0.0003f, false);
    smooth = mosaic;
    throwIfRawCancelled(cancel, "error");
  }
  parallelFor(h, [&](int64_t yy) {
    rawNoiseBlendRow(rgb + std::size_t(yy) * w, luma + std::size_t(yy) * w, smooth + std::size_t(yy) * w, w, strength);
    throwIfRawCancelled(cancel);
  });
}

}  // namespace xkral
