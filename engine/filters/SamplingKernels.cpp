// engine/filters/SamplingKernels.cpp: normalised bilinear sampling.
#include "engine/filters/SamplingKernels.h"

#include <algorithm>

namespace xkral {

namespace {

// The cell's first index along one axis of n pixels and the fraction into it.
inline void cellOf(float position, int32_t n, int32_t& index, float& fraction) {
  // "p > 0 ? p : 0" also turns a NaN into 0.
  const float p = position > 0.f ? position : 0.f;
  const float top = std::max(static_cast<float>(n) - 2.f, 0.f);
  index = static_cast<int32_t>(std::min(top, p));
  fraction = p - static_cast<float>(index);
}

}  // namespace

PixelRGB<float> sampleBilinearRGB(float u, float v, int32_t width, int32_t height, const PixelRGB<float>* pixels,
                                  int32_t edge) {
  if (!pixels || width <= 0 || height <= 0) return {0.f, 0.f, 0.f};
  const float x = static_cast<float>(width - edge) * u;
  const float y = static_cast<float>(height - edge) * v;
  int32_t x0, y0;
  float fx, fy;
  cellOf(x, width, x0, fx);
  cellOf(y, height, y0, fy);
  const int32_t x1 = std::min(x0 + 1, width - 1);
  const int32_t y1 = std::min(y0 + 1, height - 1);
  const PixelRGB<float>& p00 = pixels[std::ptrdiff_t(y0) * width + x0];
  const PixelRGB<float>& p10 = pixels[std::ptrdiff_t(y0) * width + x1];
  const PixelRGB<float>& p01 = pixels[std::ptrdiff_t(y1) * width + x0];
  const PixelRGB<float>& p11 = pixels[std::ptrdiff_t(y1) * width + x1];
  const float w11 = fy * fx;
  const float w00 = (1.f - fy) * (1.f - fx);
  const float w10 = (1.f - fy) * fx;
  const float w01 = (1.f - fx) * fy;
  return {p11.r * w11 + (w00 * p00.r + w10 * p10.r + w01 * p01.r),
          p11.g * w11 + (w00 * p00.g + w10 * p10.g + w01 * p01.g),
          p11.b * w11 + (w00 * p00.b + w10 * p10.b + w01 * p01.b)};
}

}  // namespace xkral
