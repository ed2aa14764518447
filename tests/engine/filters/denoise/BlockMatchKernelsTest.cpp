// The kernels of the block-matching denoiser: the reference grid of a tile, the stack
// shrinkage and its threshold edge, the block transforms and the ranking of candidates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/filters/BlockMatchKernels.h"

namespace {

using namespace xkral::bm;

TEST(ReferenceGrid, StepsByFiveAndEndsAtTheLastWindow) {
  struct Case {
    int32_t extent;
    std::size_t count;
    int32_t beforeLast, last;  // last: the appended extent − 16 where the steps stop short
  };
  for (const Case c : {Case{1091, 215, 1073, 1075}, Case{66, 10, 48, 50}, Case{64, 9, 43, 48}, Case{24, 1, 0, 8},
                       Case{210, 39, 193, 194}, Case{212, 39, 193, 196}, Case{213, 39, 193, 197}}) {
    const auto p = referencePositions(c.extent);
    ASSERT_EQ(p.size(), c.count) << c.extent;
    EXPECT_EQ(p.back(), c.last) << c.extent;
    if (p.size() > 1) {
      EXPECT_EQ(p[p.size() - 2], c.beforeLast) << c.extent;
    }
    for (std::size_t i = 0; i + 1 < p.size(); ++i) EXPECT_EQ(p[i], 8 + 5 * int32_t(i)) << c.extent;
    EXPECT_EQ(lastPositionAppended(p), c.last - c.beforeLast < 5 && p.size() > 1) << c.extent;
  }
  EXPECT_TRUE(referencePositions(23).empty());  // no 24-pixel window fits
}

TEST(StackShrink, KeepsOrZeroesAtTheThreshold) {
  std::vector<float> ones(16, 1.f), out(16);
  // The stack sum of 16 ones is the only coefficient: 16, squared 256.
  whtShrinkBlock(ones.data(), 255.9f, 1.f / 16, out.data());
  for (float v : out) EXPECT_FLOAT_EQ(v, 1.f);
  whtShrinkBlock(ones.data(), 256.f, 1.f / 16, out.data());  // equal to T: zeroed
  for (float v : out) EXPECT_EQ(v, 0.f);
  whtShrinkBlock8(ones.data(), 63.9f, 1.f / 8, out.data());
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(out[i], 1.f);
  whtShrinkBlock8(ones.data(), 64.f, 1.f / 8, out.data());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], 0.f);

  std::mt19937 gen(5);
  std::uniform_real_distribution<float> d(-1.f, 1.f);
  std::vector<float> v(16);
  for (float& x : v) x = d(gen);
  whtShrinkBlock(v.data(), 0.f, 1.f / 16, out.data());  // T = 0 keeps every non-zero coefficient
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(out[i], v[i], 1e-6f);
}

TEST(StackShrink, ThresholdFollowsTheStackDepth) {
  // λ = 2.7 times the noise of the stack transform: 4σ for 16 blocks, √8σ for 8.
  const float s = 2.7f / 255.f;
  EXPECT_NEAR(stackThreshold(s, 10.f, 16), std::pow(4.0 * 2.7 * 10 / 255, 2), 1e-6);
  EXPECT_NEAR(stackThreshold(s, 10.f, 8), std::pow(2.828427 * 2.7 * 10 / 255, 2), 1e-6);
  EXPECT_EQ(stackThreshold(s, 0.f, 16), 0.f);
}

TEST(BlockTransforms, AreOrthonormalInverses) {
  std::mt19937 gen(9);
  std::uniform_real_distribution<float> d(0.f, 1.f);
  std::vector<float> plane(12 * 10);
  for (float& x : plane) x = d(gen);
  float c[64];
  patchDct(plane.data() + 12 * 1 + 2, 12, c);
  double energyIn = 0, energyOut = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) energyIn += std::pow(plane[std::size_t(12 * (y + 1) + x + 2)], 2);
  for (float v : c) energyOut += double(v) * v;
  EXPECT_NEAR(energyOut, energyIn, 1e-4);
  patchIdct(c);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_NEAR(c[y * 8 + x], plane[std::size_t(12 * (y + 1) + x + 2)], 1e-5f);

  std::vector<float> flat(64, 0.25f);
  patchDct(flat.data(), 8, c);
  EXPECT_NEAR(c[0], 8 * 0.25f, 1e-6f);  // the whole block in the DC coefficient
  for (int i = 1; i < 64; ++i) EXPECT_NEAR(c[i], 0.f, 1e-6f);
}

