// Thumbnails of ordinary photos: the 800 × 600 rule, sRGB output, the failure mark for files
// whose metadata cannot be read, and the files that skip the metadata step.
#include <gtest/gtest.h>

#include "RawTestSupport.h"
#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/raw/Thumbnail.h"
#include "support/TestData.h"

namespace xkral {
namespace {

ImageRGBPtr thumbnailOf(const std::string& path, _Size_int size = kNativeSize) {
  ImageReader reader;
  return getThumbnail(reader, path, size);
}

TEST(Thumbnail, PhotosOfAtLeast800By600InEitherOrientation) {
  testsupport::ScratchDir dir("thumb");
  struct Case {
    const char* magick;
    const char* name;
    int width, height;
    bool made;
  };
  const Case cases[] = {
      {"JPEG", "landscape.jpg", 800, 600, true},  {"JPEG", "portrait.jpg", 600, 800, true},
      {"PNG", "wide.png", 1000, 640, true},       {"JPEG", "small.jpg", 640, 480, false},
      {"TIFF", "narrow.tif", 799, 600, false},    {"BMP", "short.bmp", 900, 599, false},
      {"PSD", "layers.psd", 820, 610, true},      {"HEIC", "phone.heic", 800, 600, true},
      {"HEIC", "tiny.heic", 300, 200, false},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    rawtest::writeQuadrantFile(path, c.magick, c.width, c.height);
    const ImageRGBPtr thumb = thumbnailOf(path);
    if (!c.made) {
      EXPECT_EQ(thumb, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(thumb, nullptr) << c.name;
    EXPECT_FALSE(isThumbnailFailureMark(thumb)) << c.name;
    EXPECT_EQ(thumb->width, c.width) << c.name;
    EXPECT_EQ(thumb->height, c.height) << c.name;
    EXPECT_EQ(thumb->colourSpace, kColourSpaceSRGB) << c.name;
    for (int q = 0; q < 4; ++q) {
      const auto got = rawtest::quadrantCentre(*thumb, q);
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], rawtest::kQuadrants[q][ch], 10.0f) << c.name << " " << q;
    }
  }
}

TEST(Thumbnail, UnreadableMetadataGivesTheFailureMark) {
  testsupport::ScratchDir dir("thumb");
  rawtest::writeBytes(dir.file("notes.png"), "no picture at all");
  rawtest::writeBytes(dir.file("empty.jpg"), "");
  for (const std::string& path : {dir.file("notes.png"), dir.file("empty.jpg"), dir.file("missing.jpg"), dir.path()}) {
    ImageMetadataPtr metadata = std::make_shared<ImageMetadata>();
    ImageReader reader;
    const ImageRGBPtr thumb = getThumbnail(reader, path, kNativeSize, &metadata);
    ASSERT_NE(thumb, nullptr) << path;
    EXPECT_TRUE(isThumbnailFailureMark(thumb)) << path;
    EXPECT_EQ(thumb->width, kThumbnailFailureWidth);
    EXPECT_EQ(thumb->pixelCount(), 0);  // a mark, never pixels to read
    EXPECT_EQ(thumb->data, nullptr);
  }
}

TEST(Thumbnail, SkippedKindsGoStraightToTheDecode) {
  testsupport::ScratchDir dir("thumb");
  // Not readable by the metadata library either way: these kinds are decoded without asking it.
  rawtest::writeBytes(dir.file("broken.psd"), "8BPS broken");
  rawtest::writeBytes(dir.file("broken.heic"), "no box");
  rawtest::writeBytes(dir.file("broken.png"), "no picture");
  // What does not decode is marked as a failure, never passed off as a photo too small.
  for (const char* name : {"broken.psd", "broken.heic", "broken.png"})
    EXPECT_TRUE(isThumbnailFailureMark(thumbnailOf(dir.file(name)))) << name;
}

// Real files: a small HEIC decodes and is only too small; RAW files whose metadata reads but
// whose sensor data is missing or cut off fail.
TEST(Thumbnail, SmallPhotosGiveNoThumbnailAndUndecodableFilesTheMark) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  EXPECT_EQ(thumbnailOf(testsupport::testDataPath("heic/exiv2_Stonehenge.heic")), nullptr);
  for (const char* f : {"raw_metadata_only/exiftool_CanonRaw.cr2", "raw_truncated/filetype_fixture.cr3"})
    EXPECT_TRUE(isThumbnailFailureMark(thumbnailOf(testsupport::testDataPath(f)))) << f;
}

TEST(Thumbnail, MetadataRecordOfTheFile) {
  testsupport::ScratchDir dir("thumb");
  const std::string path = dir.file("photo.JPG");
  rawtest::writeQuadrantFile(path, "JPEG", 800, 600);
  bool error = false;
  const ImageMetadataPtr record = readFileMetadata(path, error);
  EXPECT_FALSE(error);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->extension, "jpg");
  EXPECT_FALSE(record->cameraRaw);

