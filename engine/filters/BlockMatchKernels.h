// engine/filters/BlockMatchKernels.h: the row kernels of the processor-side block-matching
// denoiser (hcim::TiledProcessorDenoiseCPU).
//
// One single-channel float tile at a time: for a grid of 8 × 8 reference blocks, 5 pixels
// apart, denoiseStackRowsVec finds the most similar blocks among the 256 (8-block stacks: 64)
// candidates of the 24 × 24 window around each reference and stores their positions. Then,
// step by step, patchDctRows transforms every 8 × 8 patch of the tile (the spectra),
// stackShrinkRows filters each stack along its 16 blocks (Walsh–Hadamard, zeroing the
// coefficients whose square is not above T), patchIdctRows turns the filtered stacks back into
// pixels and aggregateBlocksRows adds them, weighted by the Kaiser window, into a numerator/
// weight plane. filterStackRowsVec and filterStackPhase do the same per reference, the DCT of
// only the stacks' blocks and no tile-sized buffers: the fast form, with the same sums.
//
// The arithmetic order of the distances, transforms and thresholds is fixed (and written the
// same way in the OpenCL programs), so the processor and an OpenCL device rank the same
// candidates and keep the same coefficients.
#pragma once

#include <cstdint>
#include <vector>

namespace xkral::bm {

inline constexpr int kPatch = 8;    // block side
inline constexpr int kStep = 5;     // distance between references
inline constexpr int kWindow = 24;  // search window side
inline constexpr int kDepth = 16;   // blocks a stack
inline constexpr int kFastDepth = 8;

/** Orthonormal 8-point DCT-II, M[k × 8 + n]. */
extern const float kDct8Matrix[64];
/** Aggregation weights w[y × 8 + x]. */
extern const float kaiserWindow8[64];

inline constexpr int kSpectrum = 64;               // floats of one patch's DCT
inline constexpr int kStackFloats = kDepth * 64;  // floats of one filtered stack

/** Reference positions along one side of an extended tile of `extent` pixels: 8, 13, 18, …
 *  while below extent − 15, then extent − 16 when the last is below it, so that the last rows
 *  and columns get as many estimates as the others. Every 24-pixel window [p − 8, p + 16) lies
 *  inside the tile. */
std::vector<int32_t> referencePositions(int32_t extent);
/** Whether the last of positions is the appended one, closer than 5 to the one before. */
bool lastPositionAppended(const std::vector<int32_t>& positions);

/** 2-D DCT of the 8 × 8 block at `block` (row stride `stride`): rows, then columns; out[v × 8 + u]. */
void patchDct(const float* block, int32_t stride, float* out);
/** The inverse (rows, then columns), in place. */
void patchIdct(float* coefficients);

/** s × H · thr(H · v) for the unnormalised 16-point Walsh–Hadamard matrix H: a coefficient c
 *  survives only when T < c². With s = 1/16 and nothing zeroed, out = v. */
void whtShrinkBlock(const float* v, float T, float s, float* out);
/** The same with the 8-point transform (s = 1/8 gives back v). */
void whtShrinkBlock8(const float* v, float T, float s, float* out);

/** Whether the processor runs the eight-lane (AVX2) forms of the row kernels below; they give
 *  the same results bit for bit. */
bool wideKernelsAvailable();
/** Switches the eight-lane forms on (where available) or off, for tests and benchmarks; on by
 *  default where available. */
void useWideKernels(bool on);
/** Whether the processor runs the AVX-512 (F, VL) build of the eight-lane forms. */
bool avx512KernelsAvailable();
/** Chooses the AVX-512 build of the eight-lane forms (where available) or the AVX2 one, for tests
 *  and benchmarks; the AVX-512 one by default where available. Both give the same results. */
void useAvx512Kernels(bool on);

/** Threshold of a pass: (factor × s × σ)², s × σ in float, the rest in double. factor is 4 for
 *  16-block stacks (the noise of a 16-point sum is 4 σ) and √8 for 8-block stacks. */
float stackThreshold(float s, float sigma, int depth);

/** plane[i] = numerator[i] / weight[i] where the weight is above 0 (a pixel no block covers
 *  keeps its value), for i in [0, count). */
void divideSums(const float* numerator, const float* weight, float* plane, int64_t count);

/** Matching of one row of references (index r): offsets[(r × ncols + c) × depth + n] = the
 *  pixel index y × W + x of block n of reference c; n = 0 is the reference, then the depth − 1
 *  candidates of smallest distance, ties in visiting order. */
struct denoiseStackRowsVec {
  const std::vector<int32_t>& ys;
  int32_t ncols;
  const std::vector<int32_t>& xs;
  const float* plane;
  int32_t W;
  uint32_t* offsets;
  int32_t depth;
  void operator()(int64_t r) const;
};

/** Forward DCT of every patch whose top-left is in image row y: spectra[(y × W + x) × 64 …]
 *  for x in [0, positions). Rows 0 … H − 9. */
struct patchDctRows {
  int32_t positions;  // W − 8
  const float* plane;
  int32_t W;
  float* spectra;  // W × H × 64
  void operator()(int64_t y) const;
};

/** The stacks of reference row r: for each of its blocks and each coefficient k, the 16
 *  spectra values of its blocks through whtShrinkBlock with T = (4 a b)² and 1/16, into
 *  stacks[block × 1024 + n × 64 + k]. */
struct stackShrinkRows {
  int32_t ncols;
  const uint32_t* offsets;  // 16 per block
  float* stacks;            // 1024 per block
  float a;                  // the threshold scale
  float b;                  // σ
  const float* spectra;
  void operator()(int64_t r) const;
};

/** The inverse DCT, in place, of the patches of reference row r's filtered stacks. */
struct patchIdctRows {
  int32_t patches;  // ncols × 16
  float* stacks;
  int32_t stride;  // patches of a reference row: ncols × 16
  void operator()(int64_t r) const;
};

/** The row stride of the sums filterStackPhase adds to best, for a tile W wide: the filter
 *  adds each block row as two groups of eight columns (+0 in the columns beside the block),
 *  which in rows of at least W + 8 never pass a row's end, and in a multiple of 16 columns
 *  start on the same 64-byte boundaries in every row of sums that starts on one. */
inline constexpr int32_t sumsStride(int32_t W) { return (W + 8 + 15) / 16 * 16; }

/** Phase row k of phase (pr, pc): blocks (5k + pr) × ncols + 5i + pc for i in [0, blocks), in
 *  order, each adding its 16 filtered patches into the {numerator, weight} pairs of its 24 × 24
 *  window, per pixel in patch order. Windows of one phase row never overlap those of another
 *  except for an appended last row (lastPositionAppended): that phase row runs on its own. */
struct aggregateBlocksRows {
  int32_t blocks;
  int32_t pc;
  int32_t pr;
  const uint32_t* offsets;
  int32_t ncols;
  int32_t W;
  float* numDenom;  // W × H pairs
  const float* stacks;
  void operator()(int64_t k) const;
};

/** Filtering and aggregation of phase row k (reference row 5k + pr, columns pc, pc + 5, …):
 *  the windows of one phase are 25 pixels apart, so phase rows run side by side, but for an
 *  appended last row, whose phase row must follow the others. */
struct filterStackRowsVec {
  int32_t ncols;
  int32_t pc;
  int32_t pr;
  const uint32_t* offsets;
  const float* plane;
  int32_t W;
  float* numerator;  // H rows of sumStride
  float* weight;     // the same; none: the weights are not summed (they are the same for every plane)
  float T;
  int32_t depth;
  int32_t sumStride = 0;  // the sums' row stride, at least W; 0: W
  void operator()(int64_t k) const;
};

/** The same filtering and aggregation as the 25 phases of filterStackRowsVec, the same sums bit
 *  for bit, in five parallel runs, one a row phase pr (0 to 4), each of whole rows: index k
 *  filters row 5 k + pr, its columns in the order of 2 (c mod 5) + c / 5. Each pixel still
 *  receives its stacks in phase order: of two references less than five apart, the one of the
 *  lower phase always comes first (rows by the runs' order, columns by the order within a
 *  row), and the rows of one run are 25 pixels apart. An appended last row (lastRowAppended)
 *  overlaps the row five before it, of its own phase, which the phases interleave column
 *  phase by column phase: the two go together, that way, as one index of their run. */
struct filterStackPhase {
  int32_t nrows;
  int32_t ncols;
  int32_t pr;
  const uint32_t* offsets;
  const float* plane;
  int32_t W;
  float* numerator;  // H rows of sumStride
  float* weight;     // the same; none: the weights are not summed
  float T;
  int32_t depth;
  bool lastRowAppended;
  int32_t sumStride;  // the sums' row stride, at least W (best sumsStride(W))
  void operator()(int64_t k) const;
  /** The indices of run pr. */
  static int32_t count(int32_t nrows, int32_t pr, bool lastRowAppended);
};

}  // namespace xkral::bm
