// Helpers of the denoise tests: real photos in sRGB, added Gaussian noise, PSNR and SSIM.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/HIFilter.h"
#include "engine/image/ImageData.h"
#include "engine/opencl/OpenCLDevices.h"
#include "engine/raw/ImageReader.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/TestData.h"

namespace denoisetest {

using xkral::ImageRGB;
using xkral::ImageRGBPtr;
using Pixel = xkral::PixelRGB<float>;

/** A real photo as sRGB floats (0 to 1); empty when it cannot be read. */
inline ImageRGBPtr loadPhoto(const std::string& relative) {
  xkral::OpenResult opened =
      xkral::ImageReader::instance().read(testsupport::testDataPath(relative), {0, 0}, 0, nullptr);
  if (opened.status != xkral::kImageOk) return nullptr;
  const _Size_int size{opened.image->width(), opened.image->height()};
  ImageRGBPtr working = opened.image->getImage(size, opened.image->bounds());
  if (!working) return nullptr;
  ImageRGBPtr srgb = ImageRGB::create(size, xkral::kColourSpaceSRGB);
  if (!working->convertTo(srgb)) return nullptr;
  srgb->clamp01();
  return srgb;
}

/** Gaussian noise of σ (on 0–255) added to every channel on its own (colour noise) or the
 *  same to the three channels (luminance noise). */
inline ImageRGBPtr addNoise(const ImageRGB& clean, float sigma255, bool colour, unsigned seed) {
  auto noisy = ImageRGB::copyOf(clean);
  std::mt19937 gen(seed);
  std::normal_distribution<float> n(0.f, sigma255 / 255.f);
  for (int64_t i = 0; i < noisy->pixelCount(); ++i) {
    Pixel& p = noisy->data[i];
    if (colour) {
      p.r += n(gen);
      p.g += n(gen);
      p.b += n(gen);
    } else {
      const float v = n(gen);
      p.r += v;
      p.g += v;
      p.b += v;
    }
  }
  return noisy;
}

/** PSNR in dB on a 0–1 scale, every channel. */
inline double psnr(const ImageRGB& a, const ImageRGB& b) {
  double se = 0;
  const auto* x = &a.data[0].r;
  const auto* y = &b.data[0].r;
  const int64_t n = a.pixelCount() * 3;
  for (int64_t i = 0; i < n; ++i) se += double(x[i] - y[i]) * double(x[i] - y[i]);
  return 10.0 * std::log10(1.0 / (se / double(n)));
}

/** The planes of an image and its clamped luma guide, and the image back from planes. */
struct Planes {
  int32_t w = 0, h = 0;
  std::vector<float> r, g, b, y;
  explicit Planes(const ImageRGB& img) : w(img.width), h(img.height) {
    const std::size_t n = std::size_t(img.pixelCount());
    r.resize(n);
    g.resize(n);
    b.resize(n);
    y.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const Pixel& p = img.data[i];
      r[i] = p.r;
      g[i] = p.g;
      b[i] = p.b;
      y[i] = std::fmin(1.f, std::fmax(0.f, 0.299f * p.r + 0.587f * p.g + 0.114f * p.b));
    }
  }
  ImageRGBPtr image() const {
    auto img = ImageRGB::create(_Size_int{w, h}, xkral::kColourSpaceSRGB);
    for (std::size_t i = 0; i < r.size(); ++i) img->data[i] = Pixel{r[i], g[i], b[i]};
    return img;
  }
};

/** The block-matching denoise of an RGB picture guided by its luma, in place. */
inline ImageRGBPtr denoiseRgb(const ImageRGB& noisy, float sigma255, bool fast = false) {
  Planes p(noisy);
  float* planes[3] = {p.r.data(), p.g.data(), p.b.data()};
  hcim::denoiseImage(planes, p.y.data(), planes, 3, p.w, p.h, sigma255 / 100.f, fast);
  return p.image();
}

/** The R, G, B planes of `noisy` (one after the other) denoised on exactly these processors
 *  through the filter driver, in place or into separate planes. */
inline std::vector<float> denoiseOn(const std::vector<hcim::TiledProcessorPtr>& processors, const ImageRGB& noisy,
                                    float sigma255, bool inPlace) {
  Planes p(noisy);
  const std::size_t n = p.r.size();
  std::vector<float> out(n * 3);
  float* in[3] = {p.r.data(), p.g.data(), p.b.data()};
  float* o[3] = {out.data(), out.data() + n, out.data() + 2 * n};
  hcim::HIFilterDenoise filter(p.w, p.h, 0, in, p.y.data(), inPlace ? in : o, 3, sigma255 / 100.f);
  std::string error;
  if (!filter.runOn(processors, nullptr, &error)) ADD_FAILURE() << error;
  if (inPlace)
    for (int c = 0; c < 3; ++c) std::copy(in[c], in[c] + n, o[c]);
  return out;
}

/** One context on the first CPU device of the OpenCL run time (PoCL here), or none. */
inline xkral::CLContextPtr cpuContext() {
  static xkral::CLContextPtr context = []() -> xkral::CLContextPtr {
    if (!xkral::loadOpenCLRuntime()) return nullptr;
    const auto devices = xkral::findOpenCLDevices(CL_DEVICE_TYPE_CPU);
    return devices.empty() ? nullptr : std::make_shared<xkral::CLContext>(devices.front(), 0);
  }();
  return context;
}

using testsupport::maxDifference;

}  // namespace denoisetest
