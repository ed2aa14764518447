// The lens mapper: choice and weighting of calibration records, pixel geometry, and the
// distortion and vignetting formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "LensDbWriter.h"
#include "engine/camera/lens/LensMapper.h"

using namespace xkral;
using lenstest::radial;
using lenstest::record;

namespace {

// Interpolated values are float sums of two products.
constexpr double kTol = 2e-6;

std::shared_ptr<LensProfile> profileOf(std::vector<LensPersModel> records, bool fisheye = false,
                                       float crop = 1.0f) {
  auto p = std::make_shared<LensProfile>();
  p->fisheye = fisheye;
  p->cropFactor = crop;
  for (auto& r : records) p->records.push_back(std::make_shared<LensPersModel>(r));
  return p;
}

/** A record whose models carry its marker in k1 (usable through k2). */
LensPersModel marked(float f, float d, float a, float marker, float error = 0.0f) {
  LensModelParams m = radial(marker, 0.001f);
  m.errorScore = error;
  return record(f, d, a, m);
}

/** The lower record's weight t as it shows in k1, for records marked 1 (lower) and 0 (upper). */
double weight(const LensProfile& p, LensModelKind kind, float F, float D, float A) {
  LensModelParams out[3];
  EXPECT_TRUE(LensMapper::buildLensModels(p, kind, F, D, A, out));
  return out[0].k1;
}

double logWeight(double lo, double hi, double x) {
  return (std::log(hi) - std::log(x)) / (std::log(hi) - std::log(lo));
}

}  // namespace

TEST(LensMapperBuild, FocalWeightIsLogarithmic) {
  const auto p = profileOf({marked(24, 1, 4, 1.0f), marked(70, 1, 4, 0.0f)});
  const double t = logWeight(24, 70, 35);
  EXPECT_NEAR(t, 0.6475, 5e-5);
  for (LensModelKind kind : {LensModelKind::Distortion, LensModelKind::CA, LensModelKind::Vignette})
    EXPECT_NEAR(weight(*p, kind, 35, 0, 0), t, kTol) << int(kind);

  // The CA build fills all three outputs from their own models.
  LensPersModel lo = marked(24, 1, 4, 1.0f), hi = marked(70, 1, 4, 0.0f);
  lo.ca[2].k1 = 3.0f;
  LensModelParams out[3];
  ASSERT_TRUE(LensMapper::buildLensModels(*profileOf({lo, hi}), LensModelKind::CA, 35, 0, 0, out));
  EXPECT_NEAR(out[1].k1, t, kTol);
  EXPECT_NEAR(out[2].k1, 3.0 * t, 3 * kTol);
}

TEST(LensMapperBuild, OutsideTheCalibratedRange) {
  const auto p = profileOf({marked(24, 1, 4, 0.7f), marked(70, 1, 4, 0.3f)});
  LensModelParams out[3];
  out[0].k1 = 42.0f;
  EXPECT_FALSE(LensMapper::buildLensModels(*p, LensModelKind::Distortion, 18, 0, 0, out));
  EXPECT_FALSE(LensMapper::buildLensModels(*p, LensModelKind::Distortion, -1, 0, 0, out));  // no focal length
  EXPECT_EQ(out[0].k1, 42.0f);  // untouched
  ASSERT_TRUE(LensMapper::buildLensModels(*p, LensModelKind::Distortion, 200, 0, 0, out));
  EXPECT_EQ(out[0].k1, 0.3f);  // the 70 mm record against itself
  EXPECT_FALSE(LensMapper::buildLensModels(*profileOf({}), LensModelKind::Vignette, 50, 0, 0, out));
}

