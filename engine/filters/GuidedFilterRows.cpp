// engine/filters/GuidedFilterRows.cpp: the plane guided filter over a sliding band of rows.
//
// Four box means as in guidedFilterPlane: of I and I² (pass 1, giving the coefficients a and
// b), then of a and b (pass 2, giving the result), each with the whole-plane kernel's own
// running sums in its eight column strips, so every value is the one the whole-plane filter
// computes. A strip of a pass is one task: its running column sums and its window sums along
// the rows go down its rows a block at a time (engine/filters/GuidedRowKernels.h), so what a
// block makes stays in the cache of the core that uses it. A strip reads the column sums of
// the columns its windows reach, a few beyond its own, and works those out itself.
//
// The passes run as a pipeline, one wave of tasks a round: the first pass runs one band ahead
// of the second, the band the second pass finished in the round before is handed out, and the
// input rows the next round needs are read, all side by side. Rings keep the rows that the
// windows still reach.
#include "engine/filters/GuidedFilterRows.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/filters/BoxMean.h"
#include "engine/filters/GuidedFilter.h"
#include "engine/filters/GuidedRowKernels.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

constexpr int32_t kBandRows = 64;
constexpr int32_t kBlock = kGuidedBlockRows;

// Rows of a plane, row y in slot y mod capacity, in storage the filter owns.
class RowRing {
public:
  RowRing() = default;
  RowRing(float* data, int32_t width, int32_t capacity) : data_(data), width_(width), capacity_(capacity) {}
  float* row(int32_t y) const { return data_ + std::ptrdiff_t(y % capacity_) * width_; }

private:
  float* data_ = nullptr;
  int32_t width_ = 0;
  int32_t capacity_ = 1;
};

// One column strip [first, end): its window runs over the columns clamp(first − r + k) of the
// column sums, k < end − first + 2r, which lie in [lo, hi).
struct Strip {
  int32_t first = 0;
  int32_t end = 0;
  int32_t lo = 0;
  int32_t hi = 0;
  std::vector<int32_t> lane;  // window entry k: where that column's rows lie in the strip's lanes
  std::size_t sums = 0;       // where the strip's running sums start in a plane's store

  Strip(int32_t width, int32_t first_, int32_t end_, int32_t r) : first(first_), end(end_) {
    if (first >= end) return;
    lo = std::max(0, first - r);
    hi = std::min(width, end + r);
    lane.resize(std::size_t(end - first) + 2 * std::size_t(r));
    for (std::size_t k = 0; k < lane.size(); ++k)
      lane[k] = (std::clamp(first - r + int32_t(k), 0, width - 1) - lo) * kBlock;
  }
  int32_t width() const { return std::max(end - first, 0); }
  int32_t span() const { return hi - lo; }
};

// One plane's rows: rings of input, a and b, two bands of results (one being made while the
// other is handed out), and the running column sums of the four box means, strip after strip.
struct PlaneRows {
  RowRing input, a, b;
  float* band[2];
  float* sumI;
  float* sumII;
  float* sumA;
  float* sumB;
};

}  // namespace

