// engine/filters/Gaussian.h: Gaussian blur of float planes and interleaved RGB float images.
//
// The filter of size s has a kernel side of 2 × ceil(s) + 1 (at least 3) and a standard
// deviation of 0.26013004 × s; the weights are normalised to sum 1 and the image edge is
// repeated outwards. It runs as two separable passes, rows in parallel, so destination and
// source may be the same buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/image/ImageData.h"

namespace xkral {

/** The normalised kernel of size s: 2 × ceil(s) + 1 taps (at least 3), centre in the middle. */
std::vector<float> gaussianKernel(float s);

/** One float channel of width × height values. */
void gaussianBlurPlane(float* destination, const float* source, int32_t width, int32_t height, float s);
/** Interleaved RGB, each channel on its own. */
void gaussianBlurRgb(PixelRGB<float>* destination, const PixelRGB<float>* source, int32_t width, int32_t height,
                     float s);

}  // namespace xkral
