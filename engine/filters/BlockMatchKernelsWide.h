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
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "engine/filters/BlockMatchKernels.h"

namespace xkral::bm::wide {

typedef float v8f __attribute__((vector_size(32)));
typedef int32_t v8i __attribute__((vector_size(32)));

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
  DctWide() {
    for (int n = 0; n < 8; ++n)
      for (int k = 0; k < 8; ++k) {
        col[n][k] = kDct8Matrix[k * 8 + n];
        row[n][k] = kDct8Matrix[n * 8 + k];
      }
  }
};
const DctWide& dctWide();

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
  void (*distances)(const float* win, std::ptrdiff_t stride, const float* ref, bool fast, float* dist);
  bool (*smallestOf64)(const float* dist, int keep, int* out);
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
// would come back as zeros and is left as it is: the caller treats it as zero.
XKRAL_WIDE_INLINE unsigned shrinkStackw(v8f* v, int depth, float T, float s) {
  whtStackw(v, depth);
  const v8f t = splat8(T);
  v8i any = v8i{0, 0, 0, 0, 0, 0, 0, 0};
#pragma GCC unroll 16
  for (int n = 0; n < depth; ++n) {
    const v8i keep = t < v[n] * v[n];
    v[n] = reinterpret_cast<v8f>(reinterpret_cast<v8i>(v[n]) & keep);
    any |= keep;
  }
  const auto lanes = static_cast<unsigned>(__builtin_ia32_movmskps256(reinterpret_cast<v8f>(any)));
  if (!lanes) return 0;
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

// The stacks of one row of references, eight lanes wide. The stack depth is a constant, so the
// stack stays in registers and its loops unroll.
template <int Depth>
struct WideRow {
  const StackPlanes& f;
  int64_t row;
  const DctWide& m;
  float blocks[Depth][64];
  v8f stack[Depth];

  XKRAL_WIDE void operator()(int32_t c) {
    const float s = 1.f / static_cast<float>(Depth);
    const uint32_t* off = f.offsets + (static_cast<std::size_t>(row) * f.ncols + c) * Depth;
    // The reference is nearly always among its own candidates: its transform is copied.
    for (int n = 0; n < Depth; ++n)
      if (n > 0 && off[n] == off[0])
        std::memcpy(blocks[n], blocks[0], sizeof blocks[0]);
      else
        patchDctWide(m, f.plane + off[n], f.W, blocks[n]);
    // Most coefficients of a stack are zeroed: the rows and columns holding some survivor.
    unsigned rows = 0, columns = 0;
#pragma GCC unroll 8
    for (int q = 0; q < 64; q += 8) {
#pragma GCC unroll 16
      for (int n = 0; n < Depth; ++n) stack[n] = load8(blocks[n] + q);
      const unsigned lanes = shrinkStackw(stack, Depth, f.T, s);
      if (!lanes) continue;
      rows |= 1u << (q / 8);
      columns |= lanes;
#pragma GCC unroll 16
      for (int n = 0; n < Depth; ++n) store8(blocks[n] + q, stack[n]);
    }
    int vs[8], us[8];
    const int nv = bitList(rows, vs), nu = bitList(columns, us);
    if (nv == 0)
      std::memset(blocks, 0, sizeof blocks);
    else
      for (int n = 0; n < Depth; ++n) patchIdctSparse(m, blocks[n], vs, nv, us, nu);
    for (int n = 0; n < Depth; ++n)
#pragma GCC unroll 8
      for (int py = 0; py < 8; ++py) {
        const std::size_t at = static_cast<std::size_t>(off[n]) + static_cast<std::size_t>(py) * f.W;
        const v8f w = load8(kaiserWindow8 + py * 8);
        store8(f.numerator + at, load8(f.numerator + at) + w * load8(blocks[n] + py * 8));
        if (f.weight) store8(f.weight + at, load8(f.weight + at) + w);
      }
  }
};

template <int Depth>
XKRAL_WIDE void filterRowsWide(const StackPlanes& f, int64_t row, int32_t pc) {
  WideRow<Depth> visit{f, row, dctWide(), {}, {}};
  forEachColumn(f.ncols, pc, visit);
}

// The candidate distances of the reference whose 24 x 24 window is `win` (rows `stride`
// apart), in visiting order.
XKRAL_WIDE void distances(const float* win, std::ptrdiff_t stride, const float* ref, bool fast, float* dist) {
  if (!fast) {
    for (int dy = 0; dy < 16; ++dy)
      for (int q = 0; q < 2; ++q) {
        v8f d = splat8(0.f);
#pragma GCC unroll 16
        for (int j = 0; j < 8; ++j) d += rowDistance8(win + (dy + j) * stride + 8 * q, ref + j * 8);
#pragma GCC unroll 16
        for (int l = 0; l < 8; ++l) dist[(dy / 4) * 64 + (8 * q + l) * 4 + dy % 4] = d[l];
      }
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
  typedef uint32_t v8u __attribute__((vector_size(32)));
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

}  // namespace

extern const Kernels kernels{filterRows, distances, smallestOf64, divideSums};

}  // namespace xkral::bm::XKRAL_BM_NS

#endif  // XKRAL_BM_NS
