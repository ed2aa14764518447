// engine/filters/GuidedFilterRows.cpp: the plane guided filter over a sliding band of rows.
//
// Four box means as in guidedFilterPlane: of I and I² (pass 1, giving the coefficients a and
// b), then of a and b (pass 2, giving the result), each with the whole-plane kernel's own
// running sums, so every value is the one the whole-plane filter computes. A box mean runs in
// two steps: the running column sums down the picture, every column once, in short runs of
// columns; then the running window sums along the rows in the kernel's eight column strips,
// eight rows at a time. Both steps are cut into many small tasks, so that a late worker holds
// up little. A round moves the result down by one band: pass 1 runs to the rows pass 2 will
// reach, pass 2 over the band, and then the band is handed out while the input rows the next
// round needs are read. Rings keep the rows the windows still reach.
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
// Rows whose window sums along the rows run side by side: two four-wide vectors per column,
// so that the running sums, each a chain of dependent additions, go eight rows at a time.
constexpr int32_t kBlockRows = 8;
// Columns of one task of running column sums.
constexpr int32_t kColumnRun = 256;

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

// The values a box mean sums: the plane's own, or their squares.
struct PlainValue {
  float operator()(float v) const { return v; }
  __m128 operator()(__m128 v) const { return v; }
};
struct SquaredValue {
  float operator()(float v) const { return v * v; }
  __m128 operator()(__m128 v) const { return _mm_mul_ps(v, v); }
};

// The running column sums of two planes x and y (the same radius and kernel) over columns
// [c0, c1), moved down the picture: sums hold those of the next row to hand out. The plane
// kernel (boxMeanClamped in engine/image/Sampling.cpp) adds (enter − leave), the channel
// kernel of guidedFilterRGB takes leave off first.
struct ColumnSums {
  GuidedSums order;
  int32_t height;
  int32_t r;
  bool copy;  // the plane kernel's 1 × 1 window copies the values

  int32_t clampRow(int32_t y) const { return std::clamp(y, 0, height - 1); }

  // The sums of row 0: every column's window summed from 0, top down.
  template <class VX, class VY>
  void start(const RowRing& x, const RowRing& y, VX vx, VY vy, int32_t c0, int32_t c1, float* sx, float* sy) const {
    std::fill(sx + c0, sx + c1, 0.f);
    std::fill(sy + c0, sy + c1, 0.f);
    for (int32_t row = -r; row <= r; ++row) {
      const float* px = x.row(clampRow(row));
      const float* py = y.row(clampRow(row));
      for (int32_t c = c0; c < c1; ++c) {
        sx[c] += vx(px[c]);
        sy[c] += vy(py[c]);
      }
    }
  }

  // Rows [y0, y1) of the sums into outX and outY in blocks of kBlockRows rows from y0: block
  // j at j × kBlockRows × stride, column c's rows at c × kBlockRows within it (lanes past the
  // last row repeat it). The sums move on after each row that has a next one. The 1 × 1 plane
  // window hands out the values.
  template <class VX, class VY>
  void run(const RowRing& x, const RowRing& y, VX vx, VY vy, int32_t c0, int32_t c1, int32_t y0, int32_t y1,
           float* sx, float* sy, float* outX, float* outY, std::size_t stride) const {
    for (int32_t b0 = y0; b0 < y1; b0 += kBlockRows) {
      const int32_t n = std::min(kBlockRows, y1 - b0);
      float* bx = outX + std::size_t(b0 - y0) * stride;
      float* by = outY + std::size_t(b0 - y0) * stride;
      if (order == GuidedSums::plane)
        block<true>(x, y, vx, vy, c0, c1, b0, n, sx, sy, bx, by);
      else
        block<false>(x, y, vx, vy, c0, c1, b0, n, sx, sy, bx, by);
    }
  }

