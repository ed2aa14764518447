// The histogram windows' distance weights against the plain double division, bit for bit, on
// every kernel: random distances, rows of every length around the eight-lane steps, the
// quotients nearest a midpoint between two floats, and values outside a window's range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/image/ProcessorFeatures.h"
#include "engine/filters/WindowWeights.h"

namespace {

using namespace xkral;

float plainWeight(float dx2, float dy2) {
  const float t = (dx2 + dy2) * 0.5f;
  const double t2 = double(t) * double(t);
  const double sum = 1.0 + double(t) + t2 * 0.5 + t2 * double(t) * double(1.f / 3.f) * 0.5;
  return float(1.0 / sum);
}

uint32_t bitsOf(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

enum Kernel { kNarrow, kAvx2, kAvx512 };

// Restores the kernel choice the process started with.
class EachKernel : public ::testing::TestWithParam<Kernel> {
protected:
  void SetUp() override {
    saved_ = windowWeightsWide();
    saved512_ = windowWeightsAvx512();
    if (GetParam() == kAvx2 && !processorHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    if (GetParam() == kAvx512 && !processorHasAvx512()) GTEST_SKIP() << "no AVX-512 on this processor";
    windowWeightsWide() = GetParam() != kNarrow;
    windowWeightsAvx512() = GetParam() == kAvx512;
  }
  void TearDown() override {
    windowWeightsWide() = saved_;
    windowWeightsAvx512() = saved512_;
  }

  // Every weight of the row against the plain division; the number of differences.
  static int differences(const std::vector<float>& dx2, float dy2) {
    std::vector<float> got(dx2.size() + 1, -1.f);
    windowRowWeights(dx2.data(), dy2, int32_t(dx2.size()), got.data());
    int bad = 0;
    for (std::size_t i = 0; i < dx2.size(); ++i) {
      if (bitsOf(got[i]) != bitsOf(plainWeight(dx2[i], dy2))) {
        if (bad < 5) ADD_FAILURE() << std::hexfloat << "dx2 " << dx2[i] << " dy2 " << dy2 << ": " << got[i];
        ++bad;
      }
    }
    EXPECT_EQ(got.back(), -1.f) << "wrote past the row";
    return bad;
  }

private:
  bool saved_ = false;
  bool saved512_ = false;
};

TEST_P(EachKernel, RandomWindowsGiveThePlainQuotients) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-3.2f, 3.2f);
  int bad = 0;
  for (int row = 0; row < 400; ++row) {
    std::vector<float> dx2(2500);
    for (float& v : dx2) {
      const float x = d(rng);
      v = x * x;
    }
    const float y = d(rng);
    bad += differences(dx2, y * y);
  }
  EXPECT_EQ(bad, 0);
}

TEST_P(EachKernel, EveryRowLengthAroundTheSteps) {
  for (int32_t n = 0; n <= 27; ++n) {
    std::vector<float> dx2(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) dx2[std::size_t(i)] = float(i) * 0.37f;
    EXPECT_EQ(differences(dx2, 0.25f), 0) << n;
  }
}

// Quotients within six units of the double's last place from a float midpoint (found by a
// search over all floats t below 10), each in every lane of a step; and sums outside the
// range of a window: zero, huge, infinite, NaN and negative distances.
TEST_P(EachKernel, MidpointsAndOutOfRangeValues) {
  const float near[] = {0x1.6aede2p-6f, 0x1.b50276p-6f, 0x1.204634p+2f};
  for (const float v : near) {
    for (int lane = 0; lane < 8; ++lane) {
      std::vector<float> dx2(16, 1.f);
      dx2[std::size_t(lane)] = v;
      dx2[std::size_t(lane + 8)] = v;
      EXPECT_EQ(differences(dx2, 0.f), 0) << lane;
    }
  }
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> odd = {0.f, 1e-30f, 1e20f, 3e38f, inf, std::nanf(""), -0.5f, -2.f, -1e10f, 1e-40f,
                                  0x1p-149f, 81.f, 1e6f, 7.f, -inf, 2.f};
  EXPECT_EQ(differences(odd, 0.f), 0);
  EXPECT_EQ(differences(odd, 1e30f), 0);
}

INSTANTIATE_TEST_SUITE_P(Kernels, EachKernel, ::testing::Values(kNarrow, kAvx2, kAvx512),
                         [](const ::testing::TestParamInfo<Kernel>& i) {
                           return i.param == kNarrow ? "Narrow" : i.param == kAvx2 ? "Avx2" : "Wide";
                         });

}  // namespace
