// engine/filters/BlockMatchKernelsWide.h: the eight-lane kernels of the block-matching
// denoiser, one source for each instruction set they are built for. The includer defines
// XKRAL_BM_TARGET (a target attribute string) and XKRAL_BM_NS (the namespace of that build) and
// includes this once; the build's kernels are then XKRAL_BM_NS::kernels.
//
// Every lane does the same single-precision multiplies and adds, in the same order, as the
// four-lane code of BlockMatchKernels.cpp. A target that has FMA must be compiled with
// -ffp-contract=off, or a multiply and an add would fuse and round once.
#ifndef XKRAL_BM_WIDE_SHARED
#define XKRAL_BM_WIDE_SHARED

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "engine/filters/BlockMatchKernels.h"

namespace xkral::bm::wide {

typedef float v8f __attribute__((vector_size(32)));
typedef int32_t v8i __attribute__((vector_size(32)));
typedef uint32_t v8u __attribute__((vector_size(32)));

// A lane permute of one eight-lane vector; each compiler spells it its own way.
#if defined(__clang__)
#define XKRAL_BM_SHUFFLE8(v, ...) __builtin_shufflevector((v), (v), __VA_ARGS__)
#else
#define XKRAL_BM_SHUFFLE8(v, ...) __builtin_shuffle((v), xkral::bm::wide::v8i{__VA_ARGS__})
#endif

// Columns of the DCT matrix (frequencies 0..7 in the lanes) and its rows.
struct DctWide {
  float col[8][8];
  float row[8][8];
  float col2[8][16];  // col and row twice over, for two blocks side by side
  float row2[8][16];
  DctWide() {
    for (int n = 0; n < 8; ++n)
      for (int k = 0; k < 8; ++k) {
        col[n][k] = col2[n][k] = col2[n][8 + k] = kDct8Matrix[k * 8 + n];
        row[n][k] = row2[n][k] = row2[n][8 + k] = kDct8Matrix[n * 8 + k];
      }
  }
};
const DctWide& dctWide();

// For each set of eight lanes (bits), its lanes in rising order, then zeros.
struct CompressLanes {
  uint8_t lanes[256][8];
};
constexpr CompressLanes makeCompressLanes() {
  CompressLanes t{};
  for (int m = 0; m < 256; ++m) {
    int n = 0;
    for (int l = 0; l < 8; ++l)
      if (m >> l & 1) t.lanes[m][n++] = static_cast<uint8_t>(l);
  }
  return t;
}
inline constexpr CompressLanes kCompressLanes = makeCompressLanes();

// The set bits of `bits` (below 256) in rising order; their number.
inline int bitList(unsigned bits, int* out) {
  int n = 0;
  for (; bits; bits &= bits - 1) out[n++] = __builtin_ctz(bits);
  return n;
}

// What the filtering of stacks reads and writes.
struct StackPlanes {
  int32_t ncols;
  const uint32_t* offsets;
  const float* plane;
  int32_t W;
  float* numerator;
  float* weight;
  float T;
  int32_t S;  // the sums' row stride
};

// The columns of a row: a phase row's (pc, pc + 5, ...), or with pc < 0 every column in the
// order of 2 (c mod 5) + c / 5: of two columns less than five apart (whose windows overlap),
// the one of the lower phase comes first.
template <class Visit>
inline void forEachColumn(int32_t ncols, int32_t pc, Visit& visit) {
  if (pc >= 0) {
    for (int32_t c = pc; c < ncols; c += kStep) visit(c);
    return;
  }
  const int32_t groups = (ncols + kStep - 1) / kStep;
  for (int32_t t = 0; t < 2 * (kStep - 1) + groups; ++t)
    for (int32_t p = 0; p < kStep; ++p) {
      const int32_t g = t - 2 * p, c = kStep * g + p;
      if (g >= 0 && c < ncols) visit(c);
    }
}

// One build's kernels.
struct Kernels {
  void (*filterRows)(const StackPlanes& f, int depth, int64_t row, int32_t pc);
  /** The candidate distances of one reference (256, or 64 for the fast search) in visiting
   *  order. */
  void (*distances)(const float* win, std::ptrdiff_t stride, const float* ref, bool fast, float* dist);
  bool (*smallestOf64)(const float* dist, int keep, int* out);
  bool (*smallestOf256)(const float* dist, int keep, int* out);
  void (*divideSums)(const float* num, const float* den, float* plane, int64_t count);
};

}  // namespace xkral::bm::wide

namespace xkral::bm::avx2 {
extern const wide::Kernels kernels;
}
namespace xkral::bm::avx512 {
extern const wide::Kernels kernels;
}

#endif  // XKRAL_BM_WIDE_SHARED

#ifdef XKRAL_BM_NS

#ifndef XKRAL_BM_LANES
#define XKRAL_BM_LANES 8
#endif

