// The export writer: formats × depths read back by Magick++ for size, depth, compression and
// profile; quality and density; clamping; mirrors; no partial file on failure; 24 megapixels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>

#include <Magick++.h>

#include "engine/raw/RawTestSupport.h"
#include "engine/image/ColourManagement.h"
#include "engine/core/EngineError.h"
#include "engine/io/ExportWriter.h"
#include "engine/io/MagickSetup.h"
#include "support/TestData.h"

namespace xkral {
namespace {

// A working-space picture: a smooth ramp left to right, brighter downwards.
ImageRGBPtr rampImage(int width, int height, int32_t colourSpace = kColourSpaceWorking) {
  auto image = ImageRGB::create({width, height}, colourSpace);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The ramp divides by width - 1 and height - 1, so both sides must be at least 2. With a
      // height of 1 the row term becomes 0 / 0 and the samples turn into NaN.
      const float t = float(x) / float(width - 1);
      const float s = 0.25f + 0.5f * float(y) / float(height - 1);
      // With s running from 0.25 to 0.75, red and blue stay between 0 and 0.75 and green between
      // 0.225 and 0.475. Nothing in the ramp needs clamping, so tests that use it can compare
      // converted colours directly.
      image->at(x, y) = PixelRGB<float>{t * s, 0.5f * s + 0.1f, (1.0f - t) * s};
    }
  }
  return image;
}

// Sets only the fields that most tests share; the rest keep the defaults of ExportParameters, and
// tests change further fields on the returned object before exporting. The format codes used here
// are 2 for JPEG, 5 for PNG and 8 for TIFF.
ExportParametersPtr parameters(const std::string& path, int32_t format, int32_t bits) {
  auto p = std::make_shared<ExportParameters>();
  p->outputPath = path;
  p->format = format;
  p->bitsPerChannel = bits;
  p->quality = 92;
  return p;
}

Magick::Image readBack(const std::string& path) {
  // ImageMagick has to be set up before the first Magick::Image is made. Magick++ reports a failed
  // read by throwing, so an unreadable export ends the calling test here.
  ensureMagick();
  Magick::Image image;
  image.read(path);
  return image;
}

std::string profileOf(const Magick::Image& image) {
  const Magick::Blob blob = image.iccColorProfile();
  // The length is passed explicitly because ICC data contains zero bytes, at which a plain C
  // string would end.
  return std::string(static_cast<const char*>(blob.data()), blob.length());
}

std::string builtinProfile(int32_t id) {
  const IccProfileBytes p = builtinProfileForColorSpace(id);
  return std::string(reinterpret_cast<const char*>(p.data), p.size);
}

struct FormatDepth {
  const char* suffix;
  int32_t format;
  int32_t bits;
  const char* magick;
  // Kept apart from bits because the two can differ: a JPEG asked for with 16 bits is expected
  // back with 8.
  std::size_t depth;  // read back
};

// GoogleTest prints a failing parameter through this operator, for example as "png16". It has to
// stay in the namespace of FormatDepth to be found.
std::ostream& operator<<(std::ostream& os, const FormatDepth& c) { return os << c.suffix << c.bits; }

class ExportFormats : public ::testing::TestWithParam<FormatDepth> {};

TEST_P(ExportFormats, ReadBackWithSizeDepthAndSrgbProfile) {
  const FormatDepth& c = GetParam();
  testsupport::ScratchDir dir("export");
  const std::string path = dir.file(std::string("out.") + c.suffix);
  const ImageRGBPtr image = rampImage(97, 61);
  ASSERT_TRUE(exportImage(image, parameters(path, c.format, c.bits)));
  const Magick::Image back = readBack(path);
  EXPECT_EQ(back.magick(), c.magick);
  EXPECT_EQ(back.columns(), 97u);
  EXPECT_EQ(back.rows(), 61u);
  EXPECT_EQ(back.depth(), c.depth);
  // The embedded profile is compared byte for byte with the built-in one, so a profile that is
  // merely equivalent fails too.
  EXPECT_EQ(profileOf(back), builtinProfile(kColourSpaceSRGB));
  // The pixels are the fast sRGB conversion of the picture.
  const PixelRGB<float> expected = melissaToSrgbPixel(image->at(30, 20));
  const Magick::ColorRGB got = back.pixelColor(30, 20);
  // JPEG is lossy and gets 0.03, between 7 and 8 of 255 levels. The lossless formats get one 8-bit
  // step, at 16 bits as well, since this test checks the conversion and not the precision.
  const double tolerance = c.format == 2 ? 0.03 : 1.0 / 255.0;
  EXPECT_NEAR(got.red(), expected.r, tolerance);
  EXPECT_NEAR(got.green(), expected.g, tolerance);
  EXPECT_NEAR(got.blue(), expected.b, tolerance);
}

