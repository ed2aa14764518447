// One-dimensional functions: exposure tone, chains, sRGB, the function table, the spline
// solver and the default camera tone curve's tables.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera/dng/Dng1dFunction.h"
#include "engine/camera/dng/DngToneCurveAcr3.h"

using namespace xkral;

TEST(Dng1dFunction, ExposureToneIsIdentityAtZeroAndAbove) {
  for (double e : {0.0, 0.5, 3.0}) {
    const dng_function_exposure_tone f(e);
    EXPECT_TRUE(f.IsIdentity());
    EXPECT_EQ(f.Evaluate(0.3), 0.3);
    // Its inverse is the general search, which limits to 0..1.
    EXPECT_NEAR(f.EvaluateInverse(0.42), 0.42, 1e-12);
    EXPECT_EQ(f.EvaluateInverse(1.7), 1.0);
    EXPECT_EQ(f.EvaluateInverse(-0.2), 0.0);
  }
}

TEST(Dng1dFunction, ExposureToneBelowZero) {
  const dng_function_exposure_tone f(-0.5);
  const double s = std::pow(2.0, -0.5);
  EXPECT_FALSE(f.IsIdentity());
  EXPECT_DOUBLE_EQ(f.Evaluate(0.1), 0.1 * s);
  EXPECT_DOUBLE_EQ(f.Evaluate(0.25), 0.25 * s);
  EXPECT_NEAR(f.Evaluate(0.25 + 1e-9), 0.25 * s, 1e-8);  // continuous
  EXPECT_NEAR((f.Evaluate(0.25 + 1e-6) - f.Evaluate(0.25)) / 1e-6, s, 1e-5);  // and smooth
  EXPECT_NEAR(f.Evaluate(1.0), 1.0, 1e-15);
  for (double x : {0.05, 0.3, 0.7, 0.95}) EXPECT_NEAR(f.EvaluateInverse(f.Evaluate(x)), x, 1e-9) << x;
}

TEST(Dng1dFunction, ChainsLimitBetweenTheirFunctions) {
  const dng_function_exposure_tone halve(-1.0);
  const dng_function_GammaEncode_sRGB srgb;
  const dng_1d_concatenate chain(halve, srgb);
  EXPECT_DOUBLE_EQ(chain.Evaluate(0.2), srgb.Evaluate(0.1));
  EXPECT_DOUBLE_EQ(chain.Evaluate(-1.0), 0.0);  // the first value is limited to 0..1
  EXPECT_NEAR(chain.EvaluateInverse(chain.Evaluate(0.6)), 0.6, 1e-9);
  const dng_1d_inverse decode(srgb);
  EXPECT_NEAR(decode.Evaluate(srgb.Evaluate(0.3)), 0.3, 1e-15);
}

TEST(Dng1dFunction, SrgbEncoding) {
  const dng_function_GammaEncode_sRGB f;
  EXPECT_DOUBLE_EQ(f.Evaluate(0.0), 0.0);
  EXPECT_NEAR(f.Evaluate(1.0), 1.0, 1e-15);
  EXPECT_NEAR(f.Evaluate(0.0031308), 0.04045, 1e-6);
  EXPECT_NEAR(f.Evaluate(0.5), 0.735357, 1e-6);
  EXPECT_NEAR(f.Evaluate(0.18), 0.461356, 1e-6);
  for (double x : {0.001, 0.01, 0.2, 0.9}) EXPECT_NEAR(f.EvaluateInverse(f.Evaluate(x)), x, 1e-14);
}

TEST(Dng1dFunction, TableHasARightNeighbourAboveOne) {
  const dng_function_GammaEncode_sRGB f;
  dng_1d_table table;
  table.Initialize(f);
  ASSERT_EQ(table.Table().size(), 4098u);
  EXPECT_EQ(table.Table()[4097], table.Table()[4096]);
  EXPECT_EQ(table.Table()[2048], float(f.Evaluate(0.5)));
  EXPECT_NEAR(table.Interpolate(0.3f), f.Evaluate(0.3), 2e-6);
  // Just above 1 the two last entries are equal: the value at 1.
  EXPECT_EQ(table.Interpolate(1.0f + 0.5f / 4096), table.Table()[4096]);
  // Far outside the index stays in the table (the line through the end entries extends).
  EXPECT_TRUE(std::isfinite(table.Interpolate(5.f)));
  EXPECT_TRUE(std::isfinite(table.Interpolate(-5.f)));
  (void)table.Interpolate(NAN);  // must not index outside the table (the sanitizer build checks)
}

