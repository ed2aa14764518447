// Automatic exposure and distortion against the embedded preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/image/ImageData.h"
#include "engine/image/Sampling.h"
#include "engine/raw/RawDetections.h"
#include "engine/raw/RawImage.h"
#include "support/TestData.h"

namespace xkral {
namespace {

// A ramp that steepens down the rows, from 0.1 to just under 0.8 in red, with green and blue at
// fixed ratios to it.
ImageRGBPtr gradient(int w, int h) {
  auto image = ImageRGB::create(_Size_int{w, h}, kColourSpaceWorking);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float v = 0.1f + 0.7f * float(x) / float(w) * float(y + 1) / float(h);
      image->at(x, y) = {v, v * 0.9f, v * 0.8f};
    }
  return image;
}

TEST(RawDetection, ExposureOfAPreviewEqualToTheDevelopmentIsZeroAndABrighterOneIsFound) {
  const ImageRGBPtr developed = gradient(300, 200);
  EXPECT_NEAR(fitExposureToPreview(*developed, *developed), 0.0f, 0.00025f);
  auto brighter = ImageRGB::copyOf(*developed);
  for (int64_t i = 0; i < brighter->pixelCount(); ++i) {
    auto& p = brighter->data[i];
    // A factor of 2 is one stop, hence the answer of 1.0 expected below.
    p = {exposedTone(p.r, 2.0f), exposedTone(p.g, 2.0f), exposedTone(p.b, 2.0f)};
  }
  EXPECT_NEAR(fitExposureToPreview(*developed, *brighter), 1.0f, 0.05f);
}

TEST(RawDetection, AnUndistortedPreviewGivesNoFisheyeStrength) {
  const ImageRGBPtr developed = gradient(128, 96);
  // The same picture on both sides: the fit has to stay near no strength and full scale.
  const DetectedDistortion found = fitDistortionToPreview(*developed, *developed);
  EXPECT_LT(found.strength, 0.01f);
  EXPECT_GT(found.scale, 0.98f);
}

TEST(RawDetection, AFisheyeOfKnownStrengthAndScaleIsFound) {
  // The preview is the development seen through the fisheye the fit searches for.
  const int w = 64, h = 48;
  auto developed = ImageRGB::create(_Size_int{w, h}, kColourSpaceWorking);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Waves of about 21 by 25 pixels, between 0.1 and 0.9, give the fit detail to align over the
      // whole frame.
      const float v = 0.5f + 0.4f * std::sin(float(x) * 0.3f) * std::cos(float(y) * 0.25f);
      developed->at(x, y) = {v, v * 0.9f, v * 0.8f};
    }
  const struct {
    float strength, scale;
  } cases[] = {{0.2f, 0.946f}, {0.45f, 0.898f}};
  for (const auto& c : cases) {
    auto preview = ImageRGB::create(_Size_int{w, h}, kColourSpaceWorking);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float sx, sy;
        // Works backwards: for each preview pixel it finds the place in the development to sample,
        // so the preview has no holes.
        fisheyeMapPoint(0.0f, float(h), c.strength, c.scale, float(w), float(x), float(y), &sx, &sy);
        const RgbSample s = sampleRgbClampToEdge(developed->data, w, h, sx, sy);
        preview->at(x, y) = {s.r, s.g, s.b};
      }
    const DetectedDistortion found = fitDistortionToPreview(*developed, *preview);
    EXPECT_NEAR(found.strength, c.strength, 0.01f) << c.strength;
    EXPECT_NEAR(found.scale, c.scale, 0.007f) << c.strength;
  }
}

TEST(RawDetection, FinishedDetectionsLetTheRasterAndThePreviewGo) {
  // The futures live as long as the photo is open; what their tasks read must not.
  auto raster = std::make_shared<RawImageDataCFABayer>(64, 48, _Rect_int{0, 0, 64, 48}, 0, 0, nullptr);
  ASSERT_TRUE(raster->plane());
  for (int i = 0; i < 64 * 48; ++i) raster->plane()[i] = uint16_t(8000 + 40 * (i % 64));
  const ImageRGBPtr preview = gradient(32, 24);
  const std::array<float, 4> multipliers{{1.0f, 1.0f, 1.0f, 1.0f}};
  const AutoToneFuture tone = startAutoToneDetection(raster, DorvaneExifData{}, multipliers, nullptr, preview);
  const DistortionFuture distortion = startDistortionDetection(raster, DorvaneExifData{}, multipliers, nullptr, preview);
  // get() waits for each answer. The futures are still in scope at the checks, so counts of 1 mean
  // that neither they nor their tasks hold the inputs.
  tone->get();
  distortion->get();
  EXPECT_EQ(raster.use_count(), 1);
  EXPECT_EQ(preview.use_count(), 1);
}

