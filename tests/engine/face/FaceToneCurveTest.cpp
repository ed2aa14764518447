// The face tone curve and its inverse.
#include "engine/face/FaceToneCurve.h"

#include <cmath>

#include <gtest/gtest.h>

namespace xkral {
namespace {

TEST(FaceToneCurve, TablesFollowTheCurve) {
  const float* f = toneCurveForward();
  const float* g = toneCurveInverse();
  EXPECT_EQ(f[0], 0.f);
  EXPECT_GT(f[kToneTableSize - 1], 0.999f);
  for (int i = 0; i < kToneTableSize; ++i) {
    ASSERT_TRUE(f[i] >= 0.f && f[i] <= 1.f) << i;
    ASSERT_GE(g[i], 0.f) << i;  // no entry left unset
    if (i > 0) {
      ASSERT_GE(g[i], g[i - 1]) << i;
    }
  }
  // The inverse as the under-eye correction knows it (entry: value, within 0.013).
  struct Row {
    int entry;
    float value;
  };
  for (const Row& r : {Row{0, 0.026718548f}, Row{1000, 0.13614099f}, Row{4096, 0.27730221f}, Row{16384, 0.42861065f},
                       Row{32768, 0.51418328f}, Row{49152, 0.59427786f}, Row{61440, 0.69332415f},
                       Row{65000, 0.83210498f}, Row{65534, 0.99998474f}})
    EXPECT_NEAR(g[r.entry], r.value, 0.013f) << r.entry;
}

TEST(FaceToneCurve, Lookup) {
  // Amount 1 gives the value back up to the tables' quantisation; its excess above 1 is kept.
  for (float x : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) EXPECT_NEAR(toneCurveLookup(x, 1.f, 0.9f, 0.5f), x, 0.01f) << x;
  EXPECT_NEAR(toneCurveLookup(1.2f, 1.f, 0.9f, 0.5f), 1.2f, 0.01f);
  EXPECT_GT(toneCurveLookup(0.5f, 1.1f, 0.9f, 0.5f), 0.52f);  // brighter
  EXPECT_LT(toneCurveLookup(0.5f, 0.9f, 0.9f, 0.5f), 0.48f);  // darker
  EXPECT_GE(toneCurveLookup(-3.f, 0.f, 0.9f, 0.5f), 0.f);     // never negative
  EXPECT_GE(toneCurveLookup(std::nanf(""), 1.f, 0.9f, 0.5f), 0.f);
}

}  // namespace
}  // namespace xkral
