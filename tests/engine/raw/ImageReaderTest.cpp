// The reader front end: missing files, scaling to the requested size, the colour-developed
// mark, RAW files falling back to the ordinary decoder, and the bad-input table.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <boost/property_tree/ptree.hpp>

#include "RawTestSupport.h"
#include "engine/core/EngineSettings.h"
#include "engine/io/FileKinds.h"
#include "engine/raw/ImageReader.h"
#include "engine/raw/ImageSourceRaw.h"
#include "support/TestData.h"

namespace xkral {
namespace {

// Opens at the picture's own size with the interface's flags, the way most tests below need it.
OpenResult openForInterface(const std::string& path) {
  return ImageReader::instance().read(path, kNativeSize, kOpenFlagsInterface, nullptr);
}

TEST(ImageReader, InstanceIsOneReader) { EXPECT_EQ(&ImageReader::instance(), &ImageReader::instance()); }

TEST(ImageReader, ScalesToTheRequestedSize) {
  testsupport::ScratchDir dir("front");
  const std::string path = dir.file("photo.jpg");
  rawtest::writeQuadrantFile(path, "JPEG", 1500, 1000);
  struct Case {
    _Size_int request;
    _Size_int expected;
  };
  // A side of -1 follows from the other: 1500 x 1000 at height 600 is 900 wide, and at width 800
  // it is 533 high (533.3 rounded). With both sides given the picture is stretched, as 300 x 300
  // shows. Both sides 0 or both -1 keep the own size.
  const Case cases[] = {
      {{0, 0}, {1500, 1000}}, {{-1, 600}, {900, 600}}, {{800, -1}, {800, 533}}, {{300, 300}, {300, 300}},
      {{-1, -1}, {1500, 1000}},
  };
  for (const Case& c : cases) {
    const OpenResult r = ImageReader::instance().read(path, c.request, kOpenFlagsInterface, nullptr);
    ASSERT_EQ(r.status, kImageOk);
    ASSERT_NE(r.image, nullptr);
    // The size is asked of the image before any pixels are fetched, and again of the pixels below,
    // since the two have to agree.
    EXPECT_EQ(r.image->width(), c.expected.width) << c.request.width << " x " << c.request.height;
    EXPECT_EQ(r.image->height(), c.expected.height) << c.request.width << " x " << c.request.height;
    const ImageRGBPtr pixels = r.image->getImage(kNativeSize, kWholeImage);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->width, c.expected.width);
    EXPECT_EQ(pixels->colourSpace, kColourSpaceWorking);
    // The middle of one quadrant shows that the content was scaled and not cropped. JPEG is lossy,
    // hence the tolerance.
    const auto centre = rawtest::quadrantCentre(*pixels, 3);
    EXPECT_NEAR(centre[0], rawtest::kQuadrants[3][0], 6.0f);
    ASSERT_NE(r.image->metadata(), nullptr);
  }
}

TEST(ImageReader, ReadWithinFitsTheBoxAndTellsThePicturesOwnSize) {
  testsupport::ScratchDir dir("front");
  const std::string landscape = dir.file("landscape.jpg");
  rawtest::writeQuadrantFile(landscape, "JPEG", 4000, 3000);
  const std::string portrait = dir.file("portrait.png");
  rawtest::writeQuadrantFile(portrait, "PNG", 1200, 1600);
  const std::string small = dir.file("small.jpg");
  rawtest::writeQuadrantFile(small, "JPEG", 1000, 700);
  struct Case {
    std::string path;
    _Size_int fitted, own;
  };
  // 4000 x 3000 fits at a scale of 0.36. For the portrait the height decides: 1080 / 1600 = 0.675,
  // which makes 1200 wide into 810. The small picture is inside the box already and is not
  // enlarged.
  for (const Case& c : {Case{landscape, {1440, 1080}, {4000, 3000}}, Case{portrait, {810, 1080}, {1200, 1600}},
                        Case{small, {1000, 700}, {1000, 700}}}) {
    const OpenResult r = ImageReader::instance().readWithin(c.path, {1440, 1080}, kOpenFlagsThumbnail, nullptr);
    ASSERT_EQ(r.status, kImageOk) << c.path;
    EXPECT_EQ(r.image->width(), c.fitted.width) << c.path;
    EXPECT_EQ(r.image->height(), c.fitted.height) << c.path;
    EXPECT_EQ(r.pictureSize.width, c.own.width) << c.path;
    EXPECT_EQ(r.pictureSize.height, c.own.height) << c.path;
    EXPECT_NEAR(rawtest::quadrantCentre(*r.image->getImage(kNativeSize, kWholeImage), 1)[1], rawtest::kQuadrants[1][1],
                8.0f);
  }
  // The whole-size open tells the same own size.
  EXPECT_EQ(ImageReader::instance().read(landscape, {800, -1}, kOpenFlagsThumbnail, nullptr).pictureSize.width, 4000);
  // The height sets a scale of 0.1, which would leave a width of 0.3.
  EXPECT_EQ(fitWithin({3, 1000}, {100, 100}).width, 1);  // never below one pixel
  // An empty side stays empty; the minimum of one pixel is not applied to it.
  EXPECT_EQ(fitWithin({0, 10}, {100, 100}).width, 0);
}

// Named pipes and devices are refused before a decoder or the metadata library opens them.
TEST(ImageReader, NoRegularFileIsRefusedUnopened) {
  testsupport::ScratchDir dir("front");
  const std::string pipe = dir.file("pipe.tif");
  // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. If
  // any step opened the file, the test would hang instead of failing.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // One path each for a pipe, a character device and a directory; all of them exist, so looking
  // for existence alone would let them through.
  for (const std::string& path : {pipe, std::string("/dev/null"), dir.path()}) {
    EXPECT_FALSE(isRegularFile(path)) << path;
    EXPECT_EQ(openForInterface(path).status, kImageMissing) << path;
    EXPECT_EQ(ImageReader::instance().readWithin(path, {100, 100}, 0, nullptr).status, kImageMissing) << path;
    EXPECT_FALSE(isRawFile(path)) << path;
  }
}

TEST(ImageReader, OrdinaryFilesAreMarkedColourDeveloped) {
  testsupport::ScratchDir dir("front");
  const std::string path = dir.file("photo.png");
  rawtest::writeQuadrantFile(path, "PNG", 40, 30);
  // Flags of 0 are included because the mark depends on the kind of file and not on how it is
  // opened.
  for (uint32_t flags : {kOpenFlagsInterface, kOpenFlagsThumbnail, 0u}) {
    const OpenResult r = ImageReader::instance().read(path, kNativeSize, flags, nullptr);
    ASSERT_EQ(r.status, kImageOk);
    EXPECT_TRUE(r.image->metadata()->passThrough);
    EXPECT_FALSE(r.image->metadata()->cameraRaw);
    EXPECT_EQ(r.kind, FileKind::Ordinary);
  }
}

TEST(ImageReader, RawFilesTakeTheFastPathWhenFlagsAndSettingAllowIt) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const std::string path = testsupport::testDataPath("raw/a2tools_DC0010S.KDC");
  // The type of the source behind an image tells which path opened it. A null image counts as not
  // raw, so the helper can be used on failed opens.
  auto isRawSource = [](const ImagePtr& image) {
    return image && std::dynamic_pointer_cast<ImageSourceRaw>(image->source()) != nullptr;
  };
  ImagePtr fast;
  EXPECT_EQ(createRawImageSource(path, fast, kOpenFlagsInterface, nullptr), kImageOk);
  EXPECT_TRUE(isRawSource(fast));
  EXPECT_EQ(openRawFast(path, 0, nullptr).image, nullptr);  // fast path not allowed by the flags

