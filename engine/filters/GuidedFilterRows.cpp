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
    sums_.assign(columns_.size(), 0.f);
    const int64_t size = int64_t(columns_.size());
    inside_ = std::size_t(std::clamp<int64_t>(-int64_t(base), 0, size));
    insideEnd_ = std::size_t(std::clamp<int64_t>(int64_t(width) - base, int64_t(inside_), size));
    factor_ = order_ == GuidedSums::plane ? 1.0f / float(side * side)
                                          : static_cast<float>(1.0 / double(int64_t(side) * side));
  }

  template <class Rows, class Value>
  void start(const Rows& rows, const Value& value) {
    if (sums_.empty()) return;
    // Row by row rather than column by column: each column still adds its rows top down.
    for (int32_t y = -r_; y <= r_; ++y) {
      const float* row = rows(clampRow(y));
      for (std::size_t k = 0; k < sums_.size(); ++k) sums_[k] += value(row, columns_[k]);
    }
  }

  // The means of row y into out[0, end − first), then the sums moved on to row y + 1.
  template <class Rows, class Value>
  void emit(int32_t y, const Rows& rows, const Value& value, float* out) {
    if (first_ >= end_) return;
    if (sums_.empty()) {
      // A 1 × 1 window is an exact copy, as in boxMeanPlane.
      const float* row = rows(y);
      for (int32_t c = first_; c < end_; ++c) out[c - first_] = value(row, c);
      return;
    }
    const int32_t side = 2 * r_ + 1;
    float s = 0.0f;
    for (int32_t k = 0; k < side; ++k) s += sums_[std::size_t(k)];
    out[0] = s * factor_;
    for (int32_t c = first_ + 1; c < end_; ++c) {
      const int32_t j = c - first_;
      s = s - sums_[std::size_t(j - 1)] + sums_[std::size_t(j + 2 * r_)];
      out[j] = s * factor_;
    }
    if (y + 1 >= height_) return;
    const float* enter = rows(clampRow(y + r_ + 1));
    const float* leave = rows(clampRow(y - r_));
    if (order_ == GuidedSums::plane)
      advance<true>(enter, leave, value);
    else
      advance<false>(enter, leave, value);
  }

private:
  int32_t clampRow(int32_t y) const { return std::clamp(y, 0, height_ - 1); }

  // Every sum moved on by one row: the plane kernel adds (enter − leave), the channel kernel
  // takes leave off first. The columns inside the picture go four at a time.
  template <bool Plane, class Value>
  void advance(const float* enter, const float* leave, const Value& value) {
    const auto scalar = [&](std::size_t k) {
      const float e = value(enter, columns_[k]), l = value(leave, columns_[k]);
      sums_[k] = Plane ? sums_[k] + (e - l) : (sums_[k] - l) + e;
    };
    std::size_t k = 0;
    for (; k < inside_; ++k) scalar(k);
    const float* e = enter + columns_[inside_];
    const float* l = leave + columns_[inside_];
    float* sum = sums_.data();
    for (; k + 4 <= insideEnd_; k += 4, e += 4, l += 4) {
      const __m128 ev = value.load(e), lv = value.load(l), sv = _mm_loadu_ps(sum + k);
      _mm_storeu_ps(sum + k, Plane ? _mm_add_ps(sv, _mm_sub_ps(ev, lv)) : _mm_add_ps(_mm_sub_ps(sv, lv), ev));
    }
    for (; k < sums_.size(); ++k) scalar(k);
  }

  GuidedSums order_;
  int32_t height_;
  int32_t first_;
  int32_t end_;
  int32_t r_;
  float factor_ = 1.f;
  std::vector<int32_t> columns_;
  std::vector<float> sums_;
  // sums_[inside_, insideEnd_) are of the columns inside the picture, one after another.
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

// One column strip of both passes, with its own rows of means.
struct Strip {
  int32_t first;
  int32_t end;
  StripSums meanI, meanII, meanA, meanB;
  std::vector<float> m, q;

  Strip(GuidedSums order, int32_t width, int32_t height, int32_t first_, int32_t end_, int32_t r)
      : first(first_), end(end_), meanI(order, width, height, first_, end_, r),
        meanII(order, width, height, first_, end_, r), meanA(order, width, height, first_, end_, r),
        meanB(order, width, height, first_, end_, r), m(std::size_t(std::max(end_ - first_, 0))), q(m.size()) {}
};

}  // namespace

