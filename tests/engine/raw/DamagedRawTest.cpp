// RAW files a few bytes away from sound ones: refused with a reason, or opened whole. Never a
// crash inside LibRaw, a black picture, or one with parts missing, on any of the engine's
// three ways into the sensor data (the fast path, the ordinary reader's LibRaw branch, the
// thumbnail development).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "DngWriter.h"
#include "RawTestSupport.h"
#include "engine/io/ClearingLibRaw.h"
#include "engine/io/ImageMagicReader.h"
#include "engine/raw/ImageReader.h"
#include "engine/raw/ImageSourceRaw.h"
#include "engine/raw/ParallelLibRaw.h"
#include "engine/raw/RawImage.h"
#include "engine/raw/SensorCrop.h"
#include "engine/raw/Thumbnail.h"
#include "engine/raw/ThumbnailDevelopment.h"
#include "engine/raw/ThumbnailReaderRaw.h"
#include "support/TestData.h"

namespace xkral {
namespace {

// One edit of a file's bytes: little- or big-endian value of 1, 2, 4 or 8 bytes at an offset.
struct Edit {
  std::size_t at;
  uint64_t value;
  int bytes;
  bool bigEndian = false;
};

std::string edited(std::string bytes, const std::vector<Edit>& edits) {
  for (const Edit& e : edits)
    for (int i = 0; i < e.bytes; ++i)
      bytes[e.at + std::size_t(i)] = char(e.value >> (8 * (e.bigEndian ? e.bytes - 1 - i : i)));
  return bytes;
}

uint64_t doubleBits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// The mean of every channel of a picture, and the share of its pixels that are black.
struct Level {
  double mean = 0, blackShare = 0;
  bool finite = true;
};

Level levelOf(const ImageRGB& image) {
  Level level;
  std::size_t black = 0;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      const PixelRGB<float>& p = image.at(x, y);
      level.finite = level.finite && std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b);
      level.mean += (p.r + p.g + p.b) / 3.0;
      black += std::max({p.r, p.g, p.b}) < 1.0f / 255;
    }
  level.mean /= double(image.pixelCount());
  level.blackShare = double(black) / double(image.pixelCount());
  return level;
}

// The byte at 59 of these files is the second byte of the Compression tag (259) of the
// directory of their 8-bit bitmap preview: 0x25 renames it, which makes LibRaw take the
// preview for planes of the length its byte count states, three times as long as the planes
// it allocates.
TEST(DamagedRaw, APreviewWhoseTagsDisagreeWithItsBytesIsLeftUnreadAndTheFileStillOpens) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  testsupport::ScratchDir dir("damagedpreview");
  const struct {
    const char* file;
    _Size_int preview;
  } cases[] = {{"raw/a2tools_DC0008L.KDC", {96, 64}},
               {"raw/a2tools_DC0010S.KDC", {96, 64}},
               {"raw/a2tools_DC0011M.KDC", {96, 64}},
               {"raw/imageio_Nikon_uncompressed.nef", {320, 218}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string sound = testsupport::testDataPath(c.file);
    {
      // The sound file's bitmap is read: the check refuses only what disagrees.
      ThumbnailReaderRaw reader(sound, kNativeSize);
      const ImageRGBPtr preview = reader.getImage();
      ASSERT_NE(preview, nullptr);
      EXPECT_EQ(preview->width, c.preview.width);
      EXPECT_EQ(preview->height, c.preview.height);
    }
    const std::string bytes = rawtest::fileBytes(sound);
    ASSERT_EQ(uint8_t(bytes[59]), bytes[0] == 'M' ? 0x03 : 0x01);
    const std::string path = dir.file(std::string("renamed_") + std::to_string(&c - cases) + ".raw");
    rawtest::writeBytes(path, edited(bytes, {{59, 0x25, 1}}));
    {
      rawtest::LogCapture log(dir.file("log.txt"));
      ThumbnailReaderRaw reader(path, kNativeSize);
      EXPECT_EQ(reader.getImage(), nullptr);
      EXPECT_NE(log.text().find("not read: its tags disagree with its bytes"), std::string::npos) << log.text();
    }
    ImageReader thumbnails;
    EXPECT_EQ(getThumbnail(thumbnails, path, kNativeSize, nullptr, kInterfaceThumbnailBox), nullptr);  // frame < 800 x 600
    // Opened from its sensor data, with the embedded preview looked for on the way.
    const OpenResult opened = ImageReader::instance().read(path, kNativeSize, kOpenFlagsInterface, nullptr);
    ASSERT_EQ(opened.status, kImageOk);
    ASSERT_TRUE(opened.image);
    const ImageRGBPtr picture = opened.image->getImage(kNativeSize, kWholeImage);
    ASSERT_TRUE(picture);
    EXPECT_GT(levelOf(*picture).mean, 0.05);
  }
}

