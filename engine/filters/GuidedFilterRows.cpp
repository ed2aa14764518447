// engine/filters/GuidedFilterRows.cpp: the plane guided filter over a sliding band of rows.
//
// Four box means as in guidedFilterPlane: of I and I² (pass 1, giving the coefficients a and
// b), then of a and b (pass 2, giving the result). Each runs down the picture in the plane
// kernel's eight column strips with that kernel's own running sums, so every value is the one
// the whole-plane filter computes. A round moves the result down by one band: it reads the
// input rows pass 1 will reach, runs pass 1 to the rows pass 2 will reach, runs pass 2 over
// the band and hands it out. Rings keep the rows the windows still reach.
#include "engine/filters/GuidedFilterRows.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <emmintrin.h>

#include "engine/filters/BoxMean.h"
#include "engine/filters/GuidedFilter.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

constexpr int32_t kBandRows = 64;

// Rows of a plane, row y in slot y mod capacity, in storage the filter owns.
class RowRing {
public:
  RowRing(float* data, int32_t width, int32_t capacity) : data_(data), width_(width), capacity_(capacity) {}
  float* row(int32_t y) const { return data_ + std::ptrdiff_t(y % capacity_) * width_; }

private:
  float* data_;
  int32_t width_;
  int32_t capacity_;
};

// Rows of a block whose window sums run side by side: two four-wide vectors per column, so
// that the running sums along a row, each a chain of dependent additions, go eight rows at
// a time instead of one.
constexpr int32_t kBlockRows = 8;

// The running column sums of one strip [first, end) of a whole-picture box mean, the same
// additions in the same order, moved down row by row: the plane kernel (boxMeanClamped in
// engine/image/Sampling.cpp) or the channel kernel of guidedFilterRGB. value(row, c) is the
// plane's value at column c of a row; rows(y) gives row y, y in range.
class StripSums {
public:
  StripSums(GuidedSums order, int32_t width, int32_t height, int32_t first, int32_t end, int32_t r)
      : order_(order), height_(height), first_(first), end_(end), r_(r) {
    if (first_ >= end_) return;
    const int32_t side = 2 * r + 1;
    // The plane kernel copies a 1 × 1 window; the channel kernel runs its sums all the same.
    if (r_ == 0 && order_ == GuidedSums::plane) return;
    const int32_t base = first - r;
    columns_.resize(std::size_t(end - first) + 2 * std::size_t(r));
    for (std::size_t k = 0; k < columns_.size(); ++k) columns_[k] = std::clamp(base + int32_t(k), 0, width - 1);
    rows_.assign(columns_.size() * kBlockRows, 0.f);
    lanes_.assign(columns_.size() * kBlockRows, 0.f);
    means_.assign(std::size_t(end - first) * kBlockRows, 0.f);
    const int64_t size = int64_t(columns_.size());
    inside_ = std::size_t(std::clamp<int64_t>(-int64_t(base), 0, size));
    insideEnd_ = std::size_t(std::clamp<int64_t>(int64_t(width) - base, int64_t(inside_), size));
    factor_ = order_ == GuidedSums::plane ? 1.0f / float(side * side)
                                          : static_cast<float>(1.0 / double(int64_t(side) * side));
  }

  template <class Rows, class Value>
  void start(const Rows& rows, const Value& value) {
    if (rows_.empty()) return;
    // Row by row rather than column by column: each column still adds its rows top down.
    float* sums = rows_.data();
    for (int32_t y = -r_; y <= r_; ++y) {
      const float* row = rows(clampRow(y));
      for (std::size_t k = 0; k < columns_.size(); ++k) sums[k] += value(row, columns_[k]);
    }
  }

  // The means of rows y0 … y0 + n − 1 (n ≤ kBlockRows) of a and b, two box means of the same
  // strip and radius, into outA and outB (row k at k × the strip's width), and both sums moved
  // on to row y0 + n. Each mean is the one the row-by-row kernel gives, bit for bit.
  template <class RowsA, class ValueA, class RowsB, class ValueB>
  static void emitPair(StripSums& a, StripSums& b, int32_t y0, int32_t n, const RowsA& rowsA, const ValueA& valueA,
                       const RowsB& rowsB, const ValueB& valueB, float* outA, float* outB) {
    if (a.first_ >= a.end_) return;
    if (a.rows_.empty()) {
      // A 1 × 1 window is an exact copy, as in boxMeanPlane.
      const std::size_t width = std::size_t(a.end_ - a.first_);
      for (int32_t k = 0; k < n; ++k) {
        const float* ra = rowsA(y0 + k);
        const float* rb = rowsB(y0 + k);
        for (int32_t c = a.first_; c < a.end_; ++c) {
          outA[std::size_t(k) * width + std::size_t(c - a.first_)] = valueA(ra, c);
          outB[std::size_t(k) * width + std::size_t(c - a.first_)] = valueB(rb, c);
        }
      }
      return;
    }
    a.record(y0, n, rowsA, valueA);
    b.record(y0, n, rowsB, valueB);
    runAlongRows(a, b);
    a.spread(n, outA);
    b.spread(n, outB);
  }

private:
  int32_t clampRow(int32_t y) const { return std::clamp(y, 0, height_ - 1); }