TEST(Dng1dFunction, SplineSolver) {
  dng_spline_solver empty;
  empty.Solve();
  EXPECT_EQ(empty.Evaluate(0.5), 0.0);

  dng_spline_solver one;
  one.Add(0.3, 0.6);
  one.Solve();
  EXPECT_EQ(one.Evaluate(0.0), 0.6);
  EXPECT_EQ(one.Evaluate(1.0), 0.6);

  dng_spline_solver line;
  line.Add(0.0, 0.1);
  line.Add(1.0, 0.9);
  line.Solve();
  EXPECT_DOUBLE_EQ(line.Evaluate(0.25), 0.3);

  // A natural spline reproduces a straight line and passes through its points.
  dng_spline_solver s;
  const double xs[] = {0.0, 0.2, 0.5, 0.8, 1.0};
  const double ys[] = {0.0, 0.35, 0.7, 0.9, 1.0};
  for (int i = 0; i < 5; ++i) s.Add(xs[i], ys[i]);
  s.Solve();
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(s.Evaluate(xs[i]), ys[i], 1e-15);
  EXPECT_EQ(s.Evaluate(-1.0), 0.0);
  EXPECT_EQ(s.Evaluate(2.0), 1.0);
  double last = -1.0;
  for (int i = 0; i <= 100; ++i) {
    const double y = s.Evaluate(i / 100.0);
    EXPECT_GT(y, last);
    last = y;
  }
  dng_spline_solver straight;
  for (double x : {0.0, 0.3, 0.6, 1.0}) straight.Add(x, 2 * x);
  straight.Solve();
  EXPECT_NEAR(straight.Evaluate(0.45), 0.9, 1e-15);

  // Fixed end slopes.
  dng_spline_solver clamped;
  clamped.Add(0.0, 0.0);
  clamped.Add(0.5, 0.5);
  clamped.Add(1.0, 1.0);
  clamped.SetEndSlopes(0.0, 0.0);
  clamped.Solve();
  EXPECT_NEAR((clamped.Evaluate(1e-6) - clamped.Evaluate(0.0)) / 1e-6, 0.0, 1e-5);

  // Repeated inputs do not divide by zero.
  dng_spline_solver repeated;
  for (double x : {0.0, 0.5, 0.5, 1.0}) repeated.Add(x, x);
  repeated.Solve();
  EXPECT_TRUE(std::isfinite(repeated.Evaluate(0.7)));
}

TEST(DngToneCurveAcr3, TablesAreMonotoneFromZeroToOne) {
  const dng_tone_curve_acr3_default curve;
  const auto& t = curve.Table();
  const auto& inv = curve.InverseTable();
  ASSERT_EQ(t.size(), 1025u);
  ASSERT_EQ(inv.size(), 1025u);
  EXPECT_EQ(t.front(), 0.f);
  EXPECT_EQ(t.back(), 1.f);
  EXPECT_EQ(inv.front(), 0.f);
  EXPECT_EQ(inv.back(), 1.f);
  for (size_t i = 1; i < t.size(); ++i) {
    EXPECT_GT(t[i], t[i - 1]) << i;
    EXPECT_GT(inv[i], inv[i - 1]) << i;
  }
  // Smooth: neighbouring slopes change little (no kinks between the spline pieces).
  for (size_t i = 2; i < t.size(); ++i) {
    const double s0 = (t[i - 1] - t[i - 2]) * 1024.0, s1 = (t[i] - t[i - 1]) * 1024.0;
    EXPECT_NEAR(s1, s0, 0.05) << i;
  }
}

TEST(DngToneCurveAcr3, StatedValues) {
  const dng_tone_curve_acr3_default curve;
  struct Case {
    double x, y, tolerance;
  };
  for (const Case& c : {Case{0.18, 0.3881, 5e-5}, Case{0.5, 0.8049, 5e-5}, Case{0.85, 0.97083, 5e-6},
                        Case{0.9, 0.9827, 5e-5}, Case{0.0, 0.0, 0.0}, Case{1.0, 1.0, 0.0}})
    EXPECT_NEAR(curve.Evaluate(c.x), c.y, c.tolerance) << c.x;
  for (const Case& c : {Case{0.1, 0.0606, 5e-5}, Case{0.5, 0.2379, 5e-5}, Case{0.85, 0.56527, 5e-6},
                        Case{0.9, 0.6555, 5e-5}})
    EXPECT_NEAR(curve.EvaluateInverse(c.x), c.y, c.tolerance) << c.x;
  for (double x = 0.0; x <= 1.0; x += 0.01) EXPECT_NEAR(curve.Evaluate(curve.EvaluateInverse(x)), x, 5e-6) << x;
}
