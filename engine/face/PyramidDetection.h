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

}  // namespace xkral
