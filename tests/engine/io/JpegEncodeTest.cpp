// The direct JPEG encode writes the image library's file byte for byte: through the export
// writer at any quality and in either colour space, and made in bands on the workers.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/raw/RawTestSupport.h"
#include "engine/image/ColourManagement.h"
#include "engine/io/ExportWriter.h"
#include "engine/io/JpegDirect.h"
#include "JpegTestSupport.h"
#include "support/TestData.h"

namespace xkral {
namespace {

using jpegtest::DirectSwitch;
using jpegtest::opened;

// What the general writer and the direct one make of one picture: the same file. The larger
// picture spans several bands of the direct encoder, with partial blocks at its right and
// bottom edges in both samplings, and smooth areas beside noise.
TEST(JpegDirect, ExportsTheSameFileAsTheImageLibrary) {
  testsupport::ScratchDir dir("jpegwrite");
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(-0.05f, 1.05f);  // out-of-range samples are clamped
  auto small = ImageRGB::create({45, 31}, kColourSpaceWorking);
  for (int64_t i = 0; i < small->pixelCount(); ++i) small->data[i] = {unit(rng), unit(rng), unit(rng)};
  auto large = ImageRGB::create({203, 150}, kColourSpaceWorking);
  for (int32_t y = 0; y < large->height; ++y)
    for (int32_t x = 0; x < large->width; ++x)
      large->data[int64_t(y) * large->width + x] =
          (x / 50 + y / 40) % 2 ? PixelRGB<float>{unit(rng), unit(rng), unit(rng)}
                                : PixelRGB<float>{x / 203.0f, y / 150.0f, 0.5f};
  struct Case {
    const char* what;
    int32_t format;  // 2 takes the quality, 5 does not
    double quality;
    int32_t space;
    const char* suffix;
  } cases[] = {
      {"q92 sRGB", 2, 92, kColourSpaceSRGB, "jpg"},   {"q90", 2, 90, kColourSpaceSRGB, "jpeg"},
      {"q89", 2, 89, kColourSpaceSRGB, "jpg"},        {"q1", 2, 1, kColourSpaceSRGB, "jpg"},
      {"q100", 2, 100, kColourSpaceSRGB, "jpg"},      {"q above 100", 2, 250, kColourSpaceSRGB, "jpg"},
      {"q0", 2, 0, kColourSpaceSRGB, "jpg"},          {"no quality taken", 5, 40, kColourSpaceSRGB, "jpg"},
      {"Adobe RGB", 2, 75, kColourSpaceAdobeRGB1998, "jpg"},
  };
  for (const ImageRGBPtr& picture : {small, large})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(picture->width));
      std::string files[2];
      for (int direct = 0; direct < 2; ++direct) {
        const DirectSwitch use(direct != 0);
        auto p = std::make_shared<ExportParameters>();
        p->outputPath = dir.file(std::string("out") + char('0' + direct) + "." + c.suffix);
        p->format = c.format;
        p->quality = c.quality;
        p->outputColourSpace = c.space;
        ASSERT_TRUE(exportImage(picture, p));
        files[direct] = rawtest::fileBytes(p->outputPath);
      }
      ASSERT_FALSE(files[0].empty());
      EXPECT_TRUE(files[0] == files[1]) << files[0].size() << " vs " << files[1].size();
    }
}

// The encoder that makes the blocks in bands writes the file of the image library itself, not
// one of the fallback on a single thread: on a photo, and on noise whose file at quality 100
// outgrows the first output block several times.
TEST(JpegDirect, BandsGiveTheImageLibrarysFile) {
  testsupport::ScratchDir dir("jpegbands");
  std::vector<ImageRGBPtr> pictures;
  if (testsupport::haveTestData()) pictures.push_back(opened(testsupport::testDataPath("nofaces/opencv_building.jpg"), true));
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  auto noise = ImageRGB::create({256, 256}, kColourSpaceWorking);
  for (int64_t i = 0; i < noise->pixelCount(); ++i) noise->data[i] = {unit(rng), unit(rng), unit(rng)};
  pictures.push_back(noise);
  const IccProfileBytes profile = builtinProfileForColorSpace(kColourSpaceSRGB);
  for (const ImageRGBPtr& picture : pictures) {
    ASSERT_NE(picture, nullptr);
    std::vector<uint8_t> bytes(std::size_t(picture->pixelCount()) * 3);
    ASSERT_TRUE(melissaToSrgb8(reinterpret_cast<const float*>(picture->data), bytes.data(), picture->size()));
    for (const int quality : {92, 89, 100, 40}) {
      SCOPED_TRACE(std::to_string(picture->width) + " at q" + std::to_string(quality));
      auto p = std::make_shared<ExportParameters>();
      p->outputPath = dir.file("library.jpg");
      p->format = 2;
      p->quality = quality;
      {
        const DirectSwitch use(false);
        ASSERT_TRUE(exportImage(picture, p));
      }
      const std::string bands = encodeJpegInBands(bytes.data(), picture->size(), quality, profile.data, profile.size);
      ASSERT_FALSE(bands.empty());
      EXPECT_TRUE(bands == rawtest::fileBytes(p->outputPath)) << bands.size();
    }
  }
}

}  // namespace
}  // namespace xkral
