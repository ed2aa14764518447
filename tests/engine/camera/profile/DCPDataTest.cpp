// Colour state of a profile for a white point: illuminant order and interpolation, the
// camera neutral, the camera-to-ProPhoto matrix, white points from multipliers and the choice
// and blend of hue/saturation maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "engine/camera/profile/DCPData.h"

using namespace xkral;

namespace {

dng_matrix m3(std::initializer_list<double> v) {
  dng_matrix m(3, 3);
  auto it = v.begin();
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t j = 0; j < 3; ++j) m[i][j] = *it++;
  return m;
}

// XYZ-to-camera matrices of an imaginary camera under A and under D65.
const dng_matrix kColorA = m3({0.8210, -0.2010, -0.0950, -0.3600, 1.1600, 0.2200, -0.0600, 0.1500, 0.7000});
const dng_matrix kColorD65 = m3({0.6600, -0.1000, -0.0850, -0.4200, 1.2100, 0.2350, -0.0800, 0.1900, 0.5900});
const dng_matrix kForwardA = m3({0.6700, 0.1900, 0.1000, 0.2500, 0.8400, -0.0900, 0.0300, -0.1600, 0.9600});
const dng_matrix kForwardD65 = m3({0.7000, 0.1500, 0.1200, 0.2900, 0.8000, -0.0900, 0.0100, -0.1000, 0.9100});

std::shared_ptr<DCPData::hue_sat_map_t> map(float v, uint32_t hue = 2) {
  auto m = std::make_shared<DCPData::hue_sat_map_t>();
  m->hueDivisions = hue;
  m->satDivisions = 2;
  m->valDivisions = 1;
  m->deltas.assign(hue * 2, {v, 1.f + v, 1.f - v});
  return m;
}

std::shared_ptr<DCPData::profile_t> twoIlluminants(bool warmFirst = true, bool forward = false) {
  auto p = std::make_shared<DCPData::profile_t>();
  p->temperature1 = warmFirst ? 2850 : 6500;
  p->temperature2 = warmFirst ? 6500 : 2850;
  p->colorMatrix1 = warmFirst ? kColorA : kColorD65;
  p->colorMatrix2 = warmFirst ? kColorD65 : kColorA;
  if (forward) {
    p->forwardMatrix1 = warmFirst ? kForwardA : kForwardD65;
    p->forwardMatrix2 = warmFirst ? kForwardD65 : kForwardA;
  }
  p->hueSatMap1 = map(warmFirst ? 1.f : 3.f);
  p->hueSatMap2 = map(warmFirst ? 3.f : 1.f);
  return p;
}

void expectNear(const dng_matrix& a, const dng_matrix& b, double tolerance) {
  ASSERT_EQ(a.Rows(), b.Rows());
  ASSERT_EQ(a.Cols(), b.Cols());
  for (uint32_t i = 0; i < a.Rows(); ++i)
    for (uint32_t j = 0; j < a.Cols(); ++j) EXPECT_NEAR(a[i][j], b[i][j], tolerance) << i << "," << j;
}

int errorCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}

const dng_xy_coord kWarm = dng_temperature(2000, 0).Get_xy_coord();
const dng_xy_coord kMiddle = dng_temperature(4000, 5).Get_xy_coord();
const dng_xy_coord kCool = dng_temperature(9000, 0).Get_xy_coord();

}  // namespace

TEST(DCPData, SingleIlluminantUsesOneMatrixEverywhere) {
  for (double t2 : {0.0, -1.0, 5000.0}) {
    auto p = std::make_shared<DCPData::profile_t>();
    p->temperature1 = 5000;
    p->temperature2 = t2;
    p->colorMatrix1 = kColorA;
    p->colorMatrix2 = kColorD65;
    p->forwardMatrix1 = kForwardA;
    const DCPData d(p, nullptr);
    EXPECT_EQ(d.temperature1, 5000.0);
    EXPECT_EQ(d.temperature2, 5000.0);
    for (const dng_xy_coord& w : {kWarm, kMiddle, kCool}) {
      dng_matrix f, c;
      EXPECT_EQ(d.findXyzToCamera(w, &f, nullptr, &c), kColorA) << t2;
      EXPECT_EQ(f, NormalizeForwardMatrix(kForwardA));
      EXPECT_EQ(c, IdentityMatrix(3));
    }
  }
  // No second colour matrix: one illuminant too, whatever the temperatures say.
  auto p = std::make_shared<DCPData::profile_t>();
  p->temperature1 = 2850;
  p->temperature2 = 6500;
  p->colorMatrix1 = kColorD65;
  const DCPData d(p, nullptr);
  EXPECT_EQ(d.temperature1, 5000.0);
  EXPECT_EQ(d.findXyzToCamera(kWarm), kColorD65);
}