INSTANTIATE_TEST_SUITE_P(WriterFormats, ExportFormats,
                         ::testing::Values(FormatDepth{"jpg", 2, 8, "JPEG", 8}, FormatDepth{"jpg", 2, 16, "JPEG", 8},
                                           FormatDepth{"png", 5, 8, "PNG", 8}, FormatDepth{"png", 5, 16, "PNG", 16},
                                           FormatDepth{"tif", 8, 8, "TIFF", 8}, FormatDepth{"tiff", 8, 16, "TIFF", 16}),
                         [](const ::testing::TestParamInfo<FormatDepth>& info) {
                           // GoogleTest needs unique names made of letters, digits and
                           // underscores. Suffix plus bits gives jpg8, jpg16, png8, png16, tif8
                           // and tiff16.
                           return std::string(info.param.suffix) + std::to_string(info.param.bits);
                         });

TEST(ExportWriter, SixteenBitsKeepTheirPrecision) {
  testsupport::ScratchDir dir("export");
  for (const char* suffix : {"png", "tif"}) {
    const std::string path = dir.file(std::string("ramp.") + suffix);
    // Width 2000 gives the red ramp far more steps than 8 bits can hold. The first letter of the
    // suffix selects the format code, 8 for "tif" and 5 for "png".
    ASSERT_TRUE(exportImage(rampImage(2000, 4), parameters(path, suffix[0] == 't' ? 8 : 5, 16)));
    Magick::Image back = readBack(path);
    std::vector<uint16_t> row(2000 * 3);
    // Copies row 1 as interleaved 16-bit RGB, so the buffer needs three values per column and the
    // red of column x sits at 3 * x.
    back.write(0, 1, 2000, 1, "RGB", Magick::ShortPixel, row.data());
    std::set<uint16_t> reds;
    bool only8BitLevels = true;
    for (int x = 0; x < 2000; ++x) {
      reds.insert(row[3 * x]);
      // An 8-bit level v widens to 16 bits as v * 257, so 128 becomes 32896 and 255 becomes 65535.
      // A single red value that is no multiple of 257 proves that the file holds more than widened
      // 8-bit data.
      only8BitLevels = only8BitLevels && row[3 * x] % 257 == 0;
    }
    EXPECT_GT(reds.size(), 1000u) << suffix;  // 8 bits could give at most 256 levels
    EXPECT_FALSE(only8BitLevels) << suffix;
  }
}

TEST(ExportWriter, JpegQualityIsApplied) {
  testsupport::ScratchDir dir("export");
  const ImageRGBPtr image = rampImage(320, 240);
  std::uintmax_t previous = 0;
  // The qualities must stay in ascending order, because each file has to be larger than the one
  // before. For the first one, previous is 0, so any file with content passes.
  for (double quality : {30.0, 70.0, 95.0}) {
    const std::string path = dir.file("q" + std::to_string(int(quality)) + ".jpg");
    auto p = parameters(path, 2, 8);
    p->quality = quality;
    ASSERT_TRUE(exportImage(image, p));
    // JPEG has no field for the quality; ImageMagick estimates it from the quantisation tables. An
    // exact match therefore shows that the setting reached the encoder.
    EXPECT_EQ(readBack(path).quality(), std::size_t(quality));
    const auto size = std::filesystem::file_size(path);
    EXPECT_GT(size, previous);
    previous = size;
  }
}

TEST(ExportWriter, TiffCompressionsAndDensity) {
  testsupport::ScratchDir dir("export");
  struct Case {
    int32_t compression;
    MagickCore::CompressionType expected;
  };
  // Code 7 is expected to end up without compression, just as code 0 does, so a number outside 0
  // to 2 must not make the export fail.
  const Case cases[] = {{0, MagickCore::NoCompression}, {1, MagickCore::RLECompression},
                        {2, MagickCore::LZWCompression}, {7, MagickCore::NoCompression}};
  for (int32_t bits : {8, 16}) {
    for (const Case& c : cases) {
      const std::string path = dir.file("c" + std::to_string(c.compression) + "_" + std::to_string(bits) + ".tif");
      auto p = parameters(path, 8, bits);
      p->tiffCompression = c.compression;
      p->density = 300;
      // The remainder varies the unit without another loop: codes 0 and 2 use unit 0, pixels per
      // inch, while 1 and 7 use unit 1, pixels per centimetre. The number 300 has to come back
      // unchanged in both units.
      p->densityUnit = c.compression % 2;
      ASSERT_TRUE(exportImage(rampImage(64, 40), p));
      const Magick::Image back = readBack(path);
      EXPECT_EQ(back.compressType(), c.expected) << c.compression << " at " << bits;
      EXPECT_EQ(back.depth(), std::size_t(bits));
      EXPECT_NEAR(back.xResolution(), 300.0, 0.01);
      EXPECT_NEAR(back.yResolution(), 300.0, 0.01);
      EXPECT_EQ(back.resolutionUnits(), p->densityUnit ? MagickCore::PixelsPerCentimeterResolution
                                                       : MagickCore::PixelsPerInchResolution);
    }
  }
}