  // One block of n rows from b0: the sums of its rows are worked out row after row (each a
  // run along two rows of the rings), then turned into lanes four columns at a time.
  template <bool Plane, class VX, class VY>
  void block(const RowRing& x, const RowRing& y, VX vx, VY vy, int32_t c0, int32_t c1, int32_t b0, int32_t n,
             float* sx, float* sy, float* bx, float* by) const {
    const int32_t count = c1 - c0;
    alignas(16) float rowsX[kBlockRows][kColumnRun];
    alignas(16) float rowsY[kBlockRows][kColumnRun];
    if (copy) {
      for (int32_t k = 0; k < n; ++k) {
        const float* px = x.row(b0 + k) + c0;
        const float* py = y.row(b0 + k) + c0;
        for (int32_t c = 0; c < count; ++c) {
          rowsX[k][c] = vx(px[c]);
          rowsY[k][c] = vy(py[c]);
        }
      }
    } else {
      std::copy_n(sx + c0, count, rowsX[0]);
      std::copy_n(sy + c0, count, rowsY[0]);
      // Row k's sums move on to row k + 1 where the picture has it; the last ones go back to
      // the running sums for the next block.
      for (int32_t k = 0; k < n; ++k) {
        const int32_t row = b0 + k;
        if (row + 1 >= height) break;  // the picture's last row, so the block's last too
        float* toX = k + 1 < n ? rowsX[k + 1] : sx + c0;
        float* toY = k + 1 < n ? rowsY[k + 1] : sy + c0;
        const int32_t enter = clampRow(row + r + 1), leave = clampRow(row - r);
        advance<Plane>(x.row(enter) + c0, x.row(leave) + c0, vx, rowsX[k], toX, count);
        advance<Plane>(y.row(enter) + c0, y.row(leave) + c0, vy, rowsY[k], toY, count);
      }
    }
    for (int32_t k = n; k < kBlockRows; ++k) {
      std::copy_n(rowsX[n - 1], count, rowsX[k]);
      std::copy_n(rowsY[n - 1], count, rowsY[k]);
    }
    lanes(rowsX, count, bx + std::size_t(c0) * kBlockRows);
    lanes(rowsY, count, by + std::size_t(c0) * kBlockRows);
  }

  // to = from moved on by one row (enter and leave at the run's first column).
  template <bool Plane, class V>
  static void advance(const float* enter, const float* leave, V v, const float* from, float* to, int32_t count) {
    int32_t c = 0;
    for (; c + 4 <= count; c += 4) {
      const __m128 e = v(_mm_loadu_ps(enter + c)), l = v(_mm_loadu_ps(leave + c)), s = _mm_loadu_ps(from + c);
      _mm_storeu_ps(to + c, Plane ? _mm_add_ps(s, _mm_sub_ps(e, l)) : _mm_add_ps(_mm_sub_ps(s, l), e));
    }
    for (; c < count; ++c) {
      const float e = v(enter[c]), l = v(leave[c]);
      to[c] = Plane ? from[c] + (e - l) : (from[c] - l) + e;
    }
  }

  // Rows of sums into lanes: column c's kBlockRows rows at c × kBlockRows.
  static void lanes(const float (*rows)[kColumnRun], int32_t count, float* out) {
    int32_t c = 0;
    for (; c + 4 <= count; c += 4) {
      for (int32_t half = 0; half < kBlockRows; half += 4) {
        __m128 r0 = _mm_load_ps(rows[half] + c), r1 = _mm_load_ps(rows[half + 1] + c),
               r2 = _mm_load_ps(rows[half + 2] + c), r3 = _mm_load_ps(rows[half + 3] + c);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        float* lane = out + std::size_t(c) * kBlockRows + std::size_t(half);
        _mm_storeu_ps(lane, r0);
        _mm_storeu_ps(lane + kBlockRows, r1);
        _mm_storeu_ps(lane + 2 * kBlockRows, r2);
        _mm_storeu_ps(lane + 3 * kBlockRows, r3);
      }
    }
    for (; c < count; ++c)
      for (int32_t k = 0; k < kBlockRows; ++k) out[std::size_t(c) * kBlockRows + std::size_t(k)] = rows[k][c];
  }
};

// One column strip [first, end) of the row step: its window runs over the columns
// clamp(first − r + k) of the column sums, k < end − first + 2r.
struct Strip {
  int32_t first = 0;
  int32_t end = 0;
  int32_t r = 0;
  float factor = 1.f;
  bool copy = false;
  std::vector<int32_t> columns;
  // Entries [inside, insideEnd) are the columns inside the picture, one after another.
  std::size_t inside = 0;
  std::size_t insideEnd = 0;

