// The guided filter over a sliding band of rows against the whole-plane filter: the same bits
// at every size the ring and the column strips meet (narrower than the strips, shorter than
// the ring, many bands with the ring wrapping, a window wider than the picture, the 1 × 1
// window, eps 0 over flat areas, strips narrower than their window's reach, a first band whose
// passes take several steps), every row asked for and handed out once, in place; with the
// eight-lane kernels and with the one-value ones.
#include "engine/filters/GuidedFilterRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <vector>

#include "KernelTestSupport.h"
#include "engine/filters/GuidedFilter.h"
#include "engine/filters/GuidedRowKernels.h"

namespace {

using namespace xkral;

struct RowsCase {
  int w, h;
  float radius, eps;
};
std::ostream& operator<<(std::ostream& os, const RowsCase& c) {
  return os << c.w << "x" << c.h << " r" << c.radius << " eps" << c.eps;
}

// Random values with a flat block and a hard edge, so that windows of zero variance occur.
std::vector<float> testPlane(int w, int h) {
  std::vector<float> p = kerneltest::randomPlane(w, h, unsigned(w * 131 + h), 0.f, 1.2f);
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 3; ++x) p[std::size_t(y) * w + x] = 0.25f;
  for (int y = h / 2; y < h; ++y)
    for (int x = w / 2; x < w; ++x) p[std::size_t(y) * w + x] = x % 2 ? 1.f : 0.f;
  return p;
}

// Runs a test body once with each form of the row kernels the processor has.
template <class Body>
void withEachKernel(const Body& body) {
  const bool saved = guidedRowKernelsWide();
  for (const bool wide : {true, false}) {
    if (wide && !saved) continue;
    guidedRowKernelsWide() = wide;
    SCOPED_TRACE(wide ? "eight lanes" : "one value at a time");
    body();
  }
  guidedRowKernelsWide() = saved;
}

class GuidedRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(GuidedRows, SameBitsAsTheWholePlaneFilterEachRowOnce) {
  const RowsCase c = GetParam();
  const std::vector<float> in = testPlane(c.w, c.h);
  std::vector<float> whole(in.size());
  guidedFilterPlane(in.data(), whole.data(), c.w, c.h, c.radius, c.eps);

  withEachKernel([&] {
  std::vector<float> rows(in.size(), -1.f);
  std::vector<std::atomic<int>> asked(std::size_t(c.h)), given(std::size_t(c.h));
  guidedFilterRows(
      c.w, c.h, c.radius, c.eps,
      [&](int32_t y, float* row) {
        ++asked[std::size_t(y)];
        std::memcpy(row, in.data() + std::size_t(y) * c.w, sizeof(float) * std::size_t(c.w));
      },
      [&](int32_t y, const float* row) {
        ++given[std::size_t(y)];
        std::memcpy(rows.data() + std::size_t(y) * c.w, row, sizeof(float) * std::size_t(c.w));
      });
  for (int y = 0; y < c.h; ++y) {
    EXPECT_EQ(asked[std::size_t(y)], 1) << "row " << y;
    EXPECT_EQ(given[std::size_t(y)], 1) << "row " << y;
  }
  EXPECT_EQ(0, std::memcmp(whole.data(), rows.data(), sizeof(float) * whole.size()));
  });
}

INSTANTIATE_TEST_SUITE_P(Sizes, GuidedRows,
                         ::testing::Values(RowsCase{1, 1, 3.f, 0.1f}, RowsCase{1, 90, 2.f, 0.1f},
                                           RowsCase{90, 1, 2.f, 0.1f}, RowsCase{5, 7, 0.5f, 0.2f},
                                           RowsCase{13, 9, 20.f, 0.05f}, RowsCase{37, 400, 5.f, 0.1f},
                                           RowsCase{250, 333, 12.7f, 0.06f}, RowsCase{101, 173, 40.f, 0.f},
                                           RowsCase{64, 260, 60.f, 0.04f}, RowsCase{517, 260, 70.f, 0.08f},
                                           RowsCase{600, 150, 0.f, 0.1f}, RowsCase{300, 900, 60.f, 0.05f}));

TEST(GuidedRowsInPlace, SinkMayOverwriteWhatTheSourceReads) {
  const int w = 80, h = 300;
  std::vector<float> plane = testPlane(w, h);
  std::vector<float> whole(plane.size());
  guidedFilterPlane(plane.data(), whole.data(), w, h, 9.f, 0.1f);
  guidedFilterRows(
      w, h, 9.f, 0.1f,
      [&](int32_t y, float* row) { std::memcpy(row, plane.data() + std::size_t(y) * w, sizeof(float) * w); },
      [&](int32_t y, const float* row) { std::memcpy(plane.data() + std::size_t(y) * w, row, sizeof(float) * w); });
  EXPECT_EQ(0, std::memcmp(whole.data(), plane.data(), sizeof(float) * whole.size()));
}

}  // namespace
