// The default tone curve and its inverse, the generators and the contrast S-curve; the
// profile record's initial state and curves made from generators.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/camera/profile/CameraToneCurves.h"

using namespace xkral;

namespace {

float step() {
  const uint32_t bits = 0x388003FF;
  float s;
  std::memcpy(&s, &bits, 4);
  return s;
}

struct Value {
  float x, y, tolerance;
};

}  // namespace

TEST(CameraToneCurves, DefaultCurveStatedValues) {
  for (const Value& v : {Value{0.f, 0.f, 0.f}, Value{1.f, 1.f, 1e-6f}, Value{0.18f, 0.3881f, 5e-5f},
                         Value{0.5f, 0.8049f, 5e-5f}, Value{0.85f, 0.97083f, 5e-6f}, Value{0.9f, 0.9806f, 5e-5f},
                         Value{2.f, 1.1945f, 5e-5f}, Value{-0.1f, -0.0799f, 5e-5f}})
    EXPECT_NEAR(defaultToneCurveAt(v.x), v.y, v.tolerance) << v.x;
  // A straight line above the knee.
  const float slope = (defaultToneCurveAt(1.5f) - defaultToneCurveAt(1.f)) / 0.5f;
  EXPECT_NEAR(slope, 0.1945f, 5e-5f);
  EXPECT_NEAR((defaultToneCurveAt(0.95f) - defaultToneCurveAt(0.9f)) / 0.05f, slope, 1e-4f);
  // Where the curve itself is still bent.
  EXPECT_NEAR(sharedAcr3DefaultCurve().Evaluate(0.9), 0.9827, 5e-5);
}

TEST(CameraToneCurves, InverseCurveStatedValues) {
  for (const Value& v : {Value{0.f, 0.f, 0.f}, Value{0.1f, 0.0606f, 5e-5f}, Value{0.5f, 0.2379f, 5e-5f},
                         Value{0.85f, 0.56527f, 5e-6f}, Value{0.9f, 0.7102f, 5e-5f}})
    EXPECT_NEAR(inverseToneCurveAt(v.x), v.y, v.tolerance) << v.x;
  // Not exactly 1 at 1: the last sample lies just below 1.
  EXPECT_NEAR(inverseToneCurveAt(1.f), 0.9999991f, 1.5e-7f);
  EXPECT_LT(inverseToneCurveAt(1.f), 1.f);
  EXPECT_NEAR(sharedAcr3DefaultCurve().EvaluateInverse(0.9), 0.6555, 5e-5);
}

TEST(CameraToneCurves, CurvesRiseAndUndoEachOther) {
  float lastDefault = -1.f, lastInverse = -1.f;
  for (int i = -50; i <= 3000; ++i) {
    const float x = i / 1000.f;
    const float d = defaultToneCurveAt(x), inv = inverseToneCurveAt(x);
    EXPECT_GT(d, lastDefault) << x;
    EXPECT_GT(inv, lastInverse) << x;
    lastDefault = d;
    lastInverse = inv;
  }
  for (int i = 0; i <= 700; ++i) {
    const float x = i / 1000.f;
    EXPECT_NEAR(defaultToneCurveAt(inverseToneCurveAt(x)), x, 1e-5f) << x;
  }
  // Past the knee the inverse is a straight line: the round trip no longer holds.
  EXPECT_NEAR(defaultToneCurveAt(inverseToneCurveAt(0.9f)), 0.9244f, 5e-4f);
}

TEST(CameraToneCurves, BuiltCurvesMatchTheEvaluators) {
  const auto d = buildDefaultToneCurve(0.f);
  const auto inv = buildInverseToneCurve(0.f);
  for (float x : {-0.2f, 0.f, 0.3f, 0.85f, 1.f, 1.4f}) {
    EXPECT_EQ(d->evaluate(x), defaultToneCurveAt(x)) << x;
    EXPECT_EQ(inv->evaluate(x), inverseToneCurveAt(x)) << x;
  }
  EXPECT_EQ(d->knee, 0.85f);
  EXPECT_EQ(d->samples.size(), 16384u);
}