  Strip(GuidedSums order, int32_t width, int32_t first_, int32_t end_, int32_t r_)
      : first(first_), end(end_), r(r_), copy(r_ == 0 && order == GuidedSums::plane) {
    if (first >= end) return;
    const int32_t side = 2 * r + 1;
    const int32_t base = first - r;
    columns.resize(std::size_t(end - first) + 2 * std::size_t(r));
    for (std::size_t k = 0; k < columns.size(); ++k) columns[k] = std::clamp(base + int32_t(k), 0, width - 1);
    const int64_t size = int64_t(columns.size());
    inside = std::size_t(std::clamp<int64_t>(-int64_t(base), 0, size));
    insideEnd = std::size_t(std::clamp<int64_t>(int64_t(width) - base, int64_t(inside), size));
    factor = order == GuidedSums::plane ? 1.0f / float(side * side)
                                        : static_cast<float>(1.0 / double(int64_t(side) * side));
  }
  std::size_t width() const { return std::size_t(std::max(end - first, 0)); }
};

// The running window sums along a block's rows, x's and y's four chains side by side, the
// row kernel's additions in its order: the first window summed from 0, then each next one
// less the entry leaving plus the entry entering. Entry k of the window is column
// s.columns[k] of the blocks' column sums (lx, ly: kBlockRows floats a column). The means go
// to mx and my, a column's kBlockRows rows together.
void runAlongRows(const Strip& s, const float* lx, const float* ly, float* mx, float* my) {
  const std::size_t side = 2 * std::size_t(s.r) + 1;
  const std::size_t width = s.width();
  const int32_t* column = s.columns.data();
  const __m128 f = _mm_set1_ps(s.factor);
  __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps();
  for (std::size_t k = 0; k < side; ++k) {
    const std::size_t at = std::size_t(column[k]) * kBlockRows;
    a0 = _mm_add_ps(a0, _mm_loadu_ps(lx + at));
    a1 = _mm_add_ps(a1, _mm_loadu_ps(lx + at + 4));
    b0 = _mm_add_ps(b0, _mm_loadu_ps(ly + at));
    b1 = _mm_add_ps(b1, _mm_loadu_ps(ly + at + 4));
  }
  const auto put = [&](std::size_t j) {
    _mm_storeu_ps(mx + j * kBlockRows, _mm_mul_ps(a0, f));
    _mm_storeu_ps(mx + j * kBlockRows + 4, _mm_mul_ps(a1, f));
    _mm_storeu_ps(my + j * kBlockRows, _mm_mul_ps(b0, f));
    _mm_storeu_ps(my + j * kBlockRows + 4, _mm_mul_ps(b1, f));
  };
  put(0);
  for (std::size_t j = 1; j < width; ++j) {
    const std::size_t leave = std::size_t(column[j - 1]) * kBlockRows,
                      enter = std::size_t(column[j - 1 + side]) * kBlockRows;
    a0 = _mm_add_ps(_mm_sub_ps(a0, _mm_loadu_ps(lx + leave)), _mm_loadu_ps(lx + enter));
    a1 = _mm_add_ps(_mm_sub_ps(a1, _mm_loadu_ps(lx + leave + 4)), _mm_loadu_ps(lx + enter + 4));
    b0 = _mm_add_ps(_mm_sub_ps(b0, _mm_loadu_ps(ly + leave)), _mm_loadu_ps(ly + enter));
    b1 = _mm_add_ps(_mm_sub_ps(b1, _mm_loadu_ps(ly + leave + 4)), _mm_loadu_ps(ly + enter + 4));
    put(j);
  }
}

// Column-ordered means (kBlockRows floats a column, from the strip's first) into out, row k
// of the block at k × the strip's width.
void spread(const Strip& s, const float* m, int32_t n, float* out) {
  const std::size_t width = s.width();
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

// The window means of a block of n ≤ kBlockRows rows of two planes of column sums (lanes
// layout of ColumnSums::run) over a strip, into outX and outY (row k at k × the strip's
// width). means is scratch of 2 × kBlockRows floats a strip column.
void stripMeans(const Strip& s, const float* sumsX, const float* sumsY, int32_t n, float* means, float* outX,
                float* outY) {
  if (s.copy) {
    spread(s, sumsX + std::size_t(s.first) * kBlockRows, n, outX);
    spread(s, sumsY + std::size_t(s.first) * kBlockRows, n, outY);
    return;
  }
  float* mx = means;
  float* my = means + s.width() * kBlockRows;
  runAlongRows(s, sumsX, sumsY, mx, my);
  spread(s, mx, n, outX);
  spread(s, my, n, outY);
}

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

// One plane's rows: rings of input, a and b, the band of results, the column sums of the rows
// of one step (two planes of them) and the running column sums of the four box means.
struct PlaneRows {
  RowRing input, a, b;
  float* band;
  float* sumsX;
  float* sumsY;
  float *sumI, *sumII, *sumA, *sumB;
};

}  // namespace