namespace xkral::bm::XKRAL_BM_NS {

using namespace xkral::bm::wide;

namespace {

#define XKRAL_WIDE __attribute__((target(XKRAL_BM_TARGET)))
#define XKRAL_WIDE_INLINE __attribute__((target(XKRAL_BM_TARGET), always_inline)) inline

XKRAL_WIDE_INLINE v8f load8(const float* p) {
  v8f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
XKRAL_WIDE_INLINE void store8(float* p, v8f v) { std::memcpy(p, &v, sizeof v); }
XKRAL_WIDE_INLINE v8f splat8(float x) { return v8f{x, x, x, x, x, x, x, x}; }

#if XKRAL_BM_LANES == 16
typedef float v16f __attribute__((vector_size(64)));
typedef int32_t v16i __attribute__((vector_size(64)));

XKRAL_WIDE_INLINE v16f load16(const float* p) {
  v16f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
XKRAL_WIDE_INLINE v16f splat16(float x) { return v16f{x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x}; }
#endif

XKRAL_WIDE_INLINE v8f rowDistance8(const float* win, const float* ref) {
  v8f s[8];
#pragma GCC unroll 16
  for (int k = 0; k < 8; ++k) {
    const v8f d = load8(win + k) - splat8(ref[k]);
    s[k] = d * d;
  }
  return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}

XKRAL_WIDE_INLINE void wht4w(v8f& x0, v8f& x1, v8f& x2, v8f& x3) {
  const v8f a = x0 + x1, b = x0 - x1, c = x2 + x3, d = x2 - x3;
  x0 = a + c;
  x1 = b + d;
  x2 = a - c;
  x3 = b - d;
}

XKRAL_WIDE_INLINE void whtStackw(v8f* v, int depth) {
  if (depth == kFastDepth) {
#pragma GCC unroll 16
    for (int i = 0; i < 4; ++i) {
      const v8f a = v[i] + v[4 + i], b = v[i] - v[4 + i];
      v[i] = a;
      v[4 + i] = b;
    }
    wht4w(v[0], v[1], v[2], v[3]);
    wht4w(v[4], v[5], v[6], v[7]);
    return;
  }
#pragma GCC unroll 16
  for (int i = 0; i < 4; ++i) wht4w(v[i], v[4 + i], v[8 + i], v[12 + i]);
#pragma GCC unroll 16
  for (int g = 0; g < 4; ++g) wht4w(v[4 * g], v[4 * g + 1], v[4 * g + 2], v[4 * g + 3]);
}

// The lanes (frequencies) of which some coefficient survives, as bits. With none, the stack
// would come back as zeros and is left as it is: the caller treats it as zero. `same`: only the
// stack's sum (v[0] after the forward transform) survives anywhere; the inverse transform of it
// gives every block that value, bit for bit (the butterflies add and subtract only +0 to it),
// so v[0] alone is scaled and holds the result of every block.
XKRAL_WIDE_INLINE unsigned shrinkStackw(v8f* v, int depth, float T, float s, bool& same) {
  whtStackw(v, depth);
  const v8f t = splat8(T);
  v8i first = v8i{0, 0, 0, 0, 0, 0, 0, 0}, others = first;
#pragma GCC unroll 16
  for (int n = 0; n < depth; ++n) {
    const v8i keep = t < v[n] * v[n];
    v[n] = reinterpret_cast<v8f>(reinterpret_cast<v8i>(v[n]) & keep);
    (n == 0 ? first : others) |= keep;
  }
  const auto rest = static_cast<unsigned>(__builtin_ia32_movmskps256(reinterpret_cast<v8f>(others)));
  const auto lanes = rest | static_cast<unsigned>(__builtin_ia32_movmskps256(reinterpret_cast<v8f>(first)));
  same = rest == 0;
  if (!lanes) return 0;
  if (same) {
    v[0] = splat8(s) * v[0];
    return lanes;
  }
  whtStackw(v, depth);
  const v8f sv = splat8(s);
#pragma GCC unroll 16
  for (int n = 0; n < depth; ++n) v[n] = sv * v[n];
  return lanes;
}

XKRAL_WIDE_INLINE void patchDctWide(const DctWide& m, const float* block, int32_t stride, float* out) {
  float t[64];
#pragma GCC unroll 16
  for (int y = 0; y < 8; ++y) {
    const float* x = block + static_cast<std::ptrdiff_t>(y) * stride;
    v8f acc = load8(m.col[0]) * splat8(x[0]);
#pragma GCC unroll 16
    for (int n = 1; n < 8; ++n) acc += load8(m.col[n]) * splat8(x[n]);
    store8(t + y * 8, acc);
  }
#pragma GCC unroll 16
  for (int v = 0; v < 8; ++v) {
    v8f acc = splat8(kDct8Matrix[v * 8]) * load8(t);
#pragma GCC unroll 16
    for (int y = 1; y < 8; ++y) acc += splat8(kDct8Matrix[v * 8 + y]) * load8(t + y * 8);
    store8(out + v * 8, acc);
  }
}

// The inverse transform (rows, then columns, as patchIdct) of a block whose coefficients
// outside rows vs[0..nv) and columns us[0..nu) are zero (nv, nu >= 1): the terms of those
// zeros are left out. A zero term changes a sum at most in the sign of a zero result, and
// such a zero adds nothing to the aggregation: the sums are bit for bit the full transform's.
XKRAL_WIDE_INLINE void patchIdctSparse(const DctWide& m, float* c, const int* vs, int nv, const int* us, int nu) {
  // Eight independent sums side by side in each stage; rows outside vs are worked out but unused.
  v8f t[8];
  {
    const v8f r = load8(m.row[us[0]]);
#pragma GCC unroll 8
    for (int v = 0; v < 8; ++v) t[v] = r * splat8(c[v * 8 + us[0]]);
  }
  for (int j = 1; j < nu; ++j) {
    const v8f r = load8(m.row[us[j]]);
#pragma GCC unroll 8
    for (int v = 0; v < 8; ++v) t[v] += r * splat8(c[v * 8 + us[j]]);
  }
  v8f out[8];
  {
    const v8f tv = t[vs[0]];
#pragma GCC unroll 8
    for (int y = 0; y < 8; ++y) out[y] = splat8(kDct8Matrix[vs[0] * 8 + y]) * tv;
  }
  for (int i = 1; i < nv; ++i) {
    const v8f tv = t[vs[i]];
#pragma GCC unroll 8
    for (int y = 0; y < 8; ++y) out[y] += splat8(kDct8Matrix[vs[i] * 8 + y]) * tv;
  }
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) store8(c + y * 8, out[y]);
}

// Adds eight lanes into a row of sums at `at` (a multiple of eight columns from the row's
// start), rotated right by `shift` lanes: the lanes before shift go to the next eight columns.
// Every other column gets +0, which leaves a sum as it is: the sums start at +0 and so never
// hold −0.
XKRAL_WIDE_INLINE void addRotated(float* at, __m256i rotation, v8i first, v8f x) {
  const v8f r = reinterpret_cast<v8f>(_mm256_permutevar8x32_ps(reinterpret_cast<__m256>(x), rotation));
  store8(at, load8(at) + reinterpret_cast<v8f>(reinterpret_cast<v8i>(r) & first));
  store8(at + 8, load8(at + 8) + reinterpret_cast<v8f>(reinterpret_cast<v8i>(r) & ~first));
}

// Adds a stack's filtered blocks, weighted by the Kaiser window, into the numerator (and the
// window's weights into the weights, where they are summed): block by block in stack order,
// as the pixel-by-pixel definition does. The blocks of a stack overlap at every offset; each
// block row is added as two aligned groups of eight columns of its sums row (the same groups
// for every block), so that a load waits only for the store of the same group before it,
// which hands its value on, instead of for stores it partly overlaps. The +0 columns lie
// within the rows of the reference's window, at most 7 columns beyond it, which no other
// reference of the run reaches; a group that would pass the end of the sums row (only when
// they are not padded, see sumsStride) is added column by column.
// With `zeros` the blocks are all zero and only the weights are added (+0 changes no sum); with
// `same` block 0 stands for every block.
XKRAL_WIDE_INLINE void addStack(const StackPlanes& f, const uint32_t* off, const float (*blocks)[64], int depth,
                                bool zeros, bool same) {
  if (zeros && !f.weight) return;
  const int step = same ? 0 : 1;
  const std::ptrdiff_t W = f.W, S = f.S;
  // Each block's group and shift in the sums, before any block is added: the stores' addresses
  // are then known early, and the loads of the next block are not taken ahead of a store to
  // the same place (which costs a restart). y = floor((d + 0.5) / W) exactly: the fraction is
  // at least 0.5 / W from an integer, far more than the product's error.
  const double inverse = 1.0 / double(W);
  std::ptrdiff_t at[kDepth];
  int shifts[kDepth];
  bool tail = false;
  for (int n = 0; n < depth; ++n) {
    const std::ptrdiff_t d = off[n];
    const auto y = static_cast<std::ptrdiff_t>((double(d) + 0.5) * inverse);
    const std::ptrdiff_t x = d - y * W, group = x & ~std::ptrdiff_t(7);
    at[n] = y * S + group;
    shifts[n] = static_cast<int>(x - group);
    tail |= group + 16 > S;
  }
  if (tail) {
    for (int n = 0; n < depth; ++n)
      for (int py = 0; py < 8; ++py)
        for (int px = 0; px < 8; ++px) {
          const std::ptrdiff_t i = at[n] + py * S + shifts[n] + px;
          const float w = kaiserWindow8[py * 8 + px];
          if (!zeros) f.numerator[i] = f.numerator[i] + w * blocks[n * step][py * 8 + px];
          if (f.weight) f.weight[i] = f.weight[i] + w;
        }
    return;
  }
  const v8i lanes = v8i{0, 1, 2, 3, 4, 5, 6, 7};
  for (int n = 0; n < depth; ++n) {
    const int shift = shifts[n];
    const v8i rot = (lanes - shift) & 7;
    const __m256i rotation = reinterpret_cast<__m256i>(rot);
    const v8i first = lanes >= shift;
    float* num = f.numerator + at[n];
    float* wt = f.weight + (f.weight ? at[n] : 0);
#pragma GCC unroll 8
    for (int py = 0; py < 8; ++py) {
      const v8f w = load8(kaiserWindow8 + py * 8);
      if (!zeros) addRotated(num + py * S, rotation, first, w * load8(blocks[n * step] + py * 8));
      if (f.weight) addRotated(wt + py * S, rotation, first, w);
    }
  }
}

// Asks for the window columns of the references ahead of the ones being filtered: a row's
// windows reach 24 rows of three planes, one page apart each, more streams than the hardware
// follows, so without this nearly every new column of a window waits for memory.
struct WindowPrefetch {
  static constexpr int32_t kLead = 12;  // columns of references ahead
  const StackPlanes& f;
  int64_t row;
  int depth;
  int32_t done = -1;  // the last column of references asked for
  XKRAL_WIDE_INLINE void column(int32_t c, int32_t from, int32_t width) const {
    const std::ptrdiff_t W = f.W, S = f.S;
    const std::ptrdiff_t at = f.offsets[(static_cast<std::size_t>(row) * f.ncols + c) * depth];
    const std::ptrdiff_t y = at / W - 8, x = at % W - 8 + from;
    for (int j = 0; j < kWindow; ++j)
      for (int32_t i = 0; i < width; i += 16) {
        __builtin_prefetch(f.plane + (y + j) * W + x + i);
        __builtin_prefetch(f.numerator + (y + j) * S + x + i, 1);
        if (f.weight) __builtin_prefetch(f.weight + (y + j) * S + x + i, 1);
      }
  }
  // Before filtering column c: every column up to c + kLead asked for, the first one whole,
  // each later one's last five pixels of every row (the rest is its left neighbour's).
  XKRAL_WIDE_INLINE void before(int32_t c) {
    const int32_t last = std::min(c + kLead, f.ncols - 1);
    for (; done < last; ++done) {
      if (done < 0)
        column(0, 0, kWindow);
      else
        column(done + 1, kWindow - kStep, kStep);
    }
  }
};

// The stacks of one row of references, eight lanes wide. The stack depth is a constant, so the
// stack stays in registers and its loops unroll.
template <int Depth>
struct WideRow {
  const StackPlanes& f;
  int64_t row;
  const DctWide& m;
  float blocks[Depth][64];
  v8f stack[Depth];
  WindowPrefetch ahead;

  XKRAL_WIDE void operator()(int32_t c) {
    ahead.before(c);
    const float s = 1.f / static_cast<float>(Depth);
    const uint32_t* off = f.offsets + (static_cast<std::size_t>(row) * f.ncols + c) * Depth;
    // The reference is nearly always among its own candidates: its transform is copied.
    for (int n = 0; n < Depth; ++n)
      if (n > 0 && off[n] == off[0])
        std::memcpy(blocks[n], blocks[0], sizeof blocks[0]);
      else
        patchDctWide(m, f.plane + off[n], f.W, blocks[n]);
    // Most coefficients of a stack are zeroed: the rows and columns holding some survivor.
    // When only the stack's sum survives in a row of coefficients, that row is the same for
    // every filtered block: it is kept in block 0 alone, and when that holds for every row with
    // survivors, block 0 is the whole filtered stack (one inverse transform instead of Depth).
    unsigned rows = 0, columns = 0, shared = 0;
#pragma GCC unroll 8
    for (int q = 0; q < 64; q += 8) {
#pragma GCC unroll 16
      for (int n = 0; n < Depth; ++n) stack[n] = load8(blocks[n] + q);
      bool same = false;
      const unsigned lanes = shrinkStackw(stack, Depth, f.T, s, same);
      if (!lanes) continue;
      rows |= 1u << (q / 8);
      columns |= lanes;
      if (same) {
        shared |= 1u << (q / 8);
        store8(blocks[0] + q, stack[0]);
        continue;
      }
#pragma GCC unroll 16
      for (int n = 0; n < Depth; ++n) store8(blocks[n] + q, stack[n]);
    }
    const bool same = shared == rows;
    if (!same)
      for (unsigned b = shared; b; b &= b - 1) {
        const int q = 8 * __builtin_ctz(b);
        for (int n = 1; n < Depth; ++n) store8(blocks[n] + q, load8(blocks[0] + q));
      }
    int vs[8], us[8];
    const int nv = bitList(rows, vs), nu = bitList(columns, us);
    if (nv > 0)
      for (int n = 0; n < (same ? 1 : Depth); ++n) patchIdctSparse(m, blocks[n], vs, nv, us, nu);
    addStack(f, off, blocks, Depth, nv == 0, same);
  }
};

#if XKRAL_BM_LANES == 16
// The same sixteen lanes wide: two blocks side by side in the transforms (block n in lanes 0 to
// 7, block n + 1 in lanes 8 to 15), two rows of coefficients in the shrinkage. Every lane does
// the arithmetic of the eight-lane form in its order.
XKRAL_WIDE_INLINE v16f join(v8f a, v8f b) {
  return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
XKRAL_WIDE_INLINE v8f lowHalf(v16f v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7); }
XKRAL_WIDE_INLINE v8f highHalf(v16f v) { return __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15); }

// Lane k of each half, in all the lanes of that half.
struct HalfLanes {
  int32_t index[8][16];
  constexpr HalfLanes() : index() {
    for (int k = 0; k < 8; ++k)
      for (int l = 0; l < 16; ++l) index[k][l] = l < 8 ? k : 8 + k;
  }
};
inline constexpr HalfLanes kHalfLanes{};
XKRAL_WIDE_INLINE v16f halfLane(v16f v, int k) {
  const __m512i index = _mm512_loadu_si512(kHalfLanes.index[k]);
  return reinterpret_cast<v16f>(_mm512_maskz_permutexvar_ps(0xffff, index, reinterpret_cast<__m512>(v)));
}

XKRAL_WIDE_INLINE void patchDctPair(const DctWide& m, const float* a, const float* b, int32_t stride, float* outA,
                                    float* outB) {
  v16f t[8];
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * stride;
    const v16f x = join(load8(a + at), load8(b + at));
    v16f acc = load16(m.col2[0]) * halfLane(x, 0);
#pragma GCC unroll 8
    for (int n = 1; n < 8; ++n) acc += load16(m.col2[n]) * halfLane(x, n);
    t[y] = acc;
  }
#pragma GCC unroll 8
  for (int v = 0; v < 8; ++v) {
    v16f acc = splat16(kDct8Matrix[v * 8]) * t[0];
#pragma GCC unroll 8
    for (int y = 1; y < 8; ++y) acc += splat16(kDct8Matrix[v * 8 + y]) * t[y];
    store8(outA + v * 8, lowHalf(acc));
    store8(outB + v * 8, highHalf(acc));
  }
}

XKRAL_WIDE_INLINE void patchIdctSparsePair(const DctWide& m, float* a, float* b, const int* vs, int nv, const int* us,
                                           int nu) {
  v16f c[8], t[8];
#pragma GCC unroll 8
  for (int v = 0; v < 8; ++v) c[v] = join(load8(a + v * 8), load8(b + v * 8));
  {
    const v16f r = load16(m.row2[us[0]]);
#pragma GCC unroll 8
    for (int v = 0; v < 8; ++v) t[v] = r * halfLane(c[v], us[0]);
  }
  for (int j = 1; j < nu; ++j) {
    const v16f r = load16(m.row2[us[j]]);
#pragma GCC unroll 8
    for (int v = 0; v < 8; ++v) t[v] += r * halfLane(c[v], us[j]);
  }
  v16f out[8];
  {
    const v16f tv = t[vs[0]];
#pragma GCC unroll 8
    for (int y = 0; y < 8; ++y) out[y] = splat16(kDct8Matrix[vs[0] * 8 + y]) * tv;
  }
  for (int i = 1; i < nv; ++i) {
    const v16f tv = t[vs[i]];
#pragma GCC unroll 8
    for (int y = 0; y < 8; ++y) out[y] += splat16(kDct8Matrix[vs[i] * 8 + y]) * tv;
  }
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) {
    store8(a + y * 8, lowHalf(out[y]));
    store8(b + y * 8, highHalf(out[y]));
  }
}

