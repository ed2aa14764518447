// The camera profile of a DNG file: illuminant order, single illuminants, the tone curve
// with its exposure offset, maps and their encodings, and the reading of the tags.
#include "engine/camera/DngCameraProfile.h"
#include "engine/camera/DngDefaultCrop.h"
#include "engine/camera/dng/DngColor.h"
#include "engine/camera/dng/DngException.h"
#include "engine/camera/profile/CameraToneCurves.h"

#include "DngFixtures.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using xkral::DCPData;
using xkral::DngCameraProfile;
using xkral::DngHueSatMap;
using xkral::dng_matrix;

// Sampled curves are compared within a few table steps.
constexpr float kCurveTolerance = 2e-4f;

dng_matrix mat(uint32_t rows, uint32_t cols, const std::vector<double>& v) {
  dng_matrix m(rows, cols);
  for (uint32_t i = 0; i < rows; ++i)
    for (uint32_t j = 0; j < cols; ++j) m[i][j] = v[i * cols + j];
  return m;
}

DngHueSatMap map(uint32_t h, uint32_t s, uint32_t v, float hue) {
  DngHueSatMap m;
  m.hueDivisions = h;
  m.satDivisions = s;
  m.valDivisions = v;
  m.data = dngtest::mapData(h * s * v, hue);
  return m;
}

