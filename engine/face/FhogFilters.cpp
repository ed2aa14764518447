// The filter scan of one pyramid level.
//
// dlib filters the whole level with each separable filter in turn (a row pass into a
// level-sized scratch plane, then a column pass added into the response), four columns per
// instruction in a plain x86-64 build. Here each band of output rows runs every filter over
// just the rows it needs, so the scratch stays in cache and the bands run side by side, eight
// columns per instruction (sixteen with AVX-512, two of dlib's groups side by side). Every
// response value gets the same products and additions in the same order as in dlib (three
// running sums per group of eight columns, one for the columns after the last group), so it
// is the same float; the file is built without fused multiply-adds.
#include "engine/face/FhogFilters.h"

#include <algorithm>
#include <cstddef>

#include <immintrin.h>

#include "engine/face/DetectionStop.h"
#include "engine/image/ProcessorFeatures.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

#define XKRAL_FILTER_AVX2 __attribute__((target("avx2")))
#define XKRAL_FILTER_AVX512 __attribute__((target("avx2,avx512f")))

using Plane = dlib::array2d<float>;
using Features = dlib::array<Plane>;
using Pyramid = dlib::frontal_face_detector::image_scanner_type::pyramid_type;

bool haveAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2") != 0;
  return yes;
}

// G groups of eight outputs side by side, each sum over k of at[g * 8 + k * step] * taps[k] in
// dlib's three running sums; side by side, the additions of one group need not wait for each
// other's results. Taps > 0 fixes the filter length at compile time.
template <int G, long Taps>
XKRAL_FILTER_AVX2 __attribute__((always_inline)) inline void groupSums(const float* at, long step, const float* taps, long size, __m256* sums) {
  const long n = Taps > 0 ? Taps : size;
  __m256 t[G], t2[G], t3[G];
  _Pragma("GCC unroll 4") for (int g = 0; g < G; ++g) t[g] = t2[g] = t3[g] = _mm256_setzero_ps();
  long k = 0;
  _Pragma("GCC unroll 4") for (; k < n - 2; k += 3) {
    const __m256 a = _mm256_set1_ps(taps[k]);
    const __m256 b = _mm256_set1_ps(taps[k + 1]);
    const __m256 c = _mm256_set1_ps(taps[k + 2]);
    const float* p = at + k * step;
    _Pragma("GCC unroll 4") for (int g = 0; g < G; ++g) {
      t[g] = _mm256_add_ps(t[g], _mm256_mul_ps(_mm256_loadu_ps(p + g * 8), a));
      t2[g] = _mm256_add_ps(t2[g], _mm256_mul_ps(_mm256_loadu_ps(p + step + g * 8), b));
      t3[g] = _mm256_add_ps(t3[g], _mm256_mul_ps(_mm256_loadu_ps(p + 2 * step + g * 8), c));
    }
  }
  for (; k < n; ++k) {
    const __m256 a = _mm256_set1_ps(taps[k]);
    _Pragma("GCC unroll 4") for (int g = 0; g < G; ++g) t[g] = _mm256_add_ps(t[g], _mm256_mul_ps(_mm256_loadu_ps(at + k * step + g * 8), a));
  }
  _Pragma("GCC unroll 4") for (int g = 0; g < G; ++g) sums[g] = _mm256_add_ps(t[g], _mm256_add_ps(t2[g], t3[g]));
}

// out[c] = sum over k of in[c - first + k] * taps[k], for c in [first, last).
template <long Taps>
XKRAL_FILTER_AVX2 void rowPass(const float* in, float* out, long first, long last, const float* taps, long size) {
  constexpr int kWide = 4;
  __m256 sums[kWide];
  long c = first;
  for (; c + 8 * (kWide - 1) < last - 7; c += 8 * kWide) {
    groupSums<kWide, Taps>(in + (c - first), 1, taps, size, sums);
    for (int g = 0; g < kWide; ++g) _mm256_storeu_ps(out + c + 8 * g, sums[g]);
  }
  for (; c < last - 7; c += 8) {
    groupSums<1, Taps>(in + (c - first), 1, taps, size, sums);
    _mm256_storeu_ps(out + c, sums[0]);
  }
  for (; c < last; ++c) {
    float t = 0;
    for (long k = 0; k < size; ++k) t += in[c - first + k] * taps[k];
    out[c] = t;
  }
}

