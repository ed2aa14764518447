// The skin retouch: smoothing inside the skin mask only and within memory, and red skin turned
// towards orange.
#include "engine/face/SkinRetouch.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "engine/face/FaceGeometry.h"
#include "engine/face/FaceMasks.h"
#include "engine/image/Hsl.h"
#include "FaceRetouchSupport.h"
#include "SyntheticFace.h"

namespace xkral {
namespace {

using facetest::changed;
using facetest::filledImage;
using facetest::kSkin;
using facetest::samePixel;
using facetest::syntheticFace;

// Sums the squared four-neighbour Laplacian of green over pixels whose mask value exceeds above.
// Flat areas and even gradients add nothing, so the sum measures texture rather than shading. The
// outermost rows and columns are left out because each pixel needs all four neighbours.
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
    // One offset for all three channels makes the texture vary in brightness and keeps the
    // differences between channels.
    const float n = noise(rng);
    image->data[i] = {kSkin.r + n, kSkin.g + n, kSkin.b + n};
  }
  const FaceGeometryList faces{buildFaceGeometry(syntheticFace(400, 350, 400))};
  const FaceMask face = renderFaceMask(faces, image->size());
  const FaceMask skin = buildSkinMask(faces, face, image->size());
  const ImageRGBPtr before = ImageRGB::copyOf(*image);
  smoothSkin(*image, faces, 0.6f, 1.f, 0.5f, skin);
  // Both sums run over the same pixels, those with a mask value above 0.9, so their ratio reflects
  // the smoothing alone and not the mask's soft edge.
  EXPECT_LT(highFrequencyEnergy(*image, skin, 0.9f), 0.7 * highFrequencyEnergy(*before, skin, 0.9f));
  for (int32_t y = 0; y < image->height; y += 3)
    for (int32_t x = 0; x < image->width; x += 3)
      if (skin.valueAt(x, y) == 0.f) {
        ASSERT_TRUE(samePixel(image->at(x, y), before->at(x, y))) << x << "," << y;
      }
}

// The process's peak so far, which Linux gives in KiB. It never falls, so a difference of two
// readings shows only growth beyond the earlier peak.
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
  // The order matters: the face of size 60 must come before the one of size 360 to set up the
  // case.
  const FaceGeometryList faces{buildFaceGeometry(syntheticFace(150, 350, 60)),
                               buildFaceGeometry(syntheticFace(850, 350, 360))};
  const FaceMask face = renderFaceMask(faces, image->size());
  const FaceMask skin = buildSkinMask(faces, face, image->size());
  const ImageRGBPtr before = ImageRGB::copyOf(*image);
  // Read after the image, masks and copy exist, so that their memory is not counted as the
  // smoothing's.
  const long start = peakResidentKib();
  smoothSkin(*image, faces, 0.6f, 1.f, 0.5f, skin);
  EXPECT_LT(peakResidentKib() - start, 120 * 1024) << "KiB more at the peak";
  for (int32_t y = 0; y < image->height; y += 3)
    for (int32_t x = 0; x < image->width; x += 3)
      if (skin.valueAt(x, y) == 0.f) {
        ASSERT_TRUE(samePixel(image->at(x, y), before->at(x, y))) << x << "," << y;
      }
  // Guards against meeting the memory limit by smoothing nothing.
  EXPECT_GT(changed(*before, *image).count, 0);
}

TEST(SkinRetouch, RedSkinTurnsTowardsOrange) {
  struct Case {
    float hue, expected;
  };
  // Hues within 0.15 below 0.07, counted around the circle, become 0.07 - d * d / 0.15, where d is
  // the distance to 0.07. From 0.05, d is 0.02 and the result about 0.0673; from 0.96, d is taken
  // to 1.07, giving 0.11 and about 0.9893. At 0.92, d is 0.15 and the hue stays, so the curve
  // joins the unchanged hues without a jump.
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
  // Hue wraps at 1, so both ends count as red: by the formula above 0.976 becomes about 1.011,
  // which is 0.011.
  EXPECT_TRUE(h < 0.05f || h > 0.99f) << h;  // moved through red towards orange
  // Grey has no hue to turn, so it must come back exactly.
  EXPECT_TRUE(samePixel(image->at(1, 1), {0.5f, 0.5f, 0.5f}));
  EXPECT_NEAR(image->at(2, 2).r - 1.f, 0.2f, 1e-5f);  // the part above 1 kept
}

}  // namespace
}  // namespace xkral
