// The power table: which exponents get a table, its entries, the lookups by interpolation,
// the exact fall-backs below the first entry and above 1, and odd table sizes.
#include "engine/filters/PowerTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using xkral::PowerTable;

TEST(PowerTable, DefaultTableForAFractionalExponent) {
  const PowerTable t(0.75f);
  ASSERT_EQ(t.table().size(), 4096u);
  EXPECT_TRUE(t.interpolate());
  EXPECT_EQ(t.step(), 1.f / 4096.f);
  for (size_t k : {size_t(0), size_t(1), size_t(2047), size_t(4000), size_t(4095)})
    EXPECT_FLOAT_EQ(t.table()[k], std::pow(float(k + 1) / 4096.f, 0.75f)) << k;
  EXPECT_EQ(t.table().back(), 1.f);
  EXPECT_EQ(t.evaluate(0.5f), t.table()[2047]);
  EXPECT_EQ(t.evaluate(1.f), 1.f);
  // Between entries: linear interpolation, close to the exact power.
  for (float x : {0.001f, 0.0123f, 0.3333f, 0.71f, 0.99999f}) EXPECT_NEAR(t.evaluate(x), std::pow(x, 0.75f), 2e-5f) << x;
}

TEST(PowerTable, ExponentsWithoutATable) {
  const float denormal = std::numeric_limits<float>::denorm_min() * 8.f;
  for (float e : {2.f, 1.f, 0.f, -0.5f, -3.f, denormal, std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN()}) {
    const PowerTable t(e);
    EXPECT_TRUE(t.table().empty()) << e;
    for (float x : {0.f, 0.2f, 0.5f, 1.f, 3.f}) {
      const float want = std::pow(x, e);
      if (std::isnan(want))
        EXPECT_TRUE(std::isnan(t.evaluate(x))) << e << " at " << x;
      else
        EXPECT_EQ(t.evaluate(x), want) << e << " at " << x;
    }
  }
}

TEST(PowerTable, ExactBelowTheFirstEntryAndReciprocalAboveOne) {
  const PowerTable t(0.75f);
  for (float x : {0.f, 1e-6f, 1.f / 5000.f, -0.5f}) {
    const float want = std::pow(x, 0.75f);
    if (std::isnan(want))
      EXPECT_TRUE(std::isnan(t.evaluate(x)));
    else
      EXPECT_EQ(t.evaluate(x), want) << x;
  }
  EXPECT_EQ(t.evaluate(4.f), 1.f / t.evaluate(0.25f));
  EXPECT_NEAR(t.evaluate(3.7f), std::pow(3.7f, 0.75f), 1e-4f);
  EXPECT_TRUE(std::isnan(t.evaluate(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_EQ(t.evaluate(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
}

TEST(PowerTable, WithoutInterpolationTakesTheLowerEntry) {
  const PowerTable t(0.88f, 4096, false);
  EXPECT_EQ(t.evaluate(0.50001f), t.table()[2047]);
  EXPECT_EQ(t.evaluate(0.5f + 0.9f / 4096.f), t.table()[2047]);
}

TEST(PowerTable, OddSizesStayInsideTheTable) {
  for (unsigned long long size : {1ull, 3ull, 1000ull, 3000ull, 4097ull}) {
    const PowerTable t(0.75f, size, true);
    ASSERT_EQ(t.table().size(), size);
    EXPECT_NEAR(t.evaluate(1.f), 1.f, 1e-6f) << size;
    EXPECT_NEAR(t.evaluate(0.999999f), 1.f, 1e-3f) << size;
    EXPECT_NEAR(t.evaluate(std::nextafter(1.f, 0.f)), 1.f, 1e-3f) << size;
  }
  const PowerTable none(0.75f, 0, true);
  EXPECT_TRUE(none.table().empty());
  EXPECT_EQ(none.evaluate(0.5f), std::pow(0.5f, 0.75f));
}

}  // namespace
