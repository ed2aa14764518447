// Embedded RAW previews and the thumbnails made from them.
#include <gtest/gtest.h>


#include "engine/raw/Thumbnail.h"
#include "engine/raw/ThumbnailReaderRaw.h"
#include "support/TestData.h"

namespace xkral {
namespace {

TEST(EmbeddedPreview, FittedSizes) {
  const struct {
    _Size_int size;
    int32_t target;
    _Size_int fitted;
  } cases[] = {
      {{1600, 1200}, 512, {512, 384}}, {{600, 400}, 512, {600, 400}},  // below 1.25 x 512: kept
      {{1200, 1600}, 512, {384, 512}}, {{700, 700}, 512, {512, 512}},  {{1600, 1200}, 0, {1600, 1200}},
      {{640, 100}, 512, {512, 80}},
  };
  for (const auto& c : cases) {
    const _Size_int got = fitThumbnailSize(c.size, c.target);
    EXPECT_EQ(got.width, c.fitted.width) << c.size.width << "x" << c.size.height << " to " << c.target;
    EXPECT_EQ(got.height, c.fitted.height) << c.size.width << "x" << c.size.height << " to " << c.target;
  }
}

TEST(EmbeddedPreview, RawThumbnailsComeFromThePreviewTheCameraEmbedded) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const struct {
    const char* file;
    bool embedded;  // the camera embedded a preview of at least 800 x 600 in its frame
    _Size_int thumbnail;
  } cases[] = {
      {"raw/boostgil_RAW_CANON_D30_SRGB.CRW", true, {1440, 960}},
      {"raw/photoprism_canon_eos_6d.dng", true, {1024, 683}},
      // No preview: a binned development within the interface's box.
      {"raw/imageio_Blackmagic.dng", false, {1365, 720}},
      // Raw frames below 800 x 600: no thumbnail and no decode.
      {"raw/a2tools_DC0008L.KDC", false, {0, 0}},
      {"raw/a2tools_Image__1.qtk", false, {0, 0}},
      {"raw/imageio_Nikon_uncompressed.nef", false, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = testsupport::testDataPath(c.file);
    ImageReader reader;
    const ImageRGBPtr thumb = getThumbnail(reader, path, kNativeSize, nullptr, kInterfaceThumbnailBox);
    if (c.thumbnail.width == 0) {
      EXPECT_EQ(thumb, nullptr);
      continue;
    }
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->colourSpace, kColourSpaceSRGB);
    EXPECT_EQ(thumb->width, c.thumbnail.width);
    EXPECT_EQ(thumb->height, c.thumbnail.height);
    ThumbnailReaderRaw preview(path, kNativeSize);
    const ImageRGBPtr embedded = preview.getImage();
    EXPECT_EQ(embedded != nullptr, c.embedded);
    if (embedded) {
      // The very pixels of the preview.
      ASSERT_EQ(embedded->pixelCount(), thumb->pixelCount());
      EXPECT_EQ(embedded->at(embedded->width / 3, embedded->height / 2).g, thumb->at(thumb->width / 3, thumb->height / 2).g);
    }
  }
}

TEST(EmbeddedPreview, FilesWithoutPixelsGiveNoThumbnail) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  for (const char* f : {"raw_truncated/filetype_fixture-Leica-M10.dng", "raw_truncated/filetype_fixture.cr3",
                        "raw_truncated/filetype_fixture-sony-zv-e10.arw", "raw_metadata_only/exiftool_DNG.dng"}) {
    ImageReader reader;
    const ImageRGBPtr thumb = getThumbnail(reader, testsupport::testDataPath(f), kNativeSize, nullptr, kInterfaceThumbnailBox);
    EXPECT_TRUE(thumb == nullptr || isThumbnailFailureMark(thumb) || thumb->width < 800) << f;
  }
}

}  // namespace
}  // namespace xkral