XKRAL_WIDE_INLINE void wht4x(v16f& x0, v16f& x1, v16f& x2, v16f& x3) {
  const v16f a = x0 + x1, b = x0 - x1, c = x2 + x3, d = x2 - x3;
  x0 = a + c;
  x1 = b + d;
  x2 = a - c;
  x3 = b - d;
}

XKRAL_WIDE_INLINE void whtStackx(v16f* v, int depth) {
  if (depth == kFastDepth) {
#pragma GCC unroll 16
    for (int i = 0; i < 4; ++i) {
      const v16f a = v[i] + v[4 + i], b = v[i] - v[4 + i];
      v[i] = a;
      v[4 + i] = b;
    }
    wht4x(v[0], v[1], v[2], v[3]);
    wht4x(v[4], v[5], v[6], v[7]);
    return;
  }
#pragma GCC unroll 16
  for (int i = 0; i < 4; ++i) wht4x(v[i], v[4 + i], v[8 + i], v[12 + i]);
#pragma GCC unroll 16
  for (int g = 0; g < 4; ++g) wht4x(v[4 * g], v[4 * g + 1], v[4 * g + 2], v[4 * g + 3]);
}

// shrinkStackw on sixteen lanes: the lanes of which some coefficient survives, as bits, and
// whether only the stack's sum survives.
XKRAL_WIDE_INLINE unsigned shrinkStackx(v16f* v, int depth, float T, float s, bool& same) {
  whtStackx(v, depth);
  const __m512 t = reinterpret_cast<__m512>(splat16(T));
  unsigned first = 0, others = 0;
#pragma GCC unroll 16
  for (int n = 0; n < depth; ++n) {
    const __mmask16 keep = _mm512_cmp_ps_mask(t, reinterpret_cast<__m512>(v[n] * v[n]), _CMP_LT_OQ);
    v[n] = reinterpret_cast<v16f>(_mm512_maskz_mov_ps(keep, reinterpret_cast<__m512>(v[n])));
    (n == 0 ? first : others) |= keep;
  }
  const unsigned any = first | others;
  same = others == 0;
  if (!any) return 0;
  if (same) {
    v[0] = splat16(s) * v[0];
    return any;
  }
  whtStackx(v, depth);
  const v16f sv = splat16(s);
#pragma GCC unroll 16
  for (int n = 0; n < depth; ++n) v[n] = sv * v[n];
  return any;
}

