// engine/filters/AreaResample.h: area-average resampling of float planes.
//
// Every output pixel is the coverage-weighted mean of the source pixels under its footprint:
// a source pixel weighs the area of its unit square that the footprint covers. A mean is
// kept exactly, and whole-number ratios give plain block means.
#pragma once

#include <cstdint>
#include <vector>

namespace xkral {

/** A float plane with its row stride in floats. */
struct StridedPlane {
  float* data;
  int32_t stride;
};

/** The row kernel: maps the source rectangle (xOffset, yOffset, xSpan, ySpan), in source
 *  pixels, onto an output of outWidth × outHeight. One call writes one output row. Source
 *  pixels outside the source (left, right, above or below) are skipped; an output pixel
 *  whose footprint covers no source pixel becomes 0. */
class AreaResampleRows {
public:
  AreaResampleRows(float yOffset, float ySpan, int32_t outHeight, int32_t outWidth, float xOffset, float xSpan,
                   int32_t srcWidth, int32_t srcHeight, StridedPlane source, StridedPlane output);

  /** Writes output row `row` (0 ≤ row < outHeight). */
  void operator()(int64_t row) const;

  /** The source rows [first, end) that output row `row` reads (empty when it reads none). */
  void sourceRows(int64_t row, int32_t& first, int32_t& end) const;

  /** Writes output row `row` from source rows held elsewhere: source row j (first <= j < end
   *  of sourceRows) at rows + (j - firstRow) * stride. The same values as operator()(row)
   *  over a plane holding those rows. */
  void operator()(int64_t row, const float* rows, int32_t firstRow, int32_t stride) const;

private:
  // Source columns [first, end) under output column i, the weight of the first and of the
  // last of them (inner columns weigh 1).
  struct Footprint {
    int32_t first;
    int32_t end;
    float firstWeight;
    float lastWeight;
  };
  static Footprint footprint(float from, float to, int32_t count);
  Footprint rowFootprint(int64_t row) const;
  void writeRow(int64_t row, const Footprint& rows, const float* source, int32_t firstRow, int32_t stride) const;

  float yOffset_;
  float ySpan_;
  int32_t outHeight_;
  int32_t outWidth_;
  int32_t srcWidth_;
  int32_t srcHeight_;
  StridedPlane source_;
  StridedPlane output_;
  std::vector<Footprint> columns_;  // the same for every row, built once
};

/** One output row of the area resampling, for callers that run rows themselves. */
void areaResampleRow(int64_t row, float yOffset, float ySpan, int32_t outHeight, int32_t outWidth, float xOffset,
                     float xSpan, int32_t srcWidth, int32_t srcHeight, StridedPlane source, StridedPlane output);

/** Resamples the whole source plane (srcWidth × srcHeight, packed) onto the destination
 *  (dstWidth × dstHeight, packed), rows in parallel. Does nothing when either size is empty
 *  or a plane is missing. */
void resampleAreaRows(const float* source, float* destination, int32_t srcWidth, int32_t srcHeight,
                      int32_t dstWidth, int32_t dstHeight);

/** A new zero-filled plane of dstWidth × dstHeight filled by resampleAreaRows (empty when a
 *  destination side is not positive). */
std::vector<float> downsampleAreaPlane(const float* source, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                                       int32_t dstHeight);

}  // namespace xkral
