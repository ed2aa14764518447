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

#include "engine/filters/BoxMean.h"
#include "engine/filters/GuidedFilter.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

constexpr int32_t kBandRows = 64;

// Rows of a plane, row y in slot y mod capacity.
class RowRing {
public:
  RowRing(int32_t width, int32_t capacity)
      : width_(width), capacity_(capacity),
        data_(new float[std::size_t(width) * std::size_t(capacity)]) {}
  float* row(int32_t y) const { return data_.get() + std::ptrdiff_t(y % capacity_) * width_; }

private:
  int32_t width_;
  int32_t capacity_;
  std::unique_ptr<float[]> data_;
};

// The running column sums of one strip [first, end) of the plane box mean (boxMeanClamped in
// engine/image/Sampling.cpp), the same additions in the same order, moved down row by row.
// value(row, c) is the plane's value at column c of a row; rows(y) gives row y, y in range.
class StripSums {
public:
  StripSums(int32_t width, int32_t height, int32_t first, int32_t end, int32_t r)
      : height_(height), first_(first), end_(end), r_(r) {
    if (r_ == 0 || first_ >= end_) return;
    const int32_t base = first - r;
    columns_.resize(std::size_t(end - first) + 2 * std::size_t(r));
    for (std::size_t k = 0; k < columns_.size(); ++k) columns_[k] = std::clamp(base + int32_t(k), 0, width - 1);
    sums_.assign(columns_.size(), 0.f);
    const int32_t side = 2 * r + 1;
    factor_ = 1.0f / float(side * side);
  }

  template <class Rows, class Value>
  void start(const Rows& rows, const Value& value) {
    if (r_ == 0 || first_ >= end_) return;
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
    if (r_ == 0) {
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
    for (std::size_t k = 0; k < sums_.size(); ++k) sums_[k] += value(enter, columns_[k]) - value(leave, columns_[k]);
  }

private:
  int32_t clampRow(int32_t y) const { return std::clamp(y, 0, height_ - 1); }

  int32_t height_;
  int32_t first_;
  int32_t end_;
  int32_t r_;
  float factor_ = 1.f;
  std::vector<int32_t> columns_;
  std::vector<float> sums_;
};

// One column strip of both passes, with its own rows of means.
struct Strip {
  int32_t first;
  int32_t end;
  StripSums meanI, meanII, meanA, meanB;
  std::vector<float> m, q;

  Strip(int32_t width, int32_t height, int32_t first_, int32_t end_, int32_t r)
      : first(first_), end(end_), meanI(width, height, first_, end_, r), meanII(width, height, first_, end_, r),
        meanA(width, height, first_, end_, r), meanB(width, height, first_, end_, r),
        m(std::size_t(std::max(end_ - first_, 0))), q(m.size()) {}
};

}  // namespace

void guidedFilterRows(int32_t width, int32_t height, float radius, float eps, const GuidedRowSource& source,
                      const GuidedRowSink& sink) {
  if (width <= 0 || height <= 0 || !source || !sink) return;
  const int32_t r = guidedWindowRadius(radius);
  const float e2 = eps * eps;
  // Pass 2's band reaches r + 1 rows of pass 1 below it, and pass 1 r + 1 input rows below
  // those; the oldest row still read is the band's first (input) or r above it (a and b).
  const int32_t capacity = int32_t(std::min<int64_t>(height, int64_t(kBandRows) + 2 * int64_t(r) + 2));
  const RowRing input(width, capacity), ringA(width, capacity), ringB(width, capacity);
  const std::unique_ptr<float[]> band(new float[std::size_t(width) * std::size_t(std::min(kBandRows, height))]);

  std::vector<Strip> strips;
  strips.reserve(kBoxMeanStrips);
  for (int32_t t = 0; t < kBoxMeanStrips; ++t)
    strips.emplace_back(width, height, int32_t(int64_t(t) * width / kBoxMeanStrips),
                        int32_t(int64_t(t + 1) * width / kBoxMeanStrips), r);

  const auto inputRow = [&](int32_t y) { return static_cast<const float*>(input.row(y)); };
  const auto rowA = [&](int32_t y) { return static_cast<const float*>(ringA.row(y)); };
  const auto rowB = [&](int32_t y) { return static_cast<const float*>(ringB.row(y)); };
  const auto plain = [](const float* row, int32_t c) { return row[c]; };
  const auto square = [](const float* row, int32_t c) { return row[c] * row[c]; };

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
        float* out = band.get() + std::ptrdiff_t(y - done) * width + s.first;
        for (std::size_t j = 0; j < s.m.size(); ++j) out[j] = s.m[j] * I[j] + s.q[j];
      }
    });
    parallelFor(bandEnd - done, [&](std::int64_t i) {
      const int32_t y = done + int32_t(i);
      sink(y, band.get() + std::ptrdiff_t(i) * width);
    });
    read = readEnd;
    pass1 = pass1End;
    done = bandEnd;
  }
}

}  // namespace xkral
