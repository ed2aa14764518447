// Thumbnails through the C interface: photos of at least 800 × 600 get one that fits the
// enhancement view at scale 1.5 (1440 × 1080), never enlarged, with the photo's own colours;
// smaller photos get none; OpenEXR files get one from their pixels.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/RoadSupport.h"

namespace road {
namespace {

struct ThumbCase {
  const char* name;
  const char* magick;
  int width, height;
  int thumbWidth, thumbHeight;  // 0 × 0: no thumbnail
};

std::ostream& operator<<(std::ostream& os, const ThumbCase& c) { return os << c.name; }

const ThumbCase kThumbs[] = {
    {"landscape_jpeg_decoded_at_half", "JPEG", 2880, 2160, 1440, 1080},
    {"portrait_jpeg", "JPEG", 2160, 2880, 810, 1080},
    {"wide_png", "PNG", 2400, 1000, 1440, 600},
    {"tiff_just_within", "TIFF", 1440, 1080, 1440, 1080},
    {"small_photo_kept_at_its_size", "JPEG", 1200, 900, 1200, 900},
    {"one_side_above_the_box", "JPEG", 2400, 1000, 1440, 600},
    {"exr_from_its_pixels", "EXR", 1000, 800, 1000, 800},
    {"below_800_by_600", "JPEG", 799, 600, 0, 0},
};

class RoadThumbnail : public Road, public ::testing::WithParamInterface<ThumbCase> {};

// Mean of one channel; linear values are encoded as sRGB first (as they are shown).
double channelMean(const float* px, std::size_t pixels, int channel, bool linear = false) {
  double s = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    const double v = px[3 * i + std::size_t(channel)];
    s += !linear ? v : v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  }
  return s / double(pixels);
}

TEST_P(RoadThumbnail, FitsTheViewAndKeepsThePicture) {
  const ThumbCase& c = GetParam();
  const std::string path = fixture(std::string("thumb-") + c.name + "." + c.magick, c.magick, 8, c.width, c.height);
  OwnedImg thumb;
  thumb.img = Vexel_get_Thumbnail(path.c_str());
  ASSERT_EQ(thumb.img.width, c.thumbWidth);
  ASSERT_EQ(thumb.img.height, c.thumbHeight);
  if (c.thumbWidth == 0) {
    EXPECT_EQ(thumb.img.data, nullptr);
    return;
  }
  ASSERT_NE(thumb.img.data, nullptr);
  EXPECT_EQ(thumb.img.colourSpace, 0);
  EXPECT_TRUE(pixelsInRange(thumb.img, 0.02f));

  // The same colours as the photo (the pattern is smooth, so reduction keeps its means); an
  // OpenEXR file holds linear light.
  const bool linear = std::string(c.magick) == "EXR";
  int w = 0, h = 0;
  const std::vector<float> reference = decodeReference(path, w, h);
  ASSERT_EQ(w, c.width);
  for (int ch = 0; ch < 3; ++ch)
    EXPECT_NEAR(channelMean(thumb.img.data, std::size_t(thumb.img.width) * thumb.img.height, ch),
                channelMean(reference.data(), std::size_t(w) * h, ch, linear), 0.02)
        << "channel " << ch;
}

INSTANTIATE_TEST_SUITE_P(Photos, RoadThumbnail, ::testing::ValuesIn(kThumbs),
                         [](const auto& info) { return std::string(info.param.name); });

// A real phone photo turned by its Exif orientation: the thumbnail is upright.
TEST_F(Road, RealPhoneJpegThumbnailIsUprightAndReduced) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no test data";
  const std::string path = testsupport::testDataPath("nofaces/exiv2-bug2565.jpg");  // 4032 × 3024, turned
  OwnedImg thumb;
  thumb.img = Vexel_get_Thumbnail(path.c_str());
  EXPECT_EQ(thumb.img.width, 810);
  EXPECT_EQ(thumb.img.height, 1080);
  ASSERT_NE(thumb.img.data, nullptr);
}

}  // namespace
}  // namespace road