template <int Depth>
struct WideRow16 {
  const StackPlanes& f;
  int64_t row;
  const DctWide& m;
  float blocks[Depth][64];
  v16f stack[Depth];
  WindowPrefetch ahead;

  XKRAL_WIDE void operator()(int32_t c) {
    ahead.before(c);
    const float s = 1.f / static_cast<float>(Depth);
    const uint32_t* off = f.offsets + (static_cast<std::size_t>(row) * f.ncols + c) * Depth;
    for (int n = 0; n < Depth; n += 2)
      patchDctPair(m, f.plane + off[n], f.plane + off[n + 1], f.W, blocks[n], blocks[n + 1]);
    unsigned rows = 0, columns = 0, shared = 0, groups = 0;
#pragma GCC unroll 4
    for (int q = 0; q < 64; q += 16) {
#pragma GCC unroll 16
      for (int n = 0; n < Depth; ++n) stack[n] = load16(blocks[n] + q);
      bool same = false;
      const unsigned lanes = shrinkStackx(stack, Depth, f.T, s, same);
      if (!lanes) continue;
      // A row of coefficients without survivors is left out of the inverse transform.
      rows |= ((lanes & 0xffu) ? 1u : 0u) << (q / 8) | ((lanes >> 8) ? 2u : 0u) << (q / 8);
      columns |= (lanes | lanes >> 8) & 0xffu;
      groups |= 1u << (q / 16);
      if (same) {
        // The same filtered rows for every block: kept in block 0 (see WideRow).
        shared |= 1u << (q / 16);
        std::memcpy(blocks[0] + q, &stack[0], sizeof stack[0]);
        continue;
      }
#pragma GCC unroll 16
      for (int n = 0; n < Depth; ++n) std::memcpy(blocks[n] + q, &stack[n], sizeof stack[n]);
    }
    const bool same = shared == groups;
    if (!same)
      for (unsigned b = shared; b; b &= b - 1) {
        const int q = 16 * __builtin_ctz(b);
        for (int n = 1; n < Depth; ++n) std::memcpy(blocks[n] + q, blocks[0] + q, 16 * sizeof(float));
      }
    int vs[8], us[8];
    const int nv = bitList(rows, vs), nu = bitList(columns, us);
    if (nv > 0) {
      if (same)
        patchIdctSparse(m, blocks[0], vs, nv, us, nu);
      else
        for (int n = 0; n < Depth; n += 2) patchIdctSparsePair(m, blocks[n], blocks[n + 1], vs, nv, us, nu);
    }
    addStack(f, off, blocks, Depth, nv == 0, same);
  }
};

