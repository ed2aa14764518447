// The eye sharpening: edges inside the mask grow steeper, nothing outside it moves.
#include "engine/face/EyeSharpening.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/face/FaceMasks.h"
#include "engine/filters/Gaussian.h"
#include "FaceRetouchSupport.h"

namespace xkral {
namespace {

using facetest::filledImage;
using facetest::samePixel;

TEST(EyeSharpening, SharpensEdgesInsideTheMaskOnly) {
  EXPECT_EQ(gaussianKernel(5.f).size(), 11u);
  EXPECT_EQ(gaussianKernel(8.f).size(), 17u);
  EXPECT_EQ(gaussianKernel(0.3f).size(), 3u);
  float sum = 0;
  for (float w : gaussianKernel(5.f)) sum += w;
  EXPECT_NEAR(sum, 1.f, 1e-6f);

  // A soft vertical edge on a picture 4096 wide (blur size 8 at radius 2), the top half inside
  // the mask; one channel above 1 on the flat part.
  constexpr int32_t W = 4096, H = 60, E = 2048;
  const ImageRGBPtr image = filledImage({W, H}, {0.3f, 0.3f, 0.3f});
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = E - 100; x < W; ++x) {
      const float v = 0.3f + 0.4f / (1.f + std::exp(-(float(x) - float(E)) / 1.5f));
      image->at(x, y) = {v, v, v};
    }
  image->at(10, 10) = {1.3f, 0.3f, 0.3f};
  image->at(10, 50) = {1.3f, 0.3f, 0.3f};
  FaceMask top = FaceMask::zero({0, 0, W, 30});
  std::fill(top.plane->data, top.plane->data + W * 30, 1.f);
  const ImageRGBPtr before = ImageRGB::copyOf(*image);
  sharpenEyes(*image, 15.f, 2.f, 0.f, top);
  // Below the mask nothing moved, values above 1 included.
  for (int32_t y = 30; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) ASSERT_TRUE(samePixel(image->at(x, y), before->at(x, y)));
  // Inside it the edge is steeper, flat areas stay, and the part above 1 survives.
  EXPECT_LT(image->at(E - 2, 10).g, before->at(E - 2, 10).g - 0.005f);
  EXPECT_NEAR(image->at(400, 10).g, before->at(400, 10).g, 1e-3f);
  EXPECT_NEAR(image->at(10, 10).r, 1.3f, 0.02f);
}

}  // namespace
}  // namespace xkral