void guidedFilterPlanesRows(int32_t width, int32_t height, int32_t planes, float radius, float eps,
                            const GuidedPlanesSource& source, const GuidedPlanesSink& sink, GuidedSums order,
                            GuidedRowsScratch* scratch) {
  if (width <= 0 || height <= 0 || planes < 1 || planes > kMaxGuidedPlanes || !source || !sink) return;
  const int32_t r = guidedWindowRadius(radius);
  const float e2 = eps * eps;
  const bool plane = order == GuidedSums::plane;
  const bool copy = r == 0 && plane;  // the plane kernel's 1 × 1 window copies the values
  const int32_t side = 2 * r + 1;
  const float factor = plane ? 1.0f / float(side * side) : static_cast<float>(1.0 / double(int64_t(side) * side));
  // Three planes side by side take half as many rows a band, so their rings stay as small.
  const int32_t bandStep = std::min(planes > 1 ? kBandRows / 2 : kBandRows, height);

  std::vector<Strip> strips;
  strips.reserve(std::size_t(kBoxMeanStrips));
  std::size_t sumFloats = 0;
  for (int32_t t = 0; t < kBoxMeanStrips; ++t) {
    const ColumnStrip c = columnStrip(width, t);
    strips.emplace_back(width, c.first, c.end, r);
    strips.back().sums = sumFloats;
    sumFloats += std::size_t(strips.back().span());
  }

  // Round k runs the first pass over step k, rows [B·k + r + 1, B·(k + 1) + r + 1) (step 0
  // from row 0), the second over band k − 1, rows [B·(k − 1), B·k), hands out band k − 2 and
  // reads the input rows step k + 1 reaches. The input ring holds the rows from band k − 1's
  // first to those, the rings of a and b the rows from r above band k − 1 to step k's last.
  const int64_t B = bandStep;
  const int32_t inputRows = int32_t(std::min<int64_t>(height, 3 * B + 2 * int64_t(r) + 2));
  const int32_t coefficientRows = int32_t(std::min<int64_t>(height, 2 * B + 2 * int64_t(r) + 1));
  const std::size_t w = std::size_t(width);
  const std::size_t planeFloats =
      w * (std::size_t(inputRows) + 2 * std::size_t(coefficientRows) + 2 * std::size_t(bandStep)) + 4 * sumFloats;
  const std::size_t floats = planeFloats * std::size_t(planes);
  GuidedRowsScratch own;
  GuidedRowsScratch& store = scratch ? *scratch : own;
  if (store.floats < floats) {
    store.data.reset();  // the old rows go before the new ones come
    store.data.reset(new float[floats]);
    store.floats = floats;
  }
  std::vector<PlaneRows> rows(static_cast<std::size_t>(planes));
  for (int32_t p = 0; p < planes; ++p) {
    float* at = store.data.get() + std::size_t(p) * planeFloats;
    PlaneRows& pr = rows[std::size_t(p)];
    pr.input = RowRing(at, width, inputRows);
    at += w * std::size_t(inputRows);
    pr.a = RowRing(at, width, coefficientRows);
    at += w * std::size_t(coefficientRows);
    pr.b = RowRing(at, width, coefficientRows);
    at += w * std::size_t(coefficientRows);
    pr.band[0] = at;
    pr.band[1] = at + w * std::size_t(bandStep);
    at += 2 * w * std::size_t(bandStep);
    pr.sumI = at;
    pr.sumII = at + sumFloats;
    pr.sumA = at + 2 * sumFloats;
    pr.sumB = at + 3 * sumFloats;
  }

  const auto clampRow = [&](int64_t y) { return int32_t(std::clamp<int64_t>(y, 0, height - 1)); };
  const auto stepFirst = [&](int64_t k) { return k == 0 ? int64_t(0) : B * k + r + 1; };
  const auto stepEnd = [&](int64_t k) { return std::min<int64_t>(height, B * (k + 1) + r + 1); };
  const int64_t bands = (height + B - 1) / B;

  // Rows [y0, y1) of one box mean pair of a strip: x and y (squared when squareY) with their
  // running sums, each block's means handed to finish(block's first row, rows, run).
  const auto strip = [&](const Strip& s, const RowRing& x, const RowRing& y, bool squareY, float* sx, float* sy,
                         int32_t y0, int32_t y1, const auto& finish) {
    const int32_t span = s.span();
    thread_local std::vector<float> lanes;
    if (lanes.size() < 2 * std::size_t(span) * kBlock) lanes.resize(2 * std::size_t(span) * kBlock);
    float* lx = lanes.data();
    float* ly = lx + std::size_t(span) * kBlock;
    if (y0 == 0 && !copy) {
      std::vector<const float*> first(static_cast<std::size_t>(side));
      for (int32_t k = 0; k < side; ++k) first[std::size_t(k)] = x.row(clampRow(k - r)) + s.lo;
      guidedStartSums(first.data(), side, span, false, sx);
      for (int32_t k = 0; k < side; ++k) first[std::size_t(k)] = y.row(clampRow(k - r)) + s.lo;
      guidedStartSums(first.data(), side, span, squareY, sy);
    }
    GuidedRowRun run;
    run.x = lx;
    run.y = ly;
    run.lane = s.lane.data();
    run.width = s.width();
    run.side = side;
    run.factor = factor;
    run.copy = copy;
    for (int32_t b0 = y0; b0 < y1; b0 += kBlock) {
      const int32_t n = std::min(kBlock, y1 - b0);
      if (copy) {
        const float* vx[kBlock];
        const float* vy[kBlock];
        for (int32_t k = 0; k < n; ++k) {
          vx[k] = x.row(b0 + k) + s.lo;
          vy[k] = y.row(b0 + k) + s.lo;
        }
        guidedColumnValues(vx, n, span, false, lx);
        guidedColumnValues(vy, n, span, squareY, ly);
      } else {
        GuidedColumnRun cx;
        cx.count = span;
        cx.rows = n;
        cx.moves = std::min(n, height - 1 - b0);
        cx.plane = plane;
        GuidedColumnRun cy = cx;
        for (int32_t k = 0; k < cx.moves; ++k) {
          const int32_t enter = clampRow(int64_t(b0) + k + r + 1), leave = clampRow(int64_t(b0) + k - r);
          cx.enter[k] = x.row(enter) + s.lo;
          cx.leave[k] = x.row(leave) + s.lo;
          cy.enter[k] = y.row(enter) + s.lo;
          cy.leave[k] = y.row(leave) + s.lo;
        }
        cx.sums = sx;
        cx.lanes = lx;
        cy.square = squareY;
        cy.sums = sy;
        cy.lanes = ly;
        guidedColumnSums(cx);
        guidedColumnSums(cy);
      }
      run.rows = n;
      finish(b0, n, run);
    }
  };

  const auto firstPass = [&](const PlaneRows& p, const Strip& s, int32_t y0, int32_t y1) {
    strip(s, p.input, p.input, true, p.sumI + s.sums, p.sumII + s.sums, y0, y1,
          [&](int32_t b0, int32_t n, const GuidedRowRun& run) {
            float* a[kBlock];
            float* b[kBlock];
            for (int32_t k = 0; k < n; ++k) {
              a[k] = p.a.row(b0 + k) + s.first;
              b[k] = p.b.row(b0 + k) + s.first;
            }
            guidedCoefficientRun(run, e2, a, b);
          });
  };
  const auto secondPass = [&](const PlaneRows& p, const Strip& s, int32_t y0, int32_t y1, float* band) {
    strip(s, p.a, p.b, false, p.sumA + s.sums, p.sumB + s.sums, y0, y1,
          [&](int32_t b0, int32_t n, const GuidedRowRun& run) {
            const float* in[kBlock];
            float* out[kBlock];
            for (int32_t k = 0; k < n; ++k) {
              in[k] = p.input.row(b0 + k) + s.first;
              out[k] = band + std::ptrdiff_t(b0 + k - y0) * width + s.first;
            }
            guidedResultRun(run, in, out);
          });
  };

  const auto readRows = [&](int32_t y) {
    float* in[kMaxGuidedPlanes];
    for (int32_t p = 0; p < planes; ++p) in[p] = rows[std::size_t(p)].input.row(y);
    source(y, in);
  };

  const int32_t stripCount = int32_t(strips.size()) * planes;
  int64_t read = std::min<int64_t>(height, stepEnd(0) + r + 1);
  parallelFor(read, [&](std::int64_t y) { readRows(int32_t(y)); });
  for (int64_t k = 0; k <= bands + 1; ++k) {
    const int64_t s1 = stepFirst(k), e1 = stepEnd(k);
    const bool first = s1 < e1;
    const bool second = k >= 1 && k <= bands;
    const int64_t handFirst = B * (k - 2), handEnd = std::min<int64_t>(height, B * (k - 1));
    const int64_t handed = k >= 2 ? std::max<int64_t>(0, handEnd - handFirst) : 0;
    const int64_t readEnd = std::min<int64_t>(height, stepEnd(k + 1) + r + 1);
    const int64_t reads = std::max<int64_t>(0, readEnd - read);
    const int64_t firstTasks = first ? stripCount : 0, secondTasks = second ? stripCount : 0;
    const int64_t secondFirst = B * (k - 1), secondEnd = std::min<int64_t>(height, B * k);
    parallelFor(firstTasks + secondTasks + handed + reads, [&](std::int64_t i) {
      if (i < firstTasks) {
        const PlaneRows& p = rows[std::size_t(i / int64_t(strips.size()))];
        const Strip& s = strips[std::size_t(i % int64_t(strips.size()))];
        if (s.width() > 0) firstPass(p, s, int32_t(s1), int32_t(e1));
        return;
      }
      i -= firstTasks;
      if (i < secondTasks) {
        PlaneRows& p = rows[std::size_t(i / int64_t(strips.size()))];
        const Strip& s = strips[std::size_t(i % int64_t(strips.size()))];
        if (s.width() > 0) secondPass(p, s, int32_t(secondFirst), int32_t(secondEnd), p.band[(k - 1) % 2]);
        return;
      }
      i -= secondTasks;
      if (i < handed) {
        const float* result[kMaxGuidedPlanes];
        for (int32_t p = 0; p < planes; ++p)
          result[p] = rows[std::size_t(p)].band[(k - 2) % 2] + std::ptrdiff_t(i) * width;
        sink(int32_t(handFirst + i), result);
        return;
      }
      i -= handed;
      readRows(int32_t(read + i));
    });
    read = std::max(read, readEnd);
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
