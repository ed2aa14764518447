// The compositing blend: whole image, masks, rectangles and the cases that blend nothing.
#include <gtest/gtest.h>

#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/core/EngineError.h"
#include "engine/processing/render/Blend.h"
#include "tests/engine/processing/render/RenderTestSupport.h"

namespace xkral {
namespace {

using namespace rendertest;

ImageRGBPtr filled(int w, int h, float v) { return ImageRGB::create({w, h}, PixelRGB<float>{v, v, v}, kColourSpaceWorking); }

TEST(Blend, WholeImageWithAndWithoutMask) {
  auto above = filled(5, 3, 0.9f);
  auto below = filled(5, 3, 0.1f);
  auto out = filled(5, 3, -1.0f);
  blendImages(above, below, out, nullptr, 0.25f, 0, kWholeImage);
  for (int64_t i = 0; i < out->pixelCount(); ++i) ASSERT_FLOAT_EQ(out->data[i].g, 0.1f + 0.8f * 0.25f);

  auto mask = makeFilledPlane({5, 3}, 0.0f);
  for (int x = 0; x < 5; ++x) mask->at(x, 1) = float(x) / 4.0f;
  blendImages(above, below, out, mask, 0.5f, 0, kWholeImage);
  EXPECT_FLOAT_EQ(out->at(2, 0).r, 0.1f);  // mask 0: below
  EXPECT_FLOAT_EQ(out->at(4, 1).r, 0.1f + 0.8f * 0.5f);
  EXPECT_FLOAT_EQ(out->at(2, 1).b, 0.1f + 0.8f * 0.5f * 0.5f);
}

TEST(Blend, RectangleWritesOnlyItsPixels) {
  auto above = filled(6, 5, 1.0f);
  auto below = filled(6, 5, 0.0f);
  auto out = filled(6, 5, 0.5f);
  blendImages(above, below, out, nullptr, 1.0f, 0, _Rect_int{1, 2, 3, 2});
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
      ASSERT_FLOAT_EQ(out->at(x, y).r, inside ? 1.0f : 0.5f) << x << "," << y;
    }
  // A rectangle reaching past the image is limited to it.
  auto out2 = filled(6, 5, 0.5f);
  blendImages(above, below, out2, nullptr, 1.0f, 0, _Rect_int{4, 3, 10, 10});
  EXPECT_FLOAT_EQ(out2->at(5, 4).r, 1.0f);
  EXPECT_FLOAT_EQ(out2->at(3, 4).r, 0.5f);
  EXPECT_FLOAT_EQ(out2->at(5, 2).r, 0.5f);
}

TEST(Blend, MismatchesLeaveOutAsItWas) {
  auto above = filled(4, 4, 1.0f);
  auto below = filled(4, 4, 0.0f);
  auto out = filled(4, 4, 0.5f);
  blendImages(above, filled(4, 3, 0.0f), out, nullptr, 1.0f, 0, kWholeImage);                    // size
  blendImages(above, ImageRGB::create({4, 4}, kColourSpaceSRGB), out, nullptr, 1.0f, 0, kWholeImage);  // space
  blendImages(above, below, out, makeFilledPlane({3, 4}, 1.0f), 1.0f, 0, kWholeImage);          // mask size
  blendImages(above, below, filled(2, 2, 0.0f), nullptr, 1.0f, 0, kWholeImage);                 // out size
  for (int64_t i = 0; i < out->pixelCount(); ++i) ASSERT_FLOAT_EQ(out->data[i].r, 0.5f);
}

TEST(Blend, OnlyBlendModeZeroIsComposed) {
  auto img = filled(2, 2, 0.5f);
  EXPECT_THROW(blendImages(img, filled(2, 2, 0.0f), filled(2, 2, 0.0f), nullptr, 0.5f, 1, kWholeImage), EngineError);
}

}  // namespace
}  // namespace xkral
