// engine/filters/GuidedRowKernels.h: the box mean steps of the guided filter over rows.
//
// A box mean of a column strip runs in blocks of kGuidedBlockRows rows: the running column
// sums move down the block and are laid out column after column (a column's rows together),
// then the running window sums go along the block's rows, all its rows at once, and the means
// are finished straight into rows: turned into the filter's coefficients (first pass) or into
// its result (second pass). Every value takes the additions and multiplications of the
// whole-plane kernels in their order; the eight-lane (AVX2) forms give the same bits as the
// plain ones.
#pragma once

#include <cstdint>

namespace xkral {

constexpr int32_t kGuidedBlockRows = 8;

/** One block of running column sums over `count` columns. */
struct GuidedColumnRun {
  int32_t count = 0;
  int32_t rows = 0;   // rows of the block, 1 … kGuidedBlockRows
  int32_t moves = 0;  // rows after which the sums move on: rows, or fewer at the picture's end
  const float* enter[kGuidedBlockRows] = {};  // the row entering after row k of the block
  const float* leave[kGuidedBlockRows] = {};  // the row leaving after it
  bool square = false;  // sums of the values' squares
  bool plane = true;    // the plane kernel's s + (enter − leave), else the channel kernel's (s − leave) + enter
  float* sums = nullptr;   // the block's first row's sums in, the row after its last out
  float* lanes = nullptr;  // count × kGuidedBlockRows: column c's rows at c × kGuidedBlockRows
};

/** The sums of the first row: sums[c] = 0 + v(rows[0][c]) + … + v(rows[n − 1][c]). */
void guidedStartSums(const float* const* rows, int32_t n, int32_t count, bool square, float* sums);
/** The block's column sums into lanes (the rows past the block's repeat its last). */
void guidedColumnSums(const GuidedColumnRun& run);
/** The 1 × 1 window of the plane kernel: the values themselves into lanes. */
void guidedColumnValues(const float* const* rows, int32_t n, int32_t count, bool square, float* lanes);

/** One block of window sums along the rows of a strip of `width` columns. */
struct GuidedRowRun {
  const float* x = nullptr;  // lanes of the first plane's column sums
  const float* y = nullptr;  // of the second
  const int32_t* lane = nullptr;  // width + side − 1 entries: where window entry k of column 0 starts
  int32_t width = 0;
  int32_t side = 1;
  int32_t rows = 0;
  float factor = 1.f;
  bool copy = false;  // the lanes are the means (the plane kernel's 1 × 1 window)
};

/** The means m (of x) and q (of y) as the coefficients a and b of each pixel (see
 *  guidedCoefficients), into a[k] and b[k] (width floats) for the block's rows k. */
void guidedCoefficientRun(const GuidedRowRun& run, float e2, float* const* a, float* const* b);
/** The means of a (x) and b (y) as the result a·I + b, I from input[k], into out[k]. */
void guidedResultRun(const GuidedRowRun& run, const float* const* input, float* const* out);

/** Whether the eight-lane forms run (on by default where the processor has AVX2); tests turn
 *  them off to compare. */
bool& guidedRowKernelsWide();

}  // namespace xkral
