// LibRaw's preparation loops on the workers give LibRaw's own samples, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DngWriter.h"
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

TEST(ParallelLibRaw, CameraFilesGiveLibRawsSamples) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  for (const char* file : {"raw/imageio_Blackmagic.dng", "raw/photoprism_canon_eos_6d.dng",
                           "raw/boostgil_RAW_CANON_D30_SRGB.CRW", "raw/imageio_Nikon_uncompressed.nef",
                           "raw/a2tools_DC0010S.KDC", "raw/a2tools_TEST150.QTK"})
    expectSameAsLibRaw(testsupport::testDataPath(file));
}
