#pragma once
// Pictures and records for the effect tests.
#include <cstdint>
#include <functional>
#include <random>

#include "engine/effects/Effect.h"
#include "engine/image/ImageData.h"

namespace effecttest {

using xkral::ImageRGB;
using xkral::ImageRGBPtr;
using xkral::PixelRGB;

inline ImageRGBPtr makePicture(int32_t w, int32_t h, const std::function<PixelRGB<float>(int32_t, int32_t)>& f) {
  auto img = ImageRGB::create(_Size_int{w, h}, xkral::kColourSpaceWorking);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) img->at(x, y) = f(x, y);
  return img;
}

inline ImageRGBPtr makeFlat(int32_t w, int32_t h, PixelRGB<float> c) {
  return makePicture(w, h, [c](int32_t, int32_t) { return c; });
}

/** Reproducible noise in [lo, hi) per channel. */
inline ImageRGBPtr makeNoise(int32_t w, int32_t h, float lo = 0.f, float hi = 1.f, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  return makePicture(w, h, [&](int32_t, int32_t) { return PixelRGB<float>{d(rng), d(rng), d(rng)}; });
}

/** A record over input with a fresh output of its size, filled with a marker so unwritten
 *  pixels show. */
inline xkral::EffectRenderRecord makeRecord(const ImageRGBPtr& input, ImageRGBPtr base = nullptr) {
  xkral::EffectRenderRecord r;
  r.input = input;
  r.output = ImageRGB::create(input->size(), PixelRGB<float>{-7.f, -7.f, -7.f}, input->colourSpace);
  r.base = std::move(base);
  r.region = _Rect_int{0, 0, input->width, input->height};
  return r;
}

}  // namespace effecttest
