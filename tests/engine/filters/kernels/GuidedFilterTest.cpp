// Guided filters: a double-precision reference, constants staying constant at every size,
// the 1 × 1 window, edges kept where a box blur smears them, the quarter-size fast form's
// sampling, and in-place calls.
#include "engine/filters/GuidedFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <ostream>

#include "KernelTestSupport.h"
#include "engine/filters/AreaResample.h"
#include "engine/filters/GuidedRowKernels.h"

namespace {

using namespace xkral;
using kerneltest::bruteBoxMean;
using kerneltest::Pixel;

// Four running-sum box means in float against double.
constexpr double kFilterRounding = 1e-4;

std::vector<double> boxD(const std::vector<double>& p, int w, int h, int r) {
  std::vector<double> out(p.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out[size_t(y) * w + x] = bruteBoxMean(w, h, x, y, r, [&](int i, int j) { return p[size_t(j) * w + i]; });
  return out;
}

std::vector<double> referenceGuided(const std::vector<float>& in, int w, int h, int r, double eps) {
  std::vector<double> I(in.begin(), in.end()), II(I.size());
  for (size_t i = 0; i < I.size(); ++i) II[i] = I[i] * I[i];
  const std::vector<double> m = boxD(I, w, h, r), q = boxD(II, w, h, r);
  std::vector<double> a(I.size()), b(I.size());
  for (size_t i = 0; i < I.size(); ++i) {
    const double var = std::max(0.0, q[i] - m[i] * m[i]);
    a[i] = var / (var + eps * eps);
    b[i] = m[i] - a[i] * m[i];
  }
  const std::vector<double> ma = boxD(a, w, h, r), mb = boxD(b, w, h, r);
  std::vector<double> out(I.size());
  for (size_t i = 0; i < I.size(); ++i) out[i] = ma[i] * I[i] + mb[i];
  return out;
}

struct GuidedCase {
  int w, h;
  float radius, eps;
};
std::ostream& operator<<(std::ostream& os, const GuidedCase& c) {
  return os << c.w << "x" << c.h << " r" << c.radius << " eps" << c.eps;
}

class GuidedReference : public ::testing::TestWithParam<GuidedCase> {};

TEST_P(GuidedReference, PlaneAndRgbMatchTheDefinition) {
  const GuidedCase c = GetParam();
  const std::vector<float> in = kerneltest::randomPlane(c.w, c.h, 13);
  std::vector<float> out(in.size());
  guidedFilterPlane(in.data(), out.data(), c.w, c.h, c.radius, c.eps);
  const std::vector<double> want = referenceGuided(in, c.w, c.h, int(c.radius), c.eps);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], want[i], kFilterRounding) << "pixel " << i;

  // The RGB form filters each channel on its own: channel g carries the plane.
  std::vector<Pixel> rgb(in.size());
  for (size_t i = 0; i < in.size(); ++i) rgb[i] = {0.5f, in[i], 1.f - in[i]};
  guidedFilterRGB(rgb.data(), rgb.data(), c.w, c.h, c.radius, c.eps);
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_NEAR(rgb[i].r, 0.5f, 1e-5f);
    ASSERT_NEAR(rgb[i].g, want[i], kFilterRounding) << "pixel " << i;
    ASSERT_NEAR(rgb[i].b, 1.0 - want[i], kFilterRounding) << "pixel " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GuidedReference,
                         ::testing::Values(GuidedCase{17, 11, 2.f, 0.1f}, GuidedCase{17, 11, 2.7f, 0.02f},
                                           GuidedCase{9, 4, 6.f, 0.2f}, GuidedCase{1, 1, 3.f, 0.1f},
                                           GuidedCase{3, 5, 1.f, 0.05f}, GuidedCase{24, 16, 0.f, 0.1f}));

TEST(GuidedFilter, ConstantStaysConstantAtEverySize) {
  struct Size {
    int w, h;
  };
  for (const Size s : {Size{1, 1}, Size{2, 2}, Size{3, 5}, Size{1, 9}, Size{10, 6}, Size{33, 17}})
    for (const float radius : {0.9f, 2.f, 50.f})
      for (const float eps : {0.1f, 0.f}) {
        const size_t n = size_t(s.w) * s.h;
        const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h) + " r" + std::to_string(radius) +
                                 " eps" + std::to_string(eps);
        std::vector<float> plane(n, 0.4f), out(n, -1.f);
        guidedFilterPlane(plane.data(), out.data(), s.w, s.h, radius, eps);
        for (float v : out) ASSERT_NEAR(v, 0.4f, 1e-5f) << "plane " << what;
        fastGuidedFilter(plane.data(), out.data(), s.w, s.h, radius, eps);
        for (float v : out) ASSERT_NEAR(v, 0.4f, 1e-5f) << "fast " << what;
        std::vector<Pixel> rgb(n, Pixel{0.1f, 0.6f, 0.9f});
        guidedFilterRGB(rgb.data(), rgb.data(), s.w, s.h, radius, eps);
        for (const Pixel& p : rgb) {
          ASSERT_NEAR(p.r, 0.1f, 1e-5f) << "rgb " << what;
          ASSERT_NEAR(p.b, 0.9f, 1e-5f) << "rgb " << what;
        }
      }
}