DngCameraProfile twoIlluminants(uint32_t i1, uint32_t i2) {
  DngCameraProfile k;
  k.calibrationIlluminant1 = i1;
  k.calibrationIlluminant2 = i2;
  k.colorMatrix1 = mat(3, 3, dngtest::kColorMatrixA);
  k.colorMatrix2 = mat(3, 3, dngtest::kColorMatrixB);
  k.forwardMatrix1 = mat(3, 3, dngtest::kForwardA);
  k.forwardMatrix2 = mat(3, 3, dngtest::kForwardB);
  k.reductionMatrix1 = mat(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  k.reductionMatrix2 = mat(3, 3, {2, 0, 0, 0, 2, 0, 0, 0, 2});
  k.hueSatDeltas1 = map(6, 3, 1, 1.0f);
  k.hueSatDeltas2 = map(6, 3, 1, 2.0f);
  return k;
}

DCPData::profile_t fill(const DngCameraProfile& k) {
  DCPData::profile_t p;
  xkral::fillProfileFromDng(p, k);
  return p;
}

// diag(D50) x inverse(diag(m x 1)) x m: camera (1, 1, 1) maps to the D50 white.
void expectNormalised(const dng_matrix& m) {
  const xkral::dng_vector_3 d50 = xkral::PCStoXYZ();
  for (uint32_t i = 0; i < 3; ++i) {
    double sum = 0;
    for (uint32_t j = 0; j < m.Cols(); ++j) sum += m[i][j];
    EXPECT_NEAR(sum, d50[i], 1e-12);
  }
}

TEST(DngProfile, IlluminantTemperatures) {
  const std::pair<uint32_t, double> table[] = {
      {0, 0},     {1, 5500},  {2, 4150},  {3, 2850},  {4, 5500},  {5, 0},     {6, 0},     {7, 0},
      {8, 0},     {9, 5500},  {10, 6500}, {11, 7500}, {12, 6400}, {13, 5050}, {14, 4150}, {15, 3525},
      {16, 2925}, {17, 2850}, {18, 5500}, {19, 6500}, {20, 5500}, {21, 6500}, {22, 7500}, {23, 5000},
      {24, 3200}, {25, 0},    {255, 0},   {65535, 0}};
  for (auto [code, kelvin] : table) EXPECT_EQ(xkral::illuminantTemperature(code), kelvin) << code;
}

TEST(DngProfile, RisingIlluminantsStay) {
  const DCPData::profile_t p = fill(twoIlluminants(17, 21));
  EXPECT_EQ(p.temperature1, 2850);
  EXPECT_EQ(p.temperature2, 6500);
  EXPECT_TRUE(p.hasColorMatrix2);
  EXPECT_EQ(p.colorMatrix1, mat(3, 3, dngtest::kColorMatrixA));
  EXPECT_EQ(p.colorMatrix2, mat(3, 3, dngtest::kColorMatrixB));
  EXPECT_EQ(p.hueSatMap1->deltas[0].hueShift, 1.0f);
  EXPECT_EQ(p.hueSatMap2->deltas[0].hueShift, 2.0f);
  expectNormalised(p.forwardMatrix1);
  expectNormalised(p.forwardMatrix2);
}

TEST(DngProfile, FallingIlluminantsAreExchanged) {
  const DCPData::profile_t p = fill(twoIlluminants(21, 17));
  EXPECT_EQ(p.temperature1, 2850);
  EXPECT_EQ(p.temperature2, 6500);
  EXPECT_EQ(p.colorMatrix1, mat(3, 3, dngtest::kColorMatrixB));
  EXPECT_EQ(p.colorMatrix2, mat(3, 3, dngtest::kColorMatrixA));
  EXPECT_EQ(p.reductionMatrix1[0][0], 2.0);
  EXPECT_EQ(p.reductionMatrix2[0][0], 1.0);
  // Forward matrix 2 of the file (B) is now the first, normalised.
  const DCPData::profile_t straight = fill(twoIlluminants(17, 21));
  EXPECT_EQ(p.forwardMatrix1, straight.forwardMatrix2);
  EXPECT_EQ(p.forwardMatrix2, straight.forwardMatrix1);
  // Each map stays with its illuminant.
  EXPECT_EQ(p.hueSatMap1->deltas[0].hueShift, 2.0f);
  EXPECT_EQ(p.hueSatMap2->deltas[0].hueShift, 1.0f);
}

TEST(DngProfile, OneIlluminantBecomesAPairAt5000) {
  struct Case { uint32_t i1, i2; bool matrix2; uint32_t rows2, cols2; };
  const Case cases[] = {
      {0, 21, true, 3, 3}, {21, 0, true, 3, 3}, {5, 21, true, 3, 3}, {8, 17, true, 3, 3},
      {25, 17, true, 3, 3}, {1, 4, true, 3, 3},  // same temperature 5500
      {17, 21, false, 0, 0},                     // no colour matrix 2
      {17, 21, true, 3, 4},                      // 4 columns
      {17, 21, true, 2, 3},                      // fewer rows than matrix 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.i1 << "/" << c.i2 << " " << c.rows2 << "x" << c.cols2);
    DngCameraProfile k = twoIlluminants(c.i1, c.i2);
    if (!c.matrix2) k.colorMatrix2 = dng_matrix();
    else if (c.rows2 != 3 || c.cols2 != 3) k.colorMatrix2 = dng_matrix(c.rows2, c.cols2);
    const DCPData::profile_t p = fill(k);
    EXPECT_EQ(p.hasColorMatrix2, c.matrix2 && c.rows2 == 3 && c.cols2 == 3);
    EXPECT_EQ(p.temperature1, 5000);
    EXPECT_EQ(p.temperature2, 5000);
    EXPECT_EQ(p.colorMatrix2, p.colorMatrix1);
    EXPECT_EQ(p.forwardMatrix2, p.forwardMatrix1);
    EXPECT_EQ(p.reductionMatrix2, p.reductionMatrix1);
    expectNormalised(p.forwardMatrix1);
  }
}

TEST(DngProfile, ToneCurveWithExposureOffset) {
  DngCameraProfile k = twoIlluminants(17, 21);
  k.toneCurve = {{0, 0}, {1, 1}};  // a straight line
  for (auto [num, den] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 2}, {3, 0}, {-1, 0}}) {
    k.baselineExposureOffsetNum = num;
    k.baselineExposureOffsetDen = den;
    const DCPData::profile_t p = fill(k);
    for (float x : {0.05f, 0.2f, 0.5f, 0.8f}) EXPECT_NEAR(p.toneCurve->evaluate(x), x, kCurveTolerance) << num << "/" << den;
  }
  k.baselineExposureOffsetNum = -1;
  k.baselineExposureOffsetDen = 2;
  const DCPData::profile_t p = fill(k);
  EXPECT_FLOAT_EQ(p.baselineExposureOffset, -0.5f);
  const double slope = std::pow(2.0, -0.5);
  for (float x : {0.05f, 0.1f, 0.2f}) EXPECT_NEAR(p.toneCurve->evaluate(x), slope * x, kCurveTolerance) << x;
  EXPECT_NEAR(p.toneCurve->evaluate(0.85f), 0.8f * 0 + p.toneCurve->kneeValue, 1e-6);
}