template <int Depth>
XKRAL_WIDE void filterRowsWide(const StackPlanes& f, int64_t row, int32_t pc) {
  WideRow16<Depth> visit{f, row, dctWide(), {}, {}, {f, row, Depth}};
  forEachColumn(f.ncols, pc, visit);
}
#else
template <int Depth>
XKRAL_WIDE void filterRowsWide(const StackPlanes& f, int64_t row, int32_t pc) {
  WideRow<Depth> visit{f, row, dctWide(), {}, {}, {f, row, Depth}};
  forEachColumn(f.ncols, pc, visit);
}
#endif

// Lanes picked from two vectors (indices past the first's lanes pick from the second).
#if defined(__clang__)
#define XKRAL_BM_PICK(a, b, ...) __builtin_shufflevector((a), (b), __VA_ARGS__)
#else
#define XKRAL_BM_PICK8(a, b, ...) __builtin_shuffle((a), (b), v8i{__VA_ARGS__})
#define XKRAL_BM_PICK16(a, b, ...) __builtin_shuffle((a), (b), v16i{__VA_ARGS__})
#endif
#if defined(__clang__)
#define XKRAL_BM_PICK8 XKRAL_BM_PICK
#define XKRAL_BM_PICK16 XKRAL_BM_PICK
#endif

