#pragma once
// Generated pictures, controllable effects and BMP readers for the renderer, processor and
// processing-run tests.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/effects/Effect.h"
#include "engine/image/ColourManagement.h"
#include "engine/image/Image.h"
#include "engine/image/ImageSource.h"
#include "engine/core/EngineState.h"
#include "engine/processing/render/StepImages.h"

namespace xkral::rendertest {

/** A smooth gradient with a different ramp per channel, values inside (0, 1). */
inline ImageRGBPtr gradient(int w, int h, int32_t colourSpace = kColourSpaceWorking) {
  auto img = ImageRGB::create({w, h}, colourSpace);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img->at(x, y) = PixelRGB<float>{0.1f + 0.8f * float(x) / float(std::max(w - 1, 1)),
                                      0.1f + 0.8f * float(y) / float(std::max(h - 1, 1)),
                                      0.3f + 0.4f * float((x + y) % 7) / 6.0f};
  return img;
}

inline ImagePtr openPicture(const ImageRGBPtr& picture) {
  return std::make_shared<Image>(std::make_shared<ImageSource>(picture, std::make_shared<ImageMetadata>()));
}

inline ImagePtr openGradient(int w, int h) { return openPicture(gradient(w, h)); }

/** Adds "Amount" / 100 to every channel (active once Amount is not 0); counts its runs and
 *  keeps the last region, third image and context it was given. */
class AddEffect : public Effect {
public:
  explicit AddEffect(const std::string& id = "TestAddEffect") { finishConstruction(id); }
  void defineParameters(ParameterList& list) const override {
    static const ParameterSpec kParams[] = {{"Amount", -100.f, 100.f, 0.f, false}};
    appendParameters(list, kParams);
  }
  bool Apply(const EffectRenderRecord& record) override {
    ++runs;
    lastRegion = record.region;
    lastBase = record.base;
    lastReference = primaryInput() ? primaryInput()->reference : nullptr;
    const float d = parameterValue("Amount") / 100.0f;
    for (int64_t i = 0; i < record.input->pixelCount(); ++i) {
      const auto& p = record.input->data[i];
      record.output->data[i] = PixelRGB<float>{p.r + d, p.g + d, p.b + d};
    }
    return true;
  }
  int runs = 0;
  _Rect_int lastRegion{0, 0, 0, 0};
  ImageRGBPtr lastBase;
  ImageRGBPtr lastReference;
};

inline std::shared_ptr<AddEffect> addEffect(float amount, const std::string& id = "TestAddEffect") {
  auto e = std::make_shared<AddEffect>(id);
  e->setParameterValue("Amount", amount);
  return e;
}

/** Clears the step images and the stop flag, and puts the switches and progress back to their
 *  start values, before and after each test. */
inline void resetEngineState() {
  clearSlideImages();
  auto& s = engineState();
  s.autoCorrectionEnabled = true;
  s.faceEnhanceEnabled = true;
  s.eyesEnlargeEnabled = true;
  s.lutStyleIndex = -1;
  s.enhanceStrength = 10;
  setRunState(1, false);
}

// BMP file image fields (little-endian).
inline uint32_t u32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t u16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

/** Checks the header of a 24-bit bottom-up BMP of width × height; empty when valid, else what
 *  is wrong. */
inline std::string bmpProblem(const unsigned char* bmp, int32_t width, int32_t height) {
  if (!bmp) return "no image";
  const uint32_t stride = (uint32_t(width) * 3 + 3) / 4 * 4;
  if (bmp[0] != 'B' || bmp[1] != 'M') return "no BM signature";
  if (u32(bmp + 2) != 54 + stride * uint32_t(height)) return "file size " + std::to_string(u32(bmp + 2));
  if (u32(bmp + 6) != 0) return "reserved field";
  if (u32(bmp + 10) != 54) return "pixel offset";
  if (u32(bmp + 14) != 40) return "information header size";
  if (int32_t(u32(bmp + 18)) != width) return "width " + std::to_string(u32(bmp + 18));
  if (int32_t(u32(bmp + 22)) != height) return "height " + std::to_string(u32(bmp + 22));
  if (u16(bmp + 26) != 1) return "planes";
  if (u16(bmp + 28) != 24) return "bits per pixel";
  if (u32(bmp + 30) != 0) return "compression";
  if (u32(bmp + 34) != stride * uint32_t(height)) return "image size";
  for (int i = 38; i < 54; ++i)
    if (bmp[i] != 0) return "resolution and colour fields";
  return {};
}

/** Blue, green, red bytes of pixel (x, y), y counted from the top row. */
struct Bgr {
  int b, g, r;
};
inline Bgr bmpPixel(const unsigned char* bmp, int32_t x, int32_t y) {
  const int32_t width = int32_t(u32(bmp + 18));
  const int32_t height = int32_t(u32(bmp + 22));
  const uint32_t stride = (uint32_t(width) * 3 + 3) / 4 * 4;
  const unsigned char* p = bmp + 54 + std::size_t(height - 1 - y) * stride + std::size_t(x) * 3;
  return Bgr{p[0], p[1], p[2]};
}

/** The bytes a step image holds for a working-space pixel (trunc of sRGB × 255). */
inline Bgr expectedBytes(PixelRGB<float> working) {
  const PixelRGB<float> v = melissaToSrgbPixel(working);
  auto byte = [](float c) { return c <= 0 ? 0 : c >= 1 ? 255 : int(c * 255.0f); };
  return Bgr{byte(v.b), byte(v.g), byte(v.r)};
}

inline bool nearBytes(const Bgr& a, const Bgr& b, int tolerance = 1) {
  return std::abs(a.b - b.b) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.r - b.r) <= tolerance;
}

}  // namespace xkral::rendertest