// An offset beyond the checks' range is left out before the tone curve is built, not only
// in the number kept beside it: the curve is the one of offset 0. One within it darkens.
TEST(DngProfile, AnOffsetOutOfRangeStaysOutOfTheToneCurve) {
  DngCameraProfile k = twoIlluminants(17, 21);
  const DCPData::profile_t none = fill(k);
  struct Case {
    int32_t num, den;
    bool kept;
  };
  for (const Case& c : {Case{INT32_MIN, 1, false}, Case{-17, 1, false}, Case{-33, 2, false}, Case{-16, 1, true},
                        Case{-1, 2, true}}) {
    SCOPED_TRACE(testing::Message() << c.num << "/" << c.den);
    k.baselineExposureOffsetNum = c.num;
    k.baselineExposureOffsetDen = c.den;
    const DCPData::profile_t p = fill(k);
    EXPECT_EQ(p.baselineExposureOffset, c.kept ? float(double(c.num) / c.den) : 0.f);
    for (float x : {0.1f, 0.18f, 0.5f}) {
      if (c.kept)
        EXPECT_LT(p.toneCurve->evaluate(x), none.toneCurve->evaluate(x) - 0.01f) << x;
      else
        EXPECT_FLOAT_EQ(p.toneCurve->evaluate(x), none.toneCurve->evaluate(x)) << x;
    }
  }
}

TEST(DngProfile, InvalidToneCurvesUseTheDefault) {
  const std::shared_ptr<DCPData::curve_t> standard = xkral::buildDefaultToneCurve(0.f);
  const std::vector<std::vector<std::pair<double, double>>> curves = {
      {}, {{0.5, 0.5}}, {{0, 0}, {1.2, 1}}, {{0, 0}, {0.5, -0.1}, {1, 1}}, {{0, 0}, {0.5, 0.4}, {0.5, 0.6}, {1, 1}},
      {{0, 0}, {0.6, 0.5}, {0.4, 0.7}, {1, 1}}};
  for (const auto& curve : curves) {
    DngCameraProfile k = twoIlluminants(17, 21);
    k.toneCurve = curve;
    const DCPData::profile_t p = fill(k);
    for (float x : {0.0f, 0.18f, 0.5f, 0.85f, 1.0f})
      EXPECT_NEAR(p.toneCurve->evaluate(x), standard->evaluate(x), 1e-6) << curve.size() << " points at " << x;
  }
  // A valid S-shaped curve goes through its points.
  DngCameraProfile k = twoIlluminants(17, 21);
  k.toneCurve = {{0, 0}, {0.25, 0.2}, {0.5, 0.55}, {0.75, 0.85}, {1, 1}};
  const DCPData::profile_t p = fill(k);
  EXPECT_NEAR(p.toneCurve->evaluate(0.25f), 0.2f, kCurveTolerance);
  EXPECT_NEAR(p.toneCurve->evaluate(0.5f), 0.55f, kCurveTolerance);
}