#if XKRAL_BM_LANES == 16
// The row distances of the sixteen candidates (dx) of one row of offsets at once.
XKRAL_WIDE_INLINE v16f rowDistance16(const float* win, const float* ref) {
  v16f s[8];
#pragma GCC unroll 16
  for (int k = 0; k < 8; ++k) {
    const v16f d = load16(win + k) - splat16(ref[k]);
    s[k] = d * d;
  }
  return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}

// The distances of the four rows of offsets of group g (dy = 4 g … 4 g + 3), in visiting order.
XKRAL_WIDE_INLINE void groupDistances(const float* win, std::ptrdiff_t stride, const float* ref, int g, float* dist) {
  v16f r[4];
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    const int dy = 4 * g + i;
    v16f d = splat16(0.f);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) d += rowDistance16(win + (dy + j) * stride, ref + j * 8);
    r[i] = d;
  }
  // Lane 4 dx + i of the group: rows 0 and 1, and 2 and 3, side by side, then those pairs.
  const v16f a0 = XKRAL_BM_PICK16(r[0], r[1], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const v16f a1 = XKRAL_BM_PICK16(r[0], r[1], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  const v16f b0 = XKRAL_BM_PICK16(r[2], r[3], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const v16f b1 = XKRAL_BM_PICK16(r[2], r[3], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  const v16f out[4] = {
      XKRAL_BM_PICK16(a0, b0, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23),
      XKRAL_BM_PICK16(a0, b0, 8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31),
      XKRAL_BM_PICK16(a1, b1, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23),
      XKRAL_BM_PICK16(a1, b1, 8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31)};
  std::memcpy(dist + 64 * g, out, sizeof out);
}
#else
XKRAL_WIDE_INLINE void groupDistances(const float* win, std::ptrdiff_t stride, const float* ref, int g, float* dist) {
  v8f r[4][2];
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i)
#pragma GCC unroll 2
    for (int q = 0; q < 2; ++q) {
      const int dy = 4 * g + i;
      v8f d = splat8(0.f);
#pragma GCC unroll 8
      for (int j = 0; j < 8; ++j) d += rowDistance8(win + (dy + j) * stride + 8 * q, ref + j * 8);
      r[i][q] = d;
    }
  // Lane 4 dx + i of the group, eight lanes (two dx) a vector.
#pragma GCC unroll 2
  for (int q = 0; q < 2; ++q) {
    const v8f a0 = XKRAL_BM_PICK8(r[0][q], r[1][q], 0, 8, 1, 9, 2, 10, 3, 11);
    const v8f a1 = XKRAL_BM_PICK8(r[0][q], r[1][q], 4, 12, 5, 13, 6, 14, 7, 15);
    const v8f b0 = XKRAL_BM_PICK8(r[2][q], r[3][q], 0, 8, 1, 9, 2, 10, 3, 11);
    const v8f b1 = XKRAL_BM_PICK8(r[2][q], r[3][q], 4, 12, 5, 13, 6, 14, 7, 15);
    float* out = dist + 64 * g + 32 * q;
    store8(out, XKRAL_BM_PICK8(a0, b0, 0, 1, 8, 9, 2, 3, 10, 11));
    store8(out + 8, XKRAL_BM_PICK8(a0, b0, 4, 5, 12, 13, 6, 7, 14, 15));
    store8(out + 16, XKRAL_BM_PICK8(a1, b1, 0, 1, 8, 9, 2, 3, 10, 11));
    store8(out + 24, XKRAL_BM_PICK8(a1, b1, 4, 5, 12, 13, 6, 7, 14, 15));
  }
}
#endif

// The candidate distances of the reference whose 24 x 24 window is `win` (rows `stride`
// apart), in visiting order. Every lane sums its rows in the order of the four-lane code.
XKRAL_WIDE void distances(const float* win, std::ptrdiff_t stride, const float* ref, bool fast, float* dist) {
  if (!fast) {
#pragma GCC unroll 1
    for (int g = 0; g < 4; ++g) groupDistances(win, stride, ref, g, dist);
    return;
  }
  // Even offsets only: with the window's even and odd columns apart, one vector holds the
  // eight even candidates of a row, each lane doing the arithmetic of the four-lane code.
  // A lane permute puts a vector's even columns in its low half and its odd ones in its high.
  float even[kWindow][kWindow / 2], odd[kWindow][kWindow / 2];
  for (int y = 0; y < kWindow; ++y)
#pragma GCC unroll 3
    for (int q = 0; q < 3; ++q) {
      const v8f v = XKRAL_BM_SHUFFLE8(load8(win + y * stride + 8 * q), 0, 2, 4, 6, 1, 3, 5, 7);
      _mm_storeu_ps(even[y] + 4 * q, _mm256_castps256_ps128(reinterpret_cast<__m256>(v)));
      _mm_storeu_ps(odd[y] + 4 * q, _mm256_extractf128_ps(reinterpret_cast<__m256>(v), 1));
    }
  for (int dy = 0; dy < 16; dy += 2) {
    v8f d = splat8(0.f);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
      const float* r = ref + j * 8;
      v8f t[8];
#pragma GCC unroll 8
      for (int k = 0; k < 8; ++k) {
        const v8f x = (k % 2 == 0 ? load8(even[dy + j] + k / 2) : load8(odd[dy + j] + k / 2)) - splat8(r[k]);
        t[k] = x * x;
      }
      d += ((t[0] + t[4]) + (t[1] + t[5])) + ((t[2] + t[6]) + (t[3] + t[7]));
    }
    store8(dist + (dy / 2) * 8, d);
  }
}

// The `keep` (< 64) smallest of 64 distances, ranked by their bits and then their visiting
// index, as visiting indices in rising rank: the ranking of the one-by-one insertion below. A
// taken distance is marked with all bits set, so a distance whose own bits are all set (a NaN)
// among the ones to rank makes this give up (false) and the caller rank one by one.
XKRAL_WIDE bool smallestOf64(const float* dist, int keep, int* out) {
  v8u v[8];
  std::memcpy(v, dist, sizeof v);
  for (int r = 0; r < keep; ++r) {
    v8u m = v[0];
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) m = m < v[k] ? m : v[k];
    m = m < XKRAL_BM_SHUFFLE8(m, 4, 5, 6, 7, 0, 1, 2, 3) ? m : XKRAL_BM_SHUFFLE8(m, 4, 5, 6, 7, 0, 1, 2, 3);
    m = m < XKRAL_BM_SHUFFLE8(m, 2, 3, 0, 1, 6, 7, 4, 5) ? m : XKRAL_BM_SHUFFLE8(m, 2, 3, 0, 1, 6, 7, 4, 5);
    m = m < XKRAL_BM_SHUFFLE8(m, 1, 0, 3, 2, 5, 4, 7, 6) ? m : XKRAL_BM_SHUFFLE8(m, 1, 0, 3, 2, 5, 4, 7, 6);
    if (m[0] == ~0u) return false;
    for (int k = 0;; ++k) {
      const auto lanes = static_cast<unsigned>(__builtin_ia32_movmskps256(reinterpret_cast<v8f>(v[k] == m)));
      if (!lanes) continue;
      const int l = __builtin_ctz(lanes);
      out[r] = 8 * k + l;
      v[k][l] = ~0u;
      break;
    }
  }
  return true;
}

