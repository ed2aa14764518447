// The ordinary decoder: every format at its size and colours, ICC profiles, alpha, grey,
// orientation, RAW files through LibRaw's own development, and the bad-input table.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <Magick++.h>
#include <exiv2/exiv2.hpp>

#include "engine/raw/RawTestSupport.h"
#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/image/ColourManagement.h"
#include "engine/io/ImageMagicReader.h"
#include "engine/io/ImageStatus.h"
#include "support/TestData.h"

namespace xkral {
namespace {

using rawtest::kQuadrants;

// One row of the format table. The magick name both selects the encoder for the fixture and is
// what the probe must report afterwards, while the suffix only shapes the file name.
struct FormatCase {
  const char* name;
  const char* magick;
  const char* suffix;
  rawtest::WriteOptions options;
  float tolerance;  // per channel, 0 … 255
};

std::ostream& operator<<(std::ostream& os, const FormatCase& c) { return os << c.name; }

class FormatsOpen : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatsOpen, AtTheirSizeInTheWorkingSpaceWithTheirColours) {
  const FormatCase& c = GetParam();
  testsupport::ScratchDir dir("formats");
  const std::string path = dir.file(std::string("picture.") + c.suffix);
  rawtest::writeQuadrantFile(path, c.magick, 64, 48, c.options);
  {
    // Checks the fixture before the reader sees it. If ImageMagick had written another format or
    // depth, the test would pass or fail for the wrong reason.
    Magick::Image probe;
    probe.ping(path);
    ASSERT_EQ(probe.magick(), c.magick) << "the fixture is not what it claims";
    EXPECT_EQ(probe.depth(), std::size_t(c.options.depth));
  }

  ImageMagicReader reader;
  ASSERT_EQ(reader.openImage(path, kNativeSize), kImageOk);
  const ImagePtr image = reader.image();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 64);
  EXPECT_EQ(image->height(), 48);
  const ImageRGBPtr pixels = image->getImage(kNativeSize, kWholeImage);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels->colourSpace, kColourSpaceWorking);
  // Quadrants are numbered row by row: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
  for (int q = 0; q < 4; ++q) {
    const auto got = rawtest::quadrantCentre(*pixels, q);
    // Grey files have lost the quadrant colours, so only the equality of the three channels can be
    // checked, to within one level.
    if (c.options.grey) {
      EXPECT_NEAR(got[0], got[1], 1.0f) << "quadrant " << q;
      EXPECT_NEAR(got[1], got[2], 1.0f) << "quadrant " << q;
      continue;
    }
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], kQuadrants[q][ch], c.tolerance) << "quadrant " << q << " channel " << ch;
  }
}

rawtest::WriteOptions depth(int bits) {
  rawtest::WriteOptions o;
  o.depth = bits;
  return o;
}
rawtest::WriteOptions greyOptions(int bits) {
  rawtest::WriteOptions o;
  o.depth = bits;
  o.grey = true;
  return o;
}

