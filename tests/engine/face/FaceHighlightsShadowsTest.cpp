// The face's highlights and shadows: neutral amounts pass the picture, and what each pass moves.
#include "engine/face/FaceHighlightsShadows.h"

#include <gtest/gtest.h>

#include "FaceRetouchSupport.h"

namespace xkral {
namespace {

using facetest::samePixel;

TEST(FaceHighlightsShadows, NeutralPassesAndWhatEachMoves) {
  const _Size_int size{200, 160};
  ImageRGBPtr picture = ImageRGB::create(size, kColourSpaceSRGB);
  for (int32_t y = 0; y < size.height; ++y)
    for (int32_t x = 0; x < size.width; ++x) {
      const float v = float(x) / float(size.width);
      picture->at(x, y) = {v, 0.8f * v, 0.6f * v};
    }
  picture->at(5, 5) = {-0.1f, 0.2f, 0.2f};
  ImageRGB out(size, kColourSpaceSRGB);
  faceHighlightsShadows(picture->data, out.data, size.width, size.height, 0.f, 0.f, 1.f, 1.f, size.width);
  for (int32_t i = 0; i < 200 * 160; ++i) {
    const PixelRGB<float>& p = picture->data[i];
    const PixelRGB<float>& q = out.data[i];
    ASSERT_NEAR(q.r, p.r, 2e-3f) << i;
    ASSERT_NEAR(q.g, p.g, 2e-3f) << i;
    ASSERT_NEAR(q.b, p.b, 2e-3f) << i;
  }
  // Shadows alone lift the dark end; highlights alone pull the bright end down.
  faceHighlightsShadows(picture->data, out.data, size.width, size.height, 0.f, 0.6f, 1.f, 1.f, size.width);
  EXPECT_GT(out.at(40, 80).g, picture->at(40, 80).g + 0.01f);
  faceHighlightsShadows(picture->data, out.data, size.width, size.height, 0.6f, 0.f, 1.f, 1.f, size.width);
  EXPECT_LT(out.at(190, 80).g, picture->at(190, 80).g - 0.01f);

  // The part of a channel above 1 comes back on top of the corrected value; a grey pixel
  // comes back grey.
  const PixelRGB<float> over = highlightPass({1.25f, 0.5f, 0.5f}, 0.4f, 0.7f);
  const PixelRGB<float> at1 = highlightPass({1.f, 0.5f, 0.5f}, 0.4f, 0.7f);
  EXPECT_NEAR(over.r - at1.r, 0.25f, 1e-6f);
  const PixelRGB<float> grey = restoreSaturation({0.4f, 0.4f, 0.4f}, {0.7f, 0.5f, 0.3f});
  EXPECT_FLOAT_EQ(grey.r, 0.7f);
  EXPECT_FLOAT_EQ(grey.b, 0.7f);
  EXPECT_TRUE(samePixel(shadowPass({0.3f, 0.2f, 0.1f}, 0.f, 0.5f), {0.3f, 0.2f, 0.1f}));
}

}  // namespace
}  // namespace xkral