  const OpenResult viaFlags = openForInterface(path);
  ASSERT_EQ(viaFlags.status, kImageOk);
  EXPECT_TRUE(isRawSource(viaFlags.image));
  // The settings are shared by the whole process, so they are cleared right after the open and
  // before the next ASSERT can leave the test. Clearing empties all settings, not just this one.
  engineSettings().put(kKeyRawFastOpening, false);
  const OpenResult viaSetting = openForInterface(path);
  engineSettings().clear();
  ASSERT_EQ(viaSetting.status, kImageOk);
  EXPECT_FALSE(isRawSource(viaSetting.image));
  // Both paths tell the kind the open decided, once, before either decoder ran.
  EXPECT_EQ(viaFlags.kind, FileKind::Raw);
  EXPECT_EQ(viaSetting.kind, FileKind::Raw);
  // Both decoders must report the same size, or turning the setting off would change the picture's
  // dimensions.
  EXPECT_EQ(viaSetting.image->size().width, viaFlags.image->size().width);
  EXPECT_EQ(viaSetting.image->size().height, viaFlags.image->size().height);
}

TEST(ImageReader, PathsWithSpacesAndNonAsciiCharactersOpen) {
  testsupport::ScratchDir dir("front");
  const std::string folder = dir.file("Ferienfotos 2023 – Größe");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // Brackets and a prefix with a colon mean a frame and a format in ImageMagick's file name
  // syntax; here they must count as plain parts of the name.
  for (const std::string name : {"mein bild.jpg", "写真 01.png", "[1] photo.tif", "png:fake name.jpg"}) {
    const std::string path = folder + "/" + name;
    // The search includes the dot, so "png:fake name.jpg" does not match ".png" and is written as
    // JPEG.
    const std::string magick = name.find(".png") != std::string::npos ? "PNG"
                               : name.find(".tif") != std::string::npos ? "TIFF" : "JPEG";
    rawtest::writeQuadrantFile(path, magick, 48, 32);
    const OpenResult r = openForInterface(path);
    EXPECT_EQ(r.status, kImageOk) << name;
    ASSERT_NE(r.image, nullptr) << name;
    EXPECT_EQ(r.image->width(), 48) << name;
  }
}