TEST(RawDetection, DetectionsSharingOneDevelopmentFindWhatTheirOwnDevelopmentsFindAndLetItGo) {
  auto raster = std::make_shared<RawImageDataCFABayer>(96, 64, _Rect_int{0, 0, 96, 64}, 1, 0, nullptr);
  ASSERT_TRUE(raster->plane());
  // The (x ^ y) & 1 term lifts every other pixel by 900, like a checkerboard. The largest value is
  // 3000 + 28500 + 10710 + 900 = 43110, which fits 16 bits.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) raster->plane()[y * 96 + x] = uint16_t(3000 + 300 * x + 170 * y + 900 * ((x ^ y) & 1));
  // A preview brighter than the raster and squeezed towards its middle: both answers are
  // away from their start values.
  // Larger than the development, as cameras' previews often are: it is resized for both.
  auto preview = ImageRGB::create(_Size_int{72, 48}, kColourSpaceWorking);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 72; ++x) {
      // The distance from the centre is 1 at the middle of the left and top edges: the grey runs
      // from 0.3 in the centre to 0.8 there, and is capped at 1 in the top left corner, where it
      // would be 1.007.
      const float dx = float(x - 36) / 36.0f, dy = float(y - 24) / 24.0f;
      const float v = std::min(1.0f, 0.3f + 0.5f * std::sqrt(dx * dx + dy * dy));
      preview->at(x, y) = {v, v, v};
    }
  const std::array<float, 4> multipliers{{1.0f, 0.8f, 1.2f, 0.8f}};
  // These two start from the raster itself; the pair below reads one shared development.
  const AutoToneFuture ownTone = startAutoToneDetection(raster, DorvaneExifData{}, multipliers, nullptr, preview);
  const DistortionFuture ownDistortion =
      startDistortionDetection(raster, DorvaneExifData{}, multipliers, nullptr, preview);
  DetectionDevelopment shared = startDetectionDevelopment(raster, DorvaneExifData{}, multipliers, nullptr, preview);
  const AutoToneFuture tone = startAutoToneDetection(shared);
  const DistortionFuture distortion = startDistortionDetection(shared);
  // Equality is exact, with no tolerance: sharing the development must not change the answers at
  // all.
  EXPECT_EQ(tone->get().exposure, ownTone->get().exposure);
  EXPECT_EQ(distortion->get().strength, ownDistortion->get().strength);
  EXPECT_EQ(distortion->get().scale, ownDistortion->get().scale);
  // The pictures are held by the shared future alone once both detections have read them.
  const DetectionPictures pictures = shared->get();
  // The local copy and the shared future both hold the pictures. With the future gone, a count of
  // 1 leaves the copy as sole owner, although tone and distortion still exist.
  shared.reset();
  EXPECT_EQ(pictures.developed.use_count(), 1);
  EXPECT_EQ(pictures.preview.use_count(), 1);
  EXPECT_EQ(raster.use_count(), 1);
  // This is 1 while pictures.preview is still alive, so the detections worked on a picture of
  // their own, not on this one.
  EXPECT_EQ(preview.use_count(), 1);
}

TEST(RawDetection, NoiseStrengthFollowsTheIsoSpeed) {
  // The expected values follow 1 + 1.5 * sqrt((iso - 100) / 25600): 200 gives sqrt(1 / 256) =
  // 0.0625 and so 1.0938, and 25700 gives 2.5. At 100 and for the negative speed the strength is
  // 1.
  const struct {
    float iso;
    float strength;
  } cases[] = {{-1, 1.0f}, {100, 1.0f}, {100.5f, 1.0066f}, {200, 1.0938f}, {1600, 1.3631f}, {25700, 2.5f}};
  for (const auto& c : cases) EXPECT_NEAR(rawNoiseStrength(c.iso), c.strength, 0.0001f) << c.iso;
}

}  // namespace
}  // namespace xkral
