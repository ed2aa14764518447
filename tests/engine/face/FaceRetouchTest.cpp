// The retouching operations one by one, on small pictures with a synthetic face: what each
// changes, what it must leave alone, and its neutral settings.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "engine/face/DarkCircles.h"
#include "engine/face/EyeSharpening.h"
#include "engine/face/FaceHighlightsShadows.h"
#include "engine/face/FaceToneCurve.h"
#include "engine/face/FaceWarp.h"
#include "engine/face/FeatureTones.h"
#include "engine/face/RedEyes.h"
#include "engine/face/SkinRetouch.h"
#include "engine/filters/Gaussian.h"
#include "engine/image/Hsl.h"
#include "SyntheticFace.h"

namespace xkral {
namespace {

using facetest::syntheticFace;

constexpr PixelRGB<float> kSkin{0.78f, 0.58f, 0.47f};

ImageRGBPtr filledImage(_Size_int size, PixelRGB<float> c) { return ImageRGB::create(size, c, kColourSpaceSRGB); }

void paintDisc(ImageRGB& im, float cx, float cy, float r, PixelRGB<float> c) {
  for (int32_t y = 0; y < im.height; ++y)
    for (int32_t x = 0; x < im.width; ++x)
      if (std::hypot(x - cx, y - cy) <= r) im.at(x, y) = c;
}

bool samePixel(const PixelRGB<float>& a, const PixelRGB<float>& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Changed pixels of b against a, with their bounding box.
struct Change {
  int64_t count = 0;
  _Rect_int box{0, 0, 0, 0};
};
Change changed(const ImageRGB& a, const ImageRGB& b, float tol = 0.f) {
  Change c;
  int32_t x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x) {
      const PixelRGB<float>& p = a.at(x, y);
      const PixelRGB<float>& q = b.at(x, y);
      if (std::fabs(p.r - q.r) <= tol && std::fabs(p.g - q.g) <= tol && std::fabs(p.b - q.b) <= tol) continue;
      ++c.count;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  if (c.count) c.box = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  return c;
}

bool inside(const _Rect_int& inner, const _Rect_int& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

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

double highFrequencyEnergy(const ImageRGB& im, const FaceMask& mask, float above) {
  double e = 0;
  for (int32_t y = 1; y + 1 < im.height; ++y)
    for (int32_t x = 1; x + 1 < im.width; ++x) {
      if (!(mask.valueAt(x, y) > above)) continue;
      auto g = [&](int32_t xx, int32_t yy) { return double(im.at(xx, yy).g); };
      const double lap = 4 * g(x, y) - g(x - 1, y) - g(x + 1, y) - g(x, y - 1) - g(x, y + 1);
      e += lap * lap;
    }
  return e;
}

TEST(SkinRetouch, SmoothingLowersSkinTextureInsideTheMaskOnly) {
  const ImageRGBPtr image = filledImage({800, 700}, kSkin);
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.f, 0.03f);
  for (int64_t i = 0; i < image->pixelCount(); ++i) {
    const float n = noise(rng);
    image->data[i] = {kSkin.r + n, kSkin.g + n, kSkin.b + n};
  }
  const FaceGeometryList faces{buildFaceGeometry(syntheticFace(400, 350, 400))};
  const FaceMask face = renderFaceMask(faces, image->size());
  const FaceMask skin = buildSkinMask(faces, face, image->size());
  const ImageRGBPtr before = ImageRGB::copyOf(*image);
  smoothSkin(*image, faces, 0.6f, 1.f, 0.5f, skin);
  EXPECT_LT(highFrequencyEnergy(*image, skin, 0.9f), 0.7 * highFrequencyEnergy(*before, skin, 0.9f));
  for (int32_t y = 0; y < image->height; y += 3)
    for (int32_t x = 0; x < image->width; x += 3)
      if (skin.valueAt(x, y) == 0.f) {
        ASSERT_TRUE(samePixel(image->at(x, y), before->at(x, y))) << x << "," << y;
      }
}

long peakResidentKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A small first face beside a large one: the large face's area is not scaled up as far as the
// small face's (which took 0.4 GB more here, and gigabytes for smaller first faces; 25 MB now).
TEST(SkinRetouch, AGroupWithASmallFirstFaceStaysWithinMemory) {
  const ImageRGBPtr image = filledImage({1300, 700}, kSkin);
  std::mt19937 rng(11);
  std::normal_distribution<float> noise(0.f, 0.03f);
  for (int64_t i = 0; i < image->pixelCount(); ++i) {
    const float n = noise(rng);
    image->data[i] = {kSkin.r + n, kSkin.g + n, kSkin.b + n};
  }
  const FaceGeometryList faces{buildFaceGeometry(syntheticFace(150, 350, 60)),
                               buildFaceGeometry(syntheticFace(850, 350, 360))};
  const FaceMask face = renderFaceMask(faces, image->size());
  const FaceMask skin = buildSkinMask(faces, face, image->size());
  const ImageRGBPtr before = ImageRGB::copyOf(*image);
  const long start = peakResidentKib();
  smoothSkin(*image, faces, 0.6f, 1.f, 0.5f, skin);
  EXPECT_LT(peakResidentKib() - start, 120 * 1024) << "KiB more at the peak";
  for (int32_t y = 0; y < image->height; y += 3)
    for (int32_t x = 0; x < image->width; x += 3)
      if (skin.valueAt(x, y) == 0.f) {
        ASSERT_TRUE(samePixel(image->at(x, y), before->at(x, y))) << x << "," << y;
      }
  EXPECT_GT(changed(*before, *image).count, 0);
}

TEST(SkinRetouch, RedSkinTurnsTowardsOrange) {
  struct Case {
    float hue, expected;
  };
  for (const Case& c : {Case{0.07f, 0.07f}, Case{0.92f, 0.92f}, Case{0.5f, 0.5f}, Case{0.f, 0.07f - 0.0049f / 0.15f},
                        Case{0.05f, 0.07f - 0.0004f / 0.15f}, Case{0.96f, 1.07f - 0.0121f / 0.15f}})
    EXPECT_NEAR(redSkinHue(c.hue), c.expected, 1e-5f) << c.hue;

  const ImageRGBPtr image = filledImage({40, 40}, {0.8f, 0.45f, 0.5f});  // pinkish red, hue about 0.97
  image->at(1, 1) = {0.5f, 0.5f, 0.5f};
  image->at(2, 2) = {1.2f, 0.5f, 0.5f};
  FaceMask all = FaceMask::zero({0, 0, 40, 40});
  std::fill(all.plane->data, all.plane->data + 1600, 1.f);
  fixRedSkin(*image, all, 1.f);
  const float h = rgbToHslDegrees(image->at(20, 20).r, image->at(20, 20).g, image->at(20, 20).b).h / 360.f;
  EXPECT_TRUE(h < 0.05f || h > 0.99f) << h;  // moved through red towards orange
  EXPECT_TRUE(samePixel(image->at(1, 1), {0.5f, 0.5f, 0.5f}));
  EXPECT_NEAR(image->at(2, 2).r - 1.f, 0.2f, 1e-5f);  // the part above 1 kept
}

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
