// The banded filter scan gives dlib's candidates bit for bit. With a threshold below every
// response, every window position is a candidate, so every response value is compared: on the
// features of a real photo and of noise, with every filter of the frontal detector, with bands
// of one row, of a few rows and of the whole level, and at widths that leave a column tail;
// in the eight-column form and, where the processor has it, the sixteen-column one.
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include <dlib/image_transforms.h>

#include "engine/face/FhogFilters.h"
#include "engine/image/ByteConversion.h"
#include "engine/image/ProcessorFeatures.h"
#include "engine/raw/ImageReader.h"
#include "support/TestData.h"

namespace xkral {
namespace {

using Grid = dlib::array2d<dlib::rgb_pixel>;
using Features = dlib::array<dlib::array2d<float>>;
using Pyramid = dlib::frontal_face_detector::image_scanner_type::pyramid_type;

::testing::AssertionResult sameCandidates(const FhogCandidates& a, const FhogCandidates& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " candidates, not " << b.size();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i].first, &b[i].first, sizeof(double)) != 0 || a[i].second != b[i].second)
      return ::testing::AssertionFailure() << "candidate " << i << ": " << a[i].first << " " << a[i].second << ", not "
                                           << b[i].first << " " << b[i].second;
  return ::testing::AssertionSuccess();
}

void expectSameScan(const Grid& grid, const std::string& what) {
  static const dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
  const auto& scanner = detector.get_scanner();
  const long windowRows = long(scanner.get_fhog_window_height());
  const long windowCols = long(scanner.get_fhog_window_width());
  const long padding = long(scanner.get_padding());
  const int cell = int(scanner.get_cell_size());
  dlib::array<Features> level;
  level.set_max_size(1);
  level.set_size(1);
  dlib::extract_fhog_features(grid, level[0], cell, int(windowRows), int(windowCols));
  for (unsigned long i = 0; i < detector.num_detectors(); ++i) {
    const FhogFilterBank bank = scanner.build_fhog_filterbank(detector.get_w(i));
    for (double threshold : {-1e30, 0.0}) {
      FhogCandidates expected;
      dlib::impl::detect_from_fhog_pyramid<Pyramid>(level, dlib::default_fhog_feature_extractor(), bank, threshold,
                                                    windowRows - 2 * padding, windowCols - 2 * padding, cell,
                                                    int(windowRows), int(windowCols), expected);
      for (const bool sixteen : {false, true}) {
        if (sixteen && !processorHasAvx512()) continue;
        const bool saved = fhogFilterAvx512();
        fhogFilterAvx512() = sixteen;
        for (long bandRows : {1L, 5L, 32L, 100000L}) {
          FhogCandidates found;
          scanFhogLevel(level, bank, threshold, windowRows - 2 * padding, windowCols - 2 * padding, cell,
                        int(windowRows), int(windowCols), found, bandRows);
          EXPECT_TRUE(sameCandidates(found, expected)) << what << ", filter " << i << ", threshold " << threshold
                                                       << ", bands of " << bandRows << (sixteen ? ", sixteen" : "");
        }
        fhogFilterAvx512() = saved;
      }
    }
  }
}

TEST(FhogFilters, EveryResponseOfARealPhotoIsDlibs) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  OpenResult r = ImageReader::instance().read(testsupport::testDataPath("faces/dlib_bald_guys.jpg"), {0, 0}, 0, nullptr);
  ASSERT_EQ(r.status, kImageOk);
  const ImageRGBPtr picture = r.image->source()->getFullImage();
  Grid grid(picture->height, picture->width);
  for (int32_t y = 0; y < picture->height; ++y)
    for (int32_t x = 0; x < picture->width; ++x) {
      const PixelRGB<float>& p = picture->row(y)[x];
      grid[y][x] = dlib::rgb_pixel(unitToByte(p.r), unitToByte(p.g), unitToByte(p.b));
    }
  expectSameScan(grid, "photo");
}

TEST(FhogFilters, NoiseAtAwkwardSizes) {
  std::mt19937 random(3);
  // Feature widths with and without a tail after the groups of eight, one just wide and high
  // enough for the filter, and one too small for it.
  for (const auto& size : {std::pair<long, long>{301, 197}, {240, 263}, {150, 150}, {90, 88}, {60, 500}}) {
    Grid noise(size.first, size.second);
    for (long r = 0; r < noise.nr(); ++r)
      for (long c = 0; c < noise.nc(); ++c)
        noise[r][c] = dlib::rgb_pixel(std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random()));
    expectSameScan(noise, std::to_string(size.first) + " x " + std::to_string(size.second));
  }
}

}  // namespace
}  // namespace xkral
