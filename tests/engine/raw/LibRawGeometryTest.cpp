// What the engine reads straight from LibRaw: the sensor crop and the size of the developed
// picture, the turn of pixels and colour patterns by LibRaw's flip, the camera multipliers
// and the progress callback that carries the cancel flag.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <libraw/libraw.h>

#include "DngWriter.h"
#include "engine/raw/LibRawCopy.h"
#include "engine/raw/SensorCrop.h"
#include "support/TestData.h"

namespace xkral {
namespace {

std::string text(const _Rect_int& r) {
  return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
         std::to_string(r.height) + "}";
}

TEST(SensorCrop, CentredCrops) {
  const struct {
    uint64_t cw, ch, fw, fh;
    bool swap;
    _Rect_int expected;
  } cases[] = {
      {4000, 3000, 4016, 3016, false, {8, 8, 4000, 3000}},
      {4000, 3000, 3016, 4016, true, {8, 8, 3000, 4000}},
      {5, 5, 10, 10, false, {3, 3, 5, 5}},              // odd sides: 5 - 2
      {4000, 3000, 4016, 2999, false, {0, 0, 0, 0}},    // higher than the frame
      {4017, 3000, 4016, 3016, false, {0, 0, 0, 0}},    // wider
      {4016, 3016, 4016, 3016, false, {0, 0, 4016, 3016}},
  };
  for (const auto& c : cases) {
    const _Rect_int got = centeredCrop(c.cw, c.ch, c.fw, c.fh, c.swap);
    EXPECT_TRUE(sameRect(got, c.expected)) << c.cw << "x" << c.ch << " in " << c.fw << "x" << c.fh << ": " << text(got);
  }
}

TEST(SensorCrop, TheRecordedAreaElseTheTableRowElseNone) {
  SensorArea recorded;
  recorded.present = true;
  recorded.left = 100;  // only its size counts, never where it lies
  recorded.top = 50;
  recorded.right = 4099;
  recorded.bottom = 3049;
  const struct {
    const char* make;
    const char* model;
    SensorArea area;
    uint64_t fw, fh;
    bool swap;
    _Rect_int expected;
  } cases[] = {
      {"Canon", "EOS 5D", recorded, 4016, 3016, false, {8, 8, 4000, 3000}},
      {"Canon", "EOS 5D", {}, 4400, 2940, false, {16, 14, 4368, 2912}},
      {"Canon", "EOS 5D", {}, 2940, 4400, true, {14, 16, 2912, 4368}},
      {"canon", "EOS 5D", {}, 4400, 2940, false, {0, 0, 0, 0}},  // exact names only
      {"Canon", "EOS 5D Mark II", {}, 4400, 2940, false, {0, 0, 0, 0}},  // its row does not fit
      {"Lumaris", "Synthetic", {}, 4400, 2940, false, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const _Rect_int got = findSensorCrop(c.make, c.model, c.area, c.fw, c.fh, c.swap);
    EXPECT_TRUE(sameRect(got, c.expected)) << c.make << " " << c.model << ": " << text(got);
  }
}

// A LibRaw object holding only the values the size is worked out from.
std::unique_ptr<LibRaw> opened(const char* make, const char* model, int w, int h, double aspect, int flip) {
  auto raw = std::make_unique<LibRaw>(0);
  std::strncpy(raw->imgdata.idata.make, make, sizeof raw->imgdata.idata.make - 1);
  std::strncpy(raw->imgdata.idata.model, model, sizeof raw->imgdata.idata.model - 1);
  raw->imgdata.sizes.width = uint16_t(w);
  raw->imgdata.sizes.height = uint16_t(h);
  raw->imgdata.sizes.pixel_aspect = aspect;
  raw->imgdata.sizes.flip = flip;
  return raw;
}

TEST(SensorCrop, OutputSize) {
  const struct {
    const char* make;
    const char* model;
    int w, h;
    double aspect;
    int flip;
    _Size_int expected;
  } cases[] = {
      {"Lumaris", "Synthetic", 4000, 3000, 2.0, 0, {8000, 3000}},
      {"Lumaris", "Synthetic", 4000, 3000, 0.5, 0, {4000, 6000}},
      {"Lumaris", "Synthetic", 4000, 3000, 1.0, 6, {3000, 4000}},
      {"Lumaris", "Synthetic", 4000, 3000, 1.0, 5, {3000, 4000}},
      {"Lumaris", "Synthetic", 4000, 3000, 1.0, 3, {4000, 3000}},
      // A table row gives its own size, turned by the crop's swap, whatever the pixel aspect.
      {"Canon", "EOS 5D", 4400, 2940, 2.0, 0, {4368, 2912}},
      {"Canon", "EOS 5D", 4400, 2940, 1.0, 6, {2912, 4368}},
  };
  for (const auto& c : cases) {
    const auto raw = opened(c.make, c.model, c.w, c.h, c.aspect, c.flip);
    const _Size_int got = rawOutputSize(*raw);
    EXPECT_EQ(got.width, c.expected.width) << c.model << " aspect " << c.aspect << " flip " << c.flip;
    EXPECT_EQ(got.height, c.expected.height) << c.model << " aspect " << c.aspect << " flip " << c.flip;
  }
  // A rotated Fuji sensor: the 45-degree frame's sides, before any crop; the width counts
  // (1000 + 0 - 1) >> 0 = 999 sensor columns.
  const auto fuji = opened("Canon", "EOS 5D", 4400, 3000, 1.0, 0);
  auto& output = const_cast<libraw_internal_data_t*>(fuji->get_internal_data_pointer())->internal_output_params;
  output.fuji_width = 1000;
  output.shrink = 0;
  fuji->imgdata.params.use_fuji_rotate = 1;
  const _Size_int rotated = rawOutputSize(*fuji);
  EXPECT_EQ(rotated.width, 706);   // trunc(999 × sqrt(0.5))
  EXPECT_EQ(rotated.height, 1414);  // trunc((3000 - 999) × sqrt(0.5))
}

TEST(LibRawCopy, FlippedIndices) {
  const struct {
    int flip;
    int32_t W, H, row, col;
    std::size_t expected;
  } cases[] = {
      {6, 4, 2, 0, 0, 1}, {6, 4, 2, 1, 3, 6},     // a 2-wide, 4-high destination
      {3, 4, 2, 0, 0, 7}, {3, 4, 2, 1, 3, 0},     // the first pixel lands last
      {5, 4, 2, 0, 0, 6}, {5, 4, 2, 1, 3, 1},     // (W - 1 - col) × H + row
      {5, 4, 2, 0, 3, 0}, {5, 4, 2, 1, 0, 7},
      {1, 4, 2, 1, 3, 7}, {0, 4, 2, 1, 2, 6},     // no turn
  };
  for (const auto& c : cases)
    EXPECT_EQ(flippedIndex(c.flip, c.W, c.H, c.row, c.col), c.expected)
        << "flip " << c.flip << " of (" << c.row << ", " << c.col << ")";
}

TEST(LibRawCopy, ColourPatternsTurnWithThePixels) {
  const std::array<int, 4> rggb{0, 1, 1, 2};
  const struct {
    int flip;
    int32_t W, H;
    std::array<int, 4> expected;
  } cases[] = {
      {6, 6, 4, {1, 0, 2, 1}},  // R G / G B turned clockwise on an even height: G R / B G
      {5, 6, 4, {1, 2, 0, 1}},  // counter-clockwise on an even width: G B / R G
      {3, 6, 4, {2, 1, 1, 0}},  // half a turn: B G / G R
      {3, 5, 4, {1, 2, 0, 1}},  // odd width: the pattern's columns start one further
      {0, 6, 4, {0, 1, 1, 2}},
  };
  for (const auto& c : cases) {
    std::array<int, 4> out{};
    rotateBayerPattern(c.flip, c.W, c.H, rggb, out);
    EXPECT_EQ(out, c.expected) << "flip " << c.flip << " of " << c.W << "x" << c.H;
  }
}

// The copy of an unprocessed three-colour image with flip 5: every sample lands where the
// turn puts its pixel, as a fraction of 65535.
TEST(LibRawCopy, ThreeColourCopyTurnedByFlipFive) {
  constexpr int32_t W = 3, H = 2;
  LibRaw raw(0);
  auto* image = static_cast<ushort(*)[4]>(std::calloc(std::size_t(W) * H, sizeof(ushort[4])));
  ASSERT_NE(image, nullptr);
  for (int32_t i = 0; i < W * H; ++i) {
    image[i][0] = ushort(1000 * (i + 1));
    image[i][1] = ushort(100 * (i + 1));
    image[i][2] = ushort(10 * (i + 1));
  }
  raw.imgdata.image = image;
  PixelRGB<float> out[W * H] = {};
  copyRgbPlane(5, W, H, raw, out);
  for (int32_t row = 0; row < H; ++row)
    for (int32_t col = 0; col < W; ++col) {
      const int32_t i = row * W + col;
      const PixelRGB<float>& p = out[flippedIndex(5, W, H, row, col)];
      EXPECT_FLOAT_EQ(p.r, float(1000 * (i + 1)) / 65535.0f) << row << ", " << col;
      EXPECT_FLOAT_EQ(p.g, float(100 * (i + 1)) / 65535.0f) << row << ", " << col;
      EXPECT_FLOAT_EQ(p.b, float(10 * (i + 1)) / 65535.0f) << row << ", " << col;
    }
  // The source pixel (0, 0) is the first of the last destination row, (0, 2) starts the first.
  EXPECT_FLOAT_EQ(out[(W - 1) * H].r, 1000.0f / 65535.0f);
  EXPECT_FLOAT_EQ(out[0].r, 3000.0f / 65535.0f);
  raw.imgdata.image = nullptr;
  std::free(image);
}

TEST(LibRawCopy, CameraMultipliers) {
  const struct {
    const char* name;
    std::array<float, 4> camMul, preMul, expected;
  } cases[] = {
      {"the largest becomes 1", {2.0f, 1.0f, 1.5f, 1.0f}, {9, 9, 9, 9}, {1.0f, 0.5f, 0.75f, 0.5f}},
      {"a missing colour takes pre_mul", {0.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 2.0f, 4.0f, 2.0f}, {0.25f, 0.5f, 1.0f, 0.5f}},
      {"no second green keeps the first", {2.0f, 1.0f, 1.5f, 0.0f}, {9, 9, 9, 9}, {1.0f, 0.5f, 0.75f, 0.5f}},
      {"nothing usable is 1 throughout", {0.0f, 0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}, {1.0f, 1.0f, 1.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    LibRaw raw(0);
    for (int i = 0; i < 4; ++i) {
      raw.imgdata.color.cam_mul[i] = c.camMul[std::size_t(i)];
      raw.imgdata.color.pre_mul[i] = c.preMul[std::size_t(i)];
    }
    std::array<float, 4> out{};
    readCameraMultipliers(out, raw);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.name << " " << i;
  }
}

TEST(LibRawCopy, TheProgressCallbackAnswersTheCancelFlag) {
  bool raised = true, lowered = false;
  EXPECT_EQ(librawProgressCallback(&raised, LIBRAW_PROGRESS_LOAD_RAW, 0, 1), 1);
  EXPECT_EQ(librawProgressCallback(&lowered, LIBRAW_PROGRESS_LOAD_RAW, 0, 1), 0);
  EXPECT_EQ(librawProgressCallback(nullptr, LIBRAW_PROGRESS_LOAD_RAW, 0, 1), 0);
  // Installed on LibRaw, a raised flag stops it at its first stage.
  testsupport::ScratchDir dir("progress");
  rawtest::DngContent c;
  c.width = 64;
  c.height = 48;
  c.mosaic.assign(std::size_t(c.width) * c.height, 20000);
  const std::string path = dir.file("small.dng");
  rawtest::writeDng(path, c);
  for (bool* flag : {&raised, &lowered}) {
    LibRaw raw(0);
    raw.set_progress_handler(&librawProgressCallback, flag);
    EXPECT_EQ(raw.open_file(path.c_str()), *flag ? LIBRAW_CANCELLED_BY_CALLBACK : LIBRAW_SUCCESS);
  }
}

}  // namespace
}  // namespace xkral