  // Lane k of every column's entry in lanes_ takes the column sums of row y0 + k; after each
  // of the block's rows the sums move on, as after each emitted row of the row kernel. Lanes
  // past n repeat the last sums and are never handed out. The sums of the block's rows are
  // kept row after row in rows_ and turned into lanes four columns at a time.
  template <class Rows, class Value>
  void record(int32_t y0, int32_t n, const Rows& rows, const Value& value) {
    const std::size_t count = columns_.size();
    float* block = rows_.data();
    for (int32_t k = 1; k < kBlockRows; ++k) {
      float* from = block + std::size_t(k - 1) * count;
      float* to = block + std::size_t(k) * count;
      const int32_t y = y0 + k - 1;
      if (k - 1 >= n || y + 1 >= height_) {
        std::copy_n(from, count, to);
        continue;
      }
      moveOn(y, rows, value, from, to);
    }
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
      for (std::size_t half = 0; half < std::size_t(kBlockRows); half += 4) {
        __m128 r0 = _mm_loadu_ps(block + half * count + j), r1 = _mm_loadu_ps(block + (half + 1) * count + j),
               r2 = _mm_loadu_ps(block + (half + 2) * count + j), r3 = _mm_loadu_ps(block + (half + 3) * count + j);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        float* lane = lanes_.data() + j * kBlockRows + half;
        _mm_storeu_ps(lane, r0);
        _mm_storeu_ps(lane + kBlockRows, r1);
        _mm_storeu_ps(lane + 2 * kBlockRows, r2);
        _mm_storeu_ps(lane + 3 * kBlockRows, r3);
      }
    }
    for (; j < count; ++j)
      for (std::size_t k = 0; k < std::size_t(kBlockRows); ++k) lanes_[j * kBlockRows + k] = block[k * count + j];
    // The sums of row y0 + n (row n of the block, or the last row's moved on) start the next.
    const float* last = block + std::size_t(n - 1) * count;
    if (n < kBlockRows)
      std::copy_n(block + std::size_t(n) * count, count, block);
    else if (y0 + n < height_)
      moveOn(y0 + n - 1, rows, value, last, block);
    else
      std::copy_n(last, count, block);
  }

  // The sums of row y + 1 into to, from those of row y.
  template <class Rows, class Value>
  void moveOn(int32_t y, const Rows& rows, const Value& value, const float* from, float* to) const {
    const float* enter = rows(clampRow(y + r_ + 1));
    const float* leave = rows(clampRow(y - r_));
    if (order_ == GuidedSums::plane)
      advance<true>(enter, leave, value, from, to);
    else
      advance<false>(enter, leave, value, from, to);
  }

  // The running window sums along the block's rows, a's and b's four chains side by side, the
  // row kernel's additions in its order: the first window summed from 0, then each next one
  // less the entry leaving plus the entry entering. The means go to means_, a column's
  // kBlockRows rows together.
  static void runAlongRows(StripSums& a, StripSums& b) {
    const std::size_t side = 2 * std::size_t(a.r_) + 1;
    const std::size_t width = std::size_t(a.end_ - a.first_);
    const float* la = a.lanes_.data();
    const float* lb = b.lanes_.data();
    float* ma = a.means_.data();
    float* mb = b.means_.data();
    const __m128 fa = _mm_set1_ps(a.factor_), fb = _mm_set1_ps(b.factor_);
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps();
    for (std::size_t k = 0; k < side; ++k) {
      a0 = _mm_add_ps(a0, _mm_loadu_ps(la + k * kBlockRows));
      a1 = _mm_add_ps(a1, _mm_loadu_ps(la + k * kBlockRows + 4));
      b0 = _mm_add_ps(b0, _mm_loadu_ps(lb + k * kBlockRows));
      b1 = _mm_add_ps(b1, _mm_loadu_ps(lb + k * kBlockRows + 4));
    }
    const auto put = [&](std::size_t j) {
      _mm_storeu_ps(ma + j * kBlockRows, _mm_mul_ps(a0, fa));
      _mm_storeu_ps(ma + j * kBlockRows + 4, _mm_mul_ps(a1, fa));
      _mm_storeu_ps(mb + j * kBlockRows, _mm_mul_ps(b0, fb));
      _mm_storeu_ps(mb + j * kBlockRows + 4, _mm_mul_ps(b1, fb));
    };
    put(0);
    for (std::size_t j = 1; j < width; ++j) {
      const std::size_t leave = (j - 1) * kBlockRows, enter = (j - 1 + side) * kBlockRows;
      a0 = _mm_add_ps(_mm_sub_ps(a0, _mm_loadu_ps(la + leave)), _mm_loadu_ps(la + enter));
      a1 = _mm_add_ps(_mm_sub_ps(a1, _mm_loadu_ps(la + leave + 4)), _mm_loadu_ps(la + enter + 4));
      b0 = _mm_add_ps(_mm_sub_ps(b0, _mm_loadu_ps(lb + leave)), _mm_loadu_ps(lb + enter));
      b1 = _mm_add_ps(_mm_sub_ps(b1, _mm_loadu_ps(lb + leave + 4)), _mm_loadu_ps(lb + enter + 4));
      put(j);
    }
  }

  // means_ (column after column) into out, row k of the block at k × the strip's width.
  void spread(int32_t n, float* out) const {
    const std::size_t width = std::size_t(end_ - first_);
    const float* m = means_.data();
    std::size_t j = 0;
    for (; j + 4 <= width; j += 4) {
      for (int32_t half = 0; half < kBlockRows; half += 4) {
        __m128 c0 = _mm_loadu_ps(m + j * kBlockRows + half), c1 = _mm_loadu_ps(m + (j + 1) * kBlockRows + half),
               c2 = _mm_loadu_ps(m + (j + 2) * kBlockRows + half), c3 = _mm_loadu_ps(m + (j + 3) * kBlockRows + half);
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        const __m128 rows[4] = {c0, c1, c2, c3};
        for (int32_t k = 0; k < 4 && half + k < n; ++k) _mm_storeu_ps(out + std::size_t(half + k) * width + j, rows[k]);
      }
    }
    for (; j < width; ++j)
      for (int32_t k = 0; k < n; ++k) out[std::size_t(k) * width + j] = m[j * kBlockRows + std::size_t(k)];
  }

  // Every sum moved on by one row: the plane kernel adds (enter − leave), the channel kernel
  // takes leave off first. The columns inside the picture go four at a time.
  template <bool Plane, class Value>
  void advance(const float* enter, const float* leave, const Value& value, const float* from, float* to) const {
    const auto scalar = [&](std::size_t k) {
      const float e = value(enter, columns_[k]), l = value(leave, columns_[k]);
      to[k] = Plane ? from[k] + (e - l) : (from[k] - l) + e;
    };
    std::size_t k = 0;
    for (; k < inside_; ++k) scalar(k);
    const float* e = enter + columns_[inside_];
    const float* l = leave + columns_[inside_];
    for (; k + 4 <= insideEnd_; k += 4, e += 4, l += 4) {
      const __m128 ev = value.load(e), lv = value.load(l), sv = _mm_loadu_ps(from + k);
      _mm_storeu_ps(to + k, Plane ? _mm_add_ps(sv, _mm_sub_ps(ev, lv)) : _mm_add_ps(_mm_sub_ps(sv, lv), ev));
    }
    for (; k < columns_.size(); ++k) scalar(k);
  }

  GuidedSums order_;
  int32_t height_;
  int32_t first_;
  int32_t end_;
  int32_t r_;
  float factor_ = 1.f;
  std::vector<int32_t> columns_;
  // The column sums of a block's rows, row after row; row 0 holds those of the block's first.
  std::vector<float> rows_;
  // The column sums of a block's rows, column after column, kBlockRows floats each, and the
  // block's means in the same order.
  std::vector<float> lanes_;
  std::vector<float> means_;
  // Sums [inside_, insideEnd_) are of the columns inside the picture, one after another.
  std::size_t inside_ = 0;
  std::size_t insideEnd_ = 0;
};