  ImageMetadataPtr out;
  ImageReader reader;
  ASSERT_NE(getThumbnail(reader, path, kNativeSize, &out), nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->extension, "jpg");

  // The Exif fields reach the record.
  rawtest::setExifTag(path, "Make", "Vexelcam");
  rawtest::setExifTag(path, "FocalLength", "28/1");
  const ImageMetadataPtr tagged = readFileMetadata(path, error);
  ASSERT_NE(tagged, nullptr);
  EXPECT_EQ(tagged->make, "Vexelcam");
  EXPECT_FLOAT_EQ(tagged->focalLength, 28.0f);

  EXPECT_EQ(readFileMetadata(dir.file("missing.jpg"), error), nullptr);
  EXPECT_TRUE(error);
}

// The 800 × 600 rule looks at the photo, not at the size the thumbnail is asked for.
TEST(Thumbnail, ReducedSizesOfPhotosAbove800By600) {
  testsupport::ScratchDir dir("thumb");
  const std::string photo = dir.file("photo.jpg");
  rawtest::writeQuadrantFile(photo, "JPEG", 1600, 1200);
  const std::string small = dir.file("small.jpg");
  rawtest::writeQuadrantFile(small, "JPEG", 640, 480);
  struct Case {
    std::string path;
    _Size_int request, box, expected;  // expected {0, 0}: no thumbnail
  };
  const Case cases[] = {
      {photo, {-1, -1}, kNativeSize, {512, 384}},   {photo, {1000, -1}, kNativeSize, {1000, 750}},
      {photo, kNativeSize, {400, 400}, {400, 300}}, {photo, kNativeSize, {1440, 1080}, {1440, 1080}},
      {photo, kNativeSize, {4000, 3000}, {1600, 1200}},  // never enlarged
      {small, kNativeSize, {400, 300}, {0, 0}},     {small, {-1, -1}, kNativeSize, {0, 0}},
  };
  for (const Case& c : cases) {
    ImageReader reader;
    const ImageRGBPtr thumb = getThumbnail(reader, c.path, c.request, nullptr, c.box);
    SCOPED_TRACE(::testing::Message() << c.path << " " << c.request.width << "x" << c.request.height << " within "
                                      << c.box.width << "x" << c.box.height);
    if (c.expected.width == 0) {
      EXPECT_EQ(thumb, nullptr);
      continue;
    }
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->width, c.expected.width);
    EXPECT_EQ(thumb->height, c.expected.height);
    EXPECT_EQ(thumb->colourSpace, kColourSpaceSRGB);
    const auto centre = rawtest::quadrantCentre(*thumb, 2);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(centre[ch], rawtest::kQuadrants[2][ch], 10.0f);
  }
}

TEST(Thumbnail, RealPhotos) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  struct Case {
    const char* path;
    int width, height;  // 0: no thumbnail
  };
  const Case cases[] = {
      {"nofaces/opencv_building.jpg", 868, 600},       {"nofaces/exiv2-bug922.jpg", 1536, 2048},
      {"faces/dlib_2008_002506.jpg", 0, 0},            {"nofaces/skimage_coffee.png", 0, 0},
      {"faces/fr_obama_and_biden.jpg", 2000, 1428},    {"heic/exiv2_IMG_3578.heic", 4032, 3024},
      {"tiff16/exiv2-bug1044.tif", 1392, 1040},
  };
  for (const Case& c : cases) {
    const ImageRGBPtr thumb = thumbnailOf(testsupport::testDataPath(c.path));
    if (c.width == 0) {
      EXPECT_EQ(thumb, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(thumb, nullptr) << c.path;
    EXPECT_EQ(thumb->width, c.width) << c.path;
    EXPECT_EQ(thumb->height, c.height) << c.path;
    EXPECT_EQ(thumb->colourSpace, kColourSpaceSRGB) << c.path;
  }
}

TEST(Thumbnail, RawFilesAreDecodedUntilTheirEmbeddedPreviewsAreRead) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const ImageRGBPtr crw = thumbnailOf(testsupport::testDataPath("raw/boostgil_RAW_CANON_D30_SRGB.CRW"));
  ASSERT_NE(crw, nullptr);
  EXPECT_GE(crw->width, 800);
  EXPECT_EQ(crw->colourSpace, kColourSpaceSRGB);
  EXPECT_EQ(thumbnailOf(testsupport::testDataPath("raw/a2tools_DC0008L.KDC")), nullptr);  // 768 × 512
  // Cut-off sensor data fails to load; it is not a small photo.
  EXPECT_TRUE(
      isThumbnailFailureMark(thumbnailOf(testsupport::testDataPath("raw_truncated/filetype_fixture-Leica-M10.dng"))));
}

}  // namespace
}  // namespace xkral