// One reference in the middle of a 40 x 40 plane.
struct Matching {
  std::vector<float> plane = std::vector<float>(40 * 40);
  std::vector<int32_t> ys{16}, xs{16};
  std::vector<uint32_t> offsets = std::vector<uint32_t>(16);
  std::vector<uint32_t> run(int depth) {
    denoiseStackRowsVec{ys, 1, xs, plane.data(), 40, offsets.data(), depth}(0);
    return {offsets.begin(), offsets.begin() + depth};
  }
};

TEST(BlockMatching, RanksByDistanceWithTiesInVisitingOrder) {
  Matching m;
  // Flat: every distance is 0, so the candidates come in visiting order.
  std::fill(m.plane.begin(), m.plane.end(), 0.5f);
  const auto flat = m.run(16);
  EXPECT_EQ(flat[0], 16u * 40 + 16);
  for (int n = 1; n < 16; ++n) {
    const int vi = n - 1, dy = (vi / 64) * 4 + vi % 4, dx = (vi % 64) / 4;
    EXPECT_EQ(flat[std::size_t(n)], uint32_t((8 + dy) * 40 + (8 + dx))) << n;
  }
  const auto flat8 = m.run(8);
  for (int n = 1; n < 8; ++n) EXPECT_EQ(flat8[std::size_t(n)], uint32_t(8 * 40 + 8 + 2 * (n - 1))) << n;

  // Random: the reference itself (distance 0) comes first, then strictly nearer before farther.
  std::mt19937 gen(2);
  std::uniform_real_distribution<float> d(0.f, 1.f);
  for (float& x : m.plane) x = d(gen);
  const auto random = m.run(16);
  EXPECT_EQ(random[1], random[0]);
  auto distance = [&](uint32_t o) {
    double s = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) s += std::pow(m.plane[o + 40u * y + x] - m.plane[16u * 40 + 16 + 40u * y + x], 2);
    return s;
  };
  for (int n = 2; n < 16; ++n) EXPECT_LE(distance(random[std::size_t(n) - 1]), distance(random[std::size_t(n)]) + 1e-6);
}

// The step-by-step kernels one by one on a 40 x 40 plane with one reference: the spectra are
// every patch's DCT; with σ = 0 the stack keeps its gathered coefficients and turns back into
// the matched patches; aggregation weights each pixel of them by the Kaiser window, so a flat
// plane comes back flat and the weights are the window's sums.
TEST(StepwiseKernels, TransformShrinkAndAggregateAsDefined) {
  Matching m;
  std::mt19937 gen(4);
  std::uniform_real_distribution<float> d(0.f, 1.f);
  for (float& x : m.plane) x = d(gen);
  const auto offsets = m.run(16);
  const int32_t W = 40;
  std::vector<float> spectra(std::size_t(W) * W * kSpectrum, -1.f);
  for (int64_t y = 0; y < W - 8; ++y) patchDctRows{W - 8, m.plane.data(), W, spectra.data()}(y);
  float c[64];
  patchDct(m.plane.data() + 7 * W + 30, W, c);
  EXPECT_EQ(std::memcmp(c, spectra.data() + std::size_t(7 * W + 30) * kSpectrum, sizeof c), 0);
  EXPECT_EQ(spectra[std::size_t(W - 8) * kSpectrum], -1.f);  // no patch starts at x = W - 8

  std::vector<float> stacks(kStackFloats);
  stackShrinkRows{1, offsets.data(), stacks.data(), 2.7f / 255.f, 0.f, spectra.data()}(0);
  for (int n = 0; n < kDepth; ++n)
    for (int k = 0; k < 64; ++k)
      ASSERT_NEAR(stacks[std::size_t(n * 64 + k)], spectra[std::size_t(offsets[std::size_t(n)]) * 64 + std::size_t(k)], 1e-6f);
  patchIdctRows{kDepth, stacks.data(), kDepth}(0);
  for (int n = 0; n < kDepth; ++n)
    for (int k = 0; k < 64; ++k)
      ASSERT_NEAR(stacks[std::size_t(n * 64 + k)], m.plane[offsets[std::size_t(n)] + std::size_t(W * (k / 8) + k % 8)], 1e-5f);

  std::fill(stacks.begin(), stacks.end(), 0.25f);
  std::vector<float> numDenom(2 * std::size_t(W) * W, 0.f);
  aggregateBlocksRows{1, 0, 0, offsets.data(), 1, W, numDenom.data(), stacks.data()}(0);
  double weights = 0;
  for (std::size_t i = 0; i < numDenom.size(); i += 2) {
    if (numDenom[i + 1] > 0.f) {
      ASSERT_NEAR(numDenom[i] / numDenom[i + 1], 0.25f, 1e-6f);
    }
    weights += numDenom[i + 1];
  }
  EXPECT_NEAR(weights, 16 * std::accumulate(kaiserWindow8, kaiserWindow8 + 64, 0.0), 1e-3);
}

}  // namespace

