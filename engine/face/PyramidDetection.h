#pragma once
// dlib's frontal face detector with its pyramid levels and filters run in parallel.
#include <vector>

#include <dlib/image_processing/frontal_face_detector.h>

namespace xkral {

/** The rectangles dlib's own detector(grid, adjust) gives, in its order, found with the levels
 *  of its image pyramid and its filters on the engine's workers instead of one thread. Only
 *  reads the detector. */
std::vector<dlib::rectangle> detectFrontalFaces(const dlib::frontal_face_detector& detector,
                                                const dlib::array2d<dlib::rgb_pixel>& grid, double adjust = 0.0);

/** The next level of the detector's pyramid (dlib::pyramid_down<6>()(in, out)), the same
 *  pixels, with its rows made on the workers. */
void shrinkLevel(const dlib::array2d<dlib::rgb_pixel>& in, dlib::array2d<dlib::rgb_pixel>& out);

/** Whether shrinkLevel makes eight columns a vector with AVX2 where the processor has it, else
 *  four (on by default; tests turn it off to compare the forms, which give the same pixels). */
bool& shrinkLevelWide();

/** dlib::extract_fhog_features(image, features, cellSize, rowsPadding, colsPadding), bit for
 *  bit, with the picture cut into bands of about bandRows feature rows extracted on the
 *  workers. Each band reads a few cells beyond its own rows, so every cell sees the same
 *  pixels as in one pass. Cell sizes other than powers of two, and pictures of fewer than
 *  two bands, take a single pass. Each pass is extractFhog. */
void extractFhogInBands(const dlib::array2d<dlib::rgb_pixel>& image, dlib::array<dlib::array2d<float>>& features,
                        int cellSize, int rowsPadding, int colsPadding, long bandRows = 64);

}  // namespace xkral