// A 6 x 6 pattern with a code 3 (LibRaw's second green) develops as the green it is, in the
// complete development and in the thumbnail's reduced one; the Blackmagic DNG told its 2 x 2
// pattern is 6 x 6 (its four pattern bytes then read as 36, the next tags' bytes among them) is
// refused by every path.
TEST(DamagedRaw, SixBySixPatternsWithACodeThreeDevelopOrAreRefused) {
  testsupport::ScratchDir dir("sixbysix");
  rawtest::DngContent c;
  c.width = 816;  // at least 800 x 600: the thumbnail develops the sensor data
  c.height = 612;
  c.cfaSide = 6;
  c.cfaPattern = rawtest::xtransPattern();
  c.cfaPattern[7] = 3;  // a green of the second row
  c.mosaic.resize(std::size_t(c.width) * std::size_t(c.height));
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      c.mosaic[std::size_t(y) * std::size_t(c.width) + std::size_t(x)] =
          uint16_t(12000 + 20000 * x / c.width + 8000 * (c.colourAt(x, y) == 1));
  const std::string path = dir.file("xtrans_code3.dng");
  rawtest::writeDng(path, c);
  ImagePtr fast;
  ASSERT_EQ(createRawImageSource(path, fast, kOpenFlagsInterface, nullptr), kImageOk);
  ASSERT_TRUE(fast);
  const ImageRGBPtr picture = fast->getImage(kNativeSize, kWholeImage);
  ASSERT_TRUE(picture);
  const Level level = levelOf(*picture);
  EXPECT_TRUE(level.finite);
  EXPECT_GT(level.mean, 0.05);
  EXPECT_LT(level.blackShare, 0.01);
  ImageReader thumbnails;
  const ImageRGBPtr thumb = getThumbnail(thumbnails, path, kNativeSize, nullptr, kInterfaceThumbnailBox);
  ASSERT_TRUE(thumb);
  EXPECT_GT(levelOf(*thumb).mean, 0.05);

  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const std::string sound = testsupport::testDataPath("raw/imageio_Blackmagic.dng");
  const std::string damaged = dir.file("six_by_six.dng");
  rawtest::writeBytes(damaged, edited(rawtest::fileBytes(sound), {{188, 6, 1}, {190, 6, 1}}));
  rawtest::LogCapture log(dir.file("log.txt"));
  fast.reset();
  EXPECT_NE(createRawImageSource(damaged, fast, kOpenFlagsInterface, nullptr), kImageOk);
  ImageMagicReader ordinary;
  EXPECT_NE(ordinary.openImage(damaged, kNativeSize), kImageOk);
  EXPECT_EQ(developThumbnailRaw(damaged, kInterfaceThumbnailBox, nullptr), nullptr);
  EXPECT_NE(log.text().find("6 x 6 colour filter pattern is stored in fewer than 36 bytes"), std::string::npos);
}


// The unpacked samples of a file, as a LibRaw object of the given kind reads them.
template <class Raw>
std::vector<uint16_t> unpackedSamples(const std::string& path, bool* onWorkers = nullptr) {
  auto raw = std::make_unique<Raw>();
  if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS ||
      !raw->imgdata.rawdata.raw_image)
    return {};
  if constexpr (std::is_same_v<Raw, ParallelLibRaw>) {
    if (onWorkers) *onWorkers = raw->decodesTilesOnWorkers();
  }
  const auto& s = raw->imgdata.sizes;
  const uint16_t* first = raw->imgdata.rawdata.raw_image;
  return std::vector<uint16_t>(first, first + std::size_t(s.raw_pitch / 2) * s.raw_height);
}

struct PlainLibRaw : LibRaw {
  PlainLibRaw() : LibRaw(0) {}
};

