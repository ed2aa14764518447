#pragma once
// Resampling of packed float pixel blocks (RGB triples or single planes) and the 8-bit
// swscale path used for the interface's final reductions. Nothing here logs; a resize that
// cannot run its chosen method falls back to the subsampler, which always fills the target.
#include <cstdint>

#include "engine/image/Geometry.h"
#include "engine/image/ImageData.h"

namespace xkral {

/** Interpolation codes (the values of the resize library these functions stand in for). */
enum ResizeMethod : int32_t {
  kResizeNone = 0,            // no method: the subsampler does the work
  kResizeNearest = 1,         // nearest neighbour
  kResizeSuperSampling = 8,   // area averaging, reductions only
  kResizeLanczos = 16,        // Lanczos with 2 lobes, replicated border
};

/** The method resampleImage uses for these sizes, channel count, smoothing and rectangle. */
ResizeMethod chooseResizeMethod(_Size_int sourceSize, _Size_int targetSize, int channels, bool smooth,
                                _Rect_int rect);

/** Writes target (targetSize pixels) from the part rect of source (kWholeImage = all of it).
 *  channels is 1 or 3. Never fails: every failure of the chosen method falls back to the
 *  subsampler. */
void resampleImage(const float* source, _Size_int sourceSize, float* target, _Size_int targetSize,
                   int channels, bool smooth, _Rect_int rect);

/** Resizes rect of source to the whole target with method. False when rect is not inside the
 *  source, channels is not 1 or 3, the method is unknown or a pointer is null. Equal sizes with
 *  the whole source copy the pixels unchanged. */
bool ippResize(const float* source, _Size_int sourceSize, float* target, _Size_int targetSize,
               int channels, ResizeMethod method, _Rect_int rect);

/** ippResize with every loop one value at a time: the same bits as ippResize, whose vector
 *  loops are held to it. */
bool ippResizePlain(const float* source, _Size_int sourceSize, float* target, _Size_int targetSize,
                    int channels, ResizeMethod method, _Rect_int rect);

/** The subsampler: target(i, j) = source(i × sx, j × sy) with sx = (int)(sw / tw), sy likewise
 *  (float quotients, truncated); reads the whole source. Always true. */
bool nearestResizeRgb(const float* source, _Size_int sourceSize, float* target, _Size_int targetSize);
bool nearestResizePlane(const float* source, _Size_int sourceSize, float* target, _Size_int targetSize);

/** Fast-bilinear resize through 8-bit packed RGB (inputs expected in [0, 1]); the result is
 *  quantised to multiples of 1/255. False, with target untouched, when swscale cannot be set up
 *  or a size is not positive. */
bool resizeRgbFloatSws(const float* source, _Size_int sourceSize, float* target, _Size_int targetSize);

}  // namespace xkral
