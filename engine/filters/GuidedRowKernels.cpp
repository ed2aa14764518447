// engine/filters/GuidedRowKernels.cpp: the box mean steps of the guided filter over rows, one
// value at a time and eight lanes at a time.
//
// The eight-lane forms hold a column's eight rows in one AVX2 vector while the window sums go
// along the rows, and turn eight columns into eight rows with one transposition, so that the
// coefficients and results go straight into their rows. AVX2 without FMA: nothing is fused,
// every lane takes the plain form's operations.
#include "engine/filters/GuidedRowKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>

#include "engine/filters/GuidedFilter.h"
#include "engine/filters/Transpose8.h"
#include "engine/image/ProcessorFeatures.h"

namespace xkral {

namespace {

constexpr int32_t kLanes = kGuidedBlockRows;

inline float valueOf(float v, bool square) { return square ? v * v : v; }

// ---- one value at a time ----

void columnSumsNarrow(const GuidedColumnRun& run) {
  for (int32_t c = 0; c < run.count; ++c) {
    float s = run.sums[c];
    float* lane = run.lanes + std::size_t(c) * kLanes;
    for (int32_t k = 0; k < run.rows; ++k) {
      lane[k] = s;
      if (k < run.moves) {
        const float e = valueOf(run.enter[k][c], run.square), l = valueOf(run.leave[k][c], run.square);
        s = run.plane ? s + (e - l) : (s - l) + e;
      }
    }
    for (int32_t k = run.rows; k < kLanes; ++k) lane[k] = lane[run.rows - 1];
    run.sums[c] = s;
  }
}

// The means of column j of both planes, lane by lane; ax and ay carry the window sums.
inline void meansNarrow(const GuidedRowRun& run, int32_t j, float* ax, float* ay, float* mx, float* my) {
  const float* x = run.x;
  const float* y = run.y;
  if (run.copy) {
    for (int32_t k = 0; k < kLanes; ++k) {
      mx[k] = x[run.lane[j] + k];
      my[k] = y[run.lane[j] + k];
    }
    return;
  }
  if (j == 0) {
    for (int32_t k = 0; k < kLanes; ++k) ax[k] = ay[k] = 0.f;
    for (int32_t w = 0; w < run.side; ++w)
      for (int32_t k = 0; k < kLanes; ++k) {
        ax[k] += x[run.lane[w] + k];
        ay[k] += y[run.lane[w] + k];
      }
  } else {
    const int32_t leave = run.lane[j - 1], enter = run.lane[j - 1 + run.side];
    for (int32_t k = 0; k < kLanes; ++k) {
      ax[k] = (ax[k] - x[leave + k]) + x[enter + k];
      ay[k] = (ay[k] - y[leave + k]) + y[enter + k];
    }
  }
  for (int32_t k = 0; k < kLanes; ++k) {
    mx[k] = ax[k] * run.factor;
    my[k] = ay[k] * run.factor;
  }
}

void coefficientRunNarrow(const GuidedRowRun& run, float e2, float* const* a, float* const* b) {
  float ax[kLanes], ay[kLanes], m[kLanes], q[kLanes];
  for (int32_t j = 0; j < run.width; ++j) {
    meansNarrow(run, j, ax, ay, m, q);
    for (int32_t k = 0; k < run.rows; ++k) guidedCoefficients(m[k], q[k], e2, a[k][j], b[k][j]);
  }
}

void resultRunNarrow(const GuidedRowRun& run, const float* const* input, float* const* out) {
  float ax[kLanes], ay[kLanes], ma[kLanes], mb[kLanes];
  for (int32_t j = 0; j < run.width; ++j) {
    meansNarrow(run, j, ax, ay, ma, mb);
    for (int32_t k = 0; k < run.rows; ++k) out[k][j] = ma[k] * input[k][j] + mb[k];
  }
}

// ---- eight lanes at a time ----

#define XKRAL_AVX2 __attribute__((target("avx2")))
#define XKRAL_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

XKRAL_AVX2_INLINE __m256 valueOf8(__m256 v, bool square) { return square ? _mm256_mul_ps(v, v) : v; }

// Columns of one run of the sums: the block's rows of them stay in the first level cache.
constexpr int32_t kColumnRun = 256;

template <bool Square, bool Plane>
XKRAL_AVX2 void columnSumsWide(const GuidedColumnRun& run) {
  // Row after row along a run of columns, so that every row is read front to back, then the
  // run's rows into lanes.
  alignas(32) float rows[kLanes][kColumnRun];
  const float* from[kLanes];  // the rows past the block's repeat its last
  for (int32_t k = 0; k < kLanes; ++k) from[k] = rows[std::min(k, run.rows - 1)];
  const int32_t whole = run.count / 8 * 8;
  for (int32_t c0 = 0; c0 < whole; c0 += kColumnRun) {
    const int32_t c1 = std::min(whole, c0 + kColumnRun), n = c1 - c0;
    for (int32_t c = 0; c < n; c += 8) _mm256_store_ps(rows[0] + c, _mm256_loadu_ps(run.sums + c0 + c));
    for (int32_t k = 0; k < run.moves; ++k) {
      // The last row's sums move on into the running sums.
      float* to = k + 1 < run.rows ? rows[k + 1] : run.sums + c0;
      const float* at = rows[k];
      const float* enter = run.enter[k] + c0;
      const float* leave = run.leave[k] + c0;
      for (int32_t c = 0; c < n; c += 8) {
        const __m256 s = _mm256_load_ps(at + c);
        const __m256 e = valueOf8(_mm256_loadu_ps(enter + c), Square);
        const __m256 l = valueOf8(_mm256_loadu_ps(leave + c), Square);
        _mm256_storeu_ps(to + c, Plane ? _mm256_add_ps(s, _mm256_sub_ps(e, l)) : _mm256_add_ps(_mm256_sub_ps(s, l), e));
      }
    }
    float* lanes = run.lanes + std::size_t(c0) * kLanes;
    for (int32_t c = 0; c < n; c += 8, lanes += 8 * kLanes) {
      __m256 v[kLanes] = {_mm256_load_ps(from[0] + c), _mm256_load_ps(from[1] + c), _mm256_load_ps(from[2] + c),
                          _mm256_load_ps(from[3] + c), _mm256_load_ps(from[4] + c), _mm256_load_ps(from[5] + c),
                          _mm256_load_ps(from[6] + c), _mm256_load_ps(from[7] + c)};
      transpose8(v);
      for (int32_t j = 0; j < 8; ++j) _mm256_storeu_ps(lanes + j * kLanes, v[j]);
    }
  }
  int32_t c = whole;
  if (c < run.count) {
    GuidedColumnRun rest = run;
    rest.count = run.count - c;
    for (int32_t k = 0; k < run.rows; ++k) {
      rest.enter[k] = run.enter[k] ? run.enter[k] + c : nullptr;
      rest.leave[k] = run.leave[k] ? run.leave[k] + c : nullptr;
    }
    rest.sums = run.sums + c;
    rest.lanes = run.lanes + std::size_t(c) * kLanes;
    columnSumsNarrow(rest);
  }
}

// The means of both planes along the block's rows, eight columns at a time: group(j, count,
// mx, my) takes those of columns [j, j + count), one vector of the block's rows a column.
template <class Group>
XKRAL_AVX2_INLINE void means8(const GuidedRowRun& run, const Group& group) {
  const float* x = run.x;
  const float* y = run.y;
  const int32_t* lane = run.lane;
  const __m256 f = _mm256_set1_ps(run.factor);
  __m256 ax = _mm256_setzero_ps(), ay = _mm256_setzero_ps();
  if (!run.copy)
    for (int32_t w = 0; w < run.side; ++w) {
      ax = _mm256_add_ps(ax, _mm256_loadu_ps(x + lane[w]));
      ay = _mm256_add_ps(ay, _mm256_loadu_ps(y + lane[w]));
    }
  __m256 mx[8], my[8];
  for (int32_t j0 = 0; j0 < run.width; j0 += 8) {
    const int32_t count = std::min(8, run.width - j0);
    if (run.copy) {
      for (int32_t i = 0; i < count; ++i) {
        mx[i] = _mm256_loadu_ps(x + lane[j0 + i]);
        my[i] = _mm256_loadu_ps(y + lane[j0 + i]);
      }
    } else {
      for (int32_t i = 0; i < count; ++i) {
        const int32_t j = j0 + i;
        if (j > 0) {
          const int32_t leave = lane[j - 1], enter = lane[j - 1 + run.side];
          ax = _mm256_add_ps(_mm256_sub_ps(ax, _mm256_loadu_ps(x + leave)), _mm256_loadu_ps(x + enter));
          ay = _mm256_add_ps(_mm256_sub_ps(ay, _mm256_loadu_ps(y + leave)), _mm256_loadu_ps(y + enter));
        }
        mx[i] = _mm256_mul_ps(ax, f);
        my[i] = _mm256_mul_ps(ay, f);
      }
    }
    for (int32_t i = count; i < 8; ++i) mx[i] = my[i] = _mm256_setzero_ps();
    group(j0, count, mx, my);
  }
}

// Rows k < n of eight (or `count` < 8) columns from j of the transposed vectors into rows[k].
XKRAL_AVX2_INLINE void putRows(const __m256* v, int32_t n, int32_t count, float* const* rows, int32_t j) {
  if (count == 8) {
    for (int32_t k = 0; k < n; ++k) _mm256_storeu_ps(rows[k] + j, v[k]);
    return;
  }
  alignas(32) float row[8];
  for (int32_t k = 0; k < n; ++k) {
    _mm256_store_ps(row, v[k]);
    std::copy_n(row, count, rows[k] + j);
  }
}

XKRAL_AVX2 void coefficientRunWide(const GuidedRowRun& run, float e2, float* const* a, float* const* b) {
  const __m256 e = _mm256_set1_ps(e2), zero = _mm256_setzero_ps();
  means8(run, [&](int32_t j0, int32_t count, __m256* m, __m256* q) XKRAL_AVX2 {
    // guidedCoefficients, lane by lane, into m (a) and q (b)
    for (int32_t i = 0; i < 8; ++i) {
      __m256 var = _mm256_sub_ps(q[i], _mm256_mul_ps(m[i], m[i]));
      var = _mm256_and_ps(var, _mm256_cmp_ps(var, zero, _CMP_GT_OQ));
      const __m256 d = _mm256_add_ps(var, e);
      const __m256 av = _mm256_and_ps(_mm256_div_ps(var, d), _mm256_cmp_ps(d, zero, _CMP_GT_OQ));
      q[i] = _mm256_sub_ps(m[i], _mm256_mul_ps(av, m[i]));
      m[i] = av;
    }
    transpose8(m);
    transpose8(q);
    putRows(m, run.rows, count, a, j0);
    putRows(q, run.rows, count, b, j0);
  });
}

XKRAL_AVX2 void resultRunWide(const GuidedRowRun& run, const float* const* input, float* const* out) {
  means8(run, [&](int32_t j0, int32_t count, __m256* ma, __m256* mb) XKRAL_AVX2 {
    transpose8(ma);
    transpose8(mb);
    if (count == 8) {
      for (int32_t k = 0; k < run.rows; ++k)
        _mm256_storeu_ps(out[k] + j0, _mm256_add_ps(_mm256_mul_ps(ma[k], _mm256_loadu_ps(input[k] + j0)), mb[k]));
      return;
    }
    alignas(32) float av[8], bv[8];
    for (int32_t k = 0; k < run.rows; ++k) {
      _mm256_store_ps(av, ma[k]);
      _mm256_store_ps(bv, mb[k]);
      for (int32_t i = 0; i < count; ++i) out[k][j0 + i] = av[i] * input[k][j0 + i] + bv[i];
    }
  });
}

}  // namespace

bool& guidedRowKernelsWide() {
  static bool on = processorHasAvx2();
  return on;
}

void guidedStartSums(const float* const* rows, int32_t n, int32_t count, bool square, float* sums) {
  std::fill(sums, sums + count, 0.f);
  for (int32_t k = 0; k < n; ++k)
    for (int32_t c = 0; c < count; ++c) sums[c] += valueOf(rows[k][c], square);
}

void guidedColumnSums(const GuidedColumnRun& run) {
  if (run.count <= 0 || run.rows <= 0) return;
  if (guidedRowKernelsWide() && processorHasAvx2()) {
    if (run.square)
      run.plane ? columnSumsWide<true, true>(run) : columnSumsWide<true, false>(run);
    else
      run.plane ? columnSumsWide<false, true>(run) : columnSumsWide<false, false>(run);
    return;
  }
  columnSumsNarrow(run);
}

void guidedColumnValues(const float* const* rows, int32_t n, int32_t count, bool square, float* lanes) {
  for (int32_t c = 0; c < count; ++c) {
    float* lane = lanes + std::size_t(c) * kLanes;
    for (int32_t k = 0; k < n; ++k) lane[k] = valueOf(rows[k][c], square);
    for (int32_t k = n; k < kLanes; ++k) lane[k] = lane[n - 1];
  }
}

void guidedCoefficientRun(const GuidedRowRun& run, float e2, float* const* a, float* const* b) {
  if (run.width <= 0 || run.rows <= 0) return;
  if (guidedRowKernelsWide() && processorHasAvx2())
    coefficientRunWide(run, e2, a, b);
  else
    coefficientRunNarrow(run, e2, a, b);
}

void guidedResultRun(const GuidedRowRun& run, const float* const* input, float* const* out) {
  if (run.width <= 0 || run.rows <= 0) return;
  if (guidedRowKernelsWide() && processorHasAvx2())
    resultRunWide(run, input, out);
  else
    resultRunNarrow(run, input, out);
}

}  // namespace xkral