TEST(ExportWriter, OtherOutputSpaceEmbedsItsProfileAndConvertsThroughIt) {
  testsupport::ScratchDir dir("export");
  const std::string path = dir.file("adobe.png");
  auto p = parameters(path, 5, 16);
  p->outputColourSpace = kColourSpaceAdobeRGB1998;
  const ImageRGBPtr image = rampImage(50, 30);
  ASSERT_TRUE(exportImage(image, p));
  const Magick::Image back = readBack(path);
  EXPECT_EQ(profileOf(back), builtinProfile(kColourSpaceAdobeRGB1998));
  PixelRGB<float> expected{};
  // Converts one pixel through pointers to its first channel with a size of {1, 1}, which relies
  // on r, g and b lying next to each other in PixelRGB.
  ASSERT_TRUE(convertColorSpace(&image->at(10, 10).r, &expected.r, kColourSpaceWorking, kColourSpaceAdobeRGB1998, {1, 1}));
  const Magick::ColorRGB got = back.pixelColor(10, 10);
  // 2e-4 is about 13 of 65535 steps, while one 8-bit step is about 0.0039. The bound is tight
  // enough to notice samples rounded to 8 bits on the way.
  EXPECT_NEAR(got.red(), expected.r, 2e-4);
  EXPECT_NEAR(got.green(), expected.g, 2e-4);
  EXPECT_NEAR(got.blue(), expected.b, 2e-4);
}

TEST(ExportWriter, OutOfRangeSamplesAreClampedBeforePacking) {
  testsupport::ScratchDir dir("export");
  // Pure working-space green lies outside sRGB: converted without clipping its red goes below
  // 0 and its green above 1.
  auto image = ImageRGB::create({3, 1}, kColourSpaceWorking);
  image->at(0, 0) = {0.0f, 1.0f, 0.0f};
  image->at(1, 0) = {1.5f, 2.0f, 1.2f};
  image->at(2, 0) = {-0.5f, -1.0f, -0.2f};
  PixelRGB<float> green{};
  // Checks the fixture first: if the linear conversion of the green pixel stayed within 0 to 1,
  // the clamping checks below would prove nothing.
  ASSERT_TRUE(convertColorSpace(&image->at(0, 0).r, &green.r, kColourSpaceWorking, kColourSpaceSRGBLinear, {1, 1}));
  ASSERT_LT(green.r, 0.0f);
  ASSERT_GT(green.g, 1.0f);
  for (int32_t space : {kColourSpaceSRGB, kColourSpaceSRGBLinear}) {
    for (int32_t bits : {8, 16}) {
      const std::string path = dir.file("clamp" + std::to_string(space) + "_" + std::to_string(bits) + ".png");
      auto p = parameters(path, 5, bits);
      p->outputColourSpace = space;
      ASSERT_TRUE(exportImage(image, p));
      Magick::Image back = readBack(path);
      // Three pixels of three channels: px[0] to px[2] hold the green pixel, px[3] to px[5] the
      // one brighter than white, px[6] to px[8] the one darker than black.
      std::vector<uint16_t> px(9);
      back.write(0, 0, 3, 1, "RGB", Magick::ShortPixel, px.data());
      const std::string where = std::to_string(space) + " at " + std::to_string(bits);
      // The converted red is negative. Packed into an unsigned sample without clamping it could
      // wrap round to a bright value instead of 0.
      EXPECT_EQ(px[0], 0) << where;
      // The fast sRGB path saturates at its own white (254 in 8 bits); the general path at 1.
      if (space == kColourSpaceSRGBLinear) {
        EXPECT_EQ(px[1], 65535) << where;
      }
      // The limit leaves room for the fast path's white: 254 in 8 bits reads back as 254 * 257 =
      // 65278, which still passes.
      EXPECT_GT(px[1], 65000) << where;
      EXPECT_EQ(px[2], 0) << where;
      for (int c = 0; c < 3; ++c) {
        EXPECT_GT(px[3 + c], 65000) << where;  // brighter than white: white
        EXPECT_EQ(px[6 + c], 0) << where;      // darker than black: black
      }
    }
  }
}