void guidedFilterPlanesRows(int32_t width, int32_t height, int32_t planes, float radius, float eps,
                            const GuidedPlanesSource& source, const GuidedPlanesSink& sink, GuidedSums order,
                            GuidedRowsScratch* scratch) {
  if (width <= 0 || height <= 0 || planes < 1 || planes > kMaxGuidedPlanes || !source || !sink) return;
  const int32_t r = guidedWindowRadius(radius);
  const float e2 = eps * eps;
  // Three planes side by side take half as many rows a band, so their rings stay as small.
  const int32_t bandStep = planes > 1 ? kBandRows / 2 : kBandRows;
  // Pass 2's band reaches r + 1 rows of pass 1 below it, and pass 1 r + 1 input rows below
  // those; the oldest row still read is the band's first (input) or r above it (a and b).
  const int32_t capacity = int32_t(std::min<int64_t>(height, int64_t(bandStep) + 2 * int64_t(r) + 2));
  const int32_t bandRows = std::min(bandStep, height);
  const std::size_t ringFloats = std::size_t(width) * std::size_t(capacity);
  // A step's column sums are kept in whole blocks of rows.
  const std::size_t bandFloats = std::size_t(width) * std::size_t(bandRows);
  const std::size_t stepFloats =
      std::size_t(width) * std::size_t((bandRows + kBlockRows - 1) / kBlockRows * kBlockRows);
  const std::size_t planeFloats = 3 * ringFloats + bandFloats + 2 * stepFloats + 4 * std::size_t(width);
  const std::size_t floats = planeFloats * std::size_t(planes);
  GuidedRowsScratch own;
  GuidedRowsScratch& store = scratch ? *scratch : own;
  if (store.floats < floats) {
    store.data.reset();  // the old rows go before the new ones come
    store.data.reset(new float[floats]);
    store.floats = floats;
  }
  std::vector<PlaneRows> rows;
  rows.reserve(std::size_t(planes));
  for (int32_t p = 0; p < planes; ++p) {
    float* base = store.data.get() + std::size_t(p) * planeFloats;
    float* band = base + 3 * ringFloats;
    float* sums = band + bandFloats + 2 * stepFloats;
    rows.push_back({RowRing(base, width, capacity), RowRing(base + ringFloats, width, capacity),
                    RowRing(base + 2 * ringFloats, width, capacity), band, band + bandFloats,
                    band + bandFloats + stepFloats, sums,
                    sums + width, sums + 2 * std::size_t(width), sums + 3 * std::size_t(width)});
  }

  std::vector<Strip> strips;
  strips.reserve(std::size_t(kBoxMeanStrips));
  for (int32_t t = 0; t < kBoxMeanStrips; ++t)
    strips.emplace_back(order, width, int32_t(int64_t(t) * width / kBoxMeanStrips),
                        int32_t(int64_t(t + 1) * width / kBoxMeanStrips), r);

  const ColumnSums columns{order, height, r, r == 0 && order == GuidedSums::plane};
  const int64_t columnRuns = (int64_t(width) + kColumnRun - 1) / kColumnRun;
  const PlainValue plain;
  const SquaredValue square;

  // Rows [y0, y1) (at most a step) of both box means of one pass: the column sums of every
  // plane in runs of columns, then the strips' window means eight rows at a time, each block
  // handed to finish(plane, strip, first row, rows, means of x, means of y).
  const auto boxMeans = [&](bool pass1, int32_t y0, int32_t y1, const auto& finish) {
    parallelFor(columnRuns * planes, [&](std::int64_t k) {
      const PlaneRows& p = rows[std::size_t(k / columnRuns)];
      const int32_t c0 = int32_t(k % columnRuns) * kColumnRun, c1 = std::min(width, c0 + kColumnRun);
      if (pass1) {
        if (y0 == 0 && !columns.copy) columns.start(p.input, p.input, plain, square, c0, c1, p.sumI, p.sumII);
        columns.run(p.input, p.input, plain, square, c0, c1, y0, y1, p.sumI, p.sumII, p.sumsX, p.sumsY,
                    std::size_t(width));
      } else {
        if (y0 == 0 && !columns.copy) columns.start(p.a, p.b, plain, plain, c0, c1, p.sumA, p.sumB);
        columns.run(p.a, p.b, plain, plain, c0, c1, y0, y1, p.sumA, p.sumB, p.sumsX, p.sumsY, std::size_t(width));
      }
    });
    const int64_t blocks = (y1 - y0 + kBlockRows - 1) / kBlockRows;
    parallelFor(int64_t(planes) * kBoxMeanStrips * blocks, [&](std::int64_t k) {
      const int32_t plane = int32_t(k / (kBoxMeanStrips * blocks));
      const Strip& s = strips[std::size_t((k / blocks) % kBoxMeanStrips)];
      if (s.first >= s.end) return;
      const int32_t first = y0 + int32_t(k % blocks) * kBlockRows, n = std::min(kBlockRows, y1 - first);
      const PlaneRows& p = rows[std::size_t(plane)];
      const std::size_t offset = std::size_t(first - y0) * std::size_t(width);
      // The block's means, column after column and then row after row, in this thread's
      // scratch.
      thread_local std::vector<float> means;
      const std::size_t sw = s.width(), need = 4 * sw * kBlockRows;
      if (means.size() < need) means.resize(need);
      float* mx = means.data() + 2 * sw * kBlockRows;
      float* my = mx + sw * kBlockRows;
      stripMeans(s, p.sumsX + offset, p.sumsY + offset, n, means.data(), mx, my);
      finish(p, s, first, n, mx, my);
    });
  };

  const auto readRows = [&](int32_t y) {
    float* in[kMaxGuidedPlanes];
    for (int32_t p = 0; p < planes; ++p) in[p] = rows[std::size_t(p)].input.row(y);
    source(y, in);
  };

  int32_t read = std::min(height, bandStep + 2 * r + 2), pass1 = 0, done = 0;
  parallelFor(read, [&](std::int64_t y) { readRows(int32_t(y)); });
  while (done < height) {
    const int32_t bandEnd = std::min(height, done + bandStep);
    const int32_t pass1End = std::min(height, bandEnd + r + 1);

    for (int32_t y0 = pass1; y0 < pass1End; y0 += bandStep) {
      const int32_t y1 = std::min(pass1End, y0 + bandStep);
      boxMeans(true, y0, y1, [&](const PlaneRows& p, const Strip& s, int32_t first, int32_t n, const float* m,
                                 const float* q) {
        const std::size_t sw = s.width();
        for (int32_t j = 0; j < n; ++j)
          coefficientRow(m + std::size_t(j) * sw, q + std::size_t(j) * sw, e2, p.a.row(first + j) + s.first,
                         p.b.row(first + j) + s.first, sw);
      });
    }
    boxMeans(false, done, bandEnd, [&](const PlaneRows& p, const Strip& s, int32_t first, int32_t n,
                                       const float* ma, const float* mb) {
      const std::size_t sw = s.width();
      for (int32_t j = 0; j < n; ++j)
        resultRow(ma + std::size_t(j) * sw, mb + std::size_t(j) * sw, p.input.row(first + j) + s.first,
                  p.band + std::ptrdiff_t(first + j - done) * width + s.first, sw);
    });

    // The band goes out while the rows the next round's passes reach come in: those take the
    // ring slots of rows no later pass reads, and the sink writes only rows above them.
    const int32_t readEnd = std::min(height, std::min(height, bandEnd + bandStep + r + 1) + r + 1);
    const int32_t out = bandEnd - done;
    parallelFor(int64_t(out) + (readEnd - read), [&](std::int64_t i) {
      if (i >= out) {
        readRows(read + int32_t(i - out));
        return;
      }
      const float* result[kMaxGuidedPlanes];
      for (int32_t p = 0; p < planes; ++p) result[p] = rows[std::size_t(p)].band + std::ptrdiff_t(i) * width;
      sink(done + int32_t(i), result);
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
