// The default crop of a DNG file's main image.
#include "engine/camera/DngDefaultCrop.h"
#include "engine/camera/dng/DngException.h"

#include "DngFixtures.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using dngtest::DngSpec;

struct CropCase {
  const char* name;
  DngSpec layout;
  _Rect_int expected;
};

std::ostream& operator<<(std::ostream& os, const CropCase& c) { return os << c.name; }

DngSpec crop(std::vector<std::pair<uint32_t, uint32_t>> origin, std::vector<std::pair<uint32_t, uint32_t>> size) {
  DngSpec s;
  s.cropOrigin = origin;
  s.cropSize = size;
  return s;
}

class DngCrop : public ::testing::TestWithParam<CropCase> {};

TEST_P(DngCrop, Rectangle) {
  testsupport::ScratchDir dir("crop");
  tifftest::writeFile(dir.file("a.dng"), dngtest::makeDng(GetParam().layout));
  _Rect_int rect{-1, -1, -1, -1};
  const _Rect_int r = xkral::readDngDefaultCrop(rect, dir.file("a.dng"));
  const _Rect_int& e = GetParam().expected;
  EXPECT_EQ((std::vector<int>{r.x, r.y, r.width, r.height}), (std::vector<int>{e.x, e.y, e.width, e.height}));
  EXPECT_EQ((std::vector<int>{rect.x, rect.y, rect.width, rect.height}), (std::vector<int>{e.x, e.y, e.width, e.height}));
}

DngSpec noVersion() {
  DngSpec s;
  s.dngVersion = false;
  return s;
}

DngSpec active() {
  DngSpec s;
  s.activeArea = std::vector<uint32_t>{10, 20, 4010, 6020};
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Dng, DngCrop,
    ::testing::Values(
        CropCase{"Plain", crop({{8, 1}, {8, 1}}, {{6000, 1}, {4000, 1}}), {8, 8, 6000, 4000}},
        CropCase{"HalvesAwayFromZero", crop({{25, 2}, {8, 1}}, {{7999, 2}, {4000, 1}}), {13, 8, 4000, 4000}},
        CropCase{"ZeroDenominator", crop({{5, 0}, {8, 1}}, {{6000, 1}, {0, 0}}), {0, 8, 6000, 0}},
        CropCase{"NoCropTags", DngSpec{}, {0, 0, 6016, 4016}},
        CropCase{"NoCropTagsActiveArea", active(), {0, 0, 6000, 4000}},
        CropCase{"IlluminantsAndCrop", crop({{12, 1}, {10, 1}}, {{5990, 1}, {3994, 1}}), {12, 10, 5990, 3994}},
        CropCase{"TiffIsNoDng", noVersion(), {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DngCropErrors, OpenAndFormat) {
  testsupport::ScratchDir dir("crop");
  _Rect_int rect{};
  try {
    xkral::readDngDefaultCrop(rect, dir.file("missing.dng"));
    FAIL();
  } catch (const xkral::dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), xkral::dng_error_open_file);
  }
  tifftest::writeFile(dir.file("text.dng"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  try {
    xkral::readDngDefaultCrop(rect, dir.file("text.dng"));
    FAIL();
  } catch (const xkral::dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), 100006);
  }
}

TEST(DngCropErrors, EdgesBeyond32Bits) {
  testsupport::ScratchDir dir("crop");
  for (const DngSpec& s : {crop({{2147483000u, 1}, {0, 1}}, {{10000, 1}, {10, 1}}),
                           crop({{0, 1}, {4000000000u, 1}}, {{10, 1}, {10, 1}})}) {
    tifftest::writeFile(dir.file("big.dng"), dngtest::makeDng(s));
    _Rect_int rect{};
    try {
      xkral::readDngDefaultCrop(rect, dir.file("big.dng"));
      FAIL();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "dng_exception: Logic or program error or other unclassifiable error");
    }
  }
}

TEST(DngCropErrors, NonAsciiPathOpens) {
  testsupport::ScratchDir dir("crop");
  const std::string path = dir.file("\xE5\x86\x99\xE7\x9C\x9F \xC3\xA9t\xC3\xA9.dng");
  tifftest::writeFile(path, dngtest::makeDng(crop({{8, 1}, {8, 1}}, {{6000, 1}, {4000, 1}})));
  _Rect_int rect{};
  EXPECT_EQ(xkral::readDngDefaultCrop(rect, path).width, 6000);
}

}  // namespace