// One row of the table: name selects the branch in makeBadInput and also becomes the name of the
// test, status is what the open must return.
struct BadInput {
  const char* name;
  int64_t status;
  const char* logged;  // part of the log record that says why
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const BadInput& c) { return os << c.name; }

class BadInputFails : public ::testing::TestWithParam<BadInput> {};

// Makes the bad file of a case in dir and returns its path.
std::string makeBadInput(const std::string& name, const testsupport::ScratchDir& dir) {
  // Writes a sound picture under a name without extension, then copies its leading part to file.
  // With keep at 0.6 a picture of 10000 bytes leaves the first 6000.
  auto truncated = [&](const std::string& magick, const std::string& file, double keep) {
    rawtest::writeQuadrantFile(dir.file("whole"), magick, 320, 240);
    const std::string bytes = rawtest::fileBytes(dir.file("whole"));
    rawtest::writeBytes(dir.file(file), bytes.substr(0, std::size_t(bytes.size() * keep)));
    return dir.file(file);
  };
  if (name == "missing") return dir.file("missing.jpg");
  if (name == "folder") {
    ::mkdir(dir.file("folder.jpg").c_str(), 0700);
    // The folder carries a picture's extension, so the name alone gives no reason to refuse it.
    return dir.file("folder.jpg");
  }
  if (name == "fifo") {
    ::mkfifo(dir.file("pipe.jpg").c_str(), 0600);
    return dir.file("pipe.jpg");
  }
  if (name == "zero_bytes") {
    rawtest::writeBytes(dir.file("empty.jpg"), "");
    return dir.file("empty.jpg");
  }
  if (name == "text_as_jpeg") {
    rawtest::writeBytes(dir.file("notes.jpg"), "these are no pixels\n");
    return dir.file("notes.jpg");
  }
  if (name == "unsupported") {
    rawtest::writeBytes(dir.file("data.xyz"), std::string(4096, '\x5a'));
    return dir.file("data.xyz");
  }
  if (name == "jpeg_header_only") return truncated("JPEG", "head.jpg", 0.02);
  if (name == "jpeg_truncated") return truncated("JPEG", "half.jpg", 0.6);
  if (name == "jpeg_corrupt") {
    rawtest::writeQuadrantFile(dir.file("c.jpg"), "JPEG", 320, 240);
    std::string bytes = rawtest::fileBytes(dir.file("c.jpg"));
    // Overwrites 400 bytes from the middle on and leaves the length as it was, so the damage is in
    // the content and the file is not short. The picture must have at least 800 bytes for this to
    // stay inside the string.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 400; ++i) bytes[i] = char(0xFF);
    rawtest::writeBytes(dir.file("c.jpg"), bytes);
    return dir.file("c.jpg");
  }
  if (name == "png_truncated") return truncated("PNG", "half.png", 0.5);
  if (name == "png_corrupt") {
    rawtest::writeQuadrantFile(dir.file("c.png"), "PNG", 320, 240);
    std::string bytes = rawtest::fileBytes(dir.file("c.png"));
    const std::size_t idat = bytes.find("IDAT");
    // The chunk's data starts 4 bytes after the found position, behind the name. The first 16
    // bytes of data stay whole and up to 40 after them change, since XOR with a value other than 0
    // alters each byte it touches. The second bound stops at the end of a short file.
    for (std::size_t i = idat + 20; i < idat + 60 && i < bytes.size(); ++i) bytes[i] = char(bytes[i] ^ 0x55);
    rawtest::writeBytes(dir.file("c.png"), bytes);
    return dir.file("c.png");
  }
  if (name == "tiff_truncated") return truncated("TIFF", "half.tif", 0.5);
  if (name == "tiff_header_only") return truncated("TIFF", "head.tif", 0.001);
  if (name == "tiff_strips_truncated") {
    // A camera TIFF with its directory first: cut inside the strips, part of it decodes.
    if (!testsupport::haveTestData()) return std::string();
    const std::string bytes = rawtest::fileBytes(testsupport::testDataPath("faces/exiv2_test.tiff"));
    rawtest::writeBytes(dir.file("strips.tif"), bytes.substr(0, 50000));
    return dir.file("strips.tif");
  }
  // A name without a branch gets a path where nothing was created, so it opens as a missing file.
  return dir.file("unknown");
}

