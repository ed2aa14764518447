// The faces of a RAW source: looked for in the picture held when first asked, again in the
// complete picture when that came later.
#include "engine/raw/RawDevelopment.h"

namespace xkral {

FaceLandmarkResult ImageSourceRaw::Development::detectFaces() {
  FaceLandmarkResult result;
  waitForFirstPicture();
  ImageRGBPtr held;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held = held_;
    // Found on the first picture: the complete one has its faces looked for again.
    if (held && held->stage != kStageComplete && held->stage != kStageFailed) facesOnFirstPicture_ = true;
  }
  // The complete picture is searched at its full size, as an ordinary photo is: a smaller
  // copy would lose the small faces of a group.
  const ImageRGBPtr image = passThrough(held);
  if (!image || image->stage == kStageFailed) return result;
  result.imageSize = image->size();
  if (const FaceLandmarkDetector detector = faceLandmarkDetector()) result.faces = detector(image);
  return result;
}

void ImageSourceRaw::Development::facesForCompletePicture() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!facesOnFirstPicture_) return;
    facesOnFirstPicture_ = false;
  }
  // The first picture may frame, crop or turn the photo otherwise (the camera's own rendering
  // often does): its landmarks would land beside the features of the complete picture.
  std::lock_guard<std::mutex> lock(ownerMutex_);
  if (owner_) owner_->startFaceDetection();
}

}  // namespace xkral