TEST(ExportWriter, RotationAndMirrors) {
  testsupport::ScratchDir dir("export");
  auto image = ImageRGB::create({40, 20}, PixelRGB<float>{0.2f, 0.2f, 0.2f}, kColourSpaceWorking);
  image->at(0, 0) = {1.0f, 1.0f, 1.0f};  // marks the top-left corner
  struct Case {
    float rotation;
    bool flop, flip;
    std::size_t width, height, markX, markY;
  };
  // The last two numbers say where the white corner must land. A 90 degree turn is clockwise, so
  // 40 x 20 becomes 20 x 40 and the mark moves from the top left to the top right, (19, 0). Flop
  // mirrors left to right, flip top to bottom.
  const Case cases[] = {{0, false, false, 40, 20, 0, 0},  {90, false, false, 20, 40, 19, 0},
                        {0, true, false, 40, 20, 39, 0},  {0, false, true, 40, 20, 0, 19},
                        {180, false, false, 40, 20, 39, 19}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = dir.file("turn" + std::to_string(n++) + ".png");
    auto p = parameters(path, 5, 8);
    p->rotation = c.rotation;
    p->flop = c.flop;
    p->flip = c.flip;
    ASSERT_TRUE(exportImage(image, p));
    const Magick::Image back = readBack(path);
    // The size is asserted before the mark is looked up, because markX and markY are only valid
    // positions in a picture of the expected size.
    ASSERT_EQ(back.columns(), c.width);
    ASSERT_EQ(back.rows(), c.height);
    // The background is 0.2 and the mark is white, so 0.9 separates them clearly. The n in the
    // message was already counted up for the file name, so the first case reports 1.
    EXPECT_GT(Magick::ColorRGB(back.pixelColor(c.markX, c.markY)).red(), 0.9) << n;
  }
}

TEST(ExportWriter, KeepSourceProfileEmbedsTheSourceFilesProfile) {
  testsupport::ScratchDir dir("export");
  rawtest::WriteOptions adobe;
  adobe.iccProfile = builtinProfile(kColourSpaceAdobeRGB1998);
  const std::string source = dir.file("source.jpg");
  rawtest::writeQuadrantFile(source, "JPEG", 32, 24, adobe);
  const std::string bare = dir.file("bare.png");
  rawtest::writeQuadrantFile(bare, "PNG", 32, 24);
  // A source with a profile passes that one on; a source without one falls back to the
  // working-space profile. Both rounds write to kept.tif, so the second also replaces the first.
  for (const auto& [from, profile] : {std::pair{source, builtinProfile(kColourSpaceAdobeRGB1998)},
                                      std::pair{bare, builtinProfile(kColourSpaceWorking)}}) {
    const std::string path = dir.file("kept.tif");
    auto p = parameters(path, 8, 16);
    p->sourcePath = from;
    p->keepSourceProfile = true;
    // The exported pixels come from the ramp and not from the source file, which only supplies the
    // profile.
    const ImageRGBPtr image = rampImage(32, 24);
    ASSERT_TRUE(exportImage(image, p));
    const Magick::Image back = readBack(path);
    EXPECT_EQ(profileOf(back), profile) << from;
    if (from == bare) {
      // The working-space profile is embedded, so the pixels stay in the working space.
      EXPECT_NEAR(Magick::ColorRGB(back.pixelColor(5, 5)).green(), image->at(5, 5).g, 2e-4);
    }
  }
}

