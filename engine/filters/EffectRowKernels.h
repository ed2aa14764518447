// engine/filters/EffectRowKernels.h: the per-pixel kernels of the saturation, automatic
// contrast and face smoothing passes.
//
// Each kernel is a range-form loop body (engine/parallel/Parallel.h): it takes a sub-range
// [begin, end) of pixel indices, four pixels per step while four remain (SSE2), then one at a
// time with the same operations in the same order, so both paths give the same values.
// Images are interleaved float RGB, planes one float per pixel; an output may be its input.
#pragma once

#include <cstdint>

#include "engine/image/ImageData.h"

namespace xkral {

/** Saturation: gray = (c0 × 0.299 + c1 × 0.587) + c2 × 0.114, the luma of red, green and
 *  blue; each channel becomes (c − gray) × factor + gray, clamped to [0, 1], NaN
 *  becoming 0. */
struct saturationRowsVec {
  const PixelRGB<float>* source;
  PixelRGB<float>* destination;
  float factor;
  void operator()(std::int64_t begin, std::int64_t end) const;
};

/** Automatic contrast: the luma Y = (0.299 R + 0.587 G) + 0.114 B is moved towards its
 *  stretch from [lo, hi] onto [0, 1] by amount, the chroma kept (Cb = 0.5 B − (0.169 R +
 *  0.331 G), Cr = 0.5 R − 0.419 G − 0.081 B; back with 1.402, 0.344, 0.714, 1.772). No
 *  clamping. A range with lo equal to hi (a flat picture) has no stretch: the luma is kept. */
struct contrastAutoRowsVec {
  const PixelRGB<float>* source;
  PixelRGB<float>* destination;
  float lo;
  float hi;
  float amount;
  void operator()(std::int64_t begin, std::int64_t end) const;
};

/** Face smoothing recombination: three YCbCr plane sets (Cb and Cr offset by +0.5) back to
 *  RGB, v = (set1 − set2) × 0.5 + set3 per channel, then output = base + (v − base) × (mask ×
 *  amount). */
struct faceYCbCrRowsVec {
  const float* y1;
  const float* cb1;
  const float* cr1;
  const float* y2;
  const float* cb2;
  const float* cr2;
  const float* y3;
  const float* cb3;
  const float* cr3;
  PixelRGB<float>* output;
  const PixelRGB<float>* base;
  const float* mask;
  float amount;
  void operator()(std::int64_t begin, std::int64_t end) const;
};

/** The kernels over pixels [0, count) in parallel. */
void saturationRows(const PixelRGB<float>* source, PixelRGB<float>* destination, std::int64_t count, float factor);
void contrastAutoRows(const PixelRGB<float>* source, PixelRGB<float>* destination, std::int64_t count, float lo,
                      float hi, float amount);
void faceYCbCrRows(const faceYCbCrRowsVec& kernel, std::int64_t count);

}  // namespace xkral
