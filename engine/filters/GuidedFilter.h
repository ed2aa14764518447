// engine/filters/GuidedFilter.h: self-guided filters that smooth while keeping edges.
//
// Each output value is a·I + b, where I is the input itself and a, b come from the mean m and
// variance var of I in a (2r + 1)² window (a = var / (var + eps²), b = m − a·m), averaged once
// more over the same window. Flat areas (var ≪ eps²) take their mean; edges (var ≫ eps²)
// keep the input. The radius is truncated to a whole window radius; eps is a standard
// deviation and enters squared. Every step is a box mean, so the cost per pixel does not
// depend on the radius.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/filters/BoxMean.h"
#include "engine/filters/GuidedFilterRows.h"

namespace xkral {

/** The whole window radius of a radius: NaN and negative radii are a 1 × 1 window (0), one
 *  beyond what the box means take is kMaxBoxMeanRadius. */
inline int32_t guidedWindowRadius(float radius) {
  if (!(radius > 0.f)) return 0;
  if (radius >= static_cast<float>(kMaxBoxMeanRadius)) return kMaxBoxMeanRadius;
  return static_cast<int32_t>(radius);
}

/** a and b of one window from its mean m and mean square q (e2 = eps²). */
inline void guidedCoefficients(float m, float q, float e2, float& a, float& b) {
  float var = q - m * m;
  if (!(var > 0.f)) var = 0.f;  // rounding can make a flat window's variance negative
  const float d = var + e2;
  a = d > 0.f ? var / d : 0.f;
  b = m - a * m;
}

/** Fills meanA and meanB (width × height floats each) with the window means of the
 *  coefficients a and b of input. e2 is eps². A variance that rounding made negative counts
 *  as 0, and a window with var + e2 = 0 (eps 0 on a flat area) takes a = 0, b = its mean. */
void guidedCoefficientsPlane(const float* input, int32_t width, int32_t height, float radius, float e2, float* meanA,
                             float* meanB);
/** The same for interleaved RGB (3 × width × height floats each), each channel on its own. */
void guidedCoefficientsRgb(const PixelRGB<float>* input, int32_t width, int32_t height, float radius, float e2,
                           PixelRGB<float>* meanA, PixelRGB<float>* meanB);

/** The guided filter of a plane at full resolution. output may be input. */
void guidedFilterPlane(const float* input, float* output, int32_t width, int32_t height, float radius, float eps);

/** The guided filter of an RGB image, each channel guided by itself. output may be input. */
void guidedFilterRGB(const PixelRGB<float>* input, PixelRGB<float>* output, int32_t width, int32_t height,
                     float radius, float eps);

/** The scratch rows of the RGB guided filter, kept for further filters of the same picture
 *  size: their pages are touched once, not once per filter. The filter works the three channels
 *  side by side over a sliding band of rows (engine/filters/GuidedFilterRows.h), so it needs a
 *  few hundred rows of three planes per channel, never a picture-sized plane. */
struct GuidedRgbWorkspace {
  GuidedRowsScratch rows;
};
/** The same filter with its scratch rows taken from (and left in) workspace; the same
 *  results bit for bit. */
void guidedFilterRGB(const PixelRGB<float>* input, PixelRGB<float>* output, int32_t width, int32_t height,
                     float radius, float eps, GuidedRgbWorkspace& workspace);

/** The fast form: the coefficients are computed on an area-averaged quarter-size copy
 *  (max(1, W div 4) × max(1, H div 4)) with a quarter of the radius and interpolated back
 *  bilinearly. output may be input. */
void fastGuidedFilter(const float* input, float* output, int32_t width, int32_t height, float radius, float eps);

}  // namespace xkral