XKRAL_WIDE_INLINE __m256i loadBits8(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
XKRAL_WIDE_INLINE void storeBits8(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// The ranks of `count` candidates (bits with the sign bit flipped, compared as signed
// integers; visiting indices rising), 8 NQ lanes of them: the number of candidates whose
// bits are below a candidate's, and with `Tied` also of those with the same bits before it,
// whose visiting index is lower. Without ties, the ranks below `keep` are keep different
// ones, and false when they are not. The indices of the candidates of rank below keep go in
// out in rank order.
template <int NQ, bool Tied>
XKRAL_WIDE_INLINE bool rankCandidates(const int32_t* bits, const int32_t* index, int count, int keep, int* out) {
  __m256i c[NQ], r[NQ];
#pragma GCC unroll 8
  for (int q = 0; q < NQ; ++q) {
    c[q] = loadBits8(bits + 8 * q);
    r[q] = _mm256_setzero_si256();
  }
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int j = 0; j < count; ++j) {
    const __m256i b = _mm256_set1_epi32(bits[j]);
    if (Tied) {
      const __m256i jv = _mm256_set1_epi32(j);
#pragma GCC unroll 8
      for (int q = 0; q < NQ; ++q) {
        const __m256i after = _mm256_cmpgt_epi32(_mm256_add_epi32(lanes, _mm256_set1_epi32(8 * q)), jv);
        const __m256i before = _mm256_or_si256(_mm256_cmpgt_epi32(c[q], b), _mm256_and_si256(after, _mm256_cmpeq_epi32(c[q], b)));
        r[q] = _mm256_sub_epi32(r[q], before);
      }
    } else {
#pragma GCC unroll 8
      for (int q = 0; q < NQ; ++q) r[q] = _mm256_sub_epi32(r[q], _mm256_cmpgt_epi32(c[q], b));
    }
  }
  const __m256i k = _mm256_set1_epi32(keep);
  if (!Tied) {
    // keep ranks below keep among the candidates, each a different one
    unsigned below = 0;
    __m256i seen = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int q = 0; q < NQ; ++q) {
      const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - 8 * q), lanes);
      const __m256i in = _mm256_and_si256(valid, _mm256_cmpgt_epi32(k, r[q]));
      below += static_cast<unsigned>(__builtin_popcount(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(in)))));
      seen = _mm256_or_si256(seen, _mm256_and_si256(in, _mm256_sllv_epi32(_mm256_set1_epi32(1), r[q])));
    }
    seen = _mm256_or_si256(seen, _mm256_permute2x128_si256(seen, seen, 1));
    seen = _mm256_or_si256(seen, _mm256_shuffle_epi32(seen, 0x4e));
    seen = _mm256_or_si256(seen, _mm256_shuffle_epi32(seen, 0xb1));
    if (below != static_cast<unsigned>(keep) ||
        static_cast<unsigned>(_mm256_cvtsi256_si32(seen)) != (1u << keep) - 1)
      return false;
  }
  int32_t rank[8 * NQ];
#pragma GCC unroll 8
  for (int q = 0; q < NQ; ++q) storeBits8(rank + 8 * q, _mm256_min_epi32(r[q], k));
  int ranked[kDepth + 1];  // [keep] takes the others
  for (int i = 0; i < count; ++i) ranked[rank[i]] = index[i];
  std::memcpy(out, ranked, sizeof(int) * static_cast<std::size_t>(keep));
  return true;
}