// The tolerance follows the encoder: one level for the formats that are stored without loss, and
// 4, 6 and 10 levels for JPEG 2000, JPEG and HEIC, whose compression shifts the colours.
INSTANTIATE_TEST_SUITE_P(
    ReaderFormats, FormatsOpen,
    ::testing::Values(FormatCase{"jpeg", "JPEG", "jpg", depth(8), 6.0f}, FormatCase{"png8", "PNG", "png", depth(8), 1.0f},
                      FormatCase{"png16", "PNG", "png", depth(16), 1.0f},
                      FormatCase{"png_grey", "PNG", "png", greyOptions(8), 1.0f},
                      FormatCase{"tiff8", "TIFF", "tif", depth(8), 1.0f},
                      FormatCase{"tiff16", "TIFF", "tiff", depth(16), 1.0f},
                      FormatCase{"tiff16_grey", "TIFF", "tif", greyOptions(16), 1.0f},
                      FormatCase{"bmp", "BMP", "bmp", depth(8), 1.0f}, FormatCase{"psd", "PSD", "psd", depth(8), 1.0f},
                      FormatCase{"jp2", "JP2", "jp2", depth(8), 4.0f}, FormatCase{"j2k", "J2K", "j2k", depth(8), 4.0f},
                      FormatCase{"heic", "HEIC", "heic", depth(8), 10.0f}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Uses EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a
// value. A failed open may therefore give null, which callers check. They use the pixels after the
// local reader is gone, so the returned pointer has to keep them alive by itself.
ImageRGBPtr openPixels(const std::string& path, int64_t expectedStatus = kImageOk) {
  ImageMagicReader reader;
  EXPECT_EQ(reader.openImage(path, kNativeSize), expectedStatus) << path;
  if (!reader.image()) return nullptr;
  return reader.image()->getImage(kNativeSize, kWholeImage);
}

std::string builtinProfile(int32_t id) {
  const IccProfileBytes p = builtinProfileForColorSpace(id);
  return std::string(reinterpret_cast<const char*>(p.data), p.size);
}

TEST(ImageMagicReader, EmbeddedProfileIsConvertedAndAbsentProfileMeansSrgb) {
  testsupport::ScratchDir dir("icc");
  rawtest::WriteOptions adobe;
  adobe.iccProfile = builtinProfile(kColourSpaceAdobeRGB1998);
  const std::string tagged = dir.file("adobe.jpg");
  const std::string plain = dir.file("plain.jpg");
  // Both files are written from the same quadrant values and differ only in the embedded profile,
  // so any larger colour difference between them comes from how the reader interprets it.
  rawtest::writeQuadrantFile(tagged, "JPEG", 64, 48, adobe);
  rawtest::writeQuadrantFile(plain, "JPEG", 64, 48);
  const ImageRGBPtr fromAdobe = openPixels(tagged);
  const ImageRGBPtr fromPlain = openPixels(plain);
  ASSERT_TRUE(fromAdobe && fromPlain);
  for (int q = 0; q < 4; ++q) {
    // What Little CMS makes of the quadrant colour read as Adobe RGB, in the working space.
    PixelRGB<float> in{kQuadrants[q][0] / 255.0f, kQuadrants[q][1] / 255.0f, kQuadrants[q][2] / 255.0f};
    PixelRGB<float> expected{};
    ASSERT_TRUE(convertColorSpace(&in.r, &expected.r, kColourSpaceAdobeRGB1998, kColourSpaceWorking, {1, 1}));
    // Centre of quadrant q in the 64 x 48 picture: x is 16 or 48 and y is 12 or 36. Quadrant 2,
    // for example, gives (16, 36).
    const int x = (q % 2 ? 3 : 1) * 16, y = (q / 2 ? 3 : 1) * 12;
    const PixelRGB<float> got = fromAdobe->at(x, y);
    // 0.025 is a little over 6 of 255 levels, about the same allowance for JPEG loss as the plain
    // file gets below.
    EXPECT_NEAR(got.r, expected.r, 0.025f) << q;
    EXPECT_NEAR(got.g, expected.g, 0.025f) << q;
    EXPECT_NEAR(got.b, expected.b, 0.025f) << q;
    const auto plainSrgb = rawtest::quadrantCentre(*fromPlain, q);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(plainSrgb[c], kQuadrants[q][c], 6.0f);
  }
  // The green quadrant is more saturated read as Adobe RGB than as sRGB.
  const auto adobeGreen = rawtest::quadrantCentre(*fromAdobe, 1);
  // The gap of 15 levels is well beyond the 6 allowed for JPEG loss, so a reader that ignored the
  // profile would fail here.
  EXPECT_LT(adobeGreen[0], kQuadrants[1][0] - 15.0f);
}

TEST(ImageMagicReader, UnusableEmbeddedProfileFallsBackToSrgb) {
  testsupport::ScratchDir dir("icc");
  rawtest::WriteOptions tagged;
  tagged.iccProfile = builtinProfile(kColourSpaceAdobeRGB1998);
  const std::string path = dir.file("badprofile.tif");
  rawtest::writeQuadrantFile(path, "TIFF", 32, 24, tagged);
  // TIFF keeps the profile bytes as they are: spoil the profile's signature in place.
  std::string bytes = rawtest::fileBytes(path);
  // Every ICC profile carries "acsp" in its header as a signature, and readers reject a profile
  // without it.
  const std::size_t signature = bytes.find("acsp");
  ASSERT_NE(signature, std::string::npos);
  // The replacement has the same four-byte length, so the offsets stored in the TIFF still point
  // to the right places and only the profile is damaged.
  bytes.replace(signature, 4, "xxxx");
  rawtest::writeBytes(path, bytes);
  const ImageRGBPtr pixels = openPixels(path);
  ASSERT_NE(pixels, nullptr);
  for (int q = 0; q < 4; ++q) {
    const auto got = rawtest::quadrantCentre(*pixels, q);
    // openPixels has already required kImageOk, so a bad profile is no error. The colours must
    // match the stored values to within one level, as they do for a file read as sRGB.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], kQuadrants[q][c], 1.0f);
  }
}

TEST(ImageMagicReader, AlphaIsRemoved) {
  testsupport::ScratchDir dir("alpha");
  rawtest::WriteOptions alpha;
  alpha.alpha = true;
  const std::string path = dir.file("alpha.png");
  rawtest::writeQuadrantFile(path, "PNG", 32, 24, alpha);
  const ImageRGBPtr pixels = openPixels(path);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels->width, 32);
  // Opaque pixels keep their colour.
  const PixelRGB<float> opaque = rawtest::srgbPixel(*pixels, 9, 6);
  EXPECT_NEAR(opaque.r * 255.0f, kQuadrants[0][0], 1.0f);
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  for (const char* name : {"png_alpha/mpl_logo2.png", "png_alpha/opencv_opencv-logo.png"}) {
    const ImageRGBPtr logo = openPixels(testsupport::testDataPath(name));
    ASSERT_NE(logo, nullptr) << name;
    EXPECT_EQ(logo->colourSpace, kColourSpaceWorking);
  }
}

TEST(ImageMagicReader, ExifOrientationIsApplied) {
  testsupport::ScratchDir dir("orient");
  const std::string path = dir.file("rotated.jpg");
  rawtest::writeQuadrantFile(path, "JPEG", 64, 48);
  rawtest::setExifTag(path, "Orientation", "6");  // shown turned 90 degrees clockwise
  const ImageRGBPtr pixels = openPixels(path);
  ASSERT_NE(pixels, nullptr);
  // Turning by 90 degrees swaps the sides, so 64 x 48 is shown as 48 x 64.
  EXPECT_EQ(pixels->width, 48);
  EXPECT_EQ(pixels->height, 64);
  // In a clockwise turn the stored left column becomes the top row, with its bottom end at the
  // left. So the top left shows stored quadrant 2 and the top right shows 0; the bottom row shows
  // 3 and 1.
  const int shown[4] = {2, 0, 3, 1};  // stored quadrant now at each displayed quadrant
  for (int q = 0; q < 4; ++q) {
    const auto got = rawtest::quadrantCentre(*pixels, q);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], kQuadrants[shown[q]][c], 6.0f) << q;
  }
}

