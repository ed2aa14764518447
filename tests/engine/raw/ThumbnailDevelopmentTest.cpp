// Thumbnails of RAW files without an embedded preview, developed from half-size sensor data:
// upright, at the size of a binned development, with the colours of the full development.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "DngWriter.h"
#include "RawColourCompare.h"
#include "engine/image/Image.h"
#include "engine/raw/ImageReader.h"
#include "engine/raw/ImageSourceRaw.h"
#include "engine/raw/RawImage.h"
#include "engine/raw/SensorCrop.h"
#include "engine/raw/Thumbnail.h"
#include "engine/raw/ThumbnailDevelopment.h"
#include "support/TestData.h"

namespace xkral {
namespace {

constexpr uint32_t kDevelopFlags = kOpenFlagsInterface & ~uint32_t(kOpenAutoDetections);

ImageRGBPtr fullDevelopmentInSrgb(const std::string& path) {
  auto source = std::make_shared<ImageSourceRaw>(path, kDevelopFlags, nullptr);
  const ImageRGBPtr full = source->getFullImage();
  if (!full) return nullptr;
  auto out = ImageRGB::create(full->size(), kColourSpaceSRGB);
  full->convertTo(out);
  return out;
}

// Mean colour of the middle half of a quadrant (qx, qy in 0..1).
std::array<double, 3> quadrantMean(const ImageRGB& image, int qx, int qy) {
  const int w = image.width / 2, h = image.height / 2;
  std::array<double, 3> sum{0, 0, 0};
  int n = 0;
  for (int y = qy * h + h / 4; y < qy * h + 3 * h / 4; ++y)
    for (int x = qx * w + w / 4; x < qx * w + 3 * w / 4; ++x) {
      const auto& p = image.at(x, y);
      sum[0] += p.r, sum[1] += p.g, sum[2] += p.b, ++n;
    }
  for (double& v : sum) v /= n;
  return sum;
}

TEST(ThumbnailDevelopment, DngsWithoutPreviewAreUprightWithTheFullDevelopmentsColours) {
  testsupport::ScratchDir dir("thumbdev");
  // Camera values of white's share in each quadrant of the stored frame: grey, red, green,
  // and red and green clipped.
  const double quadrants[4][3] = {{0.125, 0.25, 0.175}, {0.30, 0.10, 0.05}, {0.05, 0.30, 0.08}, {1.5, 1.5, 0.25}};
  const struct {
    const char* name;
    int orientation;
    std::vector<uint16_t> black;
    _Size_int thumbnail;
  } cases[] = {
      // Turned a quarter clockwise for viewing: upright 900 x 1200, two sensor pixels to one.
      {"turned", 6, {}, {450, 600}},
      // Upside down, one black level: binned from the sensor data straight away.
      {"black", 3, {1024}, {600, 450}},
      // A black level for each sample of the cell: LibRaw's half-size processing.
      {"cell black", 1, {1000, 1010, 1020, 990}, {600, 450}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    rawtest::DngContent c;
    c.width = 1200;
    c.height = 900;
    c.whiteLevel = 16383;
    c.orientation = k.orientation;
    c.blackLevel = k.black;
    c.mosaic.resize(std::size_t(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const double* q = quadrants[(y >= c.height / 2 ? 2 : 0) + (x >= c.width / 2 ? 1 : 0)];
        const int colour = (x & 1) + (y & 1);
        const int black = k.black.empty() ? 0 : k.black[k.black.size() == 4 ? std::size_t((y & 1) * 2 + (x & 1)) : 0];
        c.mosaic[std::size_t(y) * c.width + x] = uint16_t(black + std::min(1.0, q[colour]) * (c.whiteLevel - black) + 0.5);
      }
    const std::string path = dir.file(std::string(k.name) + ".dng");
    rawtest::writeDng(path, c);

    ImageReader reader;
    const ImageRGBPtr thumb = getThumbnail(reader, path, kNativeSize, nullptr, kInterfaceThumbnailBox);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->colourSpace, kColourSpaceSRGB);
    EXPECT_EQ(thumb->width, k.thumbnail.width);
    EXPECT_EQ(thumb->height, k.thumbnail.height);
    const ImageRGBPtr full = fullDevelopmentInSrgb(path);
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(full->width, k.thumbnail.width * 2);
    for (int qy = 0; qy < 2; ++qy)
      for (int qx = 0; qx < 2; ++qx) {
        SCOPED_TRACE(testing::Message() << "quadrant " << qx << "," << qy);
        const auto t = quadrantMean(*thumb, qx, qy), f = quadrantMean(*full, qx, qy);
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(t[std::size_t(ch)], f[std::size_t(ch)], 0.03) << "channel " << ch;
      }
    // Where the stored red and the clipped stored bottom right land upright; the clipped
    // quadrant is white there, not pink.
    const int redX = k.orientation == 3 ? 0 : 1, redY = k.orientation == 1 ? 0 : 1;
    const int clipX = k.orientation == 1 ? 1 : 0, clipY = k.orientation == 3 ? 0 : 1;
    const auto red = quadrantMean(*thumb, redX, redY), clipped = quadrantMean(*thumb, clipX, clipY);
    EXPECT_GT(red[0], red[1] + 0.2);
    EXPECT_LT(*std::max_element(clipped.begin(), clipped.end()) - *std::min_element(clipped.begin(), clipped.end()),
              0.03);
    EXPECT_GT(clipped[1], 0.9);
  }
}

TEST(ThumbnailDevelopment, BlackmagicThumbnailHasTheColoursOfItsFullDevelopment) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const std::string path = testsupport::testDataPath("raw/imageio_Blackmagic.dng");
  const ImageRGBPtr thumb = developThumbnailRaw(path, kInterfaceThumbnailBox);
  ASSERT_NE(thumb, nullptr);
  // The DNG default crop (4096 x 2160) in thirds.
  EXPECT_EQ(thumb->width, 1365);
  EXPECT_EQ(thumb->height, 720);
  const ImageRGBPtr full = fullDevelopmentInSrgb(path);
  ASSERT_NE(full, nullptr);
  const auto figures = rawtest::compareColours(*thumb, *full, 96);
  std::printf("thumbnail against the full development: median dE2000 %.2f\n", figures.medianDeltaE);
  EXPECT_LT(figures.medianDeltaE, 1.0);
  // The list thumbnail develops the file its preview reader opened: the same pixels as a
  // development of a file opened afresh.
  ImageReader reader;
  const ImageRGBPtr listed = getThumbnail(reader, path, kNativeSize, nullptr, kInterfaceThumbnailBox);
  ASSERT_NE(listed, nullptr);
  ASSERT_EQ(listed->width, thumb->width);
  ASSERT_EQ(listed->height, thumb->height);
  EXPECT_EQ(std::memcmp(listed->data, thumb->data, std::size_t(thumb->pixelCount()) * sizeof *thumb->data), 0);
}

TEST(ThumbnailDevelopment, FilesWithoutSensorDataGiveNothing) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  EXPECT_EQ(developThumbnailRaw(testsupport::testDataPath("raw_truncated/filetype_fixture-Leica-M10.dng"),
                                kInterfaceThumbnailBox),
            nullptr);
  testsupport::ScratchDir dir("thumbdev");
  EXPECT_EQ(developThumbnailRaw(dir.file("missing.dng"), kInterfaceThumbnailBox), nullptr);
  // Sensor data at the black level throughout, with one black level or one a sample.
  for (const std::vector<uint16_t>& black : {std::vector<uint16_t>{}, std::vector<uint16_t>{64, 64, 70, 64}}) {
    rawtest::DngContent c;
    c.width = 1200;
    c.height = 900;
    c.whiteLevel = 16383;
    c.blackLevel = black;
    c.mosaic.assign(std::size_t(c.width) * c.height, black.empty() ? 0 : 64);
    rawtest::writeDng(dir.file("black.dng"), c);
    EXPECT_EQ(developThumbnailRaw(dir.file("black.dng"), kInterfaceThumbnailBox), nullptr) << black.size();
  }
}

}  // namespace
}  // namespace xkral

