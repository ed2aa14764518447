// Area resampling: exact block means, fractional footprints, upsampling, mean and constant
// preservation, sub-rectangles against a brute-force coverage reference.
#include "engine/filters/AreaResample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <ostream>

#include "KernelTestSupport.h"

namespace {

using namespace xkral;

constexpr float kRounding = 1e-5f;

double mean(const std::vector<float>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()); }

// Coverage of [k, k + 1) by [a, b).
double cover(int k, double a, double b) { return std::max(0.0, std::min(k + 1.0, b) - std::max(double(k), a)); }

// The coverage-weighted mean over source pixels inside the source, in double.
double bruteArea(const std::vector<float>& src, int sw, int sh, double x0, double x1, double y0, double y1) {
  double s = 0.0, wsum = 0.0;
  for (int j = 0; j < sh; ++j)
    for (int k = 0; k < sw; ++k) {
      const double w = cover(k, x0, x1) * cover(j, y0, y1);
      s += w * src[size_t(j) * sw + k];
      wsum += w;
    }
  return wsum > 0.0 ? s / wsum : 0.0;
}

TEST(AreaResample, EightByEightToTwoByTwoAveragesBlocks) {
  std::vector<float> src(64);
  for (int i = 0; i < 64; ++i) src[size_t(i)] = float(i);
  const std::vector<float> out = downsampleAreaPlane(src.data(), 8, 8, 2, 2);
  ASSERT_EQ(out.size(), 4u);
  for (int by = 0; by < 2; ++by)
    for (int bx = 0; bx < 2; ++bx) {
      double s = 0.0;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) s += src[size_t((by * 4 + y) * 8 + bx * 4 + x)];
      EXPECT_NEAR(out[size_t(by * 2 + bx)], s / 16.0, 1e-4) << bx << "," << by;
    }
}

TEST(AreaResample, FractionalEndTakesItsCoveredPart) {
  const std::vector<float> p{1.f, 2.f, 4.f, 8.f, 16.f};
  const std::vector<float> out = downsampleAreaPlane(p.data(), 5, 1, 2, 1);
  EXPECT_NEAR(out[0], (p[0] + p[1] + 0.5f * p[2]) / 2.5f, kRounding);
  EXPECT_NEAR(out[1], (0.5f * p[2] + p[3] + p[4]) / 2.5f, kRounding);
}