TEST(ImageMagicReader, RequestedSizeScalesWhileDecoding) {
  testsupport::ScratchDir dir("scale");
  const std::string path = dir.file("wide.png");
  rawtest::writeQuadrantFile(path, "PNG", 300, 200);
  struct Case {
    _Size_int request;
    _Size_int expected;
  };
  // A side of -1 is worked out from the other one: 50 of 200 rows gives 300 * 50 / 200 = 75
  // columns, and 100 of 300 columns gives 66.67, cut down to 66 rows. When both sides are given
  // they are used as they are, so 40 x 40 does not keep the 3:2 shape.
  for (const Case& c : {Case{{150, 100}, {150, 100}}, Case{{-1, 50}, {75, 50}}, Case{{100, -1}, {100, 66}},
                        Case{{40, 40}, {40, 40}}}) {
    ImageMagicReader reader;
    ASSERT_EQ(reader.openImage(path, c.request), kImageOk);
    EXPECT_EQ(reader.image()->width(), c.expected.width);
    EXPECT_EQ(reader.image()->height(), c.expected.height);
  }
}

// Ordinary photos carry their Exif fields, or their XMP fields when they have no Exif.
TEST(ImageMagicReader, OrdinaryPhotosCarryTheirExifOrXmpFields) {
  testsupport::ScratchDir dir("meta");
  const std::string jpeg = dir.file("shot.jpg");
  rawtest::writeQuadrantFile(jpeg, "JPEG", 64, 48);
  {
    // The inner scope releases the Exiv2 image before the reader opens the file. The changes exist
    // only in memory until writeMetadata stores them.
    auto file = Exiv2::ImageFactory::open(jpeg);
    file->readMetadata();
    Exiv2::ExifData& exif = file->exifData();
    exif["Exif.Image.Make"] = "Vexelcam";
    // The Exif standard stores this field as a 16-bit number, and Exiv2 picks the stored type from
    // the C++ type, hence the cast.
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(50, 1);
    file->writeMetadata();
  }
  const std::string png = dir.file("shot.png");
  rawtest::writeQuadrantFile(png, "PNG", 64, 48);
  {
    auto file = Exiv2::ImageFactory::open(png);
    file->readMetadata();
    // XMP keeps numbers as text, so the fractions "35/1" and "1/60" have to be parsed and divided
    // by the reader.
    file->xmpData()["Xmp.exif.FocalLength"] = "35/1";
    file->xmpData()["Xmp.exif.ExposureTime"] = "1/60";
    file->writeMetadata();
  }
  const std::string plain = dir.file("plain.tif");
  rawtest::writeQuadrantFile(plain, "TIFF", 64, 48);

  // One reader opens all three files in turn, so each open must replace the metadata of the last.
  // An ISO of 400 left over from the JPEG would show up in the checks for -1 below.
  ImageMagicReader reader;
  ASSERT_EQ(reader.openImage(jpeg, kNativeSize), kImageOk);
  const ImageMetadataPtr shot = reader.image()->metadata();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->make, "Vexelcam");
  EXPECT_FLOAT_EQ(shot->iso, 400.0f);
  // 1/250 of a second, divided out to 0.004.
  EXPECT_FLOAT_EQ(shot->exposureTime, 0.004f);
  EXPECT_FLOAT_EQ(shot->focalLength, 50.0f);
  EXPECT_EQ(shot->extension, "jpg");
  ASSERT_NE(shot->exifData, nullptr);
  EXPECT_FALSE(shot->cameraRaw);

  ASSERT_EQ(reader.openImage(png, kNativeSize), kImageOk);
  const ImageMetadataPtr xmp = reader.image()->metadata();
  EXPECT_FLOAT_EQ(xmp->focalLength, 35.0f);
  EXPECT_NEAR(xmp->exposureTime, 1.0f / 60.0f, 1e-7f);
  EXPECT_FLOAT_EQ(xmp->iso, -1.0f);  // not given

  ASSERT_EQ(reader.openImage(plain, kNativeSize), kImageOk);
  EXPECT_FLOAT_EQ(reader.image()->metadata()->iso, -1.0f);
  EXPECT_EQ(reader.image()->metadata()->extension, "tif");
}