TEST(GuidedFilter, WindowOfOnePixelReturnsTheInput) {
  const std::vector<float> in = kerneltest::randomPlane(12, 7, 2);
  std::vector<float> out(in.size());
  guidedFilterPlane(in.data(), out.data(), 12, 7, 0.9f, 0.1f);
  for (size_t i = 0; i < in.size(); ++i) EXPECT_FLOAT_EQ(out[i], in[i]);
}

// A step from 0.1 to 0.9 with faint noise: the guided filter keeps the step where a box blur
// of the same radius smears it, and still smooths the flat sides.
TEST(GuidedFilter, KeepsEdgesThatABoxBlurSmears) {
  const int w = 40, h = 20, r = 4;
  std::vector<float> in = kerneltest::randomPlane(w, h, 6, -0.005f, 0.005f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) in[size_t(y) * w + x] += x < w / 2 ? 0.1f : 0.9f;
  std::vector<float> guided(in.size()), box(in.size());
  guidedFilterPlane(in.data(), guided.data(), w, h, float(r), 0.05f);
  boxMeanPlane({w, h, box.data()}, {w, h, in.data()}, r);
  double guidedEdge = 0.0, boxEdge = 0.0, guidedFlat = 0.0, inputFlat = 0.0;
  for (int y = 0; y < h; ++y) {
    for (int x = w / 2 - 2; x < w / 2 + 2; ++x) {
      const size_t i = size_t(y) * w + x;
      const double step = x < w / 2 ? 0.1 : 0.9;
      guidedEdge = std::max(guidedEdge, std::fabs(guided[i] - step));
      boxEdge = std::max(boxEdge, std::fabs(box[i] - step));
    }
    for (int x = 2; x < 8; ++x) {
      const size_t i = size_t(y) * w + x;
      guidedFlat = std::max(guidedFlat, std::fabs(guided[i] - 0.1));
      inputFlat = std::max(inputFlat, std::fabs(in[i] - 0.1));
    }
  }
  EXPECT_GT(boxEdge, 0.2);
  EXPECT_LT(guidedEdge, 0.05);
  EXPECT_LT(guidedFlat, inputFlat * 0.6);
}

// The fast form computes a and b on the quarter-size copy and samples them bilinearly with
// the scale factors (w − 1) / (W − 1), (h − 1) / (H − 1).
TEST(GuidedFilter, FastFormSamplesQuarterSizeCoefficients) {
  struct Case {
    int W, H, w, h;
  };
  for (const Case c : {Case{10, 6, 2, 1}, Case{3, 3, 1, 1}, Case{1, 8, 1, 2}, Case{17, 13, 4, 3}}) {
    const std::vector<float> in = kerneltest::randomPlane(c.W, c.H, 19);
    const float radius = 6.f, eps = 0.1f;
    std::vector<float> out(in.size());
    fastGuidedFilter(in.data(), out.data(), c.W, c.H, radius, eps);

    const std::vector<float> small = downsampleAreaPlane(in.data(), c.W, c.H, c.w, c.h);
    std::vector<float> a(small.size()), b(small.size());
    guidedCoefficientsPlane(small.data(), c.w, c.h, radius * 0.25f, eps * eps, a.data(), b.data());
    const double sx = c.W > 1 ? double(c.w - 1) / (c.W - 1) : 0.0, sy = c.H > 1 ? double(c.h - 1) / (c.H - 1) : 0.0;
    auto sample = [&](const std::vector<float>& p, double u, double v) {
      const int x0 = int(u), y0 = int(v);
      const int x1 = std::min(x0 + 1, c.w - 1), y1 = std::min(y0 + 1, c.h - 1);
      const double fx = u - x0, fy = v - y0;
      auto at = [&](int x, int y) { return double(p[size_t(y) * c.w + x]); };
      return at(x0, y0) * (1 - fx) * (1 - fy) + at(x1, y0) * fx * (1 - fy) + at(x0, y1) * (1 - fx) * fy +
             at(x1, y1) * fx * fy;
    };
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x) {
        const size_t i = size_t(y) * c.W + x;
        const double want = sample(a, x * sx, y * sy) * in[i] + sample(b, x * sx, y * sy);
        ASSERT_NEAR(out[i], want, 1e-5) << c.W << "x" << c.H << " at " << x << "," << y;
      }
  }
}

