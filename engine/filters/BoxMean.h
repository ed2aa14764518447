// engine/filters/BoxMean.h: box means of float planes and RGB float images.
//
// The mean over a (2r + 1) × (2r + 1) window around each pixel, the image edge repeated
// outwards, kept with running sums so that the work per pixel does not grow with r. Whole
// images are cut into 8 column strips that run in parallel; each strip has its own line of
// column sums and writes only its own columns.
#pragma once

#include <cstdint>

#include "engine/image/ImageData.h"
#include "engine/image/Sampling.h"  // PlaneView and the plane box mean in bands

namespace xkral {

/** An interleaved RGB float image taken by value: width × height pixels, rows one after
 *  another. */
struct RgbView {
  int32_t width;
  int32_t height;
  PixelRGB<float>* data;
};

inline RgbView rgbView(ImageRGB& image) { return {image.width, image.height, image.data}; }
inline RgbView rgbView(const ImageRGB& image) {
  return {image.width, image.height, const_cast<PixelRGB<float>*>(image.data)};
}

/** The largest radius the box means take; larger radii count as this one. Its window side
 *  squared (46339²) still fits the plane kernel's 32-bit arithmetic, and it is far beyond any
 *  picture the engine holds. */
constexpr int32_t kMaxBoxMeanRadius = 23169;

/** Column strips of a whole-image box mean. */
constexpr int32_t kBoxMeanStrips = 8;

/** Columns [first, end) of strip k of n over a width: [⌊k·W/n⌋, ⌊(k+1)·W/n⌋). */
struct ColumnStrip {
  int32_t first;
  int32_t end;
};
ColumnStrip columnStrip(int32_t width, int32_t k, int32_t n = kBoxMeanStrips);

/** Box mean of the three channels at once for the output rectangle [x0, x1) × [y0, y1):
 *  one line of running column sums over [x0 − r, x1 + r), moved down row by row. Source
 *  reads are clamped to the source; the rectangle is clipped to the destination, so nothing
 *  outside it is written. A negative radius counts as 0, one above kMaxBoxMeanRadius as that;
 *  empty images or rectangles write nothing. The destination must not be the source. */
void boxMeanRGB(RgbView destination, RgbView source, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t radius);

/** Box mean of a whole plane, 8 strips in parallel (the plane band kernel of
 *  engine/image/Sampling.h). destination and source are distinct buffers of the same size;
 *  the size is the destination's. A negative radius counts as 0. */
void boxMeanPlane(PlaneView destination, PlaneView source, int32_t radius);

/** Box mean of a whole RGB image, each channel on its own, 8 strips in parallel; the same
 *  rules as boxMeanPlane. */
void boxMeanRgb(RgbView destination, RgbView source, int32_t radius);

}  // namespace xkral
