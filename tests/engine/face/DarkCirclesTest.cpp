// The dark-circle correction on a synthetic face: only the skin under the eyes moves, and the
// blur behind it grows with the picture.
#include "engine/face/DarkCircles.h"

#include <gtest/gtest.h>

#include "engine/face/FaceGeometry.h"
#include "FaceRetouchSupport.h"
#include "SyntheticFace.h"

namespace xkral {
namespace {

using facetest::Change;
using facetest::changed;
using facetest::filledImage;
using facetest::inside;
using facetest::kSkin;
using facetest::samePixel;
using facetest::syntheticFace;

TEST(DarkCircles, LiftsTheDarkSkinUnderTheEyesOnly) {
  const ImageRGBPtr source = filledImage({800, 700}, kSkin);
  const FaceGeometry face = buildFaceGeometry(syntheticFace(400, 350, 400));
  const PolygonPair eyes = eyePolygons(face);
  const FaceMask under = underEyeMask(face, source->size(), eyes[0]);
  // A dark band under the first eye; the second eye's skin is as bright as its cheek.
  const _Point_int c = pointsCentroid(eyes[0]);
  for (int32_t y = c.y + 10; y < c.y + 60; ++y)
    for (int32_t x = c.x - 60; x < c.x + 60; ++x) source->at(x, y) = {0.55f, 0.38f, 0.3f};
  ImageRGBPtr output = ImageRGB::copyOf(*source);
  correctDarkCircles(*source, *output, {face}, 1.f);

  const Change ch = changed(*source, *output);
  ASSERT_GT(ch.count, 100);
  EXPECT_TRUE(inside(ch.box, under.area)) << "changes outside the first eye's crescent";
  const PixelRGB<float> before = source->at(c.x, c.y + 42), after = output->at(c.x, c.y + 42);
  EXPECT_GT(after.g, before.g + 0.02f);
  EXPECT_LT(after.g, kSkin.g + 0.05f);  // towards the cheek, not past it
  for (int32_t y = 0; y < output->height; ++y)
    for (int32_t x = 0; x < output->width; ++x) {
      const float weight = under.valueAt(x, y);
      if (weight == 0.f) {
        ASSERT_TRUE(samePixel(source->at(x, y), output->at(x, y)));
      }
    }

  // The blur's status is heeded: a blur it cannot make leaves the destination alone.
  ImageRGB small({10, 10}, kColourSpaceSRGB);
  EXPECT_FALSE(boxBlurThrice(small, *source, 4.f));
}

TEST(DarkCircles, BlurGrowsWithThePictureWidth) {
  struct Case {
    int32_t width;
    int32_t reach;  // columns an impulse spreads over: three passes of side 2k + 1
  };
  for (const Case& c : {Case{1000, 13}, Case{2000, 25}, Case{3000, 31}}) {
    SCOPED_TRACE(c.width);
    const ImageRGBPtr impulse = filledImage({c.width, 8}, {0.f, 0.f, 0.f});
    for (int32_t y = 0; y < 8; ++y) impulse->at(c.width / 2, y) = {1.f, 1.f, 1.f};
    ImageRGB out(impulse->size(), kColourSpaceSRGB);
    ASSERT_TRUE(boxBlurThrice(out, *impulse, float(double(c.width) * 0.004)));
    int32_t spread = 0;
    for (int32_t x = 0; x < c.width; ++x) spread += out.at(x, 4).r > 1e-7f;
    EXPECT_EQ(spread, c.reach);
  }
}

}  // namespace
}  // namespace xkral
