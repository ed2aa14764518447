// engine/filters/SamplingKernels.h: bilinear sampling of RGB float images at normalised
// positions.
#pragma once

#include <cstdint>

#include "engine/image/ImageData.h"

namespace xkral {

/** The bilinear sample of an RGB image at the normalised position (u, v). With edge 1 the
 *  positions 0 … 1 span the pixel centres 0 … width − 1 (and height likewise); with edge 0
 *  they span 0 … width. The cell is the one at (trunc(min(width − 2, x)), trunc(min(height −
 *  2, y))) for x = (width − edge) × u, y = (height − edge) × v. Positions below 0 (and NaN)
 *  sample at 0, and images one pixel wide or high use that pixel for both neighbours, so the
 *  image is never read outside. An empty image gives (0, 0, 0). */
PixelRGB<float> sampleBilinearRGB(float u, float v, int32_t width, int32_t height, const PixelRGB<float>* pixels,
                                  int32_t edge);

}  // namespace xkral