// Names in dir other than the ones listed.
std::set<std::string> entries(const std::string& dir) {
  // Returns the names of all direct entries, files and folders alike, without going into
  // subfolders. Comparing two such sets also reveals leftover temporary files.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(ExportWriter, FailedWritesLeaveNoFileAndThrow) {
  testsupport::ScratchDir dir("export");
  const ImageRGBPtr image = rampImage(16, 16);
  // A target that exists already stays as it was when a later write fails.
  const std::string kept = dir.file("kept.jpg");
  rawtest::writeBytes(kept, "previous export");
  ::mkdir(dir.file("folder.png").c_str(), 0700);
  struct Case {
    std::string path;
    int32_t space;
  };
  const Case cases[] = {
      {dir.file("no/such/folder/out.jpg"), kColourSpaceSRGB},  // folder missing
      {dir.file("folder.png"), kColourSpaceSRGB},              // a folder is in the way
      {dir.file("out.unknownformat"), kColourSpaceSRGB},       // no encoder
      {dir.file("noextension"), kColourSpaceSRGB},
      {kept, 7},  // a colour space without profile
      {kept, 42},
  };
  // Taken after kept.jpg and folder.png are in place, so each failure has to leave exactly these
  // two entries behind.
  const std::set<std::string> before = entries(dir.path());
  for (const Case& c : cases) {
    // Format code 2 goes with every path, so the unknown suffix and the missing one must fail even
    // though the code itself names a usable format.
    auto p = parameters(c.path, 2, 8);
    p->outputColourSpace = c.space;
    EXPECT_ANY_THROW(exportImage(image, p)) << c.path;
    EXPECT_EQ(entries(dir.path()), before) << c.path;
  }
  EXPECT_EQ(rawtest::fileBytes(kept), "previous export");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.png")));
  EXPECT_ANY_THROW(exportImage(nullptr, parameters(dir.file("x.jpg"), 2, 8)));
  EXPECT_ANY_THROW(exportImage(image, nullptr));
  auto missingSource = parameters(dir.file("x.jpg"), 2, 8);
  // The target could be written here; the export has to fail because the profile is to come from a
  // source file that does not exist.
  missingSource->keepSourceProfile = true;
  missingSource->sourcePath = dir.file("missing.jpg");
  EXPECT_ANY_THROW(exportImage(image, missingSource));
  EXPECT_EQ(entries(dir.path()), before);
}

// A stop seen at any of the writer's steps ends it without a file, and an earlier export
// under the same name stays.
TEST(ExportWriter, StopEndsTheWriteWithoutAFile) {
  testsupport::ScratchDir dir("export");
  const std::string kept = dir.file("kept.tif");
  rawtest::writeBytes(kept, "previous export");
  // Each round lets the export ask stopAt - 1 times before the answer turns to true. An asked
  // count equal to stopAt shows that the writer got as far as that question and did not ask again
  // after the stop.
  for (int stopAt = 1; stopAt <= 3; ++stopAt) {
    int asked = 0;
    EXPECT_FALSE(exportImage(rampImage(64, 48), parameters(kept, 8, 16), [&] { return ++asked >= stopAt; }))
        << stopAt;
    EXPECT_EQ(asked, stopAt);
    EXPECT_EQ(rawtest::fileBytes(kept), "previous export");
    EXPECT_EQ(entries(dir.path()).size(), 1u);
  }
  // The same export with a callback that never stops it must return true and replace the old
  // bytes, which shows that the earlier rounds ended because of the stop alone.
  EXPECT_TRUE(exportImage(rampImage(64, 48), parameters(kept, 8, 16), [] { return false; }));
  EXPECT_EQ(readBack(kept).columns(), 64u);
}

TEST(ExportWriter, ReplacesAnEarlierExportAndHandlesOddNames) {
  testsupport::ScratchDir dir("export");
  // ImageMagick can take square brackets in a file name as a frame selection, and the name also
  // holds spaces and non-ASCII letters. The file has to appear under exactly this name, with no
  // second entry beside it.
  const std::string path = dir.file("Ergebnis – größe [1].jpg");
  rawtest::writeBytes(path, "old");
  ASSERT_TRUE(exportImage(rampImage(30, 20), parameters(path, 2, 8)));
  EXPECT_EQ(readBack(dir.file("Ergebnis – größe [1].jpg")).columns(), 30u);  // plain name, no frame suffix
  EXPECT_EQ(entries(dir.path()).size(), 1u);
}

TEST(ExportWriter, TwentyFourMegapixelsAreWrittenWithinTheImageLibrarysLimits) {
  testsupport::ScratchDir dir("export");
  // Made once and shared by both formats, since 24 million pixels of three floats take about 288
  // MB.
  const ImageRGBPtr image = rampImage(6000, 4000);
  for (const auto& [suffix, format] : {std::pair{"jpg", 2}, std::pair{"tif", 8}}) {
    const std::string path = dir.file(std::string("big.") + suffix);
    ASSERT_TRUE(exportImage(image, parameters(path, format, 16)));
    Magick::Image back;
    // Ping fetches the size without decoding the pixels, which keeps the check cheap for a picture
    // this large.
    back.ping(path);
    EXPECT_EQ(back.columns(), 6000u);
    EXPECT_EQ(back.rows(), 4000u);
  }
}

}  // namespace
}  // namespace xkral