TEST(DCPData, IlluminantOrderDoesNotMatter) {
  for (bool forward : {false, true}) {
    DCPData a(twoIlluminants(true, forward), nullptr);
    DCPData b(twoIlluminants(false, forward), nullptr);
    EXPECT_EQ(b.temperature1, 2850.0);
    EXPECT_EQ(b.temperature2, 6500.0);
    for (const dng_xy_coord& w : {kWarm, kMiddle, kCool}) {
      a.setWhitePoint(float(w.x), float(w.y));
      b.setWhitePoint(float(w.x), float(w.y));
      expectNear(a.cameraToProPhoto, b.cameraToProPhoto, 1e-12);
      for (uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(a.cameraWhite[i], b.cameraWhite[i], 1e-12);
      ASSERT_TRUE(a.hueSatMap && b.hueSatMap);
      EXPECT_NEAR(a.hueSatMap->deltas[0].hueShift, b.hueSatMap->deltas[0].hueShift, 1e-6);
    }
  }
}

TEST(DCPData, InterpolationBetweenTheIlluminants) {
  auto p = twoIlluminants();
  const DCPData d(p, nullptr);
  // Beyond either side: exactly that side's matrix and map object.
  EXPECT_EQ(d.findXyzToCamera(kWarm), kColorA);
  EXPECT_EQ(d.findXyzToCamera(kCool), kColorD65);
  EXPECT_EQ(d.hueSatMapForWhite(kWarm), p->hueSatMap1);
  EXPECT_EQ(d.hueSatMapForWhite(kCool), p->hueSatMap2);
  // Between: weights by inverse temperature.
  const double t = dng_temperature(kMiddle).Temperature();
  const double g = (1 / t - 1 / 6500.0) / (1 / 2850.0 - 1 / 6500.0);
  expectNear(d.findXyzToCamera(kMiddle), g * kColorA + (1 - g) * kColorD65, 1e-15);
  const auto blended = d.hueSatMapForWhite(kMiddle);
  EXPECT_NEAR(blended->deltas[0].hueShift, g * 1 + (1 - g) * 3, 1e-6);
  EXPECT_NEAR(blended->deltas[3].valScale, g * 0 + (1 - g) * -2, 1e-6);

  // Reversed temperatures in the profile: the first map still belongs to the first illuminant.
  auto r = twoIlluminants(false);
  const DCPData dr(r, nullptr);
  EXPECT_EQ(dr.hueSatMapForWhite(kCool), r->hueSatMap1);
  EXPECT_EQ(dr.hueSatMapForWhite(kWarm), r->hueSatMap2);
}

TEST(DCPData, MapChoice) {
  auto p = twoIlluminants();
  p->hueSatMap1.reset();
  p->hueSatMap2.reset();
  EXPECT_FALSE(DCPData(p, nullptr).hueSatMap);
  p->hueSatMap1 = map(2.f);
  EXPECT_EQ(DCPData(p, nullptr).hueSatMap, p->hueSatMap1);
  p->hueSatMap2 = p->hueSatMap1;
  p->hueSatMap1.reset();
  EXPECT_FALSE(DCPData(p, nullptr).hueSatMap);
}

TEST(DCPData, InterpolateHueSatMaps) {
  const auto a = map(1.f), b = map(3.f), other = map(5.f, 4);
  EXPECT_EQ(interpolateHueSatMaps(a, b, 1.0), a);
  EXPECT_EQ(interpolateHueSatMaps(a, b, 1.5), a);
  EXPECT_EQ(interpolateHueSatMaps(a, b, 0.0), b);
  const auto mid = interpolateHueSatMaps(a, b, 0.25);
  ASSERT_NE(mid, a);
  EXPECT_EQ(mid->hueDivisions, 2u);
  EXPECT_EQ(mid->deltas.size(), 4u);
  EXPECT_FLOAT_EQ(mid->deltas[2].hueShift, 2.5f);
  EXPECT_FLOAT_EQ(mid->deltas[2].satScale, 3.5f);
  // Maps of different sizes are not blended element by element.
  EXPECT_EQ(interpolateHueSatMaps(a, other, 0.5), a);
}

TEST(DCPData, ConstructorStateIsThatOfSinglePrecisionD50) {
  const DCPData d(twoIlluminants(), nullptr);
  const dng_xy_coord w(0.34569999575614929, 0.35850000381469727);
  EXPECT_EQ(double(0.3457f), w.x);
  EXPECT_EQ(double(0.3585f), w.y);
  dng_vector expected = d.findXyzToCamera(w) * XYtoXYZ(w);
  const double largest = expected.MaxEntry();
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(d.cameraWhite[i], std::clamp(expected[i] / largest, 0.001, 1.0));
}

TEST(DCPData, CameraWhiteAndProPhotoOfTheWhite) {
  DCPData d(twoIlluminants(true, true), nullptr);
  for (const dng_xy_coord& w : {kWarm, kMiddle, kCool}) {
    d.setWhitePoint(float(w.x), float(w.y));
    EXPECT_EQ(d.cameraWhite.MaxEntry(), 1.0);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_GE(d.cameraWhite[i], 0.001);
    // With a forward matrix the camera's white goes to ProPhoto white.
    const dng_vector rgb = d.cameraToProPhoto * d.cameraWhite;
    for (uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], 1.0, 2e-3) << i;
  }
  // Without one the white maps to a neutral too, scaled so the largest channel reaches 1.
  DCPData plain(twoIlluminants(), nullptr);
  plain.setWhitePoint(float(kMiddle.x), float(kMiddle.y));
  const dng_vector rgb = plain.cameraToProPhoto * plain.cameraWhite;
  EXPECT_NEAR(rgb[0] / rgb[1], 1.0, 2e-3);
  EXPECT_NEAR(rgb[2] / rgb[1], 1.0, 2e-3);
}