// out[c] (=, or += when adding) sum over m of rows[m * stride + c] * taps[m], for c in [first, last).
template <long Taps>
XKRAL_FILTER_AVX2 void columnPass(const float* rows, long stride, float* out, long first, long last, const float* taps,
                                  long size, bool adding) {
  constexpr int kWide = 4;
  __m256 sums[kWide];
  auto put = [&](long at, __m256 t) XKRAL_FILTER_AVX2 {
    if (adding) t = _mm256_add_ps(t, _mm256_loadu_ps(out + at));
    _mm256_storeu_ps(out + at, t);
  };
  long c = first;
  for (; c + 8 * (kWide - 1) < last - 7; c += 8 * kWide) {
    groupSums<kWide, Taps>(rows + c, stride, taps, size, sums);
    for (int g = 0; g < kWide; ++g) put(c + 8 * g, sums[g]);
  }
  for (; c < last - 7; c += 8) {
    groupSums<1, Taps>(rows + c, stride, taps, size, sums);
    put(c, sums[0]);
  }
  for (; c < last; ++c) {
    float t = 0;
    for (long m = 0; m < size; ++m) t += rows[m * stride + c] * taps[m];
    out[c] = adding ? out[c] + t : t;
  }
}

// The same sums sixteen columns (two of dlib's groups) a vector.
template <int G, long Taps>
XKRAL_FILTER_AVX512 __attribute__((always_inline)) inline void groupSums16(const float* at, long step, const float* taps, long size,
                                                                         __m512* sums) {
  const long n = Taps > 0 ? Taps : size;
  __m512 t[G], t2[G], t3[G];
  _Pragma("GCC unroll 4") for (int g = 0; g < G; ++g) t[g] = t2[g] = t3[g] = _mm512_setzero_ps();
  long k = 0;
  _Pragma("GCC unroll 4") for (; k < n - 2; k += 3) {
    const __m512 a = _mm512_set1_ps(taps[k]);
    const __m512 b = _mm512_set1_ps(taps[k + 1]);
    const __m512 c = _mm512_set1_ps(taps[k + 2]);
    const float* p = at + k * step;
    _Pragma("GCC unroll 4") for (int g = 0; g < G; ++g) {
      t[g] = _mm512_add_ps(t[g], _mm512_mul_ps(_mm512_loadu_ps(p + g * 16), a));
      t2[g] = _mm512_add_ps(t2[g], _mm512_mul_ps(_mm512_loadu_ps(p + step + g * 16), b));
      t3[g] = _mm512_add_ps(t3[g], _mm512_mul_ps(_mm512_loadu_ps(p + 2 * step + g * 16), c));
    }
  }
  for (; k < n; ++k) {
    const __m512 a = _mm512_set1_ps(taps[k]);
    _Pragma("GCC unroll 4") for (int g = 0; g < G; ++g) t[g] = _mm512_add_ps(t[g], _mm512_mul_ps(_mm512_loadu_ps(at + k * step + g * 16), a));
  }
  _Pragma("GCC unroll 4") for (int g = 0; g < G; ++g) sums[g] = _mm512_add_ps(t[g], _mm512_add_ps(t2[g], t3[g]));
}

// Where dlib's groups of eight columns from `first` end: the columns after it take its
// one-column form.
inline long groupsEnd(long first, long last) { return last - first < 8 ? first : first + (last - first) / 8 * 8; }

