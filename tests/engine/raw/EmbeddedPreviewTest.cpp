// Embedded RAW previews and the thumbnails made from them.
#include <gtest/gtest.h>

#include <Magick++.h>

#include <cmath>

#include "DngWriter.h"
#include "engine/io/JpegDirect.h"
#include "engine/io/MagickSetup.h"
#include "engine/raw/Thumbnail.h"
#include "engine/raw/ThumbnailReaderRaw.h"
#include "support/TestData.h"

namespace xkral {
namespace {

// The longer side goes to the target and the other follows: 1600 x 1200 to 512 gives 1200 x 512 /
// 1600 = 384. The limit of 1.25 belongs to the scaled sizes, as 640 is exactly 1.25 x 512 and
// still shrinks to 512 x 80. A target of 0 keeps the size.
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
    // A width of 0 stands for a null thumbnail, not for an empty picture.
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
    // This has to be an ASSERT, since the lines below dereference the thumbnail.
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->colourSpace, kColourSpaceSRGB);
    EXPECT_EQ(thumb->width, c.thumbnail.width);
    EXPECT_EQ(thumb->height, c.thumbnail.height);
    // Reading the preview on its own tells where the thumbnail came from. For the file without a
    // usable preview this gives null although getThumbnail returned a picture.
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

// libjpeg's decode of a preview gives the general decoder's picture: the same size, turned the
// same way, the same colours. A red corner in a white preview shows the turn.
TEST(EmbeddedPreview, TheDirectDecodeTurnsAndFitsAsTheGeneralDecoder) {
  // ImageMagick is set up before the first Magick++ object of the test is made.
  ensureMagick();
  testsupport::ScratchDir dir("preview-turns");
  rawtest::DngContent c;
  c.width = 64;
  c.height = 48;
  // A flat mosaic is enough, because the pictures compared come from the preview. It still needs
  // width x height samples to agree with the directory.
  c.mosaic.assign(std::size_t(c.width) * c.height, 20000);
  Magick::Image preview(Magick::Geometry(1800, 1200), "white");
  preview.fillColor("red");
  // The red area covers the left third and the top quarter, so it holds the sample point (0.1,
  // 0.1). Orientation 3 moves it to (0.9, 0.9), 6 to (0.9, 0.1) and 8 to (0.1, 0.9), so a wrong
  // turn shows at one of the corners sampled below.
  preview.draw(Magick::DrawableRectangle(0, 0, 600, 300));
  preview.magick("JPEG");
  Magick::Blob blob;
  preview.write(&blob);
  c.previewJpeg.assign(static_cast<const char*>(blob.data()), blob.length());
  c.previewWidth = 1800;
  c.previewHeight = 1200;
  for (const int orientation : {1, 3, 6, 8}) {
    SCOPED_TRACE(orientation);
    c.orientation = orientation;
    // Each round overwrites the same file, and both readers of a round open that one file.
    const std::string path = dir.file("turned.dng");
    rawtest::writeDng(path, c);
    ThumbnailReaderRaw direct(path, _Size_int{1440, 960});
    const ImageRGBPtr a = direct.getImage();
    // The switch is not tied to a reader, so it goes back on before the first ASSERT. A failure
    // there would otherwise leave the tests that follow on the general decoder.
    useDirectJpeg(false);
    ThumbnailReaderRaw general(path, _Size_int{1440, 960});
    const ImageRGBPtr b = general.getImage();
    useDirectJpeg(true);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->width, b->width);
    ASSERT_EQ(a->height, b->height);
    // 1800 x 1200 fits 1440 x 960 at a scale of 0.8. The longer side is 1440 for the quarter turns
    // 6 and 8 as well, so the box counts for the picture before it is turned.
    EXPECT_EQ(std::max(a->width, a->height), 1440);
    EXPECT_EQ(a->colourSpace, kColourSpaceSRGB);
    for (const auto& at : {std::make_pair(0.1, 0.1), std::make_pair(0.9, 0.1), std::make_pair(0.1, 0.9),
                           std::make_pair(0.9, 0.9), std::make_pair(0.5, 0.5)}) {
      const int32_t x = int32_t(at.first * a->width), y = int32_t(at.second * a->height);
      // The two decoders may round and scale differently; 0.02 allows about five steps of 255, far
      // less than the gap between red and white.
      EXPECT_NEAR(a->at(x, y).r, b->at(x, y).r, 0.02) << x << ", " << y;
      EXPECT_NEAR(a->at(x, y).g, b->at(x, y).g, 0.02) << x << ", " << y;
      EXPECT_NEAR(a->at(x, y).b, b->at(x, y).b, 0.02) << x << ", " << y;
    }
  }
}

TEST(EmbeddedPreview, FilesWithoutPixelsGiveNoThumbnail) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  for (const char* f : {"raw_truncated/filetype_fixture-Leica-M10.dng", "raw_truncated/filetype_fixture.cr3",
                        "raw_truncated/filetype_fixture-sony-zv-e10.arw", "raw_metadata_only/exiftool_DNG.dng"}) {
    ImageReader reader;
    const ImageRGBPtr thumb = getThumbnail(reader, testsupport::testDataPath(f), kNativeSize, nullptr, kInterfaceThumbnailBox);
    // Null is tested first, because the other two conditions need a picture. A small thumbnail
    // also passes, as some of these files may still hold a little preview.
    EXPECT_TRUE(thumb == nullptr || isThumbnailFailureMark(thumb) || thumb->width < 800) << f;
  }
}

}  // namespace
}  // namespace xkral