TEST(DngProfile, MapsAndEncodings) {
  struct Case {
    const char* name;
    DngHueSatMap d1, d2, look;
    uint32_t mapEncoding, lookEncoding;
    bool map1, map2, mapCurves, lookTable, lookCurves;
  };
  const Case cases[] = {
      {"bothMapsSrgb", map(6, 3, 1, 1), map(6, 3, 1, 2), {}, 1, 0, true, true, true, false, false},
      {"oneSatDivision", map(6, 1, 1, 1), map(6, 1, 1, 2), {}, 1, 0, false, false, false, false, false},
      {"threeDimensional", map(4, 3, 2, 1), {}, {}, 0, 0, true, false, false, false, false},
      {"encoding2NoCurves", map(6, 3, 1, 1), map(6, 3, 1, 2), {}, 2, 0, true, true, false, false, false},
      {"onlyDeltas2", {}, map(6, 3, 1, 2), {}, 1, 0, false, false, false, false, false},
      {"lookEncoding2", {}, {}, map(4, 4, 2, 3), 0, 2, false, false, false, true, true},
      {"lookLinear", {}, {}, map(4, 4, 2, 3), 0, 0, false, false, false, true, false},
      {"zeroHueDivisions", map(0, 3, 1, 1), {}, map(4, 4, 0, 1), 1, 1, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DngCameraProfile k = twoIlluminants(17, 21);
    k.hueSatDeltas1 = c.d1;
    k.hueSatDeltas2 = c.d2;
    k.lookTable = c.look;
    k.hueSatMapEncoding = c.mapEncoding;
    k.lookTableEncoding = c.lookEncoding;
    const DCPData::profile_t p = fill(k);
    EXPECT_EQ(bool(p.hueSatMap1), c.map1);
    EXPECT_EQ(bool(p.hueSatMap2), c.map2);
    EXPECT_EQ(bool(p.hueSatEncodeCurve), c.mapCurves);
    EXPECT_EQ(bool(p.hueSatDecodeCurve), c.mapCurves);
    EXPECT_EQ(bool(p.lookTable), c.lookTable);
    EXPECT_EQ(bool(p.lookEncodeCurve), c.lookCurves);
    EXPECT_EQ(bool(p.lookDecodeCurve), c.lookCurves);
    EXPECT_TRUE(p.toneCurve && p.gammaCurve && p.fromDng);
  }
}

TEST(DngProfile, CopiedMapAndEncodingCurves) {
  DngCameraProfile k = twoIlluminants(17, 21);
  k.hueSatDeltas1 = map(90, 30, 1, 1.5f);
  k.hueSatDeltas2 = DngHueSatMap();
  k.hueSatMapEncoding = 1;
  const DCPData::profile_t p = fill(k);
  ASSERT_TRUE(p.hueSatMap1);
  EXPECT_EQ(p.hueSatMap1->deltas.size(), 2700u);
  EXPECT_EQ(p.hueSatMap1->hueDivisions, 90u);
  EXPECT_EQ(p.hueSatMap1->satDivisions, 30u);
  EXPECT_EQ(p.hueSatMap1->valDivisions, 1u);
  EXPECT_EQ(p.hueSatMap1->deltas[0].hueShift, 1.5f);
  EXPECT_EQ(p.hueSatMap1->deltas[0].satScale, k.hueSatDeltas1.data[1]);
  EXPECT_EQ(p.hueSatMap1->deltas[2699].satScale, k.hueSatDeltas1.data[3 * 2699 + 1]);
  // The value curves are looked up in their tables (values are clamped to 0..1 around the
  // map lookups), so the straight line above the knee does not enter.
  for (float x = 0.f; x <= 1.f; x += 0.05f)
    EXPECT_NEAR(p.hueSatDecodeCurve->lookup(p.hueSatEncodeCurve->lookup(x)), x, 1e-3f) << x;
  EXPECT_NEAR(p.gammaCurve->evaluate(0.5f), 0.7354f, 1e-3f);  // sRGB encoding
}

TEST(DngProfile, DivisionProductOverflow) {
  DngHueSatMap m;
  m.hueDivisions = 65536;
  m.satDivisions = 65536;
  m.valDivisions = 2;
  try {
    (void)m.entryCount();
    FAIL();
  } catch (const xkral::dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), xkral::dng_error_overflow);
  }
}

// --- from files ---

