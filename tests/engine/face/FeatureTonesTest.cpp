// The feature tones: darkening and contrast by a mask, lips and teeth.
#include "engine/face/FeatureTones.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/face/FaceGeometry.h"
#include "engine/face/FaceMasks.h"
#include "FaceRetouchSupport.h"
#include "SyntheticFace.h"

namespace xkral {
namespace {

using facetest::changed;
using facetest::filledImage;
using facetest::syntheticFace;

TEST(FeatureTones, DarkenContrastLipsAndTeeth) {
  const ImageRGBPtr image = filledImage({20, 20}, {0.5f, 0.5f, 0.5f});
  for (int32_t x = 0; x < 20; ++x) image->at(x, 0) = {0.3f, 0.3f, 0.3f};
  FaceMask all = FaceMask::zero({0, 0, 20, 20});
  std::fill(all.plane->data, all.plane->data + 400, 1.f);
  double mean = 0;
  ASSERT_TRUE(maskWeightedMean(*image, all, mean));
  const ImageRGBPtr copy = ImageRGB::copyOf(*image);
  darkenByMask(*image, all, 1.f);
  EXPECT_EQ(changed(*copy, *image).count, 0);
  darkenByMask(*image, all, 1.5f);
  EXPECT_NEAR(image->at(3, 0).r, float(mean - (mean - 0.3) * 1.5), 1e-6f);  // below the mean: darker
  EXPECT_FLOAT_EQ(image->at(3, 5).r, 0.5f);                                // above it: kept

  // A mask that is 0 everywhere has no mean and changes nothing.
  const FaceMask none = FaceMask::zero({0, 0, 20, 20});
  EXPECT_FALSE(maskWeightedMean(*image, none, mean));
  const ImageRGBPtr again = ImageRGB::copyOf(*image);
  contrastByMask(*image, none, 1.5f);
  EXPECT_EQ(changed(*again, *image).count, 0);

  // Lips: factor 1 keeps the colour, a larger one never raises a channel.
  const ImageRGBPtr lips = filledImage({4, 4}, {0.7f, 0.35f, 0.4f});
  FaceMask lipMask = FaceMask::zero({0, 0, 4, 4});
  std::fill(lipMask.plane->data, lipMask.plane->data + 16, 1.f);
  saturateLips(*lips, lipMask, 1.f);
  EXPECT_NEAR(lips->at(0, 0).r, 0.7f, 2e-3f);
  EXPECT_NEAR(lips->at(0, 0).g, 0.35f, 2e-3f);
  saturateLips(*lips, lipMask, 2.f);
  EXPECT_LE(lips->at(0, 0).r, 0.7f + 2e-3f);
  EXPECT_LE(lips->at(0, 0).g, 0.35f + 2e-3f);
  EXPECT_LE(lips->at(0, 0).b, 0.4f + 2e-3f);
  EXPECT_LT(lips->at(0, 0).g, 0.34f);

  // Teeth at amount 1 change only by the tables' quantisation; more whitens.
  const ImageRGBPtr mouth = filledImage({600, 500}, {0.75f, 0.7f, 0.6f});
  const FaceGeometryList faces{buildFaceGeometry(syntheticFace(300, 250, 300))};
  const ImageRGBPtr plain = ImageRGB::copyOf(*mouth);
  whitenTeeth(*mouth, faces, 1.f);
  EXPECT_GT(changed(*plain, *mouth, 0.f).count, 0);
  EXPECT_EQ(changed(*plain, *mouth, 0.01f).count, 0);
  whitenTeeth(*mouth, faces, 1.05f);
  const FaceLandmarks& lm = faces[0].landmarks;
  const int32_t tx = (lm[60].x + lm[64].x) / 2, ty = (lm[62].y + lm[66].y) / 2;
  EXPECT_GT(mouth->at(tx, ty).g, plain->at(tx, ty).g + 0.005f);
}

}  // namespace
}  // namespace xkral
