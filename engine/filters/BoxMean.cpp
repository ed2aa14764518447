// engine/filters/BoxMean.cpp: running-sum box means in column strips.
#include "engine/filters/BoxMean.h"

#include <algorithm>
#include <vector>

#include <emmintrin.h>

#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

// One pixel in a four-wide vector; the fourth lane stays 0. Three scalar reads, so the last
// pixel of a buffer is never read past.
inline __m128 loadPixel(const PixelRGB<float>& p) { return _mm_setr_ps(p.r, p.g, p.b, 0.f); }

// Stores three lanes only: a four-float store would spill into the next pixel, which another
// strip may be writing.
inline void storePixel(PixelRGB<float>& p, __m128 v) {
  _mm_storel_pi(reinterpret_cast<__m64*>(&p.r), v);
  _mm_store_ss(&p.b, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)));
}

// A line entry: the three channel sums of one column (a wrapper, so that the vector type
// keeps its alignment inside std::vector).
struct ColumnSum {
  __m128 v;
};

inline int32_t clampIndex(int64_t i, int32_t n) {
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(i, 0), n - 1));
}

}  // namespace

ColumnStrip columnStrip(int32_t width, int32_t k, int32_t n) {
  if (n <= 0 || width <= 0) return {0, 0};
  const int64_t w = width;
  return {static_cast<int32_t>(k * w / n), static_cast<int32_t>((k + 1) * w / n)};
}

void boxMeanRGB(RgbView dst, RgbView src, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t radius) {
  if (!dst.data || !src.data || dst.width <= 0 || dst.height <= 0 || src.width <= 0 || src.height <= 0) return;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, dst.width);
  y1 = std::min(y1, dst.height);
  if (x0 >= x1 || y0 >= y1) return;
  const int64_t r = std::clamp(radius, 0, kMaxBoxMeanRadius);

  // Line entry j holds the column sum of source column clamp(x0 − r + j).
  const int64_t base = x0 - r;
  const auto count = static_cast<std::size_t>(int64_t(x1 - x0) + 2 * r);
  std::vector<int32_t> column(count);
  for (std::size_t j = 0; j < count; ++j) column[j] = clampIndex(base + int64_t(j), src.width);

  auto srcRow = [&](int64_t y) { return src.data + std::ptrdiff_t(clampIndex(y, src.height)) * src.width; };

  std::vector<ColumnSum> line(count);
  for (std::size_t j = 0; j < count; ++j) {
    // Columns left or right of the image repeat the edge column's sum.
    if (j > 0 && column[j] == column[j - 1]) {
      line[j] = line[j - 1];
      continue;
    }
    __m128 s = _mm_setzero_ps();
    for (int64_t k = y0 - r; k <= y0 + r; ++k) s = _mm_add_ps(s, loadPixel(srcRow(k)[column[j]]));
    line[j].v = s;
  }

  const int64_t side = 2 * r + 1;
  const __m128 weight = _mm_set1_ps(static_cast<float>(1.0 / double(side * side)));
  const auto window = static_cast<std::size_t>(side);

  for (int32_t y = y0; y < y1; ++y) {
    PixelRGB<float>* out = dst.data + std::ptrdiff_t(y) * dst.width;
    __m128 w = _mm_setzero_ps();
    for (std::size_t j = 0; j < window; ++j) w = _mm_add_ps(w, line[j].v);
    storePixel(out[x0], _mm_mul_ps(w, weight));
    // Column x's window is line entries [x − x0, x − x0 + 2r].
    for (int32_t x = x0 + 1; x < x1; ++x) {
      const auto j = static_cast<std::size_t>(x - x0);
      w = _mm_add_ps(_mm_sub_ps(w, line[j - 1].v), line[j - 1 + window].v);
      storePixel(out[x], _mm_mul_ps(w, weight));
    }
    if (y + 1 == y1) break;
    // Subtract, then add: with radius 0 the sums stay exact copies of the source.
    const PixelRGB<float>* enter = srcRow(int64_t(y) + r + 1);
    const PixelRGB<float>* leave = srcRow(int64_t(y) - r);
    for (std::size_t j = 0; j < count; ++j)
      line[j].v = _mm_add_ps(_mm_sub_ps(line[j].v, loadPixel(leave[column[j]])), loadPixel(enter[column[j]]));
  }
}

void boxMeanPlane(PlaneView dst, PlaneView src, int32_t radius) {
  if (!dst.data || !src.data || dst.width <= 0 || dst.height <= 0) return;
  if (radius <= 0 && src.width == dst.width && src.height == dst.height) {
    // A 1 × 1 window: an exact copy (the band kernel's running sums would round).
    parallelFor(dst.height, [&](std::int64_t y) {
      std::copy_n(src.data + y * src.width, src.width, dst.data + y * dst.width);
    });
    return;
  }
  boxMeanInBands(dst, src, dst.height, std::clamp(radius, 0, kMaxBoxMeanRadius), kBoxMeanStrips);
}

void boxMeanRgb(RgbView dst, RgbView src, int32_t radius) {
  if (!dst.data || !src.data || dst.width <= 0 || dst.height <= 0) return;
  parallelForFixed<kBoxMeanStrips>([&](std::int64_t k) {
    const ColumnStrip strip = columnStrip(dst.width, int32_t(k));
    boxMeanRGB(dst, src, strip.first, strip.end, 0, dst.height, radius);
  });
}

}  // namespace xkral
