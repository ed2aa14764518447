// engine/filters/BlockMatchKernels.cpp: block matching, collaborative shrinkage, aggregation.
#include "engine/filters/BlockMatchKernels.h"

#include <algorithm>
#include <cstring>

#include "engine/image/ProcessorFeatures.h"
#include "engine/opencl/DenoiseTables.h"

// The AVX2 build of the eight-lane kernels (AVX2 has no FMA, so nothing fuses).
#define XKRAL_BM_TARGET "avx2"
// The wide header is compiled with these two macros set, which puts this build of the kernels in
// the namespace avx2, where WideChoice picks them up beside those of avx512.
#define XKRAL_BM_NS avx2
#include "engine/filters/BlockMatchKernelsWide.h"

namespace xkral::bm {

// Row k holds frequency k and column n sample n; the forward and inverse transforms below both
// depend on this layout.
const float kDct8Matrix[64] = {XKRAL_DCT8_MATRIX};
// Weight of each pixel of a patch, row by row, used when overlapping patches are added up.
const float kaiserWindow8[64] = {XKRAL_KAISER8_WINDOW};

namespace {

// Four floats, one lane a candidate or a frequency; lane arithmetic is plain IEEE single.
typedef float v4f __attribute__((vector_size(16)));

// Copies through memcpy because the addresses, such as win + k, need not be 16-byte aligned as a
// direct v4f read would require.
inline v4f load4(const float* p) {
  v4f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store4(float* p, v4f v) { std::memcpy(p, &v, sizeof v); }
inline v4f splat(float x) { return v4f{x, x, x, x}; }

// The distance of one candidate row against one reference row, summed as
// ((s0 + s4) + (s1 + s5)) + ((s2 + s6) + (s3 + s7)): lanes are four candidates.
inline v4f rowDistance(const float* win, const float* ref) {
  // s[k] holds the squared difference at pixel k of the row for four candidates that start one
  // column apart, so the call reads win[0] to win[10].
  v4f s[8];
  for (int k = 0; k < 8; ++k) {
    const v4f d = load4(win + k) - splat(ref[k]);
    s[k] = d * d;
  }
  return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}

// For floats that are not negative, the order of the bits as integers is the order of the values
// (1.0 is 0x3f800000, 2.0 is 0x40000000), which lets a sum of squares serve as a sort key.
inline std::uint32_t floatBits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Columns of the DCT matrix for frequencies 0..3 and 4..7, and its rows split in halves.
struct DctVectors {
  v4f col[8][2];
  v4f row[8][2];
  DctVectors() {
    for (int n = 0; n < 8; ++n)
      for (int h = 0; h < 2; ++h) {
        col[n][h] = v4f{kDct8Matrix[(4 * h + 0) * 8 + n], kDct8Matrix[(4 * h + 1) * 8 + n],
                        kDct8Matrix[(4 * h + 2) * 8 + n], kDct8Matrix[(4 * h + 3) * 8 + n]};
        row[n][h] = load4(kDct8Matrix + n * 8 + 4 * h);
      }
  }
};
// Built on first use; the language makes this initialisation happen once even when several threads
// arrive together.
const DctVectors& dctVectors() {
  static const DctVectors v;
  return v;
}

// The transform is unscaled and its own inverse up to a factor of 4: (1, 2, 3, 4) gives (10, −2,
// −4, 0), and a second pass gives (4, 8, 12, 16).
inline void wht4(float& x0, float& x1, float& x2, float& x3) {
  const float a = x0 + x1, b = x0 - x1, c = x2 + x3, d = x2 - x3;
  x0 = a + c;
  x1 = b + d;
  x2 = a - c;
  x3 = b - d;
}

// Treats the sixteen values as a 4 × 4 table and transforms its columns, then its rows; applying
// it twice multiplies by 16.
inline void wht16(float* v) {
  for (int i = 0; i < 4; ++i) wht4(v[i], v[4 + i], v[8 + i], v[12 + i]);
  for (int g = 0; g < 4; ++g) wht4(v[4 * g], v[4 * g + 1], v[4 * g + 2], v[4 * g + 3]);
}

// The same transforms on four coefficients at once (lanes), with the same per-lane arithmetic.
typedef int32_t v4i __attribute__((vector_size(16)));

inline void wht4v(v4f& x0, v4f& x1, v4f& x2, v4f& x3) {
  const v4f a = x0 + x1, b = x0 - x1, c = x2 + x3, d = x2 - x3;
  x0 = a + c;
  x1 = b + d;
  x2 = a - c;
  x3 = b - d;
}

// Works on 8 vectors for kFastDepth and on 16 for any other depth. The operations match wht8 and
// wht16 step for step, so each lane carries the scalar result.
inline void whtStackv(v4f* v, int depth) {
  if (depth == kFastDepth) {
    for (int i = 0; i < 4; ++i) {
      const v4f a = v[i] + v[4 + i], b = v[i] - v[4 + i];
      v[i] = a;
      v[4 + i] = b;
    }
    wht4v(v[0], v[1], v[2], v[3]);
    wht4v(v[4], v[5], v[6], v[7]);
    return;
  }
  for (int i = 0; i < 4; ++i) wht4v(v[i], v[4 + i], v[8 + i], v[12 + i]);
  for (int g = 0; g < 4; ++g) wht4v(v[4 * g], v[4 * g + 1], v[4 * g + 2], v[4 * g + 3]);
}

inline void shrinkStackv(v4f* v, int depth, float T, float s) {
  whtStackv(v, depth);
  const v4f t = splat(T);
  for (int n = 0; n < depth; ++n) {
    // The comparison sets a lane to all ones or all zeros, so the mask keeps a coefficient or
    // clears it without a branch. A square equal to T is cleared, as in the scalar versions.
    const v4i keep = t < v[n] * v[n];
    v[n] = reinterpret_cast<v4f>(reinterpret_cast<v4i>(v[n]) & keep);
  }
  whtStackv(v, depth);
  const v4f sv = splat(s);
  for (int n = 0; n < depth; ++n) v[n] = sv * v[n];
}

bool hasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
bool hasAvx512() { return processorHasAvx512(); }

// The eight-lane kernels in use, none for the four-lane code. The AVX-512 build has twice the
// vector registers, so a 16-block stack and its temporaries no longer spill.
struct WideChoice {
  bool on = hasAvx2();
  bool avx512 = hasAvx512();
  // Switching the wide kernels off takes precedence over the AVX-512 flag; the null result sends
  // callers to the four-lane code.
  const wide::Kernels* kernels() const { return !on ? nullptr : avx512 ? &avx512::kernels : &avx2::kernels; }
};
// One choice shared by the whole process. Its flags are plain bools, so they have to be switched
// while no kernel is running.
WideChoice& wideChoice() {
  static WideChoice choice;
  return choice;
}
const wide::Kernels* wideKernels() { return wideChoice().kernels(); }

inline void wht8(float* v) {
  for (int i = 0; i < 4; ++i) {
    const float a = v[i] + v[4 + i], b = v[i] - v[4 + i];
    v[i] = a;
    v[4 + i] = b;
  }
  wht4(v[0], v[1], v[2], v[3]);
  wht4(v[4], v[5], v[6], v[7]);
}

}  // namespace

// Candidate patches around p cover p − 8 to p + 14, so p stays within extent − 16. A final
// position is appended when the regular steps stop short of it: with kPatch 8, kStep 5 and extent
// 40 the result is 8, 13, 18, 23, 24. An extent too small for one position gives an empty list.
std::vector<int32_t> referencePositions(int32_t extent) {
  std::vector<int32_t> positions;
  for (int32_t p = kPatch; p < extent - 15; p += kStep) positions.push_back(p);
  if (!positions.empty() && positions.back() < extent - 16) positions.push_back(extent - 16);
  return positions;
}

// Recognises the appended position by its shorter gap, such as 23 to 24 with a step of 5;
// filterStackPhase needs this to keep overlapping rows in one task.
bool lastPositionAppended(const std::vector<int32_t>& positions) {
  const std::size_t n = positions.size();
  return n >= 2 && positions[n - 1] - positions[n - 2] < kStep;
}

// Transforms the rows into t, then the columns into out, eight results at a time in two halves.
// stride counts floats; out is packed, with the vertical frequency choosing the row.
void patchDct(const float* block, int32_t stride, float* out) {
  const DctVectors& m = dctVectors();
  float t[64];
  for (int y = 0; y < 8; ++y) {
    const float* x = block + static_cast<std::ptrdiff_t>(y) * stride;
    v4f lo = m.col[0][0] * splat(x[0]), hi = m.col[0][1] * splat(x[0]);
    for (int n = 1; n < 8; ++n) {
      lo += m.col[n][0] * splat(x[n]);
      hi += m.col[n][1] * splat(x[n]);
    }
    store4(t + y * 8, lo);
    store4(t + y * 8 + 4, hi);
  }
  for (int v = 0; v < 8; ++v) {
    v4f lo = splat(kDct8Matrix[v * 8]) * load4(t), hi = splat(kDct8Matrix[v * 8]) * load4(t + 4);
    for (int y = 1; y < 8; ++y) {
      lo += splat(kDct8Matrix[v * 8 + y]) * load4(t + y * 8);
      hi += splat(kDct8Matrix[v * 8 + y]) * load4(t + y * 8 + 4);
    }
    store4(out + v * 8, lo);
    store4(out + v * 8 + 4, hi);
  }
}

// Applies the transposed matrix, rows first and then columns. The rows go to t before c is
// overwritten, so the patch can be transformed in place.
void patchIdct(float* c) {
  const DctVectors& m = dctVectors();
  float t[64];
  for (int y = 0; y < 8; ++y) {
    const float* X = c + y * 8;
    v4f lo = m.row[0][0] * splat(X[0]), hi = m.row[0][1] * splat(X[0]);
    for (int k = 1; k < 8; ++k) {
      lo += m.row[k][0] * splat(X[k]);
      hi += m.row[k][1] * splat(X[k]);
    }
    store4(t + y * 8, lo);
    store4(t + y * 8 + 4, hi);
  }
  for (int y = 0; y < 8; ++y) {
    v4f lo = splat(kDct8Matrix[y]) * load4(t), hi = splat(kDct8Matrix[y]) * load4(t + 4);
    for (int v = 1; v < 8; ++v) {
      lo += splat(kDct8Matrix[v * 8 + y]) * load4(t + v * 8);
      hi += splat(kDct8Matrix[v * 8 + y]) * load4(t + v * 8 + 4);
    }
    store4(c + y * 8, lo);
    store4(c + y * 8 + 4, hi);
  }
}

// Filters one coefficient across 16 matched patches. Sixteen values of 0.5 give one coefficient of
// 8 and fifteen zeros; if T is below 64 the 8 survives, the second transform returns 8 everywhere,
// and s = 1/16 restores 0.5.
void whtShrinkBlock(const float* v, float T, float s, float* out) {
  float c[16];
  std::memcpy(c, v, sizeof c);
  wht16(c);
  for (float& x : c)
    if (!(T < x * x)) x = 0.f;
  wht16(c);
  for (int i = 0; i < 16; ++i) out[i] = s * c[i];
}

void whtShrinkBlock8(const float* v, float T, float s, float* out) {
  float c[8];
  std::memcpy(c, v, sizeof c);
  wht8(c);
  for (float& x : c)
    if (!(T < x * x)) x = 0.f;
  wht8(c);
  for (int i = 0; i < 8; ++i) out[i] = s * c[i];
}

// The unscaled transform raises the noise level by the square root of the depth, hence the factors
// √8 and 4. The result is squared because it is compared with squared coefficients: a product of
// 0.02 gives 0.08² = 0.0064 at depth 16 and about 0.0032 at kFastDepth.
float stackThreshold(float s, float sigma, int depth) {
  const float product = s * sigma;
  const double factor = depth == kFastDepth ? 2.828427 : 4.0;
  const double t = double(product) * factor;
  return static_cast<float>(t * t);
}

namespace wide {
const DctWide& dctWide() {
  static const DctWide m;
  return m;
}
}  // namespace wide

namespace {

using wide::StackPlanes;
using wide::forEachColumn;

// The same four lanes wide.
struct NarrowRow {
  const StackPlanes& f;
  int depth;
  int64_t row;
  float blocks[kDepth][64];
  v4f stack[kDepth];

