// The saturation, automatic contrast and face recombination kernels against their scalar
// formulas on random data, for lengths and offsets that exercise the four-pixel and the
// single-pixel paths, and their listed edge cases.
#include "engine/filters/EffectRowKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KernelTestSupport.h"

namespace {

using namespace xkral;
using kerneltest::Pixel;

// Same operations in the same order: only the last bit may differ.
constexpr float kUlps = 2e-6f;

void expectPixel(const Pixel& got, const Pixel& want, const std::string& what, float tol = kUlps) {
  EXPECT_NEAR(got.r, want.r, tol) << what;
  EXPECT_NEAR(got.g, want.g, tol) << what;
  EXPECT_NEAR(got.b, want.b, tol) << what;
}

float clamp01(float v) { return std::isnan(v) ? 0.f : std::min(1.f, std::max(0.f, v)); }

Pixel saturationFormula(const Pixel& p, float s) {
  const float gray = (p.r * 0.299f + p.g * 0.587f) + p.b * 0.114f;  // the luma weights
  return {clamp01((p.r - gray) * s + gray), clamp01((p.g - gray) * s + gray), clamp01((p.b - gray) * s + gray)};
}

Pixel contrastFormula(const Pixel& p, float lo, float hi, float amount) {
  const float y = (p.r * 0.299f + p.g * 0.587f) + p.b * 0.114f;
  const float cr = 0.5f * p.r - 0.419f * p.g - 0.081f * p.b;
  const float cb = 0.5f * p.b - (0.169f * p.r + 0.331f * p.g);
  const float y2 = y + ((y - lo) / (hi - lo) - y) * amount;
  return {y2 + cr * 1.402f, y2 - cb * 0.344f - cr * 0.714f, y2 + cb * 1.772f};
}

Pixel setRgb(float y, float cb, float cr) {
  return {y + 1.402f * (cr - 0.5f), y - 0.344f * (cb - 0.5f) - 0.714f * (cr - 0.5f), y + 1.772f * (cb - 0.5f)};
}

// Sub-ranges [begin, end) of 0 … 4 pixels past a multiple of four, at several offsets.
const std::pair<int, int> kRanges[] = {{0, 0}, {0, 1}, {0, 3}, {0, 4}, {0, 7}, {1, 9}, {3, 16}, {5, 18}, {0, 37}};

TEST(EffectRowKernels, SaturationMatchesFormula) {
  const std::vector<Pixel> src = kerneltest::randomImage(37, 1, 1, -0.3f, 1.4f);
  for (const float s : {0.f, 0.35f, 1.f, 1.7f, 2.f})
    for (const auto& [b, e] : kRanges) {
      std::vector<Pixel> dst(src.size(), Pixel{-9.f, -9.f, -9.f});
      saturationRowsVec{src.data(), dst.data(), s}(b, e);
      for (int i = 0; i < 37; ++i) {
        const std::string what = "s " + std::to_string(s) + " pixel " + std::to_string(i);
        if (i >= b && i < e)
          expectPixel(dst[size_t(i)], saturationFormula(src[size_t(i)], s), what);
        else
          ASSERT_EQ(dst[size_t(i)].r, -9.f) << what << " outside the range";
      }
    }
}

TEST(EffectRowKernels, SaturationEdgeCases) {
  std::vector<Pixel> src = kerneltest::randomImage(9, 1, 2, -0.5f, 1.5f);
  src[6] = {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f};
  src[2] = {0.5f, std::numeric_limits<float>::quiet_NaN(), 0.2f};  // inside a group of four
  std::vector<Pixel> one(src.size()), zero(src.size());
  saturationRows(src.data(), one.data(), 9, 1.f);
  saturationRows(src.data(), zero.data(), 9, 0.f);
  for (size_t i = 0; i < src.size(); ++i) {
    const Pixel& p = src[i];
    if (i == 2 || i == 6) {
      expectPixel(one[i], Pixel{0.f, 0.f, 0.f}, "NaN pixel, s 1");
      expectPixel(zero[i], Pixel{0.f, 0.f, 0.f}, "NaN pixel, s 0");
      continue;
    }
    expectPixel(one[i], Pixel{clamp01(p.r), clamp01(p.g), clamp01(p.b)}, "s 1 clamps", 1e-6f);
    const float gray = clamp01((p.r * 0.299f + p.g * 0.587f) + p.b * 0.114f);
    expectPixel(zero[i], Pixel{gray, gray, gray}, "s 0 is gray");
  }
  // In place.
  std::vector<Pixel> inPlace = src;
  saturationRows(inPlace.data(), inPlace.data(), 9, 1.5f);
  for (size_t i = 0; i < src.size(); ++i) expectPixel(inPlace[i], saturationFormula(src[i], 1.5f), "in place");
}

TEST(EffectRowKernels, ContrastMatchesFormula) {
  const std::vector<Pixel> src = kerneltest::randomImage(37, 1, 3, -0.2f, 1.3f);
  struct Case {
    float lo, hi, amount;
  };
  for (const Case c : {Case{0.1f, 0.9f, 1.f}, Case{0.f, 1.f, 0.5f}, Case{0.2f, 0.6f, -0.4f}, Case{0.05f, 0.5f, 0.f}})
    for (const auto& [b, e] : kRanges) {
      std::vector<Pixel> dst(src.size());
      contrastAutoRowsVec{src.data(), dst.data(), c.lo, c.hi, c.amount}(b, e);
      for (int i = b; i < e; ++i)
        expectPixel(dst[size_t(i)], contrastFormula(src[size_t(i)], c.lo, c.hi, c.amount),
                    "pixel " + std::to_string(i), 4e-6f);
    }
}

TEST(EffectRowKernels, ContrastAmountZeroAndFlatRangeKeepPixels) {
  const std::vector<Pixel> src = kerneltest::randomImage(11, 1, 4, -0.5f, 2.f);
  for (const float amount : {0.f, 1.f}) {
    // Amount 0 keeps the pixel whatever the range; a flat range (lo = hi) keeps it whatever
    // the amount, instead of dividing by zero.
    const float lo = 0.3f, hi = amount == 0.f ? 0.8f : 0.3f;
    std::vector<Pixel> dst(src.size());
    contrastAutoRows(src.data(), dst.data(), 11, lo, hi, amount);
    for (size_t i = 0; i < src.size(); ++i) {
      ASSERT_TRUE(std::isfinite(dst[i].r) && std::isfinite(dst[i].g) && std::isfinite(dst[i].b));
      expectPixel(dst[i], src[i], "amount " + std::to_string(amount), 1e-3f);
    }
  }
}

struct FacePlanes {
  std::vector<float> p[9];
  std::vector<float> mask;
  std::vector<Pixel> base;
  explicit FacePlanes(int n) {
    for (int k = 0; k < 9; ++k) p[k] = kerneltest::randomPlane(n, 1, 40u + unsigned(k));
    mask = kerneltest::randomPlane(n, 1, 50);
    base = kerneltest::randomImage(n, 1, 51);
  }
  faceYCbCrRowsVec kernel(Pixel* out, float amount) const {
    return {p[0].data(), p[1].data(), p[2].data(), p[3].data(), p[4].data(), p[5].data(), p[6].data(),
            p[7].data(), p[8].data(), out,         base.data(), mask.data(), amount};
  }
};

TEST(EffectRowKernels, FaceRecombinationMatchesFormula) {
  const int n = 37;
  const FacePlanes f(n);
  for (const float amount : {0.f, 0.6f, 1.f})
    for (const auto& [b, e] : kRanges) {
      std::vector<Pixel> out(size_t(n), Pixel{-9.f, -9.f, -9.f});
      f.kernel(out.data(), amount)(b, e);
      for (int i = b; i < e; ++i) {
        const size_t s = size_t(i);
        const Pixel s1 = setRgb(f.p[0][s], f.p[1][s], f.p[2][s]);
        const Pixel s2 = setRgb(f.p[3][s], f.p[4][s], f.p[5][s]);
        const Pixel s3 = setRgb(f.p[6][s], f.p[7][s], f.p[8][s]);
        const float k = f.mask[s] * amount;
        const Pixel& q = f.base[s];
        const Pixel v{(s1.r - s2.r) * 0.5f + s3.r, (s1.g - s2.g) * 0.5f + s3.g, (s1.b - s2.b) * 0.5f + s3.b};
        expectPixel(out[s], Pixel{q.r + (v.r - q.r) * k, q.g + (v.g - q.g) * k, q.b + (v.b - q.b) * k},
                    "pixel " + std::to_string(i), 4e-6f);
      }
    }
}

TEST(EffectRowKernels, FaceMaskZeroGivesBaseAndEqualSetsGiveSetThree) {
  const int n = 13;
  FacePlanes f(n);
  std::fill(f.mask.begin(), f.mask.end(), 0.f);
  std::vector<Pixel> out(static_cast<size_t>(n));
  faceYCbCrRows(f.kernel(out.data(), 1.f), n);
  for (int i = 0; i < n; ++i) expectPixel(out[size_t(i)], f.base[size_t(i)], "mask 0");

  for (int k = 0; k < 3; ++k) f.p[3 + k] = f.p[k];
  std::fill(f.mask.begin(), f.mask.end(), 0.5f);
  faceYCbCrRows(f.kernel(out.data(), 2.f), n);
  for (int i = 0; i < n; ++i) {
    const size_t s = size_t(i);
    expectPixel(out[s], setRgb(f.p[6][s], f.p[7][s], f.p[8][s]), "equal sets", 1e-5f);
  }
}

}  // namespace
