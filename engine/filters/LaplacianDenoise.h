// engine/filters/LaplacianDenoise.h: the image work of the Laplacian denoise effect.
//
// Makes a denoised copy of the picture (block matching of R, G and B guided by the luma, then
// a light edge-keeping smoothing whose radius follows the image width) and mixes it back in
// luma and in chroma by two amounts. Runs on different threads proceed side by side.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/image/ImageData.h"

namespace hcim {

/** output (an RGB image of input's size) := input denoised. lumAmount and colorAmount (0 to 1)
 *  say how much of the denoised luma and chroma replace the input's; strength is σ / 100 of
 *  the block matching; levels (0 to 3) chooses how many pyramid levels take part (0: none;
 *  two or more work as one); scale (clamped to [0, 1]) weighs the whole mix and sets the
 *  smoothing radius relative to the width. With no level, a picture too small for the levels,
 *  or scale 0, output is a copy of input and nothing is computed. */
void laplacianDenoise(const xkral::ImageRGB& input, xkral::ImageRGB& output, float lumAmount, float colorAmount,
                      float strength, float levels, float scale);

/** Denoises one level in place (R, G, B guided by the clamped luma), moving it by mix toward
 *  the result, then smooths it twice with the self-guided filter. */
void denoiseLevelRgb(xkral::ImageRGB& level, float strength, float scale, float mix);
/** The same with the level's pixels read from source (of level's size, another picture) and
 *  every pixel of level written: level needs no copy of them beforehand. */
void denoiseLevelRgb(const xkral::ImageRGB& source, xkral::ImageRGB& level, float strength, float scale, float mix);

/** Y[i] := the luma 0.299 R + 0.587 G + 0.114 B of pixel i (in double), clamped to [0, 1]:
 *  the guide of the block matching. Y holds source's pixel count. */
void denoiseGuide(const xkral::ImageRGB& source, float* Y);
/** output := input moved toward denoised (all of one size) by lumAmount in luma and by
 *  colorAmount in chroma (YCbCr), then the whole change weighted by mixWeight; every step
 *  rounded to float. output may be denoised. */
void blendDenoised(const xkral::ImageRGB& input, const xkral::ImageRGB& denoised, xkral::ImageRGB& output,
                   float lumAmount, float colorAmount, float mixWeight);

/** The levels of a pyramid: level 0 a copy, then halves (truncated) while both sides stay at
 *  least 32, at most n levels. */
std::vector<xkral::ImageRGBPtr> buildPyramid(const xkral::ImageRGB& image, int32_t n);
/** dst (W2 × H2) := the 2:1 reduction of src (W × H). */
void reduceLevel(const xkral::ImageRGB& src, xkral::ImageRGB& dst);
/** Expands every coarser level into the next finer one down to level `stop`, dropping them. */
void collapsePyramid(std::vector<xkral::ImageRGBPtr>& pyramid, int32_t stop);

}  // namespace hcim