  void operator()(int32_t c) {
    const float s = 1.f / static_cast<float>(depth);
    const int32_t W = f.W;
    // Each block owns depth consecutive offsets, each the index y × W + x of a patch's top left
    // pixel in the plane.
    const uint32_t* off = f.offsets + (static_cast<std::size_t>(row) * f.ncols + c) * depth;
    for (int n = 0; n < depth; ++n) patchDct(f.plane + off[n], W, blocks[n]);
    // Four coefficients at a time; each lane is whtShrinkBlock of one coefficient.
    for (int q = 0; q < 64; q += 4) {
      for (int n = 0; n < depth; ++n) stack[n] = load4(blocks[n] + q);
      shrinkStackv(stack, depth, f.T, s);
      for (int n = 0; n < depth; ++n) store4(blocks[n] + q, stack[n]);
    }
    for (int n = 0; n < depth; ++n) patchIdct(blocks[n]);
    // Each pixel receives its blocks in block order, as a pixel-by-pixel pass would add them.
    for (int n = 0; n < depth; ++n)
      for (int py = 0; py < 8; ++py) {
        // Moves the position from the plane's stride W to the stride S of the sums: with W = 100
        // and S = 104, offset 305 is row 3, column 5, and lands at 317.
        const std::size_t at = (off[n] / W + static_cast<std::size_t>(py)) * static_cast<std::size_t>(f.S) + off[n] % W;
        for (int h = 0; h < 8; h += 4) {
          const v4f w = load4(kaiserWindow8 + py * 8 + h);
          store4(f.numerator + at + h, load4(f.numerator + at + h) + w * load4(blocks[n] + py * 8 + h));
          // A null weight plane means that just the weighted pixels are summed.
          if (f.weight) store4(f.weight + at + h, load4(f.weight + at + h) + w);
        }
      }
  }
};

void filterRows(const StackPlanes& f, int depth, int64_t row, int32_t pc) {
  if (const wide::Kernels* k = wideKernels()) {
    k->filterRows(f, depth, row, pc);
    return;
  }
  NarrowRow visit{f, depth, row, {}, {}};
  forEachColumn(f.ncols, pc, visit);
}

}  // namespace

// The request is combined with the processor check, so asking for the kernels on a machine without
// AVX2 leaves the four-lane code in use.
void useWideKernels(bool on) { wideChoice().on = on && wideKernelsAvailable(); }

bool wideKernelsAvailable() { return hasAvx2(); }

bool avx512KernelsAvailable() { return hasAvx512(); }

void useAvx512Kernels(bool on) { wideChoice().avx512 = on && avx512KernelsAvailable(); }

// Finds the patches most like each reference patch of one row and writes their plane offsets,
// which the filter and aggregation steps then read. It compares 256 candidates, or 64 at even
// offsets when depth is kFastDepth.
void denoiseStackRowsVec::operator()(int64_t r) const {
  const int32_t y = ys[static_cast<std::size_t>(r)];
  float win[kWindow * kWindow];
  float dist[256];
  std::uint64_t keys[kDepth];
  const bool fast = depth == kFastDepth;
  for (int32_t c = 0; c < ncols; ++c) {
    const int32_t x = xs[static_cast<std::size_t>(c)];
    // The search window starts eight pixels above and left of the reference, so positions in xs
    // and ys must be at least 8.
    const float* top = plane + static_cast<std::ptrdiff_t>(y - 8) * W + (x - 8);
    float ref[64];
    int count = fast ? 64 : 256;
    const wide::Kernels* k = wideKernels();
    const bool wide = k != nullptr;
    if (wide) {
      // The eight-lane kernels read the window in the plane itself.
      for (int j = 0; j < 8; ++j) std::memcpy(ref + j * 8, top + static_cast<std::ptrdiff_t>(8 + j) * W + 8, 8 * sizeof(float));
      k->distances(top, W, ref, fast, dist);
    } else {
      for (int j = 0; j < kWindow; ++j) std::memcpy(win + j * kWindow, top + static_cast<std::ptrdiff_t>(j) * W, kWindow * sizeof(float));
      for (int j = 0; j < 8; ++j) std::memcpy(ref + j * 8, win + (8 + j) * kWindow + 8, 8 * sizeof(float));
    }
    if (!wide && !fast) {
      // Visiting index of (dx, dy): (dy / 4) × 64 + dx × 4 + dy mod 4.
      for (int dy = 0; dy < 16; ++dy)
        for (int q = 0; q < 4; ++q) {
          v4f d = splat(0.f);
          for (int j = 0; j < 8; ++j) d += rowDistance(win + (dy + j) * kWindow + 4 * q, ref + j * 8);
          // For example dx = 5, dy = 6 is stored at 64 + 20 + 2 = 86, which the decoding below
          // turns back into the same offset.
          for (int l = 0; l < 4; ++l) dist[(dy / 4) * 64 + (4 * q + l) * 4 + dy % 4] = d[l];
        }
      count = 256;
    } else if (!wide) {
      // Even offsets only, visiting index (dy / 2) × 8 + dx / 2.
      for (int dy = 0; dy < 16; dy += 2)
        for (int q = 0; q < 2; ++q) {
          // d0 covers the columns 8q to 8q + 3 and d1 the next four.
          v4f d0 = splat(0.f), d1 = splat(0.f);
          for (int j = 0; j < 8; ++j) {
            d0 += rowDistance(win + (dy + j) * kWindow + 8 * q, ref + j * 8);
            d1 += rowDistance(win + (dy + j) * kWindow + 8 * q + 4, ref + j * 8);
          }
          // Lanes 0 and 2 of each vector are the even columns.
          dist[(dy / 2) * 8 + 4 * q + 0] = d0[0];
          dist[(dy / 2) * 8 + 4 * q + 1] = d0[2];
          dist[(dy / 2) * 8 + 4 * q + 2] = d1[0];
          dist[(dy / 2) * 8 + 4 * q + 3] = d1[2];
        }
      count = 64;
    }
    // The depth − 1 smallest keys (distance bits, then visiting index), in order.
    const int keep = depth - 1;
    int ranked[kDepth];
    // The wide ranking may return false; the scalar selection below then ranks the same distances.
    const bool wideRanked =
        wide && (fast ? k->smallestOf64(dist, keep, ranked) : k->smallestOf256(dist, keep, ranked));
    if (wideRanked) {
      // Only the index is filled in here, since the distance half of a key is not read again after
      // the ranking.
      for (int n = 0; n < keep; ++n) keys[n] = std::uint32_t(ranked[n]);
    } else {
      int kept = 0;
      for (int i = 0; i < count; ++i) {
        // With the index in the low half, equal distances are ordered by visiting index, so the
        // choice of patches does not depend on chance.
        const std::uint64_t key = (std::uint64_t(floatBits(dist[i])) << 32) | std::uint32_t(i);
        if (kept == keep && !(key < keys[keep - 1])) continue;
        // Insertion into a sorted list: while it has room it grows by one, and once full the
        // largest key is dropped.
        int j = kept < keep ? kept++ : keep - 1;
        for (; j > 0 && keys[j - 1] > key; --j) keys[j] = keys[j - 1];
        keys[j] = key;
      }
    }

    uint32_t* out = offsets + (static_cast<std::size_t>(r) * ncols + c) * depth;
    // The reference comes first in its stack; aggregateBlocksRows takes the position of its window
    // from this entry.
    out[0] = static_cast<uint32_t>(y * W + x);
    for (int n = 1; n < depth; ++n) {
      const auto vi = static_cast<int>(keys[n - 1] & 0xffffffffu);
      int dx, dy;
      if (!fast) {
        // Undoes the visiting index: 86 gives dy = 4 + 2 = 6 and dx = 22 / 4 = 5.
        dy = (vi / 64) * 4 + vi % 4;
        dx = (vi % 64) / 4;
      } else {
        dy = (vi / 8) * 2;
        dx = (vi % 8) * 2;
      }
      out[n] = static_cast<uint32_t>((y - 8 + dy) * W + (x - 8 + dx));
    }
  }
}

// Handles the block rows pr, pr + 5, pr + 10 and so on. At a spacing of five pixels these lie 25
// pixels apart, more than the 23 rows that a block's patches can span, so different k add to
// separate parts of the sums. A sumStride of 0 means that the sums share the plane's stride.
void filterStackRowsVec::operator()(int64_t k) const {
  filterRows(StackPlanes{ncols, offsets, plane, W, numerator, weight, T, sumStride > 0 ? sumStride : W}, depth, 5 * k + pr,
             pc);
}

void filterStackPhase::operator()(int64_t k) const {
  const int32_t row = kStep * static_cast<int32_t>(k) + pr;
  if (row >= nrows) return;
  const StackPlanes f{ncols, offsets, plane, W, numerator, weight, T, sumStride};
  const int32_t last = nrows - 1;
  // An appended last row breaks that spacing: it can lie 4 × 5 + 1 = 21 pixels from the row five
  // before it, and their patches then overlap. One call therefore does both, alternating between
  // them for each column phase, which also fixes the order in which floats are added.
  if (lastRowAppended && last >= kStep && row == last - kStep) {
    for (int32_t pc = 0; pc < kStep; ++pc) {
      filterRows(f, depth, row, pc);
      filterRows(f, depth, last, pc);
    }
    return;
  }
  filterRows(f, depth, row, -1);
}

// Gives the number of calls for phase pr. With 11 rows and kStep 5, phase 0 has the rows 0, 5 and
// 10; if row 10 was appended, the call for row 5 includes it and the count is 2. The row left out
// is the phase's last, so the remaining k still run from 0 without a gap.
int32_t filterStackPhase::count(int32_t nrows, int32_t pr, bool lastRowAppended) {
  const int32_t rows = nrows > pr ? (nrows - pr + kStep - 1) / kStep : 0;
  // The appended last row goes with the row five before it.
  const bool taken = lastRowAppended && nrows - 1 >= kStep && (nrows - 1) % kStep == pr;
  return rows - (taken ? 1 : 0);
}

void patchDctRows::operator()(int64_t y) const {
  const float* row = plane + y * W;
  // A patch's spectrum is stored at its plane index times kSpectrum, so stackShrinkRows can look
  // it up directly from an offset.
  float* out = spectra + y * W * kSpectrum;
  for (int32_t x = 0; x < positions; ++x) patchDct(row + x, W, out + std::ptrdiff_t(x) * kSpectrum);
}

// Runs after patchDctRows has filled the spectra of the patches named in offsets. It gathers one
// coefficient from all patches of a block, shrinks that column and stores it back by patch, the
// layout patchIdctRows expects.
void stackShrinkRows::operator()(int64_t r) const {
  const float T = stackThreshold(a, b, kDepth);
  const float s = 1.f / static_cast<float>(kDepth);
  float v[kDepth], filtered[kDepth];
  for (int32_t c = 0; c < ncols; ++c) {
    const std::size_t block = static_cast<std::size_t>(r) * static_cast<std::size_t>(ncols) + static_cast<std::size_t>(c);
    const uint32_t* off = offsets + block * kDepth;
    float* stack = stacks + block * kStackFloats;
    for (int k = 0; k < kSpectrum; ++k) {
      for (int n = 0; n < kDepth; ++n) v[n] = spectra[std::size_t(off[n]) * kSpectrum + std::size_t(k)];
      whtShrinkBlock(v, T, s, filtered);
      for (int n = 0; n < kDepth; ++n) stack[n * kSpectrum + k] = filtered[n];
    }
  }
}

// Turns the shrunken spectra into pixels in place, so it belongs between stackShrinkRows and
// aggregateBlocksRows and must run once per stack. stride counts patches, not floats.
void patchIdctRows::operator()(int64_t r) const {
  float* first = stacks + r * stride * kSpectrum;
  for (int32_t i = 0; i < patches; ++i) patchIdct(first + std::ptrdiff_t(i) * kSpectrum);
}

// Adds the filtered patches of some blocks of one row to the shared sums. Each block's window is
// copied out, added to and copied back before the next block starts, because neighbouring windows
// may overlap.
void aggregateBlocksRows::operator()(int64_t k) const {
  const int64_t row = kStep * k + pr;
  float window[kWindow][kWindow][2];
  for (int32_t i = 0; i < blocks; ++i) {
    const std::size_t block = std::size_t(row) * std::size_t(ncols) + std::size_t(kStep * i + pc);
    const uint32_t* off = offsets + block * kDepth;
    const float* stack = stacks + block * kStackFloats;
    const int32_t xr = int32_t(off[0]) % W, yr = int32_t(off[0]) / W;
    // Sum and weight are interleaved, two floats a pixel, hence the factor 2.
    float* top = numDenom + (std::ptrdiff_t(yr - 8) * W + (xr - 8)) * 2;
    for (int j = 0; j < kWindow; ++j) std::memcpy(window[j], top + std::ptrdiff_t(j) * W * 2, sizeof window[j]);
    // Patch by patch: each pixel receives the patches in their order, as in the fast form,
    // whose vectors add a patch's row at a time.
    for (int n = 0; n < kDepth; ++n) {
      const int32_t xn = int32_t(off[n] % uint32_t(W)), yn = int32_t(off[n] / uint32_t(W));
      for (int py = 0; py < 8; ++py)
        for (int px = 0; px < 8; ++px) {
          const float w = kaiserWindow8[py * 8 + px];
          // Offsets found by denoiseStackRowsVec give 0 to 22 here, so the clamp leaves them
          // unchanged; it keeps any other offset from writing outside the local window.
          const int cx = std::clamp(xn - xr + 8 + px, 0, kWindow - 1);
          const int cy = std::clamp(yn - yr + 8 + py, 0, kWindow - 1);
          window[cy][cx][0] += w * stack[n * kSpectrum + py * 8 + px];
          window[cy][cx][1] += w;
        }
    }
    for (int j = 0; j < kWindow; ++j) std::memcpy(top + std::ptrdiff_t(j) * W * 2, window[j], sizeof window[j]);
  }
}

// Final step, once all patches are added: turns the weighted sums into means. Pixels that no patch
// reached have weight 0 and keep the value already in plane.
void divideSums(const float* numerator, const float* weight, float* plane, int64_t count) {
  if (const wide::Kernels* k = wideKernels()) {
    k->divideSums(numerator, weight, plane, count);
    return;
  }
  for (int64_t i = 0; i < count; ++i)
    if (weight[i] > 0.f) plane[i] = numerator[i] / weight[i];
}


}  // namespace xkral::bm