TEST(AreaResample, LargerDestinationRepeatsPixels) {
  const std::vector<float> p{0.25f, 0.75f};
  const std::vector<float> out = downsampleAreaPlane(p.data(), 2, 1, 4, 1);
  const std::vector<float> want{0.25f, 0.25f, 0.75f, 0.75f};
  ASSERT_EQ(out.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(out[i], want[i], kRounding) << i;
}

struct ResizeCase {
  int sw, sh, dw, dh;
};
std::ostream& operator<<(std::ostream& os, const ResizeCase& c) {
  return os << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh;
}

class AreaResampleSizes : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(AreaResampleSizes, KeepsTheMeanAndConstants) {
  const ResizeCase c = GetParam();
  const std::vector<float> src = kerneltest::randomPlane(c.sw, c.sh, 77);
  const std::vector<float> out = downsampleAreaPlane(src.data(), c.sw, c.sh, c.dw, c.dh);
  EXPECT_NEAR(mean(out), mean(src), 1e-5);

  const std::vector<float> flat(src.size(), 0.625f);
  for (float v : downsampleAreaPlane(flat.data(), c.sw, c.sh, c.dw, c.dh)) ASSERT_NEAR(v, 0.625f, kRounding);
}

TEST_P(AreaResampleSizes, MatchesCoverageReference) {
  const ResizeCase c = GetParam();
  const std::vector<float> src = kerneltest::randomPlane(c.sw, c.sh, 31);
  const std::vector<float> out = downsampleAreaPlane(src.data(), c.sw, c.sh, c.dw, c.dh);
  const double fx = double(c.sw) / c.dw, fy = double(c.sh) / c.dh;
  for (int a = 0; a < c.dh; ++a)
    for (int i = 0; i < c.dw; ++i)
      ASSERT_NEAR(out[size_t(a) * c.dw + i], bruteArea(src, c.sw, c.sh, i * fx, (i + 1) * fx, a * fy, (a + 1) * fy),
                  kRounding)
          << i << "," << a;
}

INSTANTIATE_TEST_SUITE_P(Ratios, AreaResampleSizes,
                         ::testing::Values(ResizeCase{8, 8, 2, 2}, ResizeCase{40, 24, 10, 6}, ResizeCase{37, 23, 9, 5},
                                           ResizeCase{7, 5, 3, 2}, ResizeCase{5, 1, 2, 1}, ResizeCase{1, 1, 1, 1},
                                           ResizeCase{3, 3, 1, 1}, ResizeCase{10, 6, 2, 1}, ResizeCase{3, 2, 7, 5},
                                           ResizeCase{1, 9, 1, 2}, ResizeCase{13, 11, 13, 11}));

// The row kernel on a source rectangle that leaves the source on every side: pixels outside
// are skipped, and a footprint entirely outside gives 0.
TEST(AreaResample, RowKernelOnAShiftedRectangle) {
  const int sw = 9, sh = 7;
  const std::vector<float> src = kerneltest::randomPlane(sw, sh, 5);
  struct Rect {
    float x, y, w, h;
  };
  for (const Rect rc : {Rect{1.5f, 0.75f, 6.f, 5.f}, Rect{-2.f, -1.5f, 12.f, 10.f}, Rect{6.f, 5.f, 8.f, 6.f},
                        Rect{20.f, 20.f, 4.f, 4.f}}) {
    const int ow = 4, oh = 3;
    std::vector<float> out(size_t(ow) * oh, -1.f);
    const AreaResampleRows rows(rc.y, rc.h, oh, ow, rc.x, rc.w, sw, sh, {const_cast<float*>(src.data()), sw},
                                {out.data(), ow});
    for (int a = 0; a < oh; ++a) rows(a);
    for (int a = 0; a < oh; ++a)
      for (int i = 0; i < ow; ++i) {
        const double x0 = rc.x + i * rc.w / ow, x1 = rc.x + (i + 1) * rc.w / ow;
        const double y0 = rc.y + a * rc.h / oh, y1 = rc.y + (a + 1) * rc.h / oh;
        ASSERT_NEAR(out[size_t(a) * ow + i], bruteArea(src, sw, sh, x0, x1, y0, y1), 1e-5)
            << "rect " << rc.x << "," << rc.y << " at " << i << "," << a;
      }
  }
}

// Rows fed from a strip that holds only the source rows an output row reads give the same bits
// as rows read from the whole plane, on whole and fractional ratios and a shifted rectangle.
TEST(AreaResample, RowsFromAStripMatchRowsFromThePlane) {
  struct Case {
    int sw, sh, ow, oh;
    float y, h;
  };
  for (const Case c : {Case{40, 24, 10, 6, 0.f, 24.f}, Case{37, 23, 9, 5, 0.f, 23.f}, Case{9, 7, 13, 11, 0.f, 7.f},
                       Case{9, 7, 4, 3, -1.5f, 10.f}}) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.ow << "x" << c.oh);
    const std::vector<float> src = kerneltest::randomPlane(c.sw, c.sh, 11);
    std::vector<float> whole(size_t(c.ow) * c.oh), fromStrip(whole.size());
    const AreaResampleRows plane(c.y, c.h, c.oh, c.ow, 0.f, float(c.sw), c.sw, c.sh,
                                 {const_cast<float*>(src.data()), c.sw}, {whole.data(), c.ow});
    const AreaResampleRows strips(c.y, c.h, c.oh, c.ow, 0.f, float(c.sw), c.sw, c.sh, {nullptr, c.sw},
                                  {fromStrip.data(), c.ow});
    for (int a = 0; a < c.oh; ++a) {
      plane(a);
      int first = 0, end = 0;
      strips.sourceRows(a, first, end);
      ASSERT_LE(first, end);
      const std::vector<float> strip(src.begin() + std::ptrdiff_t(first) * c.sw, src.begin() + std::ptrdiff_t(end) * c.sw);
      strips(a, strip.data(), first, c.sw);
    }
    EXPECT_EQ(0, std::memcmp(whole.data(), fromStrip.data(), whole.size() * sizeof(float)));
  }
}

TEST(AreaResample, EmptySizesDoNothing) {
  EXPECT_TRUE(downsampleAreaPlane(nullptr, 4, 4, 0, 3).empty());
  float v = 0.5f;
  const std::vector<float> out = downsampleAreaPlane(&v, 0, 0, 2, 2);  // no source pixels: zeros
  EXPECT_EQ(out, std::vector<float>(4, 0.f));
  float dst = -1.f;
  resampleAreaRows(&v, &dst, 1, 1, 0, 1);
  EXPECT_EQ(dst, -1.f);
}

}  // namespace