// The same for any ties: the lanes past the candidates are filled with the greatest bits first.
template <int NQ>
XKRAL_WIDE_INLINE void rankCandidates(int32_t* bits, const int32_t* index, int count, int keep, int* out) {
  for (int i = count; i < 8 * NQ; i += 8) storeBits8(bits + i, _mm256_set1_epi32(INT32_MAX));
  if (!rankCandidates<NQ, false>(bits, index, count, keep, out)) rankCandidates<NQ, true>(bits, index, count, keep, out);
}

// The `keep` (at most 16) smallest of the full search's 256 distances (in visiting order),
// ranked by their bits and then their visiting index, as visiting indices in rising rank: the
// ranking of the one-by-one insertion. The least distances of the 32 groups of every 32nd
// candidate are ranked among themselves, and the greatest of those ranked below keep bounds
// the distances to rank: at least keep of them lie at or below it, one a group, so no
// distance above it is among the keep smallest. These candidates (about 20 in a photo) are
// ranked by counting. With more than 64 of them (a flat window), this gives up (false) and the
// caller ranks one by one.
XKRAL_WIDE bool smallestOf256(const float* dist, int keep, int* out) {
  const __m256i sign = _mm256_set1_epi32(INT32_MIN);
  __m256i least[4];
#pragma GCC unroll 4
  for (int g = 0; g < 4; ++g) {
    __m256i m = loadBits8(dist + 8 * g);
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) m = _mm256_min_epu32(m, loadBits8(dist + 8 * (g + 4 * k)));
    least[g] = _mm256_xor_si256(m, sign);
  }
  int32_t leastBits[32];
#pragma GCC unroll 4
  for (int g = 0; g < 4; ++g) storeBits8(leastBits + 8 * g, least[g]);
  __m256i ranks[2][4] = {};
#pragma GCC unroll 32
  for (int j = 0; j < 32; ++j) {
    const __m256i b = _mm256_set1_epi32(leastBits[j]);
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) ranks[j % 2][g] = _mm256_sub_epi32(ranks[j % 2][g], _mm256_cmpgt_epi32(least[g], b));
  }
  const __m256i k = _mm256_set1_epi32(keep);
  __m256i bound = sign;
#pragma GCC unroll 4
  for (int g = 0; g < 4; ++g) {
    const __m256i in = _mm256_cmpgt_epi32(k, _mm256_add_epi32(ranks[0][g], ranks[1][g]));
    bound = _mm256_max_epi32(bound, _mm256_blendv_epi8(sign, least[g], in));
  }
  bound = _mm256_max_epi32(bound, _mm256_permute2x128_si256(bound, bound, 1));
  bound = _mm256_max_epi32(bound, _mm256_shuffle_epi32(bound, 0x4e));
  bound = _mm256_max_epi32(bound, _mm256_shuffle_epi32(bound, 0xb1));
  // The candidates at or below the bound, in visiting order.
  unsigned masks[32];
  int at[33];
  at[0] = 0;
#pragma GCC unroll 32
  for (int i = 0; i < 32; ++i) {
    const __m256i above = _mm256_cmpgt_epi32(_mm256_xor_si256(loadBits8(dist + 8 * i), sign), bound);
    masks[i] = ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(above))) & 0xffu;
  }
#pragma GCC unroll 32
  for (int i = 0; i < 32; ++i) at[i + 1] = at[i] + __builtin_popcount(masks[i]);
  const int count = at[32];
  if (count > 64) return false;
  int32_t bits[64 + 8], index[64 + 8];
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
#pragma GCC unroll 32
  for (int i = 0; i < 32; ++i) {
    const __m256i pick = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompressLanes.lanes[masks[i]])));
    storeBits8(bits + at[i], _mm256_permutevar8x32_epi32(_mm256_xor_si256(loadBits8(dist + 8 * i), sign), pick));
    storeBits8(index + at[i], _mm256_permutevar8x32_epi32(_mm256_add_epi32(lanes, _mm256_set1_epi32(8 * i)), pick));
  }
  if (count <= 24)
    rankCandidates<3>(bits, index, count, keep, out);
  else if (count <= 32)
    rankCandidates<4>(bits, index, count, keep, out);
  else
    rankCandidates<8>(bits, index, count, keep, out);
  return true;
}

// divideSums eight values at a time; a quotient by a weight of 0 is computed and dropped.
XKRAL_WIDE void divideSums(const float* num, const float* den, float* plane, int64_t count) {
  int64_t i = 0;
  const v8f zero = splat8(0.f);
  for (; i + 8 <= count; i += 8) {
    const v8f d = load8(den + i);
    const v8i covered = zero < d;
    const v8f q = load8(num + i) / d, old = load8(plane + i);
    store8(plane + i, reinterpret_cast<v8f>((reinterpret_cast<v8i>(q) & covered) | (reinterpret_cast<v8i>(old) & ~covered)));
  }
  for (; i < count; ++i)
    if (den[i] > 0.f) plane[i] = num[i] / den[i];
}

void filterRows(const StackPlanes& f, int depth, int64_t row, int32_t pc) {
  if (depth == kFastDepth)
    filterRowsWide<kFastDepth>(f, row, pc);
  else
    filterRowsWide<kDepth>(f, row, pc);
}

#undef XKRAL_WIDE
#undef XKRAL_WIDE_INLINE
#undef XKRAL_BM_LANES

}  // namespace

extern const Kernels kernels{filterRows, distances, smallestOf64, smallestOf256, divideSums};

}  // namespace xkral::bm::XKRAL_BM_NS

#endif  // XKRAL_BM_NS
