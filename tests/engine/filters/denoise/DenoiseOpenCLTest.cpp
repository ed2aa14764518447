// The OpenCL denoise processors on a CPU device (PoCL, admitted for tests by the internal
// switch) give the processor's picture within 1/255 on every pixel.
#include <gtest/gtest.h>

#include <memory>

#include "engine/filters/BlockMatchKernels.h"
#include "engine/filters/TiledDenoise.h"
#include "engine/opencl/OpenCLDevices.h"
#include "tests/engine/filters/denoise/DenoiseTestSupport.h"

namespace {

using namespace denoisetest;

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
      const auto gpu = denoiseOn({device}, *noisy, sigma, true);
      // The fast form stacks 8 blocks, which the processor does when told to.
      auto processor = std::make_shared<hcim::TiledProcessorDenoiseCPU>();
      if (fast) processor->matchCount = xkral::bm::kFastDepth;
      const auto cpu = denoiseOn({processor}, *noisy, sigma, false);
      EXPECT_LE(maxDifference(gpu, cpu), 1.f / 255.f);
    }
}

}  // namespace
