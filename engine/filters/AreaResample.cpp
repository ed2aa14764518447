// engine/filters/AreaResample.cpp: coverage-weighted resampling of float planes.
#include "engine/filters/AreaResample.h"

#include <algorithm>
#include <cmath>

#include "engine/parallel/Parallel.h"

namespace xkral {

// Averages source pixels in two steps: footprint turns a span into a pixel range with a weight for
// each end, and writeRow sums the weighted pixels and divides by the weight they add up to. Column
// footprints are computed once in the constructor, row footprints on demand for the row being
// written. Row calls are const and share nothing they change, so resampleAreaRows can run them in
// parallel. The span 2.5 to 5 over five pixels gives the range [2, 5) with weights 0.5, 1 and 1.
AreaResampleRows::Footprint AreaResampleRows::footprint(float from, float to, int32_t count) {
  // NaN spans and empty or reversed footprints cover nothing.
  if (!(to > from) || count <= 0) return {0, 0, 0.f, 0.f};
  // Clamped before the conversion, so huge coordinates never reach an undefined cast.
  const float limit = static_cast<float>(count);
  // The lower clamp is −1 rather than 0 so that a span wholly left of the source still ends at or
  // before 0 and is found empty below.
  const float lo = std::floor(std::min(std::max(from, -1.f), limit));
  const float hi = std::ceil(std::min(std::max(to, -1.f), limit));
  const int32_t first = std::max(static_cast<int32_t>(lo), 0);
  const int32_t end = std::min(static_cast<int32_t>(hi), count);
  if (first >= end) return {0, 0, 0.f, 0.f};
  // The length of [k, k + 1) ∩ [from, to).
  auto cover = [&](int32_t k) {
    return std::min(static_cast<float>(k) + 1.f, to) - std::max(static_cast<float>(k), from);
  };
  // The weights use the unclamped span, so a footprint from −0.5 to 1.5 gives pixel 0 its full
  // weight 1 and pixel 1 the weight 0.5. When one pixel holds the whole range, both weights are
  // the same cover and writeRow takes just the first.
  return {first, end, cover(first), cover(end - 1)};
}

// Keeps the plane pointers without copying the pixels, so both planes must outlive the object.
AreaResampleRows::AreaResampleRows(float yOffset, float ySpan, int32_t outHeight, int32_t outWidth, float xOffset,
                                   float xSpan, int32_t srcWidth, int32_t srcHeight, StridedPlane source,
                                   StridedPlane output)
    : yOffset_(yOffset), ySpan_(ySpan), outHeight_(outHeight), outWidth_(outWidth), srcWidth_(srcWidth),
      srcHeight_(srcHeight), source_(source), output_(output) {
  if (outWidth_ <= 0 || outHeight_ <= 0) return;
  columns_.resize(static_cast<std::size_t>(outWidth_));
  const float sx = xSpan * (1.f / static_cast<float>(outWidth_));
  for (int32_t i = 0; i < outWidth_; ++i) {
    // Both edges come from the same formula, so the right edge of column i is the left edge of
    // column i + 1 and neighbours neither overlap nor leave a gap.
    const float x0 = static_cast<float>(i) * sx + xOffset;
    const float x1 = static_cast<float>(i + 1) * sx + xOffset;
    columns_[static_cast<std::size_t>(i)] = footprint(x0, x1, srcWidth_);
  }
}

// Divides by outHeight_; the callers' check 0 ≤ row < outHeight_ also guarantees that it is
// positive.
AreaResampleRows::Footprint AreaResampleRows::rowFootprint(int64_t row) const {
  const float sy = ySpan_ * (1.f / static_cast<float>(outHeight_));
  const float y0 = static_cast<float>(row) * sy + yOffset_;
  const float y1 = static_cast<float>(row + 1) * sy + yOffset_;
  return footprint(y0, y1, srcHeight_);
}

// Tells a caller which rows to have in memory before the overload that takes rows held elsewhere;
// a row outside the output gives the empty range [0, 0).
void AreaResampleRows::sourceRows(int64_t row, int32_t& first, int32_t& end) const {
  first = end = 0;
  if (row < 0 || row >= outHeight_) return;
  const Footprint rows = rowFootprint(row);
  first = rows.first, end = rows.end;
}

void AreaResampleRows::operator()(int64_t row) const {
  if (row < 0 || row >= outHeight_ || !output_.data) return;
  // Without a source the footprint is empty, and writeRow then fills the row with zeros instead of
  // leaving it untouched.
  const Footprint rows = source_.data ? rowFootprint(row) : Footprint{0, 0, 0.f, 0.f};
  writeRow(row, rows, source_.data, 0, source_.stride);
}

// Columns keep their source numbering, so each supplied row has to begin at source column 0 even
// when the footprints start further right.
void AreaResampleRows::operator()(int64_t row, const float* rows, int32_t firstRow, int32_t stride) const {
  if (row < 0 || row >= outHeight_ || !output_.data) return;
  writeRow(row, rows ? rowFootprint(row) : Footprint{0, 0, 0.f, 0.f}, rows, firstRow, stride);
}

void AreaResampleRows::writeRow(int64_t row, const Footprint& rows, const float* source, int32_t firstRow,
                                int32_t stride) const {
  float* out = output_.data + std::ptrdiff_t(row) * output_.stride;

  // Row by row through the footprint, every output column at once: the source is read in
  // memory order.
  std::vector<float> sum(static_cast<std::size_t>(outWidth_), 0.f);
  float rowWeights = 0.f;
  for (int32_t j = rows.first; j < rows.end; ++j) {
    // The first row is tested before the last, so a footprint of a single row is weighted once, by
    // firstWeight.
    const float wy = j == rows.first ? rows.firstWeight : (j == rows.end - 1 ? rows.lastWeight : 1.f);
    rowWeights += wy;
    const float* src = source + std::ptrdiff_t(j - firstRow) * stride;
    for (int32_t i = 0; i < outWidth_; ++i) {
      const Footprint& c = columns_[static_cast<std::size_t>(i)];
      if (c.first >= c.end) continue;
      float s = c.firstWeight * src[c.first];
      if (c.end - c.first > 1) {
        const int32_t last = c.end - 1;
        // Inner columns weigh 1; four running sums.
        float a0 = 0.f, a1 = 0.f, a2 = 0.f, a3 = 0.f;
        int32_t k = c.first + 1;
        // The bound keeps all four reads before last, which has its own weight: for columns [2,
        // 12) two rounds take 3 to 10 and column 11 is left for lastWeight.
        for (; k + 4 <= last; k += 4) {
          a0 += src[k];
          a1 += src[k + 1];
          a2 += src[k + 2];
          a3 += src[k + 3];
        }
        for (; k < last; ++k) a0 += src[k];
        s += (a0 + a1) + (a2 + a3) + c.lastWeight * src[last];
      }
      sum[static_cast<std::size_t>(i)] += wy * s;
    }
  }

  for (int32_t i = 0; i < outWidth_; ++i) {
    const Footprint& c = columns_[static_cast<std::size_t>(i)];
    float columnWeights = 0.f;
    if (c.first < c.end) {
      columnWeights = c.firstWeight;
      // Adds up the same weights as the sum above: the range [0, 3) with weights 1 and 0.5 at its
      // ends gives 1 + 1 + 0.5 = 2.5.
      if (c.end - c.first > 1) columnWeights += static_cast<float>(c.end - c.first - 2) + c.lastWeight;
    }
    const float total = rowWeights * columnWeights;
    // Dividing by the weight really covered, not by the footprint's nominal size, keeps an output
    // pixel that hangs over the border from darkening. The test avoids 0 / 0 when nothing was
    // covered.
    out[i] = total > 0.f ? sum[static_cast<std::size_t>(i)] / total : 0.f;
  }
}

// Rebuilds all column footprints on each call; for many rows of one mapping, a single
// AreaResampleRows object spares that work.
void areaResampleRow(int64_t row, float yOffset, float ySpan, int32_t outHeight, int32_t outWidth, float xOffset,
                     float xSpan, int32_t srcWidth, int32_t srcHeight, StridedPlane source, StridedPlane output) {
  AreaResampleRows(yOffset, ySpan, outHeight, outWidth, xOffset, xSpan, srcWidth, srcHeight, source, output)(row);
}

void resampleAreaRows(const float* source, float* destination, int32_t srcWidth, int32_t srcHeight,
                      int32_t dstWidth, int32_t dstHeight) {
  if (!source || !destination || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
  // The cast only fits the source into StridedPlane, as writeRow reads it through a const pointer.
  const AreaResampleRows rows(0.f, static_cast<float>(srcHeight), dstHeight, dstWidth, 0.f,
                              static_cast<float>(srcWidth), srcWidth, srcHeight,
                              StridedPlane{const_cast<float*>(source), srcWidth}, StridedPlane{destination, dstWidth});
  parallelFor(dstHeight, [&](std::int64_t y) { rows(y); });
}

std::vector<float> downsampleAreaPlane(const float* source, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                                       int32_t dstHeight) {
  if (dstWidth <= 0 || dstHeight <= 0) return {};
  std::vector<float> plane(static_cast<std::size_t>(dstWidth) * static_cast<std::size_t>(dstHeight), 0.f);
  // With a missing source this returns at once, and the caller gets the zero-filled plane.
  resampleAreaRows(source, plane.data(), srcWidth, srcHeight, dstWidth, dstHeight);
  return plane;
}

}  // namespace xkral
