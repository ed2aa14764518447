// Grey stays grey and clipped highlights come out neutral, on a synthetic DNG whose camera
// sees white as (0.5, 1, 0.7): clipped samples all read the white level whatever the colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DngWriter.h"
#include "engine/raw/ImageSourceRaw.h"
#include "support/TestData.h"

namespace xkral {
namespace {

// Four bands, each grey light at a level (1 = the white level of green): shadows, mid grey,
// green alone clipped, every colour clipped.
constexpr double kLevels[4] = {0.1, 0.3, 1.2, 3.0};

rawtest::DngContent bandedGrey(int width, int height) {
  rawtest::DngContent c;
  c.width = width;
  c.height = height;
  c.mosaic.resize(std::size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double level = kLevels[x * 4 / width];
      const int colour = (x & 1) + (y & 1);  // RGGB
      const double v = level * c.neutral[colour] * 60000.0;
      c.mosaic[std::size_t(y) * width + x] = uint16_t(std::min(65535.0, v));
    }
  return c;
}

TEST(RawHighlights, GreyStaysGreyAndClippedLightIsNeutral) {
  testsupport::ScratchDir dir("rawclip");
  const std::string path = dir.file("banded.dng");
  for (const int width : {256, 1800}) {  // the second also develops a reduced picture first
    SCOPED_TRACE(width);
    const int height = width / 2;
    rawtest::writeDng(path, bandedGrey(width, height));
    auto source = std::make_shared<ImageSourceRaw>(path, kOpenFlagsInterface & ~uint32_t(kOpenAutoDetections), nullptr);
    const ImageRGBPtr full = source->getFullImage();
    ASSERT_TRUE(full) << "the synthetic DNG did not develop";
    auto srgb = ImageRGB::create(full->size(), kColourSpaceSRGB);
    ASSERT_TRUE(full->convertTo(srgb));
    float previous = -1;
    for (int band = 0; band < 4; ++band) {
      SCOPED_TRACE(band);
      double r = 0, g = 0, b = 0;
      int n = 0;
      for (int y = srgb->height / 4; y < srgb->height * 3 / 4; ++y)
        for (int x = band * srgb->width / 4 + 12; x < (band + 1) * srgb->width / 4 - 12; ++x) {
          const auto& p = srgb->at(x, y);
          r += p.r, g += p.g, b += p.b, ++n;
        }
      r /= n, g /= n, b /= n;
      EXPECT_NEAR(r, g, 0.03) << r << " " << g << " " << b;
      EXPECT_NEAR(b, g, 0.03) << r << " " << g << " " << b;
      EXPECT_GT(g, previous);  // brighter light, brighter grey
      previous = float(g);
    }
  }
}

}  // namespace
}  // namespace xkral