// A reduced decode still covers the size asked for and remembers the picture's own size,
// upright; formats without a reduced decode are read whole.
TEST(ImageMagicReader, ReducedDecodeKeepsThePictureSize) {
  testsupport::ScratchDir dir("reduced");
  const std::string jpeg = dir.file("big.jpg");
  rawtest::writeQuadrantFile(jpeg, "JPEG", 2000, 1600);
  const std::string turned = dir.file("turned.jpg");
  rawtest::writeQuadrantFile(turned, "JPEG", 2000, 1600);
  rawtest::setExifTag(turned, "Orientation", "6");
  const std::string png = dir.file("big.png");
  rawtest::writeQuadrantFile(png, "PNG", 2000, 1600);
  struct Case {
    std::string path;
    _Size_int decoded;
    _Size_int own;
  };
  // A JPEG can be decoded at a fraction of its size: a quarter of 2000 x 1600 is 500 x 400, which
  // covers the requested 400 x 300, while an eighth, 250 x 200, would be too small. The turned
  // file reports both sizes after its rotation, as 400 x 500 and 1600 x 2000.
  for (const Case& c : {Case{jpeg, {500, 400}, {2000, 1600}}, Case{turned, {400, 500}, {1600, 2000}},
                        Case{png, {2000, 1600}, {2000, 1600}}}) {
    ImageMagicReader reader;
    ASSERT_EQ(reader.openReduced(c.path, _Size_int{400, 300}), kImageOk) << c.path;
    EXPECT_EQ(reader.image()->width(), c.decoded.width) << c.path;
    EXPECT_EQ(reader.image()->height(), c.decoded.height) << c.path;
    EXPECT_EQ(reader.pictureSize().width, c.own.width) << c.path;
    EXPECT_EQ(reader.pictureSize().height, c.own.height) << c.path;
    const auto centre = rawtest::quadrantCentre(*reader.image()->getImage(kNativeSize, kWholeImage), 3);
    // The bottom right quadrant of the turned picture shows stored quadrant 1, as in the
    // orientation test, so the reduced decode must apply the rotation to the pixels as well as to
    // the sizes.
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(centre[ch], kQuadrants[c.path == turned ? 1 : 3][ch], 8.0f);
  }
}

