// engine/filters/PyramidKernels.h: row and pixel kernels of the Laplacian pyramid.
//
// Images are interleaved RGB floats, row stride = width. Reductions use the binomial taps
// [1 3 3 1] / 8 centred between two input samples, the edge repeated; a detail level holds
// 0.5 + detail / 2 and the collapse step turns it back into a full picture.
#pragma once

#include <cstdint>

#include "engine/image/ImageData.h"

namespace hcim {

using Pixel = xkral::PixelRGB<float>;

/** Output row e of a row reduction: rows 2e − 1 … 2e + 2 of the input, clamped. */
void pyramidReduceRows(int32_t width, int32_t inputRows, const Pixel* input, Pixel* output, int32_t e);
/** Output row f of a column reduction: columns 2i − 1 … 2i + 2 of input row f, clamped. */
void pyramidReduceColumns(int32_t outputWidth, int32_t inputWidth, int32_t inputRows, const Pixel* input,
                          Pixel* output, int32_t f);
/** Fine row a := (fine − 0.5) × 2 + the coarse level upsampled (pairs and quads averaged). */
void hifilterRowsVecA(int32_t fineWidth, Pixel* fine, int32_t coarseWidth, int32_t coarseRows, const Pixel* coarse,
                      int32_t a);
/** Pixels [begin, end): v := (v − 0.5) × (amount + 1) + 0.5. */
void hifilterRowsVecC(Pixel* image, float amount, int64_t begin, int64_t end);
/** Pixels [begin, end): the destination moves by `amount` toward the source's chroma with the
 *  plane's luma (Y 0.299/0.587/0.114, Cb and Cr centred on 0). */
void hifilterRowsVecB(const Pixel* chroma, Pixel* destination, const float* luma, float amount, int64_t begin,
                      int64_t end);

}  // namespace hcim
