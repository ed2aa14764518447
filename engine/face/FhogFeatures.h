#pragma once
// dlib's FHOG features of an RGB picture, with its per-pixel work eight pixels at a time.
#include <cstddef>

#include <dlib/array.h>
#include <dlib/array2d.h>
#include <dlib/pixel.h>

namespace xkral {

/** dlib::extract_fhog_features(image, features, cellSize, rowsPadding, colsPadding), bit for
 *  bit. The gradients, orientations and histogram votes are made eight pixels at a time with
 *  AVX2 from float copies of the rows (every value is an integer below 2^24 until the square
 *  root, so the float arithmetic is dlib's integer arithmetic), with dlib's own tie rules and
 *  float operations in its order; the votes go into each histogram bin in dlib's order. The
 *  block normalisation is dlib's, per cell. Without AVX2, or for a cell size of 1, dlib's own
 *  extraction runs. */
void extractFhog(const dlib::array2d<dlib::rgb_pixel>& image, dlib::array<dlib::array2d<float>>& features, int cellSize,
                 int rowsPadding, int colsPadding);

/** Whether extractFhog runs its own eight-pixel extraction for this cell size (else dlib's). */
bool fastFhog(int cellSize);

/** Whether that extraction works sixteen pixels a vector with AVX-512 where the processor has
 *  it (on by default there; tests turn it off to compare the forms, which give the same
 *  features). */
bool& fhogVotesAvx512();

/** extractFhog's own extraction of the picture of `rows` rows of `cols` pixels, one row after
 *  another from pixels: a band of a larger picture is read in place. Only where fastFhog. */
void extractFhogRows(const dlib::rgb_pixel* pixels, long rows, long cols, dlib::array<dlib::array2d<float>>& features,
                     int cellSize, int rowsPadding, int colsPadding);

/** extractFhogRows of the same picture, writing only its feature rows [first, end): plane o's
 *  value at feature row y and column x goes to features[o][(y + rowShift) × stride + x +
 *  colShift]. Nothing else of the planes is written. Only where fastFhog. */
void extractFhogRowsInto(const dlib::rgb_pixel* pixels, long rows, long cols, int cellSize, float* const* features,
                         long stride, long rowShift, long colShift, long first, long end);

/** One row of `cols` pixels as three float planes (red, green, blue) one after another: the
 *  values dlib's simd4f gets from the bytes. */
void rowPlanes(const dlib::rgb_pixel* row, long cols, float* planes);

}  // namespace xkral
