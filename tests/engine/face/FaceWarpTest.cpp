// The face warp: eyes enlarged within their area, cheeks slimmed around a still middle.
#include "engine/face/FaceWarp.h"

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
using facetest::paintDisc;
using facetest::syntheticFace;

TEST(FaceWarp, EnlargesEyesWithinTheirAreaAndSlimsCheeks) {
  const FaceGeometry face = buildFaceGeometry(syntheticFace(400, 350, 400, 0.56));
  EXPECT_GT(eyeEnlargementLimit(face), 0.f);
  EXPECT_EQ(eyeEnlargementLimit(buildFaceGeometry(syntheticFace(400, 350, 400, 0.3))), 0.f);  // eyes close together

  const ImageRGBPtr image = filledImage({800, 700}, kSkin);
  const _Point_int c = pointsCentroid(eyePolygons(face)[0]);
  paintDisc(*image, float(c.x), float(c.y), 10.f, {0.05f, 0.05f, 0.05f});
  const ImageRGBPtr before = ImageRGB::copyOf(*image);
  enlargeEyes(face, *image, 0.f);
  EXPECT_EQ(changed(*before, *image).count, 0);  // strength 0: every pixel its own sample
  enlargeEyes(face, *image, 0.3f);
  const Change ch = changed(*before, *image, 1e-5f);
  ASSERT_GT(ch.count, 0);
  const _Rect_int& e = face.eyeBox1;
  EXPECT_TRUE(inside(ch.box, {e.x - 3 * e.width, e.y - 3 * e.height, 7 * e.width, 7 * e.height}));
  auto darkWidth = [&](const ImageRGB& im) {
    int n = 0;
    for (int32_t x = c.x - 40; x < c.x + 40; ++x) n += im.at(x, c.y).g < 0.3f;
    return n;
  };
  EXPECT_GT(darkWidth(*image), darkWidth(*before) + 3);

  // An eye box wholly outside the picture changes nothing; one across its border is clipped.
  FaceGeometry away = face;
  away.eyeBox1.x = away.eyeBox2.x = -1000;
  const ImageRGBPtr same = ImageRGB::copyOf(*image);
  enlargeEyes(away, *image, 0.3f);
  EXPECT_EQ(changed(*same, *image).count, 0);
  FaceGeometry edge = face;
  edge.eyeBox1.x = edge.eyeBox2.x = -10;
  enlargeEyes(edge, *image, 0.3f);

  // Slimming: vertical stripes on the cheeks move towards the middle, which stays.
  const ImageRGBPtr stripes = filledImage({800, 700}, kSkin);
  for (int32_t y = 0; y < 700; ++y)
    for (int32_t x = 0; x < 800; x += 8) stripes->at(x, y) = {0.1f, 0.1f, 0.1f};
  const ImageRGBPtr plain = ImageRGB::copyOf(*stripes);
  slimFace(*stripes, {face}, 0.5f, 0.2f);
  const Change slim = changed(*plain, *stripes, 1e-4f);
  ASSERT_GT(slim.count, 0);
  EXPECT_TRUE(inside(slim.box, {face.bounds.x, 0, face.bounds.width, 700}));
  const int32_t mid = face.bounds.x + face.bounds.width / 2;
  for (int32_t y = 0; y < 700; ++y) ASSERT_NEAR(stripes->at(mid, y).g, plain->at(mid, y).g, 1e-4f) << y;
  // A face region a few pixels across is skipped rather than divided by zero.
  FaceGeometry thin = face;
  thin.bounds.width = 3;
  slimFace(*stripes, {thin}, 0.5f, 0.2f);
}

}  // namespace
}  // namespace xkral