TEST(LensMapperBuild, SecondaryKeys) {
  // Focus distances 1 and 10 at exactly 50 mm, photo at distance 3.
  const auto dist = profileOf({marked(50, 1, 4, 1.0f), marked(50, 10, 4, 0.0f)});
  EXPECT_NEAR(weight(*dist, LensModelKind::Distortion, 50, 3, 4), logWeight(1, 10, 3), kTol);
  EXPECT_NEAR(logWeight(1, 10, 3), 0.5229, 5e-5);
  EXPECT_NEAR(weight(*dist, LensModelKind::CA, 50, 3, 4), logWeight(1, 10, 3), kTol);

  // Apertures f/2 and f/8 at 50 mm, photo at f/4.
  const auto ap = profileOf({marked(50, 1, 2, 1.0f), marked(50, 1, 8, 0.0f)});
  EXPECT_NEAR(weight(*ap, LensModelKind::Vignette, 50, 0, 4), 2.0 / 3.0, kTol);
  // Distortion ignores the aperture: without a distance both places go by error score, and
  // the equal scores leave the first record in both.
  EXPECT_NEAR(weight(*ap, LensModelKind::Distortion, 50, 0, 4), 1.0, kTol);
}

TEST(LensMapperBuild, FocalAndSecondaryWeightsCombine) {
  // Records at 24 and 50 mm, each at f/2 and f/8 (and distances 0.5 and 5). Every record
  // carries a marker in its own coefficient so that the two chosen show in the result.
  auto rec = [](float f, float d, float a, int which) {
    LensModelParams m = radial(0.0f, 0.001f);
    (which == 0 ? m.k1 : which == 1 ? m.k3 : which == 2 ? m.p1 : m.p2) = 1.0f;
    return record(f, d, a, m);
  };
  const auto p = profileOf({rec(24, 0.5f, 2, 0), rec(24, 5, 8, 1), rec(50, 0.5f, 2, 2), rec(50, 5, 8, 3)});
  const double focal = logWeight(24, 50, 35);
  LensModelParams out[3];
  ASSERT_TRUE(LensMapper::buildLensModels(*p, LensModelKind::Vignette, 35, 0, 4, out));
  const double tv = (focal + 2.0 / 3.0) / 2.0;
  EXPECT_NEAR(out[0].k1, tv, kTol);         // lower: 24 mm f/2
  EXPECT_NEAR(out[0].p2, 1.0 - tv, kTol);   // upper: 50 mm f/8
  EXPECT_EQ(out[0].k3, 0.0f);
  EXPECT_EQ(out[0].p1, 0.0f);

  ASSERT_TRUE(LensMapper::buildLensModels(*p, LensModelKind::Distortion, 35, 2, 0, out));
  const double td = 0.8 * focal + 0.2 * logWeight(0.5, 5, 2);
  EXPECT_NEAR(out[0].k1, td, kTol);
  EXPECT_NEAR(out[0].p2, 1.0 - td, kTol);
}

TEST(LensMapperBuild, PlacePreferences) {
  // Lower place: the key equal to the target, else the greatest below, else the smallest above;
  // the upper place mirrors it. Apertures 2, 2.8, 5.6, 8 at one focal length, target 4: the
  // lower record is f/2.8, the upper f/5.6, t = (5.6 - 4) / (5.6 - 2.8).
  auto at = [](float a, float lowMark) { return marked(50, 1, a, lowMark); };
  const auto spread = profileOf({at(2, 9), at(8, 9), at(2.8f, 1), at(5.6f, 0)});
  EXPECT_NEAR(weight(*spread, LensModelKind::Vignette, 50, 0, 4), (5.6 - 4) / (5.6 - 2.8), 4 * kTol);

  // Only keys above the target: the lower place takes the smallest (f/5.6, marked 1), the
  // upper place too; t = 0.5 between it and itself.
  const auto above = profileOf({at(8, 0), at(5.6f, 1)});
  EXPECT_NEAR(weight(*above, LensModelKind::Vignette, 50, 0, 4), 1.0, kTol);

  // A key equal to the target beats the rest; of two such, the smaller error score wins.
  const auto equal = profileOf({marked(50, 1, 4, 5, 0.5f), marked(50, 1, 4, 1, 0.2f), marked(50, 1, 3, 7)});
  EXPECT_NEAR(weight(*equal, LensModelKind::Vignette, 50, 0, 4), 1.0, kTol);
  // Equal keys away from the target: the record met first keeps the place.
  const auto tie = profileOf({marked(50, 1, 2, 1, 0.9f), marked(50, 1, 2, 3, 0.1f)});
  EXPECT_NEAR(weight(*tie, LensModelKind::Vignette, 50, 0, 4), 1.0, kTol);

  // Without a key the smaller error score takes both places.
  const auto byError = profileOf({marked(50, 1, 2, 3, 0.5f), marked(50, 2, 2, 1, 0.1f)});
  EXPECT_NEAR(weight(*byError, LensModelKind::Vignette, 50, 0, 0), 1.0, kTol);

  // Equal focal lengths with no focus distance at all: the lower place prefers the nearer
  // calibration, the upper the farther.
  const auto near = profileOf({marked(50, 3, 2, 0), marked(50, 1, 2, 1), marked(50, 9, 2, 0.5f)});
  EXPECT_NEAR(weight(*near, LensModelKind::Distortion, 50, 0, 0), 0.5 * 1 + 0.5 * 0.5, kTol);
}

