// The face detector run level by level on the workers finds exactly what dlib's own detector
// finds, in the same order: on real photos, with a lowered threshold that lets many
// overlapping candidates through the suppression, and on pictures too small to scan.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "engine/face/PyramidDetection.h"
#include "engine/image/ByteConversion.h"
#include "engine/raw/ImageReader.h"
#include "support/TestData.h"

namespace xkral {
namespace {

// Reads a test photo through the program's own reader and turns its float channels into bytes, the
// form the detectors take. A failed read gives an empty grid instead of a failure here, so callers
// have to check the size.
dlib::array2d<dlib::rgb_pixel> gridOf(const std::string& relative) {
  OpenResult r = ImageReader::instance().read(testsupport::testDataPath(relative), {0, 0}, 0, nullptr);
  dlib::array2d<dlib::rgb_pixel> grid;
  if (r.status != kImageOk || !r.image) return grid;
  const ImageRGBPtr picture = r.image->source()->getFullImage();
  grid.set_size(picture->height, picture->width);
  for (int32_t y = 0; y < picture->height; ++y)
    for (int32_t x = 0; x < picture->width; ++x) {
      const PixelRGB<float>& p = picture->row(y)[x];
      grid[y][x] = dlib::rgb_pixel(unitToByte(p.r), unitToByte(p.g), unitToByte(p.b));
    }
  return grid;
}

TEST(PyramidDetection, SameRectanglesInTheSameOrderAsDlib) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  dlib::frontal_face_detector reference = dlib::get_frontal_face_detector();
  // dlib's call operator is not const, so the reference stays mutable, while the banded detector
  // gets a const copy made before any run.
  const dlib::frontal_face_detector detector = reference;
  for (const char* photo : {"faces/dlib_bald_guys.jpg", "faces/fr_obama_and_biden.jpg", "faces/dlib_2008_002506.jpg",
                            "nofaces/exiv2-bug922.jpg"}) {
    const dlib::array2d<dlib::rgb_pixel> grid = gridOf(photo);
    ASSERT_GT(grid.size(), 0u) << photo;
    // The adjustment is added to dlib's detection threshold, so -0.8 lets weaker windows through
    // and gives the suppression more overlapping candidates to order.
    for (double adjust : {0.0, -0.8}) {
      SCOPED_TRACE(std::string(photo) + " adjust " + std::to_string(adjust));
      const std::vector<dlib::rectangle> expected = reference(grid, adjust);
      const std::vector<dlib::rectangle> found = detectFrontalFaces(detector, grid, adjust);
      EXPECT_EQ(found, expected);
      if (adjust == 0.0 && std::string(photo) == "faces/dlib_bald_guys.jpg") {
        // A fixed count catches what the comparison can't: two equally wrong lists, such as two
        // empty ones, would still match.
        EXPECT_EQ(found.size(), 24u);
      }

    }
  }
}

::testing::AssertionResult samePixels(const dlib::array2d<dlib::rgb_pixel>& a, const dlib::array2d<dlib::rgb_pixel>& b) {
  // The sizes must agree before rows are compared, as the loop below takes its bounds from a
  // alone. Rows without columns are skipped there because they have no first pixel to point at.
  if (a.nr() != b.nr() || a.nc() != b.nc())
    return ::testing::AssertionFailure() << a.nr() << " x " << a.nc() << ", not " << b.nr() << " x " << b.nc();
  for (long r = 0; r < a.nr(); ++r)
    if (a.nc() > 0 && std::memcmp(&a[r][0], &b[r][0], sizeof(dlib::rgb_pixel) * std::size_t(a.nc())) != 0)
      return ::testing::AssertionFailure() << "row " << r << " differs";
  return ::testing::AssertionSuccess();
}

// Every level down to a few pixels, from a real photo and from noise of awkward sizes (the SIMD
// part of a row, its tail, single rows and columns).
TEST(PyramidDetection, ShrunkLevelsAreDlibsPixels) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  std::vector<dlib::array2d<dlib::rgb_pixel>> starts;
  starts.push_back(gridOf("faces/dlib_bald_guys.jpg"));
  ASSERT_GT(starts.back().size(), 0u);
  std::mt19937 random(11);
  for (const auto& size : {std::pair<long, long>{301, 97}, {9, 4003}, {5, 7}, {1, 500}, {500, 1}, {2, 2}, {0, 0}}) {
    starts.emplace_back(size.first, size.second);
    for (long r = 0; r < size.first; ++r)
      for (long c = 0; c < size.second; ++c)
        starts.back()[r][c] = dlib::rgb_pixel(std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random()));
  }
  const auto shrinkChains = [&](bool eight) {
    for (const auto& start : starts) {
      dlib::array2d<dlib::rgb_pixel> level;
      dlib::assign_image(level, start);
      // Each step keeps about 5/6 of a side, so 40 steps leave roughly 0.0007 of it: 4003 pixels
      // would come down to under 3. The size test ends the chain earlier once a level is empty,
      // and skips the 0 x 0 start altogether.
      for (int step = 0; step < 40 && level.size() > 0; ++step) {
        dlib::array2d<dlib::rgb_pixel> expected, ours;
        dlib::pyramid_down<6>()(level, expected);
        shrinkLevel(level, ours);
        // A failed ASSERT returns from the lambda only. The other form still runs and the switch
        // is still restored below.
        ASSERT_TRUE(samePixels(ours, expected))
            << level.nr() << " x " << level.nc() << " -> step " << step << (eight ? ", eight columns" : ", four");
        // Our level feeds the next step. It has just been shown equal to dlib's, so both chains
        // stay on the same pixels.
        dlib::swap(level, ours);
      }
    }
  };
  // shrinkLevelWide() hands out a switch that can be assigned. The value found here is put back
  // after both forms have run, so later tests see it unchanged.
  const bool wide = shrinkLevelWide();
  for (const bool eight : {true, false}) {
    shrinkLevelWide() = eight;
    shrinkChains(eight);
  }
  shrinkLevelWide() = wide;
}

TEST(PyramidDetection, OneWorkerAndTinyPictures) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  dlib::frontal_face_detector reference = dlib::get_frontal_face_detector();
  const dlib::array2d<dlib::rgb_pixel> grid = gridOf("faces/dlib_2008_002506.jpg");
  {
    // The limit holds while this object lives, so the block's end gives the other workers back.
    // The detection must finish and agree with dlib even when its tasks can only run one after
    // another.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_EQ(detectFrontalFaces(reference, grid), reference(grid));
  }
  // Smaller than the detection window, a single row, nothing at all; and an empty detector.
  for (const auto& size : {std::pair<long, long>{60, 70}, {1, 500}, {0, 0}}) {
    dlib::array2d<dlib::rgb_pixel> tiny(size.first, size.second);
    dlib::assign_all_pixels(tiny, dlib::rgb_pixel(120, 90, 60));
    EXPECT_EQ(detectFrontalFaces(reference, tiny), reference(tiny)) << size.first << " x " << size.second;
  }
  // A default-constructed detector holds no filters, so even a photo full of faces must yield
  // nothing.
  EXPECT_TRUE(detectFrontalFaces(dlib::frontal_face_detector(), grid).empty());
}

}  // namespace
}  // namespace xkral