TEST(DCPData, WhitePointsFromNeutralsAndMultipliers) {
  const DCPData d(twoIlluminants(true, true), nullptr);
  for (const dng_xy_coord& w : {kWarm, kMiddle, kCool, D65_xy_coord()}) {
    const dng_vector_3 neutral(d.findXyzToCamera(w) * XYtoXYZ(w));
    const dng_xy_coord back = d.neutralToWhitePoint(neutral);
    EXPECT_NEAR(back.x, w.x, 1e-6);
    EXPECT_NEAR(back.y, w.y, 1e-6);
  }
  const dng_xy_coord a = d.whitePointFromMultipliers(2.f, 1.f, 1.5f);
  const dng_xy_coord b = d.whitePointFromMultipliers(4.f, 2.f, 3.f);
  EXPECT_EQ(a, b);
  // The multipliers' inverses, scaled so the smallest is 1, are the neutral.
  const dng_xy_coord n = d.neutralToWhitePoint(dng_vector_3(1.0, 2.0, 2.0 / 1.5));
  EXPECT_NEAR(a.x, n.x, 1e-6);
  EXPECT_NEAR(a.y, n.y, 1e-6);
  // A multiplier that is not positive has no white point: D50.
  EXPECT_EQ(d.whitePointFromMultipliers(0.f, 1.f, 1.f), D50_xy_coord());
  EXPECT_EQ(d.whitePointFromMultipliers(2.f, -1.f, 1.f), D50_xy_coord());
  EXPECT_EQ(d.whitePointFromMultipliers(2.f, 1.f, INFINITY), D50_xy_coord());
}

TEST(DCPData, UnusableProfilesThrowMatrixMathErrors) {
  auto zeroBalance = [] {
    dng_vector_3 b(1.0, 0.0, 1.0);
    DCPData d(twoIlluminants(), &b);
  };
  EXPECT_EQ(errorCodeOf(zeroBalance), 100007);
  auto empty = std::make_shared<DCPData::profile_t>();
  EXPECT_EQ(errorCodeOf([&] { DCPData d(empty, nullptr); }), 100007);
  auto fourColours = std::make_shared<DCPData::profile_t>();
  fourColours->colorMatrix1 = dng_matrix(4, 3);
  EXPECT_EQ(errorCodeOf([&] { DCPData d(fourColours, nullptr); }), 100007);
  // A balance scales the camera channels.
  dng_vector_3 b(2.0, 1.0, 1.0);
  const DCPData balanced(twoIlluminants(), &b);
  EXPECT_DOUBLE_EQ(balanced.colorMatrix1[0][0], 2 * kColorA[0][0]);
  EXPECT_DOUBLE_EQ(balanced.colorMatrix1[1][1], kColorA[1][1]);
}
