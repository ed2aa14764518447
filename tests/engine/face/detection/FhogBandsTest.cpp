// Features extracted in bands of rows are those of dlib's single pass, bit for bit: on a real
// photo cut to heights around a cell boundary, with bands of a few rows (many seams), and on
// noise, where every gradient differs from its neighbours; with the eight-pixel votes and,
// where the processor has AVX-512, the sixteen-pixel ones.
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include <dlib/image_transforms.h>

#include "engine/face/FhogFeatures.h"
#include "engine/face/PyramidDetection.h"
#include "engine/image/ByteConversion.h"
#include "engine/image/ProcessorFeatures.h"
#include "engine/raw/ImageReader.h"
#include "support/TestData.h"

namespace xkral {
namespace {

using Grid = dlib::array2d<dlib::rgb_pixel>;
using Features = dlib::array<dlib::array2d<float>>;

::testing::AssertionResult sameFeatures(const Features& a, const Features& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " planes, not " << b.size();
  for (std::size_t p = 0; p < a.size(); ++p) {
    if (a[p].nr() != b[p].nr() || a[p].nc() != b[p].nc())
      return ::testing::AssertionFailure() << "plane " << p << " is " << a[p].nr() << " x " << a[p].nc();
    for (long r = 0; r < a[p].nr(); ++r)
      if (a[p].nc() > 0 && std::memcmp(&a[p][r][0], &b[p][r][0], sizeof(float) * std::size_t(a[p].nc())) != 0)
        return ::testing::AssertionFailure() << "plane " << p << " row " << r << " differs";
  }
  return ::testing::AssertionSuccess();
}

Grid topRows(const Grid& from, long rows) {
  Grid out(rows, from.nc());
  for (long r = 0; r < rows; ++r) std::memcpy(&out[r][0], &from[r][0], sizeof(dlib::rgb_pixel) * std::size_t(from.nc()));
  return out;
}

// Runs body(sixteen) with each form of the votes the processor has.
template <class Body>
void withEachVoteForm(const Body& body) {
  const bool saved = fhogVotesAvx512();
  for (const bool sixteen : {false, true}) {
    if (sixteen && !processorHasAvx512()) continue;
    fhogVotesAvx512() = sixteen;
    body(sixteen);
  }
  fhogVotesAvx512() = saved;
}

void expectSame(const Grid& grid, int cell, long bandRows) {
  Features expected;
  dlib::extract_fhog_features(grid, expected, cell, 12, 12);
  withEachVoteForm([&](bool sixteen) {
    Features banded;
    extractFhogInBands(grid, banded, cell, 12, 12, bandRows);
    EXPECT_TRUE(sameFeatures(banded, expected)) << grid.nr() << " x " << grid.nc() << ", cell " << cell
                                                << ", bands of " << bandRows << (sixteen ? ", sixteen" : "");
  });
}

TEST(FhogBands, RealPhotoAtHeightsAroundACellBoundary) {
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
  ASSERT_GT(grid.nr(), 400);
  for (long rows : {grid.nr(), 400L, 403L, 404L, 405L, 407L})
    for (long bandRows : {1L, 3L, 7L, 48L}) expectSame(topRows(grid, rows), 8, bandRows);
}

TEST(FhogBands, NoiseOtherCellSizesAndSmallPictures) {
  std::mt19937 random(7);
  Grid noise(301, 97);
  for (long r = 0; r < noise.nr(); ++r)
    for (long c = 0; c < noise.nc(); ++c)
      noise[r][c] = dlib::rgb_pixel(std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random()));
  for (int cell : {2, 4, 8, 16})
    for (long bandRows : {1L, 2L, 5L}) expectSame(noise, cell, bandRows);
  expectSame(noise, 6, 2);                // not a power of two: one pass
  expectSame(topRows(noise, 30), 8, 1);   // too few rows for two bands
  expectSame(topRows(noise, 0), 8, 1);
  Grid narrow(200, 19);                   // no feature column
  dlib::assign_all_pixels(narrow, dlib::rgb_pixel(10, 200, 30));
  expectSame(narrow, 8, 2);
}

// One pass of the eight-pixel extraction against dlib's: on noise, and on pictures whose
// channels tie everywhere (dlib's eight-pixel groups and its one-pixel tail break ties between
// the channels differently), at widths with and without a tail, every cell size it handles,
// cell size 1 (dlib's own) and pictures too small for any feature.
TEST(FhogFeatures, OnePassIsDlibsOnNoiseTiesAndTails) {
  std::mt19937 random(5);
  for (const auto& size : {std::pair<long, long>{301, 197}, {97, 301}, {40, 41}, {24, 1000}, {17, 9}, {3, 3}, {0, 0}}) {
    Grid noise(size.first, size.second);
    Grid ties(size.first, size.second);
    for (long r = 0; r < noise.nr(); ++r)
      for (long c = 0; c < noise.nc(); ++c) {
        noise[r][c] = dlib::rgb_pixel(std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random()));
        const auto v = std::uint8_t(random() % 3 * 7);
        ties[r][c] = dlib::rgb_pixel(v, v, std::uint8_t(v + c % 2));
      }
    for (int cell : {8, 4, 2, 6, 1}) {
      for (const Grid* grid : {&noise, &ties}) {
        Features expected;
        dlib::extract_fhog_features(*grid, expected, cell, 10, 10);
        withEachVoteForm([&](bool sixteen) {
          Features ours;
          extractFhog(*grid, ours, cell, 10, 10);
          EXPECT_TRUE(sameFeatures(ours, expected)) << size.first << " x " << size.second << ", cell " << cell
                                                    << (grid == &ties ? ", ties" : ", noise")
                                                    << (sixteen ? ", sixteen" : "");
        });
      }
    }
  }
}

// The eight-pixel conversion reads two pixels past its group: at every width up to a few groups
// each plane holds its channel's bytes, and nothing past the row is read (ASan builds check).
TEST(FhogFeatures, RowPlanesHoldEachChannelAtEveryWidth) {
  std::mt19937 random(3);
  for (long cols = 0; cols <= 35; ++cols) {
    std::vector<dlib::rgb_pixel> row(static_cast<std::size_t>(cols));
    for (dlib::rgb_pixel& p : row) p = dlib::rgb_pixel(std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random()));
    std::vector<float> planes(std::size_t(3 * cols) + 1, -1.0f);
    rowPlanes(row.data(), cols, planes.data());
    for (long c = 0; c < cols; ++c) {
      ASSERT_EQ(planes[std::size_t(c)], float(row[std::size_t(c)].red)) << cols << " columns, column " << c;
      ASSERT_EQ(planes[std::size_t(cols + c)], float(row[std::size_t(c)].green)) << cols << " columns, column " << c;
      ASSERT_EQ(planes[std::size_t(2 * cols + c)], float(row[std::size_t(c)].blue)) << cols << " columns, column " << c;
    }
    EXPECT_EQ(planes.back(), -1.0f) << cols << " columns: written past the planes";
  }
}

}  // namespace
}  // namespace xkral