// rowPass with sixteen columns a vector, then a group of eight and the one-column tail as
// there.
template <long Taps>
XKRAL_FILTER_AVX512 void rowPass16(const float* in, float* out, long first, long last, const float* taps, long size) {
  constexpr int kWide = 4;
  const long groups = groupsEnd(first, last);
  __m512 sums[kWide];
  long c = first;
  for (; c + 16 * kWide <= groups; c += 16 * kWide) {
    groupSums16<kWide, Taps>(in + (c - first), 1, taps, size, sums);
    for (int g = 0; g < kWide; ++g) _mm512_storeu_ps(out + c + 16 * g, sums[g]);
  }
  for (; c + 16 <= groups; c += 16) {
    groupSums16<1, Taps>(in + (c - first), 1, taps, size, sums);
    _mm512_storeu_ps(out + c, sums[0]);
  }
  __m256 eight[1];
  for (; c + 8 <= groups; c += 8) {
    groupSums<1, Taps>(in + (c - first), 1, taps, size, eight);
    _mm256_storeu_ps(out + c, eight[0]);
  }
  for (; c < last; ++c) {
    float t = 0;
    for (long k = 0; k < size; ++k) t += in[c - first + k] * taps[k];
    out[c] = t;
  }
}

template <long Taps>
XKRAL_FILTER_AVX512 void columnPass16(const float* rows, long stride, float* out, long first, long last,
                                      const float* taps, long size, bool adding) {
  constexpr int kWide = 4;
  const long groups = groupsEnd(first, last);
  __m512 sums[kWide];
  auto put = [&](long at, __m512 t) XKRAL_FILTER_AVX512 {
    if (adding) t = _mm512_add_ps(t, _mm512_loadu_ps(out + at));
    _mm512_storeu_ps(out + at, t);
  };
  long c = first;
  for (; c + 16 * kWide <= groups; c += 16 * kWide) {
    groupSums16<kWide, Taps>(rows + c, stride, taps, size, sums);
    for (int g = 0; g < kWide; ++g) put(c + 16 * g, sums[g]);
  }
  for (; c + 16 <= groups; c += 16) {
    groupSums16<1, Taps>(rows + c, stride, taps, size, sums);
    put(c, sums[0]);
  }
  __m256 eight[1];
  for (; c + 8 <= groups; c += 8) {
    groupSums<1, Taps>(rows + c, stride, taps, size, eight);
    __m256 t = eight[0];
    if (adding) t = _mm256_add_ps(t, _mm256_loadu_ps(out + c));
    _mm256_storeu_ps(out + c, t);
  }
  for (; c < last; ++c) {
    float t = 0;
    for (long m = 0; m < size; ++m) t += rows[m * stride + c] * taps[m];
    out[c] = adding ? out[c] + t : t;
  }
}

// Whether the bank is one this scan handles the way dlib would: separable filters, all of one
// size, over planes at least that size.
bool scannable(const Features& features, const FhogFilterBank& bank, long& rowTaps, long& columnTaps) {
  const unsigned long separable = bank.num_separable_filters();
  if (separable == 0 || bank.filters.empty() || bank.row_filters.size() != features.size()) return false;
  // dlib's own choice between its two ways of filtering.
  if (double(separable) > double(bank.filters.size()) * double(std::min(bank.filters[0].nr(), bank.filters[0].nc())) / 3.0)
    return false;
  rowTaps = -1;
  columnTaps = -1;
  for (std::size_t i = 0; i < bank.row_filters.size(); ++i) {
    if (bank.row_filters[i].size() != bank.col_filters[i].size()) return false;
    for (std::size_t j = 0; j < bank.row_filters[i].size(); ++j) {
      if (rowTaps < 0) {
        rowTaps = bank.row_filters[i][j].size();
        columnTaps = bank.col_filters[i][j].size();
      }
      if (bank.row_filters[i][j].size() != rowTaps || bank.col_filters[i][j].size() != columnTaps) return false;
    }
  }
  if (rowTaps <= 0 || columnTaps <= 0) return false;
  const long rows = features[0].nr();
  const long cols = features[0].nc();
  for (const Plane& plane : features)
    if (plane.nr() != rows || plane.nc() != cols) return false;
  return rows - (columnTaps - 1) > 0 && cols - (rowTaps - 1) > 0;
}

}  // namespace

bool& fhogFilterAvx512() {
  static bool on = processorHasAvx512();
  return on;
}

