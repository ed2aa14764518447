// engine/filters/ShadowLift.h: the last passes of the dynamic contrast effect: a shadow lift
// guided by a smoothed luma, the blend back toward the source outside a band of smoothed
// luminance, and the blend back inside a face mask.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/image/ImageData.h"

namespace xkral {

/** HSV to RGB, hue in sextants (0 … 6, brought into range by whole turns): saturation ≤ 0
 *  gives grey at the value. */
PixelRGB<float> hsvToRgb(float hue, float saturation, float value);

/** Lifts the shadows of in into out (in place allowed), w × h pixels, by s: the luma
 *  0.3 R + 0.587 G + 0.113 B smoothed by the guided filter (radius w × 0.0225 × k, eps
 *  0.06 × s × scale + 0.04) sets how far each pixel's luma rises; the pixel keeps its HSV
 *  saturation. A pixel whose smoothed luma is 1 is not brightened. */
void shadowLift(const PixelRGB<float>* in, PixelRGB<float>* out, int32_t w, int32_t h, float s, float scale, float k);

/** The lift of n pixels of one row, in → out (in place allowed), given the smoothed luma of
 *  each: the per-pixel step of shadowLift. */
void shadowLiftRow(const PixelRGB<float>* in, const float* smoothed, PixelRGB<float>* out, int32_t n, float s);

/** The lift of a picture whose channels may exceed 1: the lift runs on the clamped picture and
 *  the excess of every channel over 1 is added back. True when some channel exceeded 1. Beside
 *  the picture it needs only a band of luminance rows, never a picture-sized store. */
bool liftShadowsKeepingOverRange(ImageRGB& picture, float s, float k);

/** The same, with prepare(y) run on row y of the picture just before the lift first reads it
 *  (each row once, on the workers): a last pass of an earlier step finished row by row. */
bool liftShadowsKeepingOverRange(ImageRGB& picture, float s, float k, const std::function<void(int32_t y)>& prepare);

/** The band of smoothed luminance that keeps the change, with soft edges of width edge. */
struct LuminanceBand {
  float black = 0.f;
  float white = 1.f;
  float edge = 0.f;
};

/** Weight of the change at smoothed luminance e: 0 outside [black, white], rising smoothly
 *  over edge at both ends, 1 inside. With no edge every luminance of the band weighs 1. */
float luminanceBandWeight(float e, const LuminanceBand& band);

/** T = S + (T − S) × weight, the weight from the guided-filtered luminance of S (radius
 *  radius, eps 0.04). */
void blendLuminanceBand(const ImageRGB& source, ImageRGB& target, const LuminanceBand& band, float radius);

/** T = S + (T − S) × (1 − mask) per pixel: faces keep the source. With oneRow the mask is one
 *  row of the picture's width that holds for every row. */
void blendBackInsideMask(const ImageRGB& source, ImageRGB& target, const float* mask, bool oneRow = false);

}  // namespace xkral
