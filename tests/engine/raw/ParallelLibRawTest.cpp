// LibRaw's preparation loops on the workers give LibRaw's own samples, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DngWriter.h"
#include "engine/raw/DctTables.h"
#include "engine/raw/LibRawCopy.h"
#include "engine/raw/ParallelLibRaw.h"
#include "support/TestData.h"

using namespace xkral;

namespace {

// raw colour: the engine's own development; !raw colour: LibRaw develops (camera without a
// usable profile).
void setParams(LibRaw& raw, bool rawColour) {
  auto& p = raw.imgdata.params;
  p.output_bps = 16;
  p.gamm[0] = p.gamm[1] = 1.0;
  if (rawColour) {
    p.highlight = 1;
    p.no_auto_bright = 1;
    p.use_camera_matrix = 1;
    for (float& m : p.user_mul) m = 1.0f;
    p.no_interpolation = 1;
    p.output_color = 0;
  } else {
    p.use_camera_wb = 1;
    p.output_color = 4;
  }
}

struct Prepared {
  std::vector<uint16_t> samples;
  unsigned maximum = 0;
  int width = 0;
  int height = 0;
};

Prepared prepare(LibRaw& raw, const std::string& path, bool rawColour) {
  Prepared out;
  if (raw.open_file(path.c_str()) != LIBRAW_SUCCESS || raw.unpack() != LIBRAW_SUCCESS) return out;
  setParams(raw, rawColour);
  if (raw.dcraw_process() != LIBRAW_SUCCESS || !raw.imgdata.image) return out;
  out.width = raw.imgdata.sizes.iwidth;
  out.height = raw.imgdata.sizes.iheight;
  out.maximum = raw.imgdata.color.maximum;
  const auto* first = raw.imgdata.image[0];
  out.samples.assign(first, first + std::size_t(out.width) * out.height * 4);
  return out;
}

void expectSameAsLibRaw(const std::string& path) {
  for (const bool rawColour : {true, false}) {
    SCOPED_TRACE(path + (rawColour ? " raw colour" : " LibRaw colour"));
    auto plain = std::make_unique<LibRaw>(0);
    auto parallel = std::make_unique<ParallelLibRaw>();
    const Prepared a = prepare(*plain, path, rawColour), b = prepare(*parallel, path, rawColour);
    ASSERT_FALSE(a.samples.empty());
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.maximum, b.maximum);
    EXPECT_TRUE(a.samples == b.samples);
  }
}

}  // namespace

