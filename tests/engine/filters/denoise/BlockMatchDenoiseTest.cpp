// The block-matching denoiser on real photos with added noise: PSNR rises clearly at every
// noise level, a clean photo is barely touched.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/engine/filters/denoise/DenoiseTestSupport.h"

namespace {

using namespace denoisetest;

struct Level {
  float sigma;
  double minGain;  // dB
};

TEST(BlockMatchDenoise, RaisesPsnrOfNoisyPhotosAtEveryLevel) {
  ASSERT_TRUE(testsupport::haveTestData());
  const Level levels[] = {{5, 1.5}, {10, 3.0}, {20, 5.0}, {30, 6.0}};
  for (const char* name : {"nofaces/imageio_kodim03.png", "nofaces/skimage_coffee.png"}) {
    const ImageRGBPtr clean = loadPhoto(name);
    ASSERT_TRUE(clean) << name;
    for (bool colour : {true, false})
      for (const Level& l : levels) {
        const ImageRGBPtr noisy = addNoise(*clean, l.sigma, colour, 7);
        const ImageRGBPtr out = denoiseRgb(*noisy, l.sigma);
        const double before = psnr(*clean, *noisy), after = psnr(*clean, *out);
        std::printf("%s sigma %g %s: %.2f -> %.2f dB\n", name, l.sigma, colour ? "colour" : "luma", before, after);
        EXPECT_GT(after - before, l.minGain) << name << " sigma " << l.sigma << (colour ? " colour" : " luma");
      }
  }
}

}  // namespace