TEST(LensMapperBuild, UnusableModelsAreSkipped) {
  LensModelParams tangentialOnly;
  tangentialOnly.p1 = 0.01f;
  LensModelParams disabled = radial(5.0f);
  disabled.disabled = true;
  disabled.errorScore = -1.0f;
  const auto none = profileOf({record(50, 1, 4, tangentialOnly), record(50, 1, 4, disabled)});
  LensModelParams out[3];
  EXPECT_FALSE(LensMapper::buildLensModels(*none, LensModelKind::Distortion, 50, 0, 0, out));

  const auto mixed = profileOf({record(50, 1, 4, disabled), marked(50, 1, 4, 0.25f, 1.0f)});
  EXPECT_NEAR(weight(*mixed, LensModelKind::Vignette, 50, 0, 4), 0.25, kTol);

  // CA needs all three of its models.
  LensPersModel r = marked(50, 1, 4, 1.0f);
  r.ca[2] = tangentialOnly;
  EXPECT_FALSE(LensMapper::buildLensModels(*profileOf({r}), LensModelKind::CA, 50, 0, 0, out));
  // A NaN coefficient counts as set.
  LensPersModel n = record(50, 1, 4, radial(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(LensMapper::buildLensModels(*profileOf({n}), LensModelKind::Distortion, 50, 0, 0, out));
}

TEST(LensMapperBuild, VignetteSeriesCoefficients) {
  LensModelParams m = radial(0.2f, -0.05f, 0.01f);
  LensModelParams out[3];
  ASSERT_TRUE(LensMapper::buildLensModels(*profileOf({record(50, 1, 4, m)}), LensModelKind::Vignette, 50, 0, 4, out));
  const double k1 = 0.2f, k2 = -0.05f, k3 = 0.01f;
  EXPECT_NEAR(out[0].vig1, -k1, 1e-6);
  EXPECT_NEAR(out[0].vig2, k1 * k1 - k2, 1e-6);
  EXPECT_NEAR(out[0].vig3, -(k1 * k1 * k1 - 2 * k1 * k2 + k3), 1e-6);
  EXPECT_NEAR(out[0].vig4, k1 * k1 * k1 * k1 + k2 * k2 + 2 * k1 * k3 - 3 * k1 * k1 * k2, 1e-6);
}

// ---- Construction and the per-pixel formulas ----

namespace {

LensModelParams calibrated() {
  LensModelParams m;
  m.fx = 0.9f; m.fy = 0.8f; m.cx = 0.45f; m.cy = 0.55f;
  m.k1 = -0.12f; m.k2 = 0.03f; m.k3 = -0.004f; m.p1 = 0.002f; m.p2 = -0.001f;
  return m;
}

/** The radial and tangential model in double precision, for comparison. */
void expectedMap(const LensModelParams& m, bool rotated, double scale, double& x, double& y) {
  const double X = (x - m.centreX) / m.focalX / scale, Y = (y - m.centreY) / m.focalY / scale;
  const double s = X * X + Y * Y;
  const double q1 = rotated ? m.p2 : m.p1, q2 = rotated ? m.p1 : m.p2;
  const double R = 1 + m.k1 * s + m.k2 * s * s + m.k3 * s * s * s + 2 * q2 * X + 2 * q1 * Y;
  x = (q2 * s + R * X) * m.focalX * scale + m.centreX;
  y = (q1 * s + R * Y) * m.focalY * scale + m.centreY;
}

}  // namespace

TEST(LensMapper, GeometryFollowsRotation) {
  const auto p = profileOf({record(50, 1, 4, calibrated())}, false, 1.5f);
  const float W = 6000, H = 4000;
  const float L = 6000 * (75.0f / 50.0f) / 1.5f;  // max side x camera crop / calibration crop
  struct Case {
    int a, b;
    bool rotated;
    float centreX, centreY, focalX, focalY;
  };
  const Case cases[] = {
      {0, 0, false, W * 0.45f, H * 0.55f, L * 0.9f, L * 0.8f},
      {90, 0, true, W * (1 - 0.55f), H * 0.45f, L * 0.8f, L * 0.9f},
      {180, 0, false, W * (1 - 0.45f), H * (1 - 0.55f), L * 0.9f, L * 0.8f},
      {200, 70, true, W * 0.55f, H * (1 - 0.45f), L * 0.8f, L * 0.9f},  // 270
      {450, 0, true, W * (1 - 0.55f), H * 0.45f, L * 0.8f, L * 0.9f},   // 450 % 360 = 90
      {90, -1, false, W * 0.45f, H * 0.55f, L * 0.9f, L * 0.8f},        // negative B: not turned
      {-90, 0, false, W * 0.45f, H * 0.55f, L * 0.9f, L * 0.8f},        // -90 is no turn either
  };
  for (const Case& c : cases) {
    const LensMapper m(p, 50, 75, 2, 4, false, 6000, 4000, c.a, c.b);
    SCOPED_TRACE(testing::Message() << c.a << "+" << c.b);
    EXPECT_EQ(m.rotated, c.rotated);
    EXPECT_NEAR(m.model.centreX, c.centreX, 1e-2);
    EXPECT_NEAR(m.model.centreY, c.centreY, 1e-2);
    EXPECT_NEAR(m.model.focalX, c.focalX, 1e-2);
    EXPECT_NEAR(m.model.focalY, c.focalY, 1e-2);
    EXPECT_FLOAT_EQ(m.model.invFocalX, 1 / m.model.focalX);
    // The CA models take the focal length itself: no camera crop factor.
    EXPECT_NEAR(m.caModels[0].focalX, c.focalX * 50.0f / 75.0f, 1e-2);
  }
}

TEST(LensMapper, MapPointFormula) {
  const auto p = profileOf({record(50, 1, 4, calibrated())});
  for (int rotation : {0, 90}) {
    const LensMapper m(p, 50, 50, 2, 4, false, 6000, 4000, rotation, 0);
    for (float scale : {1.0f, 0.5f, 2.0f})
      for (auto [x0, y0] : {std::pair{0.0f, 0.0f}, {5999.0f, 3999.0f}, {1234.5f, 3000.25f}}) {
        float x = x0, y = y0;
        m.mapPoint(x, y, scale);
        double ex = x0, ey = y0;
        expectedMap(m.model, m.rotated, scale, ex, ey);
        EXPECT_NEAR(x, ex, 2e-2) << rotation << " " << scale << " " << x0;
        EXPECT_NEAR(y, ey, 2e-2) << rotation << " " << scale << " " << y0;
      }
    float cx = m.model.centreX, cy = m.model.centreY;
    m.mapPoint(cx, cy, 1.0f);
    EXPECT_FLOAT_EQ(cx, m.model.centreX);
    EXPECT_FLOAT_EQ(cy, m.model.centreY);
  }
}

TEST(LensMapper, TangentialCoefficientsSwapWhenRotated) {
  LensModelParams m = calibrated();
  m.k1 = 1e-9f;  // usable, radially negligible
  m.k2 = m.k3 = 0.0f;
  const auto p = profileOf({record(50, 1, 4, m)});
  const LensMapper upright(p, 50, 50, 2, 4, false, 4000, 4000, 0, 0);
  const LensMapper turned(p, 50, 50, 2, 4, false, 4000, 4000, 90, 0);
  // Straight below the centre x moves by q2 Y^2 only: p2 upright, p1 turned.
  for (const LensMapper* mp : {&upright, &turned}) {
    float x = mp->model.centreX, y = mp->model.centreY + 1000.0f;
    mp->mapPoint(x, y, 1.0f);
    const double Y = 1000.0 / mp->model.focalY;
    const double q2 = mp->rotated ? m.p1 : m.p2;
    EXPECT_NEAR(x - mp->model.centreX, q2 * Y * Y * mp->model.focalX, 1e-3);
  }
}

TEST(LensMapper, WithoutUsableModelsPointsStayAndGainIsOne) {
  // A photo at 18 mm of a lens calibrated from 24 mm on; and a mapper without a profile.
  const auto p = profileOf({record(24, 1, 4, calibrated()), record(70, 1, 4, calibrated())});
  const LensMapper distortion(p, 18, 27, 2, 4, false, 6000, 4000, 0, 0);
  const LensMapper vignette(p, 18, 27, 2, 4, true, 6000, 4000, 0, 0);
  const LensMapper empty(nullptr, 50, 50, 2, 4, false, 6000, 4000, 0, 0);
  EXPECT_EQ(distortion.model.k1, 0.0f);
  EXPECT_FALSE(distortion.hasChromaticAberration());
  for (const LensMapper* m : {&distortion, &vignette})
    for (float scale : {1.0f, 0.3f, 4.0f})
      for (auto [x0, y0] : {std::pair{0.0f, 0.0f}, {100.0f, 3900.0f}, {5999.0f, 1.0f}}) {
        float x = x0, y = y0;
        m->mapPoint(x, y, scale);
        EXPECT_FLOAT_EQ(x, x0);
        EXPECT_FLOAT_EQ(y, y0);
        EXPECT_EQ(m->vignetteGain(x0, y0), 1.0f);
      }
  float x = 10, y = 20;
  empty.mapPoint(x, y, 1.0f);
  EXPECT_EQ(x, 10.0f);
  EXPECT_EQ(y, 20.0f);
  EXPECT_EQ(empty.vignetteGain(10, 20), 1.0f);
}

TEST(LensMapper, VignetteGain) {
  LensModelParams v;
  v.fx = v.fy = 1.0f;
  v.k1 = -0.3f;
  const auto p = profileOf({record(50, 1, 4, v)});
  const LensMapper m(p, 50, 50, 2, 4, true, 4000, 3000, 0, 0);
  EXPECT_FALSE(m.hasChromaticAberration());
  EXPECT_EQ(m.vignetteGain(2000.0f, 1500.0f), 1.0f);  // exactly at the optical centre
  for (auto [x, y] : {std::pair{0.0f, 0.0f}, {3000.0f, 1000.0f}, {3999.0f, 2999.0f}}) {
    const double X = (x - 2000.0) / 4000.0, Y = (y - 1500.0) / 4000.0, s = X * X + Y * Y;
    EXPECT_NEAR(m.vignetteGain(x, y), 1 + 0.3 * s + 0.09 * s * s + 0.027 * s * s * s + 0.0081 * s * s * s * s,
                1e-6);
  }
}

TEST(LensMapper, ChromaticAberrationNeedsAFocusDistance) {
  const auto p = profileOf({record(50, 1, 4, calibrated())});
  EXPECT_TRUE(LensMapper(p, 50, 50, 2.5f, 4, false, 6000, 4000, 0, 0).hasChromaticAberration());
  EXPECT_FALSE(LensMapper(p, 50, 50, 0, 4, false, 6000, 4000, 0, 0).hasChromaticAberration());
  EXPECT_FALSE(LensMapper(p, 50, 50, 2.5f, 4, true, 6000, 4000, 0, 0).hasChromaticAberration());
}

// A zero focal length, 35 mm focal length or crop factor gives no pixel scale: the mapper
// stays neutral and finite instead of handing out inf or NaN.
TEST(LensMapper, ZeroDivisorsGiveTheNeutralMapper) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float focal, focal35, crop, k1;
    int32_t w, h;
    bool caPlaced;  // the CA models take the focal length in place of the 35 mm one
  };
  const Case cases[] = {
      {"focal length 0", 0, 50, 1, -0.1f, 6000, 4000, false},
      {"35 mm focal length 0", 50, 0, 1, -0.1f, 6000, 4000, true},
      {"crop factor 0", 50, 50, 0, -0.1f, 6000, 4000, false},
      {"empty frame", 50, 50, 1, -0.1f, 0, 0, false},
      {"NaN coefficient", 50, 50, 1, nan, 6000, 4000, false},
  };
  for (const Case& c : cases) {
    LensModelParams m = calibrated();
    m.k1 = c.k1;
    const auto p = profileOf({record(50, 1, 4, m)}, false, c.crop);
    for (bool vig : {false, true}) {
      const LensMapper mapper(p, c.focal, c.focal35, 2, 4, vig, c.w, c.h, 0, 0);
      SCOPED_TRACE(testing::Message() << c.name << (vig ? " vignette" : " distortion"));
      for (float v : {mapper.model.centreX, mapper.model.centreY, mapper.model.focalX, mapper.model.focalY,
                      mapper.model.invFocalX, mapper.model.invFocalY, mapper.model.vig1, mapper.model.k1})
        EXPECT_TRUE(std::isfinite(v));
      EXPECT_EQ(mapper.hasChromaticAberration(), c.caPlaced && !vig);
      for (const LensModelParams& ca : mapper.caModels)
        EXPECT_TRUE(vig || (std::isfinite(ca.focalX) && ca.focalX != 0));
      float x = 123.0f, y = 456.0f;
      mapper.mapPoint(x, y, 1.0f);
      EXPECT_FLOAT_EQ(x, 123.0f);
      EXPECT_FLOAT_EQ(y, 456.0f);
      EXPECT_EQ(mapper.vignetteGain(123.0f, 456.0f), 1.0f);
    }
  }
  // A zoom of 0 is no zoom the formulas can use: the point stays.
  const LensMapper m(profileOf({record(50, 1, 4, calibrated())}), 50, 50, 2, 4, false, 6000, 4000, 0, 0);
  float x = 10.0f, y = 20.0f;
  m.mapPoint(x, y, 0.0f);
  EXPECT_EQ(x, 10.0f);
  EXPECT_EQ(y, 20.0f);
}