void scanFhogLevel(const dlib::array<Features>& level, const FhogFilterBank& bank, double threshold, long boxRows,
                   long boxCols, int cellSize, int rowsPadding, int colsPadding, FhogCandidates& candidates,
                   long bandRows) {
  candidates.clear();
  const dlib::default_fhog_feature_extractor extractor;
  long rowTaps = 0;
  long columnTaps = 0;
  if (level.size() != 1 || !haveAvx2() || !scannable(level[0], bank, rowTaps, columnTaps)) {
    dlib::impl::detect_from_fhog_pyramid<Pyramid>(level, extractor, bank, threshold, boxRows, boxCols, cellSize,
                                                  rowsPadding, colsPadding, candidates);
    return;
  }
  const Features& features = level[0];
  const long cols = features[0].nc();
  // The same border as dlib's: the response is defined where the whole filter fits.
  const long firstRow = columnTaps / 2;
  const long firstCol = rowTaps / 2;
  const long lastRow = features[0].nr() - (columnTaps - 1) / 2;
  const long lastCol = cols - (rowTaps - 1) / 2;
  bandRows = std::max(bandRows, 1L);
  const long bands = (lastRow - firstRow + bandRows - 1) / bandRows;

  // The frontal detector's filters are 10 x 10.
  const bool wide = fhogFilterAvx512() && processorHasAvx512();
  const auto rowRun = wide ? (rowTaps == 10 ? &rowPass16<10> : &rowPass16<0>) : (rowTaps == 10 ? &rowPass<10> : &rowPass<0>);
  const auto columnRun = wide ? (columnTaps == 10 ? &columnPass16<10> : &columnPass16<0>)
                              : (columnTaps == 10 ? &columnPass<10> : &columnPass<0>);

  std::vector<FhogCandidates> found(static_cast<std::size_t>(bands));
  parallelFor(std::int64_t(bands), [&](std::int64_t band) {
    throwIfFaceDetectionsStopped();
    const long begin = firstRow + long(band) * bandRows;
    const long end = std::min(lastRow, begin + bandRows);
    const long scratchRows = end - begin + columnTaps - 1;
    std::vector<float> scratch(std::size_t(scratchRows * cols));
    std::vector<float> response(std::size_t((end - begin) * cols));
    bool first = true;
    for (std::size_t i = 0; i < bank.row_filters.size(); ++i) {
      const Plane& plane = features[i];
      for (std::size_t j = 0; j < bank.row_filters[i].size(); ++j) {
        const float* rowFilter = &bank.row_filters[i][j](0);
        const float* columnFilter = &bank.col_filters[i][j](0);
        // Output row r reads the row pass of plane rows r - firstRow ... r - firstRow + taps - 1.
        for (long s = 0; s < scratchRows; ++s)
          rowRun(&plane[begin - firstRow + s][0], &scratch[std::size_t(s * cols)], firstCol, lastCol, rowFilter, rowTaps);
        for (long r = begin; r < end; ++r)
          columnRun(&scratch[std::size_t((r - begin) * cols)], cols, &response[std::size_t((r - begin) * cols)], firstCol,
                    lastCol, columnFilter, columnTaps, !first);
        first = false;
      }
    }
    const Pyramid pyramid;
    FhogCandidates& out = found[std::size_t(band)];
    for (long r = begin; r < end; ++r) {
      const float* row = &response[std::size_t((r - begin) * cols)];
      for (long c = firstCol; c < lastCol; ++c) {
        if (row[c] >= threshold) {
          dlib::rectangle rect = extractor.feats_to_image(dlib::centered_rect(dlib::point(c, r), boxCols, boxRows), cellSize,
                                                          rowsPadding, colsPadding);
          rect = pyramid.rect_up(rect, 0);
          out.emplace_back(row[c], rect);
        }
      }
    }
  });
  for (FhogCandidates& part : found) candidates.insert(candidates.end(), part.begin(), part.end());
  std::sort(candidates.rbegin(), candidates.rend(), dlib::impl::compare_pair_rect);
}

}  // namespace xkral
