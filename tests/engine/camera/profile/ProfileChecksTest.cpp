// Profile files whose floats are no finite numbers or far out of range: the part that fails is
// left out, the rest is used.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ProfileFixtures.h"
#include "engine/camera/DngCameraProfile.h"
#include "engine/camera/profile/CameraToneCurves.h"
#include "engine/camera/profile/ProfileChecks.h"
#include "engine/camera/profile/ProfileFile.h"
#include "support/TestData.h"

using namespace profilefixtures;
using xkral::DCPData;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const std::vector<double> kMatrix = {0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.1, 0.25, 0.6};

struct BadMap {
  const char* name;
  std::vector<float> entries;  // two entries of a 1 x 2 x 1 map
};

class ProfileChecks : public ::testing::TestWithParam<BadMap> {
protected:
  testsupport::ScratchDir dir{"profile_checks"};
  std::string packed(const Bytes& data) {
    const std::string path = dir.file("p.fpmcp");
    writeFile(path, packedFile(uint32_t(data.size()), packGreedy(data)));
    return path;
  }
};

// A damaged map is left out wherever it stands; the sound map and the matrix beside it stay.
TEST_P(ProfileChecks, UnsoundMapIsLeftOut) {
  const std::vector<float> sound = {10, 1.1f, 0.9f, -5, 0.8f, 1.2f};
  for (int slot = 0; slot < 3; ++slot) {
    ProfileData d;
    d.matrixRecord(xkral::kTagColorMatrix1, 3, 3, kMatrix);
    d.mapRecord(xkral::kTagHueSatMap1, 1, 2, 1, slot == 0 ? GetParam().entries : sound);
    d.mapRecord(xkral::kTagHueSatMap2, 1, 2, 1, slot == 1 ? GetParam().entries : sound);
    d.mapRecord(xkral::kTagLookTable, 1, 2, 1, slot == 2 ? GetParam().entries : sound);
    DCPData::profile_t p;
    ASSERT_TRUE(DCPData::read(p, packed(d.bytes())));
    EXPECT_EQ(bool(p.hueSatMap1), slot != 0);
    EXPECT_EQ(bool(p.hueSatMap2), slot != 1);
    EXPECT_EQ(bool(p.lookTable), slot != 2);
    EXPECT_FALSE(p.colorMatrix1.IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Values, ProfileChecks,
                         ::testing::Values(BadMap{"huge_hue_shift", {1e12f, 1, 1, 0, 1, 1}},
                                           BadMap{"infinite_hue_shift", {0, 1, 1, -kInf, 1, 1}},
                                           BadMap{"nan_hue_shift", {kNaN, 1, 1, 0, 1, 1}},
                                           BadMap{"nan_saturation", {0, kNaN, 1, 0, 1, 1}},
                                           BadMap{"negative_value_scale", {0, 1, -1, 0, 1, 1}},
                                           BadMap{"huge_value_scale", {0, 1, 1e30f, 0, 1, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Matrices, temperatures, curves and the exposure offset: each that fails is left out (or set
// to its default); a first colour matrix that fails makes the profile unusable.
TEST(ProfileChecksRecord, EveryPartIsCheckedAndFirstMatrixDecides) {
  DCPData::profile_t p;
  p.colorMatrix1 = xkral::dng_matrix(3, 3);
  for (uint32_t i = 0; i < 3; ++i) p.colorMatrix1[i][i] = 1.0;
  p.colorMatrix2 = p.colorMatrix1;
  p.colorMatrix2[1][1] = double(kInf);
  p.hasColorMatrix2 = true;
  p.forwardMatrix1 = p.colorMatrix1;
  p.forwardMatrix1[0][2] = double(kNaN);
  p.temperature1 = 2850;
  p.temperature2 = double(kNaN);
  p.baselineExposureOffset = kInf;
  p.toneCurve = std::make_shared<DCPData::curve_t>([](float) { return kNaN; });
  p.hueSatEncodeCurve = xkral::makeGammaCurve();
  p.hueSatDecodeCurve = std::make_shared<DCPData::curve_t>([](float x) { return x * 1e30f * 1e30f; });
  ASSERT_TRUE(xkral::keepSoundProfileData(p, "test"));
  EXPECT_TRUE(p.colorMatrix2.IsEmpty());
  EXPECT_FALSE(p.hasColorMatrix2);
  EXPECT_TRUE(p.forwardMatrix1.IsEmpty());
  EXPECT_EQ(p.temperature1, 2850);
  EXPECT_EQ(p.temperature2, 0);
  EXPECT_EQ(p.baselineExposureOffset, 0.f);
  ASSERT_TRUE(p.toneCurve);
  EXPECT_TRUE(xkral::profileCurveSound(*p.toneCurve));
  EXPECT_FALSE(p.hueSatEncodeCurve);  // the pair goes together
  EXPECT_FALSE(p.hueSatDecodeCurve);

  p.colorMatrix1[2][0] = double(kNaN);
  EXPECT_FALSE(xkral::keepSoundProfileData(p, "test"));
}

// A profile file's offset is checked before the missing tone curve is built from it: one out
// of range gives the curve of offset 0, one within range its own.
TEST(ProfileChecksRecord, AnOffsetOutOfRangeStaysOutOfTheBuiltToneCurve) {
  testsupport::ScratchDir dir("profile_offset");
  const std::shared_ptr<DCPData::curve_t> none = xkral::makeProfileToneCurve(0.f), dark = xkral::makeProfileToneCurve(-3.f);
  for (const float offset : {-1e30f, -kInf, -17.f, kNaN, -3.f}) {
    SCOPED_TRACE(offset);
    ProfileData d;
    d.matrixRecord(xkral::kTagColorMatrix1, 3, 3, kMatrix);
    d.f32Record(xkral::kTagBaselineExposureOffset, offset);
    const std::string path = dir.file("offset.fpmcp");
    writeFile(path, packedFile(uint32_t(d.bytes().size()), packGreedy(d.bytes())));
    DCPData::profile_t p;
    ASSERT_TRUE(DCPData::read(p, path));
    const bool kept = offset == -3.f;
    EXPECT_EQ(p.baselineExposureOffset, kept ? offset : 0.f);
    for (float x : {0.1f, 0.18f, 0.5f})
      EXPECT_FLOAT_EQ(p.toneCurve->evaluate(x), (kept ? dark : none)->evaluate(x)) << x;
  }
}

// A first colour matrix that fails leaves the second illuminant's sound matrices in its place
// (one illuminant); without a sound second one the profile is not used.
TEST(ProfileChecksRecord, ASoundSecondMatrixStandsInForAFailingFirst) {
  auto matrix = [](double scale) {
    xkral::dng_matrix m(3, 3);
    for (uint32_t i = 0; i < 3; ++i)
      for (uint32_t j = 0; j < 3; ++j) m[i][j] = scale * kMatrix[i * 3 + j];
    return m;
  };
  DCPData::profile_t p;
  p.temperature1 = 2850;
  p.temperature2 = 6500;
  p.colorMatrix1 = matrix(1.0);
  p.colorMatrix1[1][2] = double(kNaN);
  p.colorMatrix2 = matrix(2.0);
  p.hasColorMatrix2 = true;
  p.forwardMatrix1 = matrix(3.0);
  p.forwardMatrix2 = matrix(4.0);
  p.reductionMatrix2 = matrix(5.0);
  p.hueSatMap1 = std::make_shared<DCPData::hue_sat_map_t>();
  ASSERT_TRUE(xkral::keepSoundProfileData(p, "test"));
  EXPECT_EQ(p.colorMatrix1, matrix(2.0));
  EXPECT_EQ(p.forwardMatrix1, matrix(4.0));
  EXPECT_EQ(p.reductionMatrix1, matrix(5.0));
  EXPECT_TRUE(p.colorMatrix2.IsEmpty());
  EXPECT_FALSE(p.hasColorMatrix2);
  EXPECT_TRUE(p.hueSatMap1);
  // Develops as a one-illuminant profile.
  auto shared = std::make_shared<DCPData::profile_t>(p);
  EXPECT_NO_THROW(DCPData(shared, nullptr));

  for (const bool secondToo : {false, true}) {
    DCPData::profile_t q;
    q.colorMatrix1 = matrix(1.0);
    q.colorMatrix1[0][0] = 1e300;
    if (secondToo) {
      q.colorMatrix2 = q.colorMatrix1;
      q.hasColorMatrix2 = true;
    }
    EXPECT_FALSE(xkral::keepSoundProfileData(q, "test")) << secondToo;
  }
}

// A colour matrix is used only if the camera it describes sees white in every channel: one
// that does not inverts into a matrix that turns every colour black.
TEST(ProfileChecksRecord, AColourMatrixMustSeeWhiteInEveryChannel) {
  const struct {
    const char* name;
    uint32_t rows, cols;
    std::vector<double> entries;
    bool sound;
  } cases[] = {
      {"camera_like", 3, 3, kMatrix, true},
      {"identity", 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, true},
      {"four_colours", 4, 3, {0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.1, 0.25, 0.6, 0.2, 0.5, 0.1}, true},
      {"blue_row_below_zero", 3, 3, {0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.1, 0.25, -0.6}, false},
      {"green_row_zero", 3, 3, {0.7, -0.1, -0.05, 0, 0, 0, -0.1, 0.25, 0.6}, false},
      {"green_row_barely_seeing", 3, 3, {0.7, -0.1, -0.05, 0.001, 0, 0, -0.1, 0.25, 0.6}, false},
      {"all_negative", 3, 3, {-0.7, 0.1, 0.05, 0.4, -1.2, -0.2, 0.1, -0.25, -0.6}, false},
      {"four_columns", 3, 4, {0.7, -0.1, -0.05, 0, -0.4, 1.2, 0.2, 0, -0.1, 0.25, 0.6, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    xkral::dng_matrix m(c.rows, c.cols);
    for (uint32_t i = 0; i < c.rows; ++i)
      for (uint32_t j = 0; j < c.cols; ++j) m[i][j] = c.entries[i * c.cols + j];
    EXPECT_EQ(xkral::colourMatrixSound(m), c.sound);
    // As the only matrix it decides whether the profile is used; as the second it is left out.
    DCPData::profile_t p;
    p.colorMatrix1 = m;
    EXPECT_EQ(xkral::keepSoundProfileData(p, "test"), c.sound);
    DCPData::profile_t q;
    q.colorMatrix1 = xkral::dng_matrix(3, 3);
    for (uint32_t i = 0; i < 3; ++i) q.colorMatrix1[i][i] = 1.0;
    q.colorMatrix2 = m;
    q.hasColorMatrix2 = true;
    ASSERT_TRUE(xkral::keepSoundProfileData(q, "test"));
    EXPECT_EQ(q.hasColorMatrix2, c.sound);
  }
  EXPECT_TRUE(xkral::colourMatrixSound(xkral::dng_matrix()));
}

}  // namespace

namespace {

// The seeds of fuzz_road (tests/fuzz/make_road_seeds.py) carry a whole camera profile that
// passes the checks, so the fuzzer starts from files whose tables the development uses.
TEST(ProfileChecksRecord, RoadSeedsCarrySoundProfiles) {
  const std::string seeds = std::string(VEXEL_SOURCE_DIR) + "/tests/fuzz/seeds/road/";
  for (const char* name : {"tiled_bayer_profile_opcodes.dng", "linear_profile_opcodes.dng"}) {
    const std::shared_ptr<DCPData::profile_t> p = xkral::readDngCameraProfile(seeds + name);
    ASSERT_TRUE(p) << name;
    EXPECT_TRUE(p->hueSatMap1 && p->hueSatMap2 && p->lookTable) << name;
    EXPECT_TRUE(p->lookEncodeCurve && p->lookDecodeCurve) << name;
    EXPECT_TRUE(p->hasColorMatrix2) << name;
    EXPECT_EQ(p->temperature1, 2850.0) << name;
  }
}

}  // namespace