TEST(LensMapper, FisheyeAngleModel) {
  LensModelParams f;
  f.fx = f.fy = 0.5f;
  f.k1 = 0.05f;
  f.k2 = -0.01f;
  const auto p = profileOf({record(8, 1, 4, f)}, true);
  const LensMapper m(p, 8, 8, 1, 4, false, 4000, 4000, 0, 0);
  ASSERT_TRUE(m.fisheye);
  float cx = 2000.0f, cy = 2000.0f;
  m.mapPoint(cx, cy, 1.0f);
  EXPECT_EQ(cx, 2000.0f);
  EXPECT_EQ(cy, 2000.0f);
  for (float scale : {1.0f, 2.0f}) {
    float x = 3500.0f, y = 1000.0f;
    m.mapPoint(x, y, scale);
    const double X = 1500.0 / scale, Y = -1000.0 / scale, r = std::hypot(X, Y);
    const double theta = std::atan2(r, 2000.0);
    const double d = theta * (1 + 0.05 * theta * theta - 0.01 * std::pow(theta, 4));
    EXPECT_NEAR(x, 2000.0 + 2000.0 * d / r * X * scale, 1e-2);
    EXPECT_NEAR(y, 2000.0 + 2000.0 * d / r * Y * scale, 1e-2);
  }
  // A fisheye lens without a model for the photo maps as an ordinary lens: to itself.
  const LensMapper none(p, 4, 4, 1, 4, false, 4000, 4000, 0, 0);
  EXPECT_FALSE(none.fisheye);
  float x = 100.0f, y = 300.0f;
  none.mapPoint(x, y, 1.0f);
  EXPECT_FLOAT_EQ(x, 100.0f);
  EXPECT_FLOAT_EQ(y, 300.0f);
}