// The Blackmagic DNG's four tiles are 1032 x 2176, each a lossless JPEG of that frame. Told
// they are 1088 or 1 rows long, the tags name a grid of 8 or 8704 tiles with 4 offsets: the
// workers would decode the top of each and leave the rest of the frame unwritten. LibRaw's
// own loader follows the JPEGs and reads the frame whole, as from the sound file.
TEST(DamagedRaw, TileTagsThatDisagreeWithTheTilesAreLeftToLibRawsOwnLoader) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  testsupport::ScratchDir dir("tiletags");
  const std::string sound = testsupport::testDataPath("raw/imageio_Blackmagic.dng");
  const std::string bytes = rawtest::fileBytes(sound);
  bool onWorkers = false;
  const std::vector<uint16_t> whole = unpackedSamples<ParallelLibRaw>(sound, &onWorkers);
  ASSERT_FALSE(whole.empty());
  EXPECT_TRUE(onWorkers);
  for (const uint32_t length : {1088u, 1u}) {
    SCOPED_TRACE(length);
    const std::string path = dir.file("tile_length_" + std::to_string(length) + ".dng");
    rawtest::writeBytes(path, edited(bytes, {{152, length, 4}}));  // TileLength (323)
    onWorkers = true;
    const std::vector<uint16_t> samples = unpackedSamples<ParallelLibRaw>(path, &onWorkers);
    EXPECT_FALSE(onWorkers);
    EXPECT_TRUE(samples == unpackedSamples<PlainLibRaw>(path));
    EXPECT_TRUE(samples == whole) << "the frame is not read whole";
  }
}