TEST(DngProfileFile, IlluminantsOfTheFileComeOutOrdered) {
  testsupport::ScratchDir dir("dng");
  const std::string path = dir.file("shot.dng");
  dngtest::DngSpec layout;  // illuminants 21, 17
  layout.cropOrigin = std::vector<std::pair<uint32_t, uint32_t>>{{8, 1}, {8, 1}};
  layout.cropSize = std::vector<std::pair<uint32_t, uint32_t>>{{6000, 1}, {4000, 1}};
  tifftest::writeFile(path, dngtest::makeDng(layout));
  _Rect_int crop{};
  xkral::readDngDefaultCrop(crop, path);
  EXPECT_EQ((std::vector<int>{crop.x, crop.y, crop.width, crop.height}), (std::vector<int>{8, 8, 6000, 4000}));
  const std::shared_ptr<DCPData::profile_t> p = xkral::readDngCameraProfile(path);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->fromDng);
  EXPECT_EQ(p->temperature1, 2850);
  EXPECT_EQ(p->temperature2, 6500);
  EXPECT_TRUE(p->hasColorMatrix2);
  EXPECT_NEAR(p->colorMatrix1[0][0], dngtest::kColorMatrixB[0], 1e-12);
  EXPECT_NEAR(p->colorMatrix2[0][0], dngtest::kColorMatrixA[0], 1e-12);
  EXPECT_EQ(p->hueSatMap1->deltas[0].hueShift, 2.0f);
  EXPECT_EQ(p->hueSatMap2->deltas[0].hueShift, 1.0f);
  EXPECT_EQ(p->hueSatMap1->deltas.size(), 18u);
  expectNormalised(p->forwardMatrix1);
}

TEST(DngProfileFile, FilesWithoutAProfile) {
  testsupport::ScratchDir dir("dng");
  dngtest::DngSpec noVersion;
  noVersion.dngVersion = false;
  dngtest::DngSpec noMatrix;
  noMatrix.withProfile = false;
  for (const dngtest::DngSpec& s : {noVersion, noMatrix}) {
    tifftest::writeFile(dir.file("a.dng"), dngtest::makeDng(s));
    EXPECT_FALSE(xkral::readDngCameraProfile(dir.file("a.dng")));
  }
}

TEST(DngProfileFile, ReadErrors) {
  testsupport::ScratchDir dir("dng");
  auto code = [](const std::string& path) {
    try {
      xkral::readDngCameraProfile(path);
    } catch (const xkral::dng_exception& e) {
      return e.ErrorCode();
    }
    return 0;
  };
  EXPECT_EQ(code(dir.file("missing.dng")), xkral::dng_error_open_file);
  EXPECT_EQ(code(dir.path()), xkral::dng_error_open_file);  // a folder
  tifftest::writeFile(dir.file("jpeg.dng"), {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'});
  EXPECT_EQ(code(dir.file("jpeg.dng")), 100006);
  std::vector<uint8_t> dng = dngtest::makeDng({});
  dng[7] = 0x7F;  // IFD 0 past the end
  tifftest::writeFile(dir.file("ifd.dng"), dng);
  EXPECT_EQ(code(dir.file("ifd.dng")), 100006);

  // A map whose divisions overflow 32 bits.
  tifftest::Ifd ifd0;
  ifd0.longs(254, {0}).shorts(262, {32803}).bytes(50706, {1, 4, 0, 0}).matrix(50721, dngtest::kColorMatrixA)
      .longs(50937, {65536, 65536, 2}).floats(50938, {0, 1, 1});
  tifftest::writeFile(dir.file("overflow.dng"), tifftest::writeTiff(ifd0));
  EXPECT_EQ(code(dir.file("overflow.dng")), xkral::dng_error_overflow);

  // A tag whose values lie beyond the end of the file (the map data is the last block).
  tifftest::Ifd whole;
  whole.longs(254, {0}).shorts(262, {32803}).bytes(50706, {1, 4, 0, 0}).matrix(50721, dngtest::kColorMatrixA)
      .longs(50937, {6, 3, 1}).floats(50938, dngtest::mapData(18, 1.0f));
  std::vector<uint8_t> cut = tifftest::writeTiff(whole);
  cut.resize(cut.size() - 20);
  tifftest::writeFile(dir.file("cut.dng"), cut);
  EXPECT_EQ(code(dir.file("cut.dng")), 100011);
}

}  // namespace