// The values a box mean sums: the plane's own, or their squares.
struct PlainValue {
  float operator()(const float* row, int32_t c) const { return row[c]; }
  __m128 load(const float* p) const { return _mm_loadu_ps(p); }
};
struct SquaredValue {
  float operator()(const float* row, int32_t c) const { return row[c] * row[c]; }
  __m128 load(const float* p) const {
    const __m128 v = _mm_loadu_ps(p);
    return _mm_mul_ps(v, v);
  }
};

// guidedCoefficients of a row of means m and mean squares q, four at a time with the same
// operations: a clear lane where the variance is not positive or var + e2 is not.
void coefficientRow(const float* m, const float* q, float e2, float* a, float* b, std::size_t n) {
  const __m128 zero = _mm_setzero_ps(), e = _mm_set1_ps(e2);
  std::size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m128 mv = _mm_loadu_ps(m + j), qv = _mm_loadu_ps(q + j);
    __m128 var = _mm_sub_ps(qv, _mm_mul_ps(mv, mv));
    var = _mm_and_ps(var, _mm_cmpgt_ps(var, zero));
    const __m128 d = _mm_add_ps(var, e);
    const __m128 av = _mm_and_ps(_mm_div_ps(var, d), _mm_cmpgt_ps(d, zero));
    _mm_storeu_ps(a + j, av);
    _mm_storeu_ps(b + j, _mm_sub_ps(mv, _mm_mul_ps(av, mv)));
  }
  for (; j < n; ++j) guidedCoefficients(m[j], q[j], e2, a[j], b[j]);
}