TEST(GuidedFilter, InPlaceEqualsSeparateBuffers) {
  const int w = 21, h = 14;
  const std::vector<float> in = kerneltest::randomPlane(w, h, 23);
  using Fn = void (*)(const float*, float*, int32_t, int32_t, float, float);
  for (const Fn fn : {Fn(guidedFilterPlane), Fn(fastGuidedFilter)}) {
    std::vector<float> separate(in.size()), inPlace = in;
    fn(in.data(), separate.data(), w, h, 3.f, 0.08f);
    fn(inPlace.data(), inPlace.data(), w, h, 3.f, 0.08f);
    EXPECT_EQ(inPlace, separate);
  }
  const std::vector<Pixel> rgb = kerneltest::randomImage(w, h, 24);
  std::vector<Pixel> separate(rgb.size()), inPlace = rgb;
  guidedFilterRGB(rgb.data(), separate.data(), w, h, 3.f, 0.08f);
  guidedFilterRGB(inPlace.data(), inPlace.data(), w, h, 3.f, 0.08f);
  for (size_t i = 0; i < rgb.size(); ++i) {
    EXPECT_EQ(inPlace[i].r, separate[i].r);
    EXPECT_EQ(inPlace[i].b, separate[i].b);
  }
}

TEST(GuidedFilter, EpsZeroOnFlatAreasGivesNoNaN) {
  std::vector<float> in(64, 0.f);
  for (size_t i = 32; i < 64; ++i) in[i] = 1.f;  // two flat halves
  std::vector<float> out(in.size());
  guidedFilterPlane(in.data(), out.data(), 8, 8, 1.f, 0.f);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
  EXPECT_FLOAT_EQ(out[0], 0.f);
  EXPECT_FLOAT_EQ(out[63], 1.f);
}

}  // namespace

namespace {

// The RGB filter works a channel at a time over a band of rows; its results are those of the
// interleaved coefficients bit for bit, in place and not, at radii reaching past the edges,
// across the column strips and (on the tall picture) with the rows' ring wrapping round, with
// the eight-lane row kernels and the one-value ones.
TEST(GuidedFilter, ChannelByChannelMatchesTheInterleavedCoefficientsBitForBit) {
  const bool wideKernels = xkral::guidedRowKernelsWide();
  for (const bool wide : {true, false}) {
  if (wide && !wideKernels) continue;
  xkral::guidedRowKernelsWide() = wide;
  for (const auto& [w, h] : {std::pair<int32_t, int32_t>{203, 61}, {97, 300}, {5, 40}, {6, 7}, {1, 9}, {522, 50}}) {
  const std::int64_t n = std::int64_t(w) * h;
  std::vector<xkral::PixelRGB<float>> picture(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i)
    picture[std::size_t(i)] = {0.5f + 0.5f * std::sin(float(i) * 0.37f), float((i * 7919) % 1000) / 999.f,
                               float(i % w) / float(w)};
  for (const float radius : {0.f, 2.f, 4.f, 40.f}) {
    std::vector<xkral::PixelRGB<float>> a(picture.size()), b(picture.size()), expected(picture.size());
    xkral::guidedCoefficientsRgb(picture.data(), w, h, radius, 0.0144f * 0.0144f, a.data(), b.data());
    for (std::size_t i = 0; i < picture.size(); ++i) {
      const auto& p = picture[i];
      expected[i] = {a[i].r * p.r + b[i].r, a[i].g * p.g + b[i].g, a[i].b * p.b + b[i].b};
    }
    std::vector<xkral::PixelRGB<float>> out(picture.size()), inPlace = picture;
    xkral::GuidedRgbWorkspace workspace;
    xkral::guidedFilterRGB(picture.data(), out.data(), w, h, radius, 0.0144f, workspace);
    xkral::guidedFilterRGB(inPlace.data(), inPlace.data(), w, h, radius, 0.0144f, workspace);
    EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(out[0])), 0) << radius << (wide ? " wide" : "");
    EXPECT_EQ(std::memcmp(inPlace.data(), expected.data(), out.size() * sizeof(out[0])), 0) << radius;
  }
  }
  }
  xkral::guidedRowKernelsWide() = wideKernels;
}

}  // namespace
