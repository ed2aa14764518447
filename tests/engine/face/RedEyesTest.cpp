// The red-eye correction: red pupils turn dark, irises and brown eyes keep their colour.
#include "engine/face/RedEyes.h"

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
using facetest::samePixel;
using facetest::syntheticFace;

// A face whose first eye has a brown iris and, optionally, a red pupil.
struct EyeFixture {
  ImageRGBPtr image;
  FaceGeometry face;
  _Point_int pupil;
};
EyeFixture eyeFixture(double faceSize, bool redPupil) {
  EyeFixture f;
  const double cx = 2.2 * faceSize, cy = 1.2 * faceSize;
  f.image = filledImage({int32_t(4.4 * faceSize), int32_t(2.4 * faceSize)}, kSkin);
  f.face = buildFaceGeometry(syntheticFace(cx, cy, faceSize));
  for (const Polygon& eye : eyePolygons(f.face)) {
    const _Point_int c = pointsCentroid(eye);
    const float r = float(0.03 * faceSize);
    paintDisc(*f.image, float(c.x), float(c.y), float(0.07 * faceSize), {0.92f, 0.9f, 0.88f});  // sclera
    paintDisc(*f.image, float(c.x), float(c.y), 1.6f * r, {0.36f, 0.23f, 0.12f});                 // iris
    paintDisc(*f.image, float(c.x), float(c.y), 0.7f * r, {0.05f, 0.04f, 0.04f});  // pupil
  }
  f.pupil = pointsCentroid(eyePolygons(f.face)[0]);
  if (redPupil) paintDisc(*f.image, float(f.pupil.x), float(f.pupil.y), float(0.03 * faceSize), {0.85f, 0.12f, 0.1f});
  return f;
}

TEST(RedEyes, TurnsRedPupilsDarkAndNothingElse) {
  for (const PixelRGB<float>& p : {PixelRGB<float>{1.f, 0.f, 0.f}, PixelRGB<float>{0.7f, 0.2f, 0.25f}})
    EXPECT_TRUE(isRedEyePixel(p));
  for (const PixelRGB<float>& p : {PixelRGB<float>{0.f, 0.f, 0.f}, kSkin, PixelRGB<float>{0.36f, 0.23f, 0.12f},
                                   PixelRGB<float>{0.7f, 0.45f, 0.4f}})
    EXPECT_FALSE(isRedEyePixel(p));

  EyeFixture red = eyeFixture(400, true);
  const ImageRGBPtr before = ImageRGB::copyOf(*red.image);
  correctRedEyes(red.face, *red.image, *red.image, 1.f);
  const PixelRGB<float> pupil = red.image->at(red.pupil.x, red.pupil.y);
  EXPECT_LT(pupil.r, 0.1f);
  EXPECT_LT(pupil.r - pupil.g, 0.05f);
  const Change ch = changed(*before, *red.image);
  ASSERT_GT(ch.count, 0);
  const _Rect_int& box = red.face.eyeBox1;
  EXPECT_TRUE(inside(ch.box, {box.x - box.width, box.y - box.height, 3 * box.width, 3 * box.height}));
  // The iris around the pupil keeps its colour.
  const int32_t irisX = red.pupil.x + int32_t(0.03 * 400 * 1.45);  // past the pupil's feathered rim
  EXPECT_TRUE(samePixel(red.image->at(irisX, red.pupil.y), before->at(irisX, red.pupil.y)));

  // Brown eyes without red are left alone; so is a face whose eye areas are under 32 pixels.
  for (double size : {400.0, 60.0}) {
    EyeFixture plain = eyeFixture(size, size < 100);
    const ImageRGBPtr copy = ImageRGB::copyOf(*plain.image);
    correctRedEyes(plain.face, *plain.image, *plain.image, 1.f);
    EXPECT_EQ(changed(*copy, *plain.image).count, 0) << size;
  }
}

}  // namespace
}  // namespace xkral
