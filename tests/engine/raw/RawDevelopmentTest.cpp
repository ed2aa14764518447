// RAW files opened on the fast path: LibRaw unpacks, the engine develops.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "RawColourCompare.h"
#include "engine/image/Image.h"
#include "engine/raw/ImageReader.h"
#include "engine/raw/ImageSourceRaw.h"
#include "support/TestData.h"

using namespace xkral;

namespace {

// The interface's open flags without the background detections.
constexpr uint32_t kDevelopFlags = kOpenFlagsInterface & ~uint32_t(kOpenAutoDetections);

ImageRGBPtr srgbOf(const ImageRGB& image) {
  auto out = ImageRGB::create(image.size(), kColourSpaceSRGB);
  image.convertTo(out);
  return out;
}

struct ColourCase {
  const char* file;
  double maxMedianDeltaE;
  double maxHueDifference;
};

}  // namespace

TEST(RawDevelopment, ColoursMatchLibRawsOwnDevelopment) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const ColourCase cases[] = {
      // The engine's own development (camera profile of the DNG).
      {"raw/imageio_Blackmagic.dng", 3.0, 8.0},
      {"raw/photoprism_canon_eos_6d.dng", 3.0, 7.0},
      // Cameras without a profile: LibRaw's colour, the engine's tone.
      {"raw/boostgil_RAW_CANON_D30_SRGB.CRW", 3.0, 7.0},
      {"raw/a2tools_DC0008L.KDC", 12.0, 11.0},
      {"raw/a2tools_Image__1.qtk", 7.0, 6.0},
      {"raw/a2tools_raw_Image_08.qtk", 6.0, 8.0},
  };
  testsupport::ScratchDir dir("rawcolour");
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = testsupport::testDataPath(c.file);
    const ImageRGBPtr reference = rawtest::librawReference(path, dir.path());
    ASSERT_TRUE(reference) << "dcraw_emu (libraw-bin) is needed";
    auto source = std::make_shared<ImageSourceRaw>(path, kDevelopFlags, nullptr);
    ASSERT_EQ(source->imageStage() == kStageFailed, false);
    const ImageRGBPtr full = source->getFullImage();
    ASSERT_TRUE(full);
    EXPECT_EQ(source->status(), kImageOk);
    const ImageRGBPtr engine = srgbOf(*full);
    const auto figures = rawtest::compareColours(*engine, *reference, 96);
    std::printf("%-40s %dx%d ref %dx%d  median dE2000 %.2f  hue %.1f deg over %d cells\n", c.file, engine->width,
                engine->height, reference->width, reference->height, figures.medianDeltaE, figures.meanHueDifference,
                figures.saturatedCells);
    EXPECT_LE(figures.medianDeltaE, c.maxMedianDeltaE);
    EXPECT_LE(figures.meanHueDifference, c.maxHueDifference);
    // The bounds are tight enough to see a swapped channel or a lost white balance.
    auto swapped = ImageRGB::copyOf(*engine);
    auto unbalanced = ImageRGB::copyOf(*engine);
    for (int64_t i = 0; i < swapped->pixelCount(); ++i) {
      std::swap(swapped->data[i].r, swapped->data[i].b);
      unbalanced->data[i].r *= 1.3f;
      unbalanced->data[i].b *= 0.75f;
    }
    const auto swappedFigures = rawtest::compareColours(*swapped, *reference, 96);
    const auto unbalancedFigures = rawtest::compareColours(*unbalanced, *reference, 96);
    EXPECT_TRUE(swappedFigures.medianDeltaE > c.maxMedianDeltaE || swappedFigures.meanHueDifference > c.maxHueDifference)
        << swappedFigures.medianDeltaE << " " << swappedFigures.meanHueDifference;
    EXPECT_TRUE(unbalancedFigures.medianDeltaE > c.maxMedianDeltaE ||
                unbalancedFigures.meanHueDifference > c.maxHueDifference)
        << unbalancedFigures.medianDeltaE << " " << unbalancedFigures.meanHueDifference;
  }
}