TEST(CameraToneCurves, ContrastSCurve) {
  EXPECT_NEAR(contrastSCurve(0.25f, 0.04f), 0.5f * std::pow(0.5f, 1.04f), 1e-7f);
  EXPECT_NEAR(contrastSCurve(0.25f, 0.04f), 0.2432f, 5e-5f);
  EXPECT_NEAR(contrastSCurve(0.75f, 0.04f), 0.7568f, 5e-5f);
  for (float x : {0.f, 0.5f, 1.f}) EXPECT_FLOAT_EQ(contrastSCurve(x, 0.04f), x);
  for (float x : {-0.3f, 1.7f}) EXPECT_FLOAT_EQ(contrastSCurve(x, 0.04f), x);
  EXPECT_NEAR(contrastSCurve(0.25f, -0.04f), 0.5f * std::pow(0.5f, 1.f / 1.04f), 1e-7f);
  EXPECT_FLOAT_EQ(contrastSCurve(0.3f, 0.f), 0.3f);
  // Slope q at 0.5.
  EXPECT_NEAR((contrastSCurve(0.5001f, 0.04f) - contrastSCurve(0.4999f, 0.04f)) / 0.0002f, 1.04f, 1e-3f);
}

TEST(CameraToneCurves, TableGeneratorJustAboveOne) {
  dng_1d_table table;
  table.Initialize(sharedAcr3DefaultCurve());
  const tableGenerator g{&table};
  const float x = 16383.f * step();
  EXPECT_GT(x, 1.f);
  EXPECT_EQ(table.Table()[4096], table.Table()[4097]);
  EXPECT_EQ(g(x), table.Table()[4096]);
  EXPECT_EQ(g(1.f), 1.f);
  const tableContrastGenerator c{&table};
  EXPECT_EQ(c(0.25f), contrastSCurve(g(0.25f), 0.04f));
  const dng_function_GammaEncode_sRGB srgb;
  const inverseGenerator i{&srgb};
  EXPECT_NEAR(i(0.735357f), 0.5f, 1e-6f);
}

TEST(CameraToneCurves, ConcurrentFirstCallsAgree) {
  std::vector<std::thread> threads;
  std::vector<float> results(16);
  std::atomic<int> ready{0};
  for (size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([&, t] {
      ++ready;
      while (ready < int(results.size())) std::this_thread::yield();
      results[t] = t % 2 ? defaultToneCurveAt(0.4f) : inverseToneCurveAt(0.4f);
    });
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < results.size(); ++t)
    EXPECT_EQ(results[t], t % 2 ? defaultToneCurveAt(0.4f) : inverseToneCurveAt(0.4f));
}

TEST(CameraToneCurves, ProfileCurveFromAGenerator) {
  const DCPData::curve_t identity([](float x) { return x; });
  EXPECT_EQ(identity.knee, 0.85f);
  EXPECT_NEAR(identity.kneeValue, 0.85f, 1e-6f);
  EXPECT_NEAR(identity.endValue, 1.f, 2e-7f);
  EXPECT_NEAR(identity.evaluate(0.3f), 0.3f, 1e-6f);
  EXPECT_NEAR(identity.evaluate(1.5f), 1.5f, 2e-6f);
  // The gamma curve of every profile.
  const auto gamma = makeGammaCurve();
  EXPECT_NEAR(gamma->evaluate(0.18f), 0.461356f, 2e-5f);
  // The tone curve of a profile without one: the default curve through the S-curve.
  const auto tone = makeProfileToneCurve(0.f);
  EXPECT_NEAR(tone->evaluate(0.18f), contrastSCurve(defaultToneCurveAt(0.18f), 0.04f), 1e-5f);
}

TEST(CameraToneCurves, FreshProfileRecord) {
  const DCPData::profile_t p;
  EXPECT_FALSE(p.toneCurve || p.gammaCurve || p.hueSatEncodeCurve || p.hueSatDecodeCurve || p.lookEncodeCurve ||
               p.lookDecodeCurve);
  EXPECT_FALSE(p.hueSatMap1 || p.hueSatMap2 || p.lookTable);
  EXPECT_EQ(p.temperature1, 5000.0);
  EXPECT_EQ(p.temperature2, 0.0);
  for (const dng_matrix* m : {&p.colorMatrix1, &p.colorMatrix2, &p.forwardMatrix1, &p.forwardMatrix2,
                              &p.reductionMatrix1, &p.reductionMatrix2}) {
    EXPECT_EQ(m->Rows(), 0u);
    EXPECT_EQ(m->Cols(), 0u);
  }
  EXPECT_FALSE(p.hasColorMatrix2);
  EXPECT_EQ(p.baselineExposureOffset, 0.f);
  EXPECT_FALSE(p.unusedFlag1);
  EXPECT_TRUE(p.unusedFlag2);
  EXPECT_FALSE(p.fromDng);
  const DCPData::hue_sat_map_t map;
  EXPECT_EQ(map.hueDivisions + map.satDivisions + map.valDivisions, 0u);
  EXPECT_TRUE(map.deltas.empty());
}
