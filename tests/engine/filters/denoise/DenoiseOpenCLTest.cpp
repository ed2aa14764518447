// The OpenCL denoise processors on a CPU device (PoCL, admitted for tests by the internal
// switch) give the processor's picture within 1/255 on every pixel.
#include <gtest/gtest.h>

#include <memory>

#include "engine/filters/TiledDenoise.h"
#include "engine/opencl/OpenCLDevices.h"
#include "tests/engine/filters/denoise/DenoiseTestSupport.h"

namespace {

using namespace denoisetest;

// One context on the first CPU device of the run time, or none.
xkral::CLContextPtr cpuContext() {
  static xkral::CLContextPtr context = []() -> xkral::CLContextPtr {
    if (!xkral::loadOpenCLRuntime()) return nullptr;
    const auto devices = xkral::findOpenCLDevices(CL_DEVICE_TYPE_CPU);
    return devices.empty() ? nullptr : std::make_shared<xkral::CLContext>(devices.front(), 0);
  }();
  return context;
}

// The planes of `noisy` denoised by one processor through the filter driver.
std::vector<float> runOn(const hcim::TiledProcessorPtr& processor, const ImageRGB& noisy, float sigma, bool inPlace) {
  Planes p(noisy);
  std::vector<float> out(p.r.size() * 3);
  float* in[3] = {p.r.data(), p.g.data(), p.b.data()};
  float* o[3] = {out.data(), out.data() + p.r.size(), out.data() + 2 * p.r.size()};
  hcim::HIFilterDenoise filter(p.w, p.h, 0, in, p.y.data(), inPlace ? in : o, 3, sigma / 100.f);
  std::string error;
  EXPECT_TRUE(filter.runOn({processor}, nullptr, &error)) << error;
  if (inPlace) {
    std::copy(p.r.begin(), p.r.end(), o[0]);
    std::copy(p.g.begin(), p.g.end(), o[1]);
    std::copy(p.b.begin(), p.b.end(), o[2]);
  }
  return out;
}

TEST(DenoiseOpenCL, GivesTheProcessorsPictureWithinOneLevel) {
  ASSERT_TRUE(testsupport::haveTestData());
  const auto context = cpuContext();
  if (!context) GTEST_SKIP() << "no OpenCL CPU device";
  const ImageRGBPtr clean = loadPhoto("nofaces/skimage_coffee.png");
  ASSERT_TRUE(clean);
  for (bool fast : {false, true})
    for (float sigma : {10.f, 30.f}) {
      SCOPED_TRACE(std::string(fast ? "fast" : "normal") + " sigma " + std::to_string(sigma));
      const ImageRGBPtr noisy = addNoise(*clean, sigma, true, 3);
      hcim::TiledProcessorPtr device = fast ? std::make_shared<hcim::TiledProcessorDenoiseWHTFastOCL>(context)
                                            : std::make_shared<hcim::TiledProcessorDenoiseWHTOCL>(context);
      const auto gpu = runOn(device, *noisy, sigma, true);
      const auto cpu = runOn(std::make_shared<hcim::TiledProcessorDenoiseCPU>(fast), *noisy, sigma, false);
      EXPECT_LE(maxDifference(gpu, cpu), 1.f / 255.f);
    }
}

}  // namespace
