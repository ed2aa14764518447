// engine/face/FaceHighlightsShadows.h: local highlight and shadow correction of a face.
//
// Each pass is driven by an edge-preserving smoothing (fast guided filter) of the luminance:
// the highlights pass works on the inverted picture and pulls bright areas down (h > 0) or up,
// the shadows pass lifts dark areas (s > 0) or deepens them; the result then takes the
// saturation of its input back. The face effect mixes it into its output inside the face
// mask. With h = 0 (or s = 0) that pass leaves the picture as it is.
#pragma once

#include <cstdint>

#include "engine/image/ImageData.h"

namespace xkral {

/** Writes into result (width × height pixels) the corrected input: highlights h and shadows s
 *  in −1 … 1, contrast t ≥ 0; the smoothing radius is radiusWidth × 0.0225 × radiusScale,
 *  where radiusWidth is the width of the whole picture (input may be a part of it). The part
 *  of a channel above 1 goes through the highlights pass unchanged. */
void faceHighlightsShadows(const PixelRGB<float>* input, PixelRGB<float>* result, int32_t width, int32_t height,
                           float h, float s, float t, float radiusScale, int32_t radiusWidth);

/** The highlights pass of one pixel: the inverted, clamped colour rebuilt with its luminance
 *  moved by the guided value q and exponent factor f, the part above 1 added back. */
PixelRGB<float> highlightPass(const PixelRGB<float>& in, float q, float f);
/** The shadows pass of one pixel, in place on unclamped values. */
PixelRGB<float> shadowPass(const PixelRGB<float>& in, float q, float f);
/** result with the hue and value it has and the HSV saturation of source. */
PixelRGB<float> restoreSaturation(const PixelRGB<float>& source, const PixelRGB<float>& result);

}  // namespace xkral
