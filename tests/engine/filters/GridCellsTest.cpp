// The cells of the grid equalisation: each cell's curve after clipping and summing, an empty
// cell's ramp, the bilinear blend at the grid's edge and the smoothing widths.
#include "engine/filters/GridCells.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/effects/local/LocalTestSupport.h"

namespace {

using namespace xkral;

TEST(CellCurves, FlatCellAfterClippingIsNoLongerAStepAndEndsInOne) {
  auto grey = effecttest::makeFlat(40, 40, {0.5f, 0.5f, 0.5f});
  CellCurves cells(GridCounts{2, 2}, 512);
  gatherCellHistograms(*grey, 2.f, cells, GridHistogramSettings{});  // inv: 1 / max 0.5
  clipCellHistograms(cells, 1.5f);
  for (int32_t c = 0; c < cells.cellCount(); ++c) {
    const float* h = cells.cell(c);
    for (int32_t k = 0; k < cells.bins(); ++k) ASSERT_GT(h[k], 0.f) << "clipping spreads the excess everywhere";
  }
  // Up to this call cell(c) gives the histogram, and afterwards the same accessor gives the summed
  // curve, so the check for positive bins has to come first. Those positive bins make the curve
  // rise strictly, since each adds to the running sum.
  buildTransferCurves(cells);
  for (int32_t c = 0; c < cells.cellCount(); ++c) {
    const float* h = cells.cell(c);
    for (int32_t k = 1; k < cells.bins(); ++k) ASSERT_GT(h[k], h[k - 1]) << "cell " << c << " bin " << k;
    EXPECT_FLOAT_EQ(h[cells.bins() - 1], 1.f);
  }
}

TEST(CellCurves, AnEmptyCellGetsTheIdentityRampNotNaN) {
  CellCurves cells(GridCounts{1, 1}, 16);
  buildTransferCurves(cells);  // nothing gathered
  // Bin k expects the share of bins up to and including itself: the ramp starts at 1/16 rather
  // than 0 and ends at 1.
  for (int32_t k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(cells.cell(0)[k], float(k + 1) / 16.f);
  // The tolerance is just over one bin (1/16 = 0.0625): bins 7 and 8 hold 0.5 and 0.5625, and
  // either passes.
  EXPECT_NEAR(cells.value(0, 0, 0.5f), 0.5f, 0.07f);
}

TEST(CellCurves, BilinearAtTheLastCellReadsOnlyThatCell) {
  CellCurves cells(GridCounts{3, 2}, 8);
  // Each cell gets its own slope, ending at 1/6 in cell 0 and at 1 in cell 5, so a read from a
  // wrong cell changes the result.
  for (int32_t c = 0; c < cells.cellCount(); ++c)
    for (int32_t k = 0; k < 8; ++k) cells.cell(c)[k] = float(c + 1) * float(k + 1) / 8.f / 6.f;
  EXPECT_FLOAT_EQ(cells.bilinear(2.f, 1.f, 0.7f), cells.value(2, 1, 0.7f));
  EXPECT_FLOAT_EQ(cells.bilinear(0.f, 0.f, 0.7f), cells.value(0, 0, 0.7f));
  const float mid = cells.bilinear(0.5f, 0.f, 0.7f);
  EXPECT_NEAR(mid, 0.5f * (cells.value(0, 0, 0.7f) + cells.value(1, 0, 0.7f)), 1e-6);
  // Damaged lightness never becomes an index.
  EXPECT_TRUE(std::isfinite(cells.value(0, 0, std::nanf(""))));
  EXPECT_TRUE(std::isfinite(cells.value(0, 0, 7.f)));
}

TEST(SmoothingWidths, ZeroAtTheEndsAndWidestInTheMiddle) {
  const std::vector<float> rho = smoothingWidths(512);
  EXPECT_FLOAT_EQ(rho.front(), 0.f);
  EXPECT_NEAR(rho.back(), 0.f, 1e-3);
  // For 512 bins the peak is 511 × 0.3 = 153.3.
  EXPECT_NEAR(*std::max_element(rho.begin(), rho.end()), 511.f * 0.3f, 0.5f);
}

}  // namespace