void guidedFilterRows(int32_t width, int32_t height, float radius, float eps, const GuidedRowSource& source,
                      const GuidedRowSink& sink, GuidedSums order, GuidedRowsScratch* scratch) {
  if (width <= 0 || height <= 0 || !source || !sink) return;
  const int32_t r = guidedWindowRadius(radius);
  const float e2 = eps * eps;
  // Pass 2's band reaches r + 1 rows of pass 1 below it, and pass 1 r + 1 input rows below
  // those; the oldest row still read is the band's first (input) or r above it (a and b).
  const int32_t capacity = int32_t(std::min<int64_t>(height, int64_t(kBandRows) + 2 * int64_t(r) + 2));
  const int32_t bandRows = std::min(kBandRows, height);
  const std::size_t ringFloats = std::size_t(width) * std::size_t(capacity);
  const std::size_t floats = 3 * ringFloats + std::size_t(width) * std::size_t(bandRows);
  GuidedRowsScratch own;
  GuidedRowsScratch& store = scratch ? *scratch : own;
  if (store.floats < floats) {
    store.data.reset();  // the old rows go before the new ones come
    store.data.reset(new float[floats]);
    store.floats = floats;
  }
  const RowRing input(store.data.get(), width, capacity), ringA(store.data.get() + ringFloats, width, capacity),
      ringB(store.data.get() + 2 * ringFloats, width, capacity);
  float* const band = store.data.get() + 3 * ringFloats;

  std::vector<Strip> strips;
  strips.reserve(kBoxMeanStrips);
  for (int32_t t = 0; t < kBoxMeanStrips; ++t)
    strips.emplace_back(order, width, height, int32_t(int64_t(t) * width / kBoxMeanStrips),
                        int32_t(int64_t(t + 1) * width / kBoxMeanStrips), r);

  const auto inputRow = [&](int32_t y) { return static_cast<const float*>(input.row(y)); };
  const auto rowA = [&](int32_t y) { return static_cast<const float*>(ringA.row(y)); };
  const auto rowB = [&](int32_t y) { return static_cast<const float*>(ringB.row(y)); };
  const PlainValue plain;
  const SquaredValue square;

  int32_t read = 0, pass1 = 0, done = 0;
  while (done < height) {
    const int32_t bandEnd = std::min(height, done + kBandRows);
    const int32_t pass1End = std::min(height, bandEnd + r + 1);
    const int32_t readEnd = std::min(height, pass1End + r + 1);

    parallelFor(readEnd - read, [&](std::int64_t i) {
      const int32_t y = read + int32_t(i);
      source(y, input.row(y));
    });
    const bool first = pass1 == 0;
    parallelForFixed<kBoxMeanStrips>([&](std::int64_t k) {
      Strip& s = strips[std::size_t(k)];
      if (s.first >= s.end) return;
      if (first) {
        s.meanI.start(inputRow, plain);
        s.meanII.start(inputRow, square);
      }
      for (int32_t y = pass1; y < pass1End; ++y) {
        s.meanI.emit(y, inputRow, plain, s.m.data());
        s.meanII.emit(y, inputRow, square, s.q.data());
        float* a = ringA.row(y) + s.first;
        float* b = ringB.row(y) + s.first;
        for (std::size_t j = 0; j < s.m.size(); ++j) guidedCoefficients(s.m[j], s.q[j], e2, a[j], b[j]);
      }
    });
    parallelForFixed<kBoxMeanStrips>([&](std::int64_t k) {
      Strip& s = strips[std::size_t(k)];
      if (s.first >= s.end) return;
      if (done == 0) {
        s.meanA.start(rowA, plain);
        s.meanB.start(rowB, plain);
      }
      for (int32_t y = done; y < bandEnd; ++y) {
        s.meanA.emit(y, rowA, plain, s.m.data());
        s.meanB.emit(y, rowB, plain, s.q.data());
        const float* I = input.row(y) + s.first;
        float* out = band + std::ptrdiff_t(y - done) * width + s.first;
        for (std::size_t j = 0; j < s.m.size(); ++j) out[j] = s.m[j] * I[j] + s.q[j];
      }
    });
    parallelFor(bandEnd - done, [&](std::int64_t i) {
      const int32_t y = done + int32_t(i);
      sink(y, band + std::ptrdiff_t(i) * width);
    });
    read = readEnd;
    pass1 = pass1End;
    done = bandEnd;
  }
}

}  // namespace xkral