TEST(ImageMagicReader, DefaultSourceColourSpaceBySuffix) {
  EXPECT_EQ(defaultSourceColorSpace("/a/b.exr"), kColourSpaceSRGBLinear);
  // The suffix is compared without regard to case, and a bare "exr" without a dot counts as a
  // suffix too.
  EXPECT_EQ(defaultSourceColorSpace("/a/b.HDR"), kColourSpaceSRGBLinear);
  EXPECT_EQ(defaultSourceColorSpace("/a/b.jpg"), kColourSpaceSRGB);
  EXPECT_EQ(defaultSourceColorSpace("/a/b.tif"), kColourSpaceSRGB);
  EXPECT_EQ(defaultSourceColorSpace("exr"), kColourSpaceSRGBLinear);
}

TEST(ImageMagicReader, RadianceFileWithoutProfileIsLinearSrgb) {
  testsupport::ScratchDir dir("hdr");
  const std::string path = dir.file("scene.hdr");
  rawtest::writeQuadrantFile(path, "HDR", 32, 24);
  const ImageRGBPtr pixels = openPixels(path);
  ASSERT_NE(pixels, nullptr);
  // The stored value v is taken as linear light: its sRGB encoding is brighter than v.
  PixelRGB<float> expected{};
  Magick::Image probe;
  probe.read(path);
  // The expected colour starts from what ImageMagick reads from this file and not from the
  // quadrant table, so any rounding by the HDR encoder affects both sides alike. Position (24, 6)
  // is the centre of the top right quadrant.
  const Magick::ColorRGB c = probe.pixelColor(24, 6);
  PixelRGB<float> linear{float(c.red()), float(c.green()), float(c.blue())};
  ASSERT_TRUE(convertColorSpace(&linear.r, &expected.r, kColourSpaceSRGBLinear, kColourSpaceSRGB, {1, 1}));
  const PixelRGB<float> got = rawtest::srgbPixel(*pixels, 24, 6);
  EXPECT_NEAR(got.r, expected.r, 0.01f);
  EXPECT_NEAR(got.g, expected.g, 0.01f);
  EXPECT_NEAR(got.b, expected.b, 0.01f);
  // Guards against a reader that takes the value as already sRGB encoded: the result would then
  // stay near linear.g instead of rising by at least 0.1.
  EXPECT_GT(got.g, linear.g + 0.1f);
}

// The width and height are those of the picture as shown, after any orientation has been applied.
struct RealPhoto {
  const char* path;
  int width;
  int height;
};

