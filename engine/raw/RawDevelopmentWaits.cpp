// What the RAW source's callers read of its development, and the waits for its pictures.
#include "engine/raw/RawDevelopment.h"

#include <chrono>

#include "engine/raw/RawColor.h"

namespace xkral {

namespace {
// A cancel flag is raised by nobody who signals: the waits look at it this often.
constexpr auto kCancelLook = std::chrono::milliseconds(5);
}  // namespace

bool ImageSourceRaw::Development::waitForFirstPicture() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A raised cancel flag ends the wait: nothing the decode meets keeps the caller.
  while (!firstImageReady_) {
    if (*cancel_) return false;
    changed_.wait_for(lock, kCancelLook);
  }
  return status_ == kImageOk;
}

bool ImageSourceRaw::Development::waitForComplete(const std::function<bool()>& stopped) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (finished_) return status_ == kImageOk;
  // A waiter wants the development: a paused one goes on.
  ++completeWaiters_;
  if (paused_) {
    paused_ = false;
    changed_.notify_all();
  }
  bool wasStopped = false;
  if (!stopped) {
    changed_.wait(lock, [&] { return finished_; });
  } else {
    // The stop is a flag nobody signals here: looked at every few milliseconds.
    while (!changed_.wait_for(lock, kCancelLook, [&] { return finished_; }))
      if (stopped()) {
        wasStopped = true;
        break;
      }
  }
  --completeWaiters_;
  if (wasStopped && !finished_ && completeWaiters_ == 0) {
    // Nobody else wants the complete picture now: its development pauses at its next band.
    paused_ = true;
    if (context_) context_->cancel_group_execution();
  }
  return !wasStopped && status_ == kImageOk;
}

int32_t ImageSourceRaw::Development::status() {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_ ? status_ : (held_ ? int32_t(kImageOk) : int32_t(kImageError));
}

ImageRGBPtr ImageSourceRaw::Development::getImage() {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

_Rect_int ImageSourceRaw::Development::mapRect(_Rect_int rect) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!held_) return rect;
  return scaledRect(rect, held_->size(), fullSize_);
}

ImageRGBPtr ImageSourceRaw::Development::getFullImage() {
  wantComplete();
  if (!waitForComplete({})) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

ImageRGBPtr ImageSourceRaw::Development::getFullImageUnlessStopped(const std::function<bool()>& stopped) {
  wantComplete();
  if (!waitForComplete(stopped)) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

int32_t ImageSourceRaw::Development::colourSpace() {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_ ? held_->colourSpace : kColourSpaceNone;
}

ImageMetadataPtr ImageSourceRaw::Development::metadata() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (heldCameraRendering_ && cameraRecord_) return cameraRecord_;
  return metadata_;
}

_Size_int ImageSourceRaw::Development::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return fullSize_;
}

void ImageSourceRaw::Development::addRenderListener(const RenderListener& listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!finished_ && !closing_) listeners_.push_back(listener);
}

void ImageSourceRaw::Development::waitForFullImage() {
  wantComplete();
  waitForComplete({});
}

ImageMetadataPtr ImageSourceRaw::Development::metadataWhenReady() {
  wantComplete();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return metadataReady_; });
  return metadata_;
}

int32_t ImageSourceRaw::Development::imageStage() {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_ ? held_->stage : kStageFailed;
}

ImageRGBPtr ImageSourceRaw::Development::passThrough(const ImageRGBPtr& image) {
  std::shared_ptr<DCPData> colour;
  ImageMetadataPtr record;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    colour = colour_;
    record = metadata_;
  }
  if ((flags_ & kOpenColourDevelop) != 0 || !colour || !image || !record) return image;
  auto developed = ImageRGB::copyOf(*image);
  HighlightsBase state;
  state.temperature = record->temperature;
  state.tint = record->tint;
  developRawColor(state, *developed, colour, record->autoTone);
  return developed;
}

}  // namespace xkral