TEST(ParallelLibRaw, SyntheticBayerFramesGiveLibRawsSamples) {
  testsupport::ScratchDir dir("plibraw");
  struct Case {
    int width, height;
    std::vector<uint16_t> black;
    int white;
  };
  // Odd sizes, no black, one black level, one a colour of the 2 x 2 cell, and a white level
  // that most samples exceed (clipped scaling).
  const Case cases[] = {{64, 48, {}, 65535}, {67, 41, {512}, 16383}, {50, 33, {400, 520, 610, 480}, 4095}};
  int index = 0;
  for (const Case& c : cases) {
    rawtest::DngContent dng;
    dng.width = c.width;
    dng.height = c.height;
    dng.whiteLevel = c.white;
    dng.blackLevel = c.black;
    dng.mosaic.resize(std::size_t(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        dng.mosaic[std::size_t(y) * c.width + x] = uint16_t((x * 977 + y * 131 + x * y * 7) % (c.white + 200));
    const std::string path = dir.file("f" + std::to_string(index++) + ".dng");
    rawtest::writeDng(path, dng);
    expectSameAsLibRaw(path);
  }
}

namespace {

// The engine's own development: LibRaw prepares the mosaic; the raster's samples are copied
// out of LibRaw's image at each site's colour, or made straight from the sensor buffer.
void expectDirectSamplesLikeLibRawsImage(const std::string& path, bool mustBeDirect) {
  SCOPED_TRACE(path);
  auto plain = std::make_unique<LibRaw>(0);
  auto direct = std::make_unique<ParallelLibRaw>();
  for (LibRaw* raw : {plain.get(), static_cast<LibRaw*>(direct.get())}) {
    ASSERT_EQ(raw->open_file(path.c_str()), LIBRAW_SUCCESS);
    ASSERT_EQ(raw->unpack(), LIBRAW_SUCCESS);
    setParams(*raw, true);
  }
  direct->setDirectSamples(true);
  ASSERT_EQ(plain->dcraw_process(), LIBRAW_SUCCESS);
  ASSERT_EQ(direct->dcraw_process(), LIBRAW_SUCCESS);
  if (mustBeDirect) {
    EXPECT_TRUE(direct->samplesDirect());
  }
  const auto &a = plain->imgdata, &b = direct->imgdata;
  EXPECT_EQ(a.sizes.width, b.sizes.width);
  EXPECT_EQ(a.sizes.height, b.sizes.height);
  EXPECT_EQ(a.sizes.iheight, b.sizes.iheight);
  EXPECT_EQ(a.idata.filters, b.idata.filters);
  EXPECT_EQ(a.color.maximum, b.color.maximum);
  EXPECT_EQ(a.color.data_maximum, b.color.data_maximum);
  EXPECT_EQ(0, std::memcmp(a.color.pre_mul, b.color.pre_mul, sizeof a.color.pre_mul));
  if (!direct->samplesDirect()) return;
  const int W = a.sizes.width, H = a.sizes.height;
  for (const int flip : {0, 3, 5, 6}) {
    SCOPED_TRACE(flip);
    std::vector<uint16_t> want(std::size_t(W) * H, 1), got(std::size_t(W) * H, 2);
    copyCfaPlane(flip, W, H, *plain, want.data());
    direct->copyPreparedSamples(flip, got.data());
    EXPECT_TRUE(want == got);
  }
}

}  // namespace

TEST(ParallelLibRaw, DirectSamplesAreLibRawsPreparedImage) {
  testsupport::ScratchDir dir("plibraw");
  struct Case {
    int width, height;
    std::vector<uint16_t> black;
    int white;
    bool allBlack;
  };
  // Odd sizes, black levels (one, one a colour of the cell), clipped scaling, and a frame with
  // nothing above black (LibRaw then takes the black off its image once more).
  const Case cases[] = {{64, 48, {}, 65535, false},
                        {67, 41, {512}, 16383, false},
                        {50, 33, {400, 520, 610, 480}, 4095, false},
                        {40, 30, {300}, 4095, true}};
  int index = 0;
  for (const Case& c : cases) {
    rawtest::DngContent dng;
    dng.width = c.width;
    dng.height = c.height;
    dng.whiteLevel = c.white;
    dng.blackLevel = c.black;
    dng.mosaic.resize(std::size_t(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        dng.mosaic[std::size_t(y) * c.width + x] =
            c.allBlack ? uint16_t(x % 300) : uint16_t((x * 977 + y * 131 + x * y * 7) % (c.white + 200));
    const std::string path = dir.file("d" + std::to_string(index++) + ".dng");
    rawtest::writeDng(path, dng);
    expectDirectSamplesLikeLibRawsImage(path, !c.allBlack);
  }
  if (!testsupport::haveTestData()) return;
  for (const char* file : {"raw/imageio_Blackmagic.dng", "raw/photoprism_canon_eos_6d.dng",
                           "raw/boostgil_RAW_CANON_D30_SRGB.CRW", "raw/imageio_Nikon_uncompressed.nef",
                           "raw/a2tools_DC0010S.KDC", "raw/a2tools_TEST150.QTK"})
    expectDirectSamplesLikeLibRawsImage(testsupport::testDataPath(file), false);
}

TEST(ParallelLibRaw, CameraFilesGiveLibRawsSamples) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  for (const char* file : {"raw/imageio_Blackmagic.dng", "raw/photoprism_canon_eos_6d.dng",
                           "raw/boostgil_RAW_CANON_D30_SRGB.CRW", "raw/imageio_Nikon_uncompressed.nef",
                           "raw/a2tools_DC0010S.KDC", "raw/a2tools_TEST150.QTK"})
    expectSameAsLibRaw(testsupport::testDataPath(file));
}

namespace {

struct Unpacked {
  int result = LIBRAW_UNSPECIFIED_ERROR;
  bool damaged = false;
  std::vector<uint16_t> samples;
};

Unpacked unpackRaw(LibRaw& raw, const std::string& path) {
  Unpacked out;
  raw.set_dataerror_handler([](void* data, const char*, const int) { *static_cast<bool*>(data) = true; },
                            &out.damaged);
  if (raw.open_file(path.c_str()) != LIBRAW_SUCCESS) return out;
  out.result = raw.unpack();
  out.damaged = out.damaged || raw.error_count() > 0;
  if (out.result == LIBRAW_SUCCESS && raw.imgdata.rawdata.raw_image) {
    const auto& s = raw.imgdata.sizes;
    out.samples.assign(raw.imgdata.rawdata.raw_image,
                       raw.imgdata.rawdata.raw_image + std::size_t(s.raw_pitch / 2) * s.raw_height);
  }
  return out;
}

}  // namespace

// The four lossless-JPEG tiles of the Blackmagic DNG, each decoded by a LibRaw of its own.
TEST(ParallelLibRaw, TiledLosslessDngDecodesOnTheWorkersToLibRawsSamples) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const std::string path = testsupport::testDataPath("raw/imageio_Blackmagic.dng");
  auto plain = std::make_unique<LibRaw>(0);
  auto parallel = std::make_unique<ParallelLibRaw>();
  // The workers' decode first: it is the process's first use of LibRaw's DCT decoder, whose
  // table of cosines is made at that first use (tiles that started meanwhile once read it
  // half made and decoded flat patches, in about every third open on eight cores).
  const Unpacked b = unpackRaw(*parallel, path);
  const Unpacked a = unpackRaw(*plain, path);
  ASSERT_TRUE(parallel->decodesTilesOnWorkers());
  libraw_decoder_info_t info{};
  parallel->get_decoder_info(&info);
  EXPECT_STREQ(info.decoder_name, "lossless_dng_load_raw()");
  ASSERT_EQ(a.result, LIBRAW_SUCCESS);
  EXPECT_EQ(b.result, LIBRAW_SUCCESS);
  EXPECT_FALSE(b.damaged);
  ASSERT_FALSE(a.samples.empty());
  EXPECT_TRUE(a.samples == b.samples);

  // Files of other loaders keep LibRaw's own.
  testsupport::ScratchDir dir("plibraw");
  rawtest::DngContent dng;
  dng.width = 64;
  dng.height = 48;
  dng.mosaic.assign(std::size_t(64) * 48, 1000);
  rawtest::writeDng(dir.file("strip.dng"), dng);
  auto other = std::make_unique<ParallelLibRaw>();
  ASSERT_EQ(other->open_file(dir.file("strip.dng").c_str()), LIBRAW_SUCCESS);
  EXPECT_FALSE(other->decodesTilesOnWorkers());
}

// The tiny DCT file that makes LibRaw's table decodes with the installed LibRaw: without it,
// every process would decode its first tiled DNG's first tile alone.
TEST(ParallelLibRaw, TheFileMadeForTheDctTableDecodes) { EXPECT_TRUE(makeLibRawDctTables()); }

// An uncompressed 16-bit DNG is read in bands of rows on the workers: LibRaw's samples, also
// through a linearisation table and over several bands; a file cut short is left to LibRaw's
// own loader, which reports it.
TEST(ParallelLibRaw, UncompressedDngRowsReadOnTheWorkersGiveLibRawsSamples) {
  testsupport::ScratchDir dir("plibraw");
  struct Case {
    const char* name;
    int width, height;
    bool linearized;
    std::size_t cutBytes;  // of samples missing at the end
  };
  const Case cases[] = {{"small.dng", 67, 41, false, 0},
                        {"bands.dng", 130, 1000, false, 0},
                        {"curve.dng", 90, 800, true, 0},
                        {"cut.dng", 130, 1000, false, 130 * 2 * 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rawtest::DngContent dng;
    dng.width = c.width;
    dng.height = c.height;
    dng.whiteLevel = 16383;
    dng.mosaic.resize(std::size_t(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        dng.mosaic[std::size_t(y) * c.width + x] = uint16_t((x * 977 + y * 131 + x * y * 7) % 16000);
    if (c.linearized) {
      dng.mosaic.assign(dng.mosaic.size(), 0);
      for (std::size_t i = 0; i < dng.mosaic.size(); ++i) dng.mosaic[i] = uint16_t((i * 7919) % 1024);
      dng.linearization.resize(1024);
      for (std::size_t i = 0; i < 1024; ++i) dng.linearization[i] = uint16_t(i * i / 64);
    }
    // A frame whose samples end early: the directory follows them straight away.
    dng.mosaic.resize(dng.mosaic.size() - c.cutBytes / 2);
    const std::string path = dir.file(c.name);
    rawtest::writeDng(path, dng);
    auto plain = std::make_unique<LibRaw>(0);
    auto parallel = std::make_unique<ParallelLibRaw>();
    const Unpacked a = unpackRaw(*plain, path), b = unpackRaw(*parallel, path);
    EXPECT_TRUE(parallel->readsRowsOnWorkers());
    EXPECT_FALSE(parallel->decodesTilesOnWorkers());
    libraw_decoder_info_t info{};
    parallel->get_decoder_info(&info);
    EXPECT_STREQ(info.decoder_name, "packed_dng_load_raw()");
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(a.damaged, b.damaged);
    EXPECT_EQ(c.cutBytes != 0, b.result != LIBRAW_SUCCESS || b.damaged);
    if (a.result == LIBRAW_SUCCESS && !a.damaged) {
      EXPECT_TRUE(a.samples == b.samples);
    }
  }
}

// Tiles cut short or overwritten with noise: damage is reported as LibRaw reports it, never a
// sound frame, and nothing is read or written out of bounds.
TEST(ParallelLibRaw, DamagedTilesAreReportedLikeLibRawsOwnDecode) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const std::string source = testsupport::testDataPath("raw/imageio_Blackmagic.dng");
  std::ifstream in(source, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000000u);
  testsupport::ScratchDir dir("plibraw");
  struct Case {
    const char* name;
    std::string content;
    bool mustFail;
  };
  // Both inside the data of a tile (the second, the last) whose header is sound: a tile whose
  // header is lost is no tile of the grid, and LibRaw's own loader takes the file.
  std::string noisy = bytes;
  for (std::size_t i = 1200000; i < 1220000; ++i) noisy[i] = char((i * 2654435761u) >> 13);
  const Case cases[] = {{"cut.dng", bytes.substr(0, 2900000), true}, {"noisy.dng", noisy, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    std::ofstream(path, std::ios::binary) << c.content;
    auto plain = std::make_unique<LibRaw>(0);
    auto parallel = std::make_unique<ParallelLibRaw>();
    const Unpacked a = unpackRaw(*plain, path), b = unpackRaw(*parallel, path);
    EXPECT_TRUE(parallel->decodesTilesOnWorkers());
    const bool plainFailed = a.result != LIBRAW_SUCCESS || a.damaged;
    const bool parallelFailed = b.result != LIBRAW_SUCCESS || b.damaged;
    EXPECT_EQ(plainFailed, parallelFailed);
    if (c.mustFail) {
      EXPECT_TRUE(parallelFailed);
    }
    if (!plainFailed) {
      EXPECT_TRUE(a.samples == b.samples);
    }
  }
}
