#pragma once
// Small numeric helpers: rectangle containment, a clamped box mean of a float plane in
// column bands, a bilinear RGB sample clamped to the edges, and the fisheye point mapping.
#include <cstdint>

#include "engine/image/ImageData.h"

namespace xkral {

/** The leading fields of a single-channel buffer, taken by value. */
struct PlaneView {
  int32_t width;
  int32_t height;
  float* data;
};

inline PlaneView planeView(ImagePlane& plane) { return {plane.width, plane.height, plane.data}; }
inline PlaneView planeView(const ImagePlane& plane) {
  return {plane.width, plane.height, const_cast<float*>(plane.data)};
}

/** True when inner lies inside outer (float comparisons; a NaN gives false). */
bool rectContains(const _Rect_int& outer, const _Rect_float& inner);

/** (2r + 1)² box mean of source into target for columns [first, end) of rows [0, rows), reads
 *  and writes clamped to the planes' edges; constant work per pixel whatever the radius.
 *  Does nothing when a plane is empty, the range is empty or the radius is negative. */
void boxMeanClamped(PlaneView target, PlaneView source, int32_t first, int32_t end, int32_t rows, int32_t radius);

/** Range-form loop body over band indices: band t covers columns [t·W/N, (t+1)·W/N). */
struct boxMeanBands {
  PlaneView target;
  PlaneView source;
  int32_t width;  // W
  int32_t bands;  // N
  int32_t rows;
  int32_t radius;
  void operator()(std::int64_t begin, std::int64_t end) const;
};

/** Runs boxMeanBands over `bands` bands of the target's width in parallel. */
void boxMeanInBands(PlaneView target, PlaneView source, int32_t rows, int32_t radius, int32_t bands = 8);

/** Four lanes: {weight sum (1 up to rounding), r, g, b}. */
struct alignas(16) RgbSample {
  float weight;
  float r;
  float g;
  float b;
};

/** Bilinear sample at (x, y) with the coordinates clamped to the image (all zero lanes for an
 *  empty image). */
RgbSample sampleRgbClampToEdge(const PixelRGB<float>* pixels, int32_t width, int32_t height, float x, float y);

/** Fisheye correction of one point: pulled towards the centre by an arctangent profile;
 *  zoom scales the offset from the centre. The first argument is not read. */
void fisheyeMapPoint(float ignored, float height, float strength, float zoom, float width, float x, float y,
                     float* outX, float* outY);

}  // namespace xkral