// out = a·I + b along a row.
void resultRow(const float* a, const float* b, const float* I, float* out, std::size_t n) {
  std::size_t j = 0;
  for (; j + 4 <= n; j += 4)
    _mm_storeu_ps(out + j, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(a + j), _mm_loadu_ps(I + j)), _mm_loadu_ps(b + j)));
  for (; j < n; ++j) out[j] = a[j] * I[j] + b[j];
}

// One column strip of both passes, with its own block of rows of means.
struct Strip {
  int32_t first;
  int32_t end;
  StripSums meanI, meanII, meanA, meanB;
  std::vector<float> m, q;

  Strip(GuidedSums order, int32_t width, int32_t height, int32_t first_, int32_t end_, int32_t r)
      : first(first_), end(end_), meanI(order, width, height, first_, end_, r),
        meanII(order, width, height, first_, end_, r), meanA(order, width, height, first_, end_, r),
        meanB(order, width, height, first_, end_, r),
        m(std::size_t(std::max(end_ - first_, 0)) * kBlockRows), q(m.size()) {}
  std::size_t width() const { return std::size_t(std::max(end - first, 0)); }
};

}  // namespace

void guidedFilterPlanesRows(int32_t width, int32_t height, int32_t planes, float radius, float eps,
                            const GuidedPlanesSource& source, const GuidedPlanesSink& sink, GuidedSums order,
                            GuidedRowsScratch* scratch) {
  if (width <= 0 || height <= 0 || planes < 1 || planes > kMaxGuidedPlanes || !source || !sink) return;
  const int32_t r = guidedWindowRadius(radius);
  const float e2 = eps * eps;
  // Pass 2's band reaches r + 1 rows of pass 1 below it, and pass 1 r + 1 input rows below
  // those; the oldest row still read is the band's first (input) or r above it (a and b).
  const int32_t bandStep = planes > 1 ? kBandRows / 2 : kBandRows;
  const int32_t capacity = int32_t(std::min<int64_t>(height, int64_t(bandStep) + 2 * int64_t(r) + 2));
  const int32_t bandRows = std::min(bandStep, height);
  const std::size_t ringFloats = std::size_t(width) * std::size_t(capacity);
  const std::size_t planeFloats = 3 * ringFloats + std::size_t(width) * std::size_t(bandRows);
  const std::size_t floats = planeFloats * std::size_t(planes);
  GuidedRowsScratch own;
  GuidedRowsScratch& store = scratch ? *scratch : own;
  if (store.floats < floats) {
    store.data.reset();  // the old rows go before the new ones come
    store.data.reset(new float[floats]);
    store.floats = floats;
  }
  // Each plane's rings of input, a and b, and its band of results.
  struct PlaneRows {
    RowRing input, a, b;
    float* band;
  };
  std::vector<PlaneRows> rings;
  rings.reserve(std::size_t(planes));
  for (int32_t p = 0; p < planes; ++p) {
    float* base = store.data.get() + std::size_t(p) * planeFloats;
    rings.push_back({RowRing(base, width, capacity), RowRing(base + ringFloats, width, capacity),
                     RowRing(base + 2 * ringFloats, width, capacity), base + 3 * ringFloats});
  }

  // Strip t of plane p is strips[p × kBoxMeanStrips + t].
  std::vector<Strip> strips;
  strips.reserve(std::size_t(kBoxMeanStrips) * std::size_t(planes));
  for (int32_t p = 0; p < planes; ++p)
    for (int32_t t = 0; t < kBoxMeanStrips; ++t)
      strips.emplace_back(order, width, height, int32_t(int64_t(t) * width / kBoxMeanStrips),
                          int32_t(int64_t(t + 1) * width / kBoxMeanStrips), r);
  const int64_t tasks = int64_t(strips.size());

  const PlainValue plain;
  const SquaredValue square;

  int32_t read = 0, pass1 = 0, done = 0;
  while (done < height) {
    const int32_t bandEnd = std::min(height, done + bandStep);
    const int32_t pass1End = std::min(height, bandEnd + r + 1);
    const int32_t readEnd = std::min(height, pass1End + r + 1);

    parallelFor(readEnd - read, [&](std::int64_t i) {
      const int32_t y = read + int32_t(i);
      float* rows[kMaxGuidedPlanes];
      for (int32_t p = 0; p < planes; ++p) rows[p] = rings[std::size_t(p)].input.row(y);
      source(y, rows);
    });
    const bool first = pass1 == 0;
    parallelFor(tasks, [&](std::int64_t k) {
      Strip& s = strips[std::size_t(k)];
      if (s.first >= s.end) return;
      const PlaneRows& ring = rings[std::size_t(k / kBoxMeanStrips)];
      const auto inputRow = [&](int32_t y) { return static_cast<const float*>(ring.input.row(y)); };
      if (first) {
        s.meanI.start(inputRow, plain);
        s.meanII.start(inputRow, square);
      }
      const std::size_t sw = s.width();
      for (int32_t y0 = pass1; y0 < pass1End; y0 += kBlockRows) {
        const int32_t n = std::min(kBlockRows, pass1End - y0);
        StripSums::emitPair(s.meanI, s.meanII, y0, n, inputRow, plain, inputRow, square, s.m.data(), s.q.data());
        for (int32_t j = 0; j < n; ++j) {
          const float* m = s.m.data() + std::size_t(j) * sw;
          const float* q = s.q.data() + std::size_t(j) * sw;
          float* a = ring.a.row(y0 + j) + s.first;
          float* b = ring.b.row(y0 + j) + s.first;
          coefficientRow(m, q, e2, a, b, sw);
        }
      }
    });
    parallelFor(tasks, [&](std::int64_t k) {
      Strip& s = strips[std::size_t(k)];
      if (s.first >= s.end) return;
      const PlaneRows& ring = rings[std::size_t(k / kBoxMeanStrips)];
      const auto rowA = [&](int32_t y) { return static_cast<const float*>(ring.a.row(y)); };
      const auto rowB = [&](int32_t y) { return static_cast<const float*>(ring.b.row(y)); };
      if (done == 0) {
        s.meanA.start(rowA, plain);
        s.meanB.start(rowB, plain);
      }
      const std::size_t sw = s.width();
      for (int32_t y0 = done; y0 < bandEnd; y0 += kBlockRows) {
        const int32_t n = std::min(kBlockRows, bandEnd - y0);
        StripSums::emitPair(s.meanA, s.meanB, y0, n, rowA, plain, rowB, plain, s.m.data(), s.q.data());
        for (int32_t j = 0; j < n; ++j) {
          const float* ma = s.m.data() + std::size_t(j) * sw;
          const float* mb = s.q.data() + std::size_t(j) * sw;
          const float* I = ring.input.row(y0 + j) + s.first;
          float* out = ring.band + std::ptrdiff_t(y0 + j - done) * width + s.first;
          resultRow(ma, mb, I, out, sw);
        }
      }
    });
    parallelFor(bandEnd - done, [&](std::int64_t i) {
      const int32_t y = done + int32_t(i);
      const float* rows[kMaxGuidedPlanes];
      for (int32_t p = 0; p < planes; ++p) rows[p] = rings[std::size_t(p)].band + std::ptrdiff_t(i) * width;
      sink(y, rows);
    });
    read = readEnd;
    pass1 = pass1End;
    done = bandEnd;
  }
}

void guidedFilterRows(int32_t width, int32_t height, float radius, float eps, const GuidedRowSource& source,
                      const GuidedRowSink& sink, GuidedSums order, GuidedRowsScratch* scratch) {
  if (!source || !sink) return;
  guidedFilterPlanesRows(
      width, height, 1, radius, eps, [&](int32_t y, float* const* rows) { source(y, rows[0]); },
      [&](int32_t y, const float* const* rows) { sink(y, rows[0]); }, order, scratch);
}

}  // namespace xkral