// Each row makes its file, opens it and checks three things: the status, that no image is handed
// out, and that the log gives the cause. The last keeps two failures with the same status apart.
TEST_P(BadInputFails, WithItsStatusAndALoggedCause) {
  const BadInput& c = GetParam();
  testsupport::ScratchDir dir("bad");
  const std::string path = makeBadInput(c.name, dir);
  // An empty path is the sign from makeBadInput that the case needs outside data which is not
  // there.
  if (path.empty()) GTEST_SKIP() << "no outside test data";
  // The capture starts after the file is made, so messages from writing it cannot satisfy the
  // search below. It is declared after dir and destroyed before it, while the folder of its log
  // still exists.
  rawtest::LogCapture log(dir.file("vexel.log"));
  const OpenResult r = openForInterface(path);
  EXPECT_EQ(r.status, c.status);
  // A picture of which only a part decodes is not returned either.
  EXPECT_EQ(r.image, nullptr);
  const std::string logged = log.text();
  EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
}

// kImageMissing stands for paths without a regular, readable file, kImageNoPixels for files that
// give no picture, and kImageError for those whose decode is reported as damaged or truncated.
// GoogleTest allows only letters, digits and underscores in the generated test names, so the names
// of the rows must keep to these and be unique.
INSTANTIATE_TEST_SUITE_P(
    ReaderBadInput, BadInputFails,
    ::testing::Values(BadInput{"missing", kImageMissing, "no such readable file"},
                      BadInput{"folder", kImageMissing, "no such readable file"},
                      BadInput{"fifo", kImageMissing, "no regular file"},
                      BadInput{"zero_bytes", kImageNoPixels, "uncorrect size"},
                      BadInput{"text_as_jpeg", kImageNoPixels, "no decode delegate"},
                      BadInput{"unsupported", kImageNoPixels, "uncorrect size"},
                      BadInput{"jpeg_header_only", kImageNoPixels, "uncorrect size"},
                      BadInput{"jpeg_truncated", kImageError, "damaged or truncated"},
                      BadInput{"jpeg_corrupt", kImageError, "damaged or truncated"},
                      BadInput{"png_truncated", kImageNoPixels, "uncorrect size"},
                      BadInput{"png_corrupt", kImageNoPixels, "No image was loaded"},
                      BadInput{"tiff_truncated", kImageNoPixels, "TIFF directory"},
                      BadInput{"tiff_strips_truncated", kImageError, "damaged or truncated"},
                      BadInput{"tiff_header_only", kImageNoPixels, "uncorrect size"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST(ImageReader, DamagedRawFilesFailCleanly) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  testsupport::ScratchDir dir("bad");
  // One capture serves all the files, so the loop asks for new text each time: a record left by an
  // earlier file must not count for a later one.
  rawtest::LogCapture log(dir.file("vexel.log"));
  for (const char* name : {"raw_truncated/filetype_fixture-Leica-M10.dng", "raw_truncated/filetype_fixture-sony-zv-e10.arw",
                           "raw_metadata_only/exiftool_CanonRaw.cr2", "raw_metadata_only/exiftool_Minolta.mrw"}) {
    const OpenResult r = openForInterface(testsupport::testDataPath(name));
    EXPECT_EQ(r.status, kImageError) << name;
    EXPECT_EQ(r.image, nullptr) << name;
    EXPECT_NE(log.takeNew().find("cannot open raw picture"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace xkral