namespace xkral {
namespace {

// Both ways of the first picture, on the sensor data of path as the open unpacks it.
struct BinnedBothWays {
  ImageRGBPtr straight, resampled;
};

BinnedBothWays binnedBothWays(const std::string& path, _Rect_int rect, _Size_int size) {
  BinnedBothWays both;
  RawImageLibRaw raw(nullptr);
  raw.onUnpacked = [&](LibRaw& unpacked, _Rect_int development) {
    if (isEmptyRect(rect)) rect = development;
    both.straight = developBinnedSensorData(unpacked, raw.colour, raw.channelMultipliers, raw.whitePoint, rect, size, true);
    both.resampled =
        developBinnedSensorData(unpacked, raw.colour, raw.channelMultipliers, raw.whitePoint, rect, size, false);
    throw "binned";  // the rest of the open is not needed
  };
  try {
    raw.open(path, false, true);
  } catch (const char*) {
  }
  return both;
}

void expectSamePixels(const ImageRGBPtr& a, const ImageRGBPtr& b) {
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->width, b->width);
  ASSERT_EQ(a->height, b->height);
  EXPECT_EQ(std::memcmp(a->data, b->data, std::size_t(a->pixelCount()) * sizeof(PixelRGB<float>)), 0);
}

TEST(ThumbnailDevelopment, CellsBinnedStraightIntoTheFirstPictureAreTheResampledCells) {
  testsupport::ScratchDir dir("binstraight");
  rawtest::DngContent c;
  c.width = 1204;
  c.height = 902;
  c.whiteLevel = 16383;
  c.mosaic.resize(std::size_t(c.width) * c.height);
  uint32_t seed = 7;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // A bright margin at the left edge sets the clip levels from outside the crops below.
      const double level = x < 6 ? 1.2 : 0.1 + 0.6 * double(y) / c.height + 0.1 * double(seed >> 24) / 255.0;
      c.mosaic[std::size_t(y) * c.width + x] = uint16_t(std::min(16383.0, level * c.neutral[(x & 1) + (y & 1)] * 16000.0));
    }
  for (const int orientation : {1, 3, 6, 8}) {
    c.orientation = orientation;
    const std::string path = dir.file("o" + std::to_string(orientation) + ".dng");
    rawtest::writeDng(path, c);
    const bool turned = orientation == 6 || orientation == 8;
    const int32_t W = turned ? c.height : c.width, H = turned ? c.width : c.height;
    const struct {
      _Rect_int rect;
      _Size_int size;
    } cases[] = {
        {{0, 0, W, H}, {W / 2, H / 2}},                  // the whole frame
        {{16, 8, W - 32, H - 16}, {W / 2 - 16, H / 2 - 8}},  // a crop on even sites
        {{3, 5, W - 9, H - 7}, {(W - 9 + 1) / 2, (H - 7 + 1) / 2}},  // odd sites, rounded sides
        {{16, 8, W - 32, H - 16}, {W / 3, H / 3}},       // resampled either way
    };
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << "orientation " << orientation << " rect " << k.rect.x << "," << k.rect.y << " "
                                      << k.rect.width << "x" << k.rect.height);
      const BinnedBothWays both = binnedBothWays(path, k.rect, k.size);
      expectSamePixels(both.straight, both.resampled);
    }
  }
  if (!testsupport::haveTestData()) return;
  // The Blackmagic DNG's default crop at half size is its first picture.
  const BinnedBothWays blackmagic = binnedBothWays(testsupport::testDataPath("raw/imageio_Blackmagic.dng"), emptyRect(),
                                                   _Size_int{2048, 1080});
  expectSamePixels(blackmagic.straight, blackmagic.resampled);
}

}  // namespace
}  // namespace xkral