TEST(ImageMagicReader, RealPhotosOpenUpright) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const RealPhoto photos[] = {
      {"nofaces/exiv2-bug2565.jpg", 3024, 4032},  // Exif "Rotate 90 CW"
      {"faces/fr_obama.jpg", 910, 1137},          // ICC profile, XMP the image library warns about
      {"faces/exiv2_test.tiff", 282, 212},
      {"nofaces/imageio_kodim03.png", 768, 512},
      {"nofaces/skimage_chelsea.png", 451, 300},
      {"tiff16/skimage_chessboard_GRAY_U16.tif", 200, 200},
      {"heic/exiv2_2021-02-13-1929.heic", 3024, 4032},  // turned upright by the decoder itself
      {"heic/exiv2_IMG_3578.heic", 4032, 3024},
      {"heic/exiv2_Stonehenge.heic", 300, 200},
  };
  for (const RealPhoto& photo : photos) {
    const ImageRGBPtr pixels = openPixels(testsupport::testDataPath(photo.path));
    ASSERT_NE(pixels, nullptr) << photo.path;
    EXPECT_EQ(pixels->width, photo.width) << photo.path;
    EXPECT_EQ(pixels->height, photo.height) << photo.path;
    EXPECT_EQ(pixels->colourSpace, kColourSpaceWorking) << photo.path;
  }
}

TEST(ImageMagicReader, SixteenBitGreyKeepsItsLevels) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  // 12-bit camera data in 16-bit grey: every level stays distinct and the channels equal.
  const ImageRGBPtr pixels = openPixels(testsupport::testDataPath("tiff16/exiv2-bug1044.tif"));
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels->width, 1392);
  EXPECT_EQ(pixels->height, 1040);
  std::set<float> levels;
  // Samples every third column of the middle row, 464 pixels in all, which is enough to find well
  // over 100 levels.
  for (int x = 0; x < pixels->width; x += 3) {
    const PixelRGB<float> p = rawtest::srgbPixel(*pixels, x, 520);
    EXPECT_NEAR(p.r, p.g, 1e-3f);
    EXPECT_NEAR(p.g, p.b, 1e-3f);
    EXPECT_LT(p.r, 0.05f);  // a very dark picture
    levels.insert(p.g);
  }
  // Since every sample is below 0.05, 8-bit data could give only 13 different levels here, 0 to
  // 12. More than 100 is possible only if the 16-bit values survive the whole conversion.
  EXPECT_GT(levels.size(), 100u);
}

TEST(ImageMagicReader, RawFileIsDevelopedByLibRaw) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const ImageRGBPtr pixels = openPixels(testsupport::testDataPath("raw/a2tools_DC0008L.KDC"));
  ASSERT_NE(pixels, nullptr);
  EXPECT_GT(pixels->width, 0);
  EXPECT_EQ(pixels->colourSpace, kColourSpaceWorking);
  double sum = 0;
  // Adds the green of every 97th pixel, which is enough to tell a developed picture from an
  // all-black one without visiting each pixel.
  for (int64_t i = 0; i < pixels->pixelCount(); i += 97) sum += pixels->data[i].g;
  EXPECT_GT(sum, 0.0);
}

TEST(ImageMagicReader, RawPathLongerThan259UnitsIsRefused) {
  testsupport::ScratchDir dir("long");
  // The capture has to exist before the open, so that the message written during the failure ends
  // up in it.
  rawtest::LogCapture log(dir.file("vexel.log"));
  std::string path = dir.path() + "/";
  while (path.size() < 300) path += "d";
  // The path is filled up to 300 characters before the suffix is added, which makes 304 and puts
  // it past the limit of 259. The suffix makes the reader treat it as a raw picture.
  path += ".nef";
  ImageMagicReader reader;
  // The refusal must arrive as a status value and a log line, not as an exception.
  EXPECT_EQ(reader.openImage(path, kNativeSize), kImageError);
  EXPECT_NE(log.text().find("cannot open raw picture"), std::string::npos);
}

}  // namespace
}  // namespace xkral