namespace xkral::bm {
namespace {

// Matching and filtering with the eight-lane kernels and with the four-lane ones: the same
// offsets and the same sums, bit for bit, for both stack depths. The eight-lane filter leaves
// out the terms of coefficients the shrinkage zeroed, so the thresholds run from keeping every
// coefficient through photo-like stacks (a few survivors) to zeroing them all. The eight-lane
// ranking is checked on ties (a picture of flat steps) and on NaN distances, among them ones
// whose bits are all set.
TEST(WideKernels, MatchTheFourLaneKernelsBitForBit) {
  if (!wideKernelsAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  const int32_t W = 141, H = 116;
  const std::size_t n = std::size_t(W) * H;
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> d(0.f, 1.f);
  std::vector<float> noisy(n), steps(n), holes;
  for (std::size_t i = 0; i < n; ++i) {
    noisy[i] = 0.5f + 0.3f * std::sin(float(i % W) * 0.2f) + 0.1f * d(gen);
    steps[i] = float((i % W) / 16 + (i / W) / 16) * 0.125f;
  }
  holes = noisy;
  const float quiet = std::numeric_limits<float>::quiet_NaN();
  float allOnes;
  const std::uint32_t ones = ~0u;
  std::memcpy(&allOnes, &ones, sizeof allOnes);
  for (std::size_t y = 40; y < 44; ++y)
    for (std::size_t x = 30; x < 33; ++x) {
      holes[y * W + x] = allOnes;
      holes[y * W + x + 60] = quiet;
    }
  struct Plane {
    const char* name;
    const std::vector<float>* pixels;
  };
  const std::vector<int32_t> xs = referencePositions(W), ys = referencePositions(H);
  const auto ncols = int32_t(xs.size());
  for (const Plane plane : {Plane{"noisy", &noisy}, Plane{"steps", &steps}, Plane{"NaN", &holes}})
    for (const int depth : {kDepth, kFastDepth})
      for (const float sigma : {0.f, 4.f, 16.f, 64.f, 1e6f}) {
        const float* px = plane.pixels->data();
        // The four-lane code, the AVX2 build and, where the processor has it, the AVX-512 one.
        const int builds = avx512KernelsAvailable() ? 3 : 2;
        std::vector<uint32_t> offsets[3];
        std::vector<float> sums[3];
        for (int wide = 0; wide < builds; ++wide) {
          useWideKernels(wide >= 1);
          useAvx512Kernels(wide == 2);
          offsets[wide].assign(xs.size() * ys.size() * std::size_t(depth), 0u);
          const denoiseStackRowsVec match{ys, ncols, xs, px, W, offsets[wide].data(), depth};
          for (int64_t r = 0; r < int64_t(ys.size()); ++r) match(r);
          sums[wide].assign(2 * n, 0.f);
          const float T = stackThreshold(2.7f / 255.f, sigma, depth);  // the filter's own scale
          for (int32_t pr = 0; pr < 5; ++pr)
            for (int32_t pc = 0; pc < 5; ++pc) {
              const filterStackRowsVec phase{ncols, pc, pr, offsets[wide].data(), px, W,
                                             sums[wide].data(), sums[wide].data() + n, T, depth};
              for (int64_t k = 0; 5 * k + pr < int64_t(ys.size()); ++k) phase(k);
            }
        }
        useWideKernels(true);
        useAvx512Kernels(true);
        const std::string what = std::string(plane.name) + ", depth " + std::to_string(depth) + ", sigma " +
                                 std::to_string(sigma);
        EXPECT_EQ(offsets[0], offsets[1]) << what;
        ASSERT_EQ(sums[0].size(), sums[1].size());
        EXPECT_EQ(std::memcmp(sums[0].data(), sums[1].data(), sums[0].size() * sizeof(float)), 0) << what;
        if (builds == 3) {
          EXPECT_EQ(offsets[0], offsets[2]) << what << ", AVX-512";
          EXPECT_EQ(std::memcmp(sums[0].data(), sums[2].data(), sums[0].size() * sizeof(float)), 0) << what << ", AVX-512";
        }
        if (plane.pixels != &noisy) continue;
        EXPECT_GT(std::accumulate(sums[1].begin() + std::ptrdiff_t(n), sums[1].end(), 0.0), 0.0);
        const double numerators = std::accumulate(sums[1].begin(), sums[1].begin() + std::ptrdiff_t(n), 0.0);
        if (sigma > 1e5f) {
          EXPECT_EQ(numerators, 0.0) << what;  // every coefficient zeroed
        } else {
          EXPECT_GT(numerators, 0.0) << what;
        }
      }
}

// The five runs of whole rows add into sums of padded rows (sumsStride) what the 25 phases add
// into rows of the tile's width, bit for bit, with each build; the padding stays +0. The tile's
// last row and column of references are appended ones, its width is not a multiple of 8, and
// the picture changes down its columns only, so that stacks take blocks from across the
// window, the last columns among them.
TEST(WideKernels, PhaseRunsAddIntoPaddedSumsAsThePhases) {
  const int32_t W = 141, H = 116, S = sumsStride(W);
  ASSERT_GE(S, W + 8);
  const std::size_t n = std::size_t(W) * H, ns = std::size_t(S) * H;
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> d(0.f, 1.f);
  std::vector<float> px(n);
  for (std::size_t i = 0; i < n; ++i) px[i] = 0.5f + 0.3f * std::sin(float(i / W) * 0.4f) + 0.02f * d(gen);
  const std::vector<int32_t> xs = referencePositions(W), ys = referencePositions(H);
  ASSERT_TRUE(lastPositionAppended(xs) && lastPositionAppended(ys));
  const auto ncols = int32_t(xs.size()), nrows = int32_t(ys.size());
  const int builds = !wideKernelsAvailable() ? 1 : avx512KernelsAvailable() ? 3 : 2;
  struct Restore {  // the fastest build again, however the test ends
    ~Restore() {
      useWideKernels(true);
      useAvx512Kernels(true);
    }
  } restore;
  for (int build = 0; build < builds; ++build) {
    useWideKernels(build >= 1);
    useAvx512Kernels(build == 2);
    for (const int depth : {kDepth, kFastDepth}) {
      std::vector<uint32_t> offsets(xs.size() * ys.size() * std::size_t(depth));
      const denoiseStackRowsVec match{ys, ncols, xs, px.data(), W, offsets.data(), depth};
      for (int64_t r = 0; r < nrows; ++r) match(r);
      for (const float sigma : {4.f, 16.f, 64.f}) {
        const float T = stackThreshold(2.7f / 255.f, sigma, depth);
        std::vector<float> plain(2 * n, 0.f), padded(2 * ns, 0.f);
        for (int32_t pr = 0; pr < 5; ++pr)
          for (int32_t pc = 0; pc < 5; ++pc) {
            const filterStackRowsVec phase{ncols, pc, pr, offsets.data(), px.data(), W, plain.data(), plain.data() + n, T, depth};
            for (int64_t k = 0; 5 * k + pr < nrows; ++k) phase(k);
          }
        for (int32_t pr = 0; pr < 5; ++pr) {
          const filterStackPhase run{nrows, ncols,        pr,    offsets.data(), px.data(), W, padded.data(),
                                     padded.data() + ns, T,     depth,          true,      S};
          for (int64_t k = 0; k < filterStackPhase::count(nrows, pr, true); ++k) run(k);
        }
        const std::string what =
            "build " + std::to_string(build) + ", depth " + std::to_string(depth) + ", sigma " + std::to_string(sigma);
        for (int half = 0; half < 2; ++half)
          for (int32_t y = 0; y < H; ++y) {
            const float* a = plain.data() + half * n + std::size_t(y) * W;
            const float* b = padded.data() + half * ns + std::size_t(y) * S;
            ASSERT_EQ(std::memcmp(a, b, std::size_t(W) * sizeof(float)), 0) << what << ", half " << half << ", row " << y;
            for (int32_t x = W; x < S; ++x) {
              uint32_t bits;
              std::memcpy(&bits, b + x, sizeof bits);
              ASSERT_EQ(bits, 0u) << what << ", half " << half << ", row " << y << ", column " << x;
            }
          }
      }
    }
  }
}

}  // namespace
}  // namespace xkral::bm
