#pragma once
// Face-landmark detection for image sources. The detector proper arrives with face
// enhancement; until then it finds no faces, and this is where it plugs in.
#include "engine/image/ImageData.h"
#include "engine/image/ImageSource.h"

namespace xkral {

/** The faces in image, 68 points each, in the image's pixels; empty when none is found. */
FaceList detectFaceLandmarks(const ImageRGBPtr& image);

/** Makes detectFaceLandmarks the detector of every image source. The library does this when it
 *  loads; tests that link the static modules call it themselves. */
void installFaceDetection();

}  // namespace xkral