// Damaged tags that leave LibRaw a frame without a picture: no tile reached, samples taken to
// nothing by the levels or the curves, or values LibRaw would turn into 16 bits undefined.
// Every path refuses the file and says why in the engine log; none shows it black.
TEST(DamagedRaw, FramesWithoutAPictureAreRefusedOnEveryPath) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  testsupport::ScratchDir dir("nopicture");
  const std::string blackmagic = rawtest::fileBytes(testsupport::testDataPath("raw/imageio_Blackmagic.dng"));
  const std::string canon = rawtest::fileBytes(testsupport::testDataPath("raw/photoprism_canon_eos_6d.dng"));
  const std::string kodak = rawtest::fileBytes(testsupport::testDataPath("raw/a2tools_DC0008L.KDC"));
  const std::string scan = rawtest::fileBytes(testsupport::testDataPath("raw/imageio_Nikon_uncompressed.nef"));
  // The 6D's OpcodeList2 holds three MapPolynomials of degree 3; their first coefficients
  // lie 52 bytes into each.
  auto polynomials = [](double v) {
    std::vector<Edit> edits;
    for (const std::size_t opcode : {134678u, 134762u, 134846u}) edits.push_back({opcode + 52, doubleBits(v), 8, true});
    return edits;
  };
  std::vector<Edit> zeroCurve;
  for (std::size_t i = 0; i < 4096; ++i) zeroCurve.push_back({564 + 2 * i, 0, 2});
  const struct {
    const char* name;
    const std::string& bytes;
    std::vector<Edit> edits;
    const char* reason;
  } cases[] = {
      {"tile_offsets_0", blackmagic, {{496, 0, 8}, {504, 0, 8}}, "holds no picture"},
      {"tile_width_1", blackmagic, {{140, 1, 4}}, "a part of the frame holds nothing"},
      {"tile_length_0", blackmagic, {{152, 0, 4}}, "holds no picture"},
      {"tile_length_max", blackmagic, {{152, 0xFFFFFFFF, 4}}, "holds no picture"},
      {"linearisation_2", blackmagic, {{244, 2, 4}}, "every sample lies at the black level"},
      {"linearisation_zeros", blackmagic, zeroCurve, "every sample lies at the black level"},
      {"black_65535", blackmagic, {{272, 65535, 2}}, "its white level is not above its black level"},
      // BlackLevel told it holds 51200 values: LibRaw reads its 1 x 1 pattern from offset 512.
      {"black_level_count", blackmagic, {{268, 51200, 4}}, "a part of the frame holds nothing"},
      {"white_below_black", blackmagic, {{284, 511, 2}}, "its white level is not above its black level"},
      {"compression_7", canon, {{134314, 7, 2}}, "every sample lies at the black level"},
      {"polynomial_nan", canon, polynomials(std::numeric_limits<double>::quiet_NaN()), "MapPolynomial"},
      {"polynomial_infinite", canon, polynomials(std::numeric_limits<double>::infinity()), "MapPolynomial"},
      {"polynomial_huge", canon, polynomials(1e300), "MapPolynomial"},
      // The 6D's TileLength told it holds no value, or more than the file: LibRaw decoded the
      // table of tile offsets as the picture, and left libjpeg's memory behind. Its TileOffsets
      // renamed: LibRaw decoded what lay at its offset 0.
      {"tile_length_count_0", canon, {{134370, 0, 4}}, "its tile tags are incomplete"},
      {"tile_length_count_huge", canon, {{134370, 0xC8000000, 4}}, "its tile tags are incomplete"},
      {"tile_offsets_renamed", canon, {{134378, 0x0145, 2}}, "its tile tags are incomplete"},
      // The Kodak's colour matrix (37400, twelve signed rationals) read as doubles.
      {"colour_matrix_doubles.kdc", kodak, {{856, 12, 2, true}}, "colour matrix is out of range"},
      // Its CFAPattern (G R B G) made B R 4 B: LibRaw maps the 4 through a table it never
      // filled, and the development showed another striped picture at every open.
      {"pattern_without_green.kdc", kodak, {{826, 0x02000402, 4, true}}, "holds colours the decoder cannot map"},
      {"pattern_code_above_31.kdc", kodak, {{826, 0x01002001, 4, true}}, "holds colours the decoder cannot map"},
      // Made G R R G: colours LibRaw maps, but no blue site to interpolate blue from.
      {"pattern_without_blue.kdc", kodak, {{828, 0, 1}}, "lacks red, green or blue"},
      // The film scan's 8-bit RGB frame (869 x 593, its data ending with the file) told it is
      // twice as wide: the rows of the lower half lie past the end.
      {"scan_width_doubled.nef", scan, {{9116, 1738, 4}}, "lies past the end of the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    const std::string path = dir.file(name.find('.') == std::string::npos ? name + ".dng" : name);
    rawtest::writeBytes(path, edited(c.bytes, c.edits));
    rawtest::LogCapture log(dir.file(std::string(c.name) + ".txt"));
    const OpenResult opened = ImageReader::instance().read(path, kNativeSize, kOpenFlagsInterface, nullptr);
    EXPECT_NE(opened.status, kImageOk);
    EXPECT_FALSE(opened.image);
    // The fast path failed first, then the ordinary reader: both said why.
    const std::string text = log.text();
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_NE(text.find("cannot open raw picture"), std::string::npos) << text;
    EXPECT_EQ(developThumbnailRaw(path, kInterfaceThumbnailBox, nullptr), nullptr);
  }
}

// Sites that no data reaches keep what LibRaw's block of samples held when the loader started.
// LibRaw takes that block from the heap uncleared: without a clear it holds what was freed
// there last, here a block of the same size filled as a photo would be. The Blackmagic DNG
// told its tiles are 4128 wide, the first at offset 0, is one tile that LibRaw's own loader
// finds no JPEG for.
TEST(DamagedRaw, SamplesNoDataReachedReadAsZerosNotAsWhatTheHeapHeld) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  testsupport::ScratchDir dir("cleared");
  const std::string path = dir.file("one_tile.dng");
  rawtest::writeBytes(path, edited(rawtest::fileBytes(testsupport::testDataPath("raw/imageio_Blackmagic.dng")),
                                   {{140, 4128, 4}, {496, 0, 4}}));
  const std::size_t width = 4128, height = 2176;
  // LibRaw's block: the frame and eight rows more. A larger block freed first makes the C
  // library keep blocks of this size in the heap rather than mapping fresh pages for them.
  const std::size_t blockBytes = width * (height + 8) * 2;
  void* larger = std::malloc(blockBytes + (std::size_t(1) << 20));
  ASSERT_NE(larger, nullptr);
  static_cast<volatile char*>(larger)[0] = 1;
  std::free(larger);
  for (int round = 0; round < 3; ++round) {
    void* earlier = std::malloc(blockBytes);
    ASSERT_NE(earlier, nullptr);
    std::memset(earlier, 0x5A, blockBytes);
    __asm__ volatile("" : : "r"(earlier) : "memory");  // the fill is no dead store
    std::free(earlier);
    const std::vector<uint16_t> samples = unpackedSamples<ParallelLibRaw>(path);
    ASSERT_EQ(samples.size(), width * height);
    std::size_t lit = 0;
    for (const uint16_t v : samples) lit += v != 0;
    EXPECT_EQ(lit, 0u) << "round " << round;
  }
}

