#pragma once
// Face-landmark detection for image sources: dlib's frontal face detector and the 68-point
// shape predictor (engine/face/FaceModel.h) over the full-size picture.
#include "engine/image/ImageData.h"
#include "engine/image/ImageSource.h"

namespace xkral {

/** The faces in image, 68 points each, in the image's pixels and in the detector's order;
 *  empty when none is found or the models are not loaded. Channels are taken as 0 to 1 and
 *  turned into bytes by truncation (clamped first; NaN counts as 0). */
FaceList detectFaceLandmarks(const ImageRGBPtr& image);

/** Makes detectFaceLandmarks the detector of every image source. The library does this when it
 *  loads; tests that link the static modules call it themselves. */
void installFaceDetection();

}  // namespace xkral
