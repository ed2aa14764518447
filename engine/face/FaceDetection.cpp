// Face-landmark detection for image sources. The detector finds no faces until face
// enhancement brings the detector proper (faceDetector() and faceShapePredictor()).
#include "engine/face/FaceDetection.h"

namespace xkral {

FaceList detectFaceLandmarks(const ImageRGBPtr&) { return {}; }

void installFaceDetection() { setFaceLandmarkDetector(&detectFaceLandmarks); }

namespace {
// libVexel.so links every object, so this runs when the library loads.
[[maybe_unused]] const bool kInstalled = (installFaceDetection(), true);
}  // namespace

}  // namespace xkral