// A Phase One header ("IIII", "Raw") whose directory lacks the sensor calibration tag: LibRaw
// then reads the calibration's header at offset 0, follows the "IIII" there as an offset past
// the file's end and takes the 0xFFFFFFFF it reads there as its count of entries, seeking
// twice for each. Every path gives up on the file after a bounded number of seeks.
TEST(DamagedRaw, AFileLibRawWouldSeekAboutInForBillionsOfTurnsIsGivenUpOnEveryPath) {
  testsupport::ScratchDir dir("seeking");
  std::string bytes(128, '\0');
  const char header[] = "II*\0\0\0\0\0IIIICwaR\x0c\0\0\0";  // directory at 8 + 12, no entries
  std::memcpy(&bytes[0], header, sizeof header - 1);
  const std::string path = dir.file("calibration_missing.iiq");
  rawtest::writeBytes(path, bytes);
  {
    ClearingLibRaw raw;
    EXPECT_EQ(raw.open_file(path.c_str()), LIBRAW_IO_ERROR);
  }
  ThumbnailReaderRaw reader(path, kNativeSize);
  EXPECT_EQ(reader.getImage(), nullptr);
  ImageReader thumbnails;
  EXPECT_TRUE(isThumbnailFailureMark(getThumbnail(thumbnails, path, kNativeSize, nullptr, kInterfaceThumbnailBox)));
  EXPECT_EQ(developThumbnailRaw(path, kInterfaceThumbnailBox, nullptr), nullptr);
  const OpenResult opened = ImageReader::instance().read(path, kNativeSize, kOpenFlagsInterface, nullptr);
  EXPECT_NE(opened.status, kImageOk);
  EXPECT_FALSE(opened.image);
}

// A default crop that keeps a sliver of the frame comes of damaged tags: the Blackmagic DNG's
// DefaultCropOrigin (50719) renamed to a second DefaultCropSize, its origin (16, 8) read as the
// crop's size. The frame is developed whole instead, as where a crop does not fit.
TEST(DamagedRaw, ADefaultCropOfASliverOfTheFrameIsLeftOut) {
  const struct {
    _Rect_int crop;
    bool kept;
  } crops[] = {{{16, 8, 4096, 2160}, true}, {{0, 0, 16, 8}, false}, {{0, 0, 258, 136}, true},
               {{0, 0, 257, 2176}, false}, {{0, 0, 4128, 135}, false}, {{4000, 0, 200, 2176}, false}};
  for (const auto& c : crops) {
    const _Rect_int turned = turnedCrop(c.crop, 0, 4128, 2176);
    EXPECT_EQ(!isEmptyRect(turned), c.kept) << c.crop.x << "," << c.crop.y << " " << c.crop.width << "x" << c.crop.height;
  }
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  testsupport::ScratchDir dir("sliver");
  const std::string sound = testsupport::testDataPath("raw/imageio_Blackmagic.dng");
  const std::string path = dir.file("crop_origin_renamed.dng");
  rawtest::writeBytes(path, edited(rawtest::fileBytes(sound), {{288, 0x20, 1}}));
  const OpenResult whole = ImageReader::instance().read(sound, kNativeSize, kOpenFlagsInterface, nullptr);
  const OpenResult opened = ImageReader::instance().read(path, kNativeSize, kOpenFlagsInterface, nullptr);
  ASSERT_EQ(whole.status, kImageOk);
  ASSERT_EQ(opened.status, kImageOk);
  EXPECT_EQ(whole.pictureSize.width, 4096);
  EXPECT_EQ(opened.pictureSize.width, 4128);
  EXPECT_EQ(opened.pictureSize.height, 2176);
  const ImageRGBPtr picture = opened.image->getImage(kNativeSize, kWholeImage);
  ASSERT_TRUE(picture);
  EXPECT_GT(levelOf(*picture).mean, 0.05);
}

}  // namespace
}  // namespace xkral
