// The in-memory image source and the deferred detections every source starts.
#include "engine/image/ImageSource.h"

#include <atomic>
#include <chrono>
#include <utility>

#include <tbb/task.h>

#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

std::atomic<FaceLandmarkDetector>& detectorSlot() {
  static std::atomic<FaceLandmarkDetector> slot{nullptr};
  return slot;
}

}  // namespace

void setFaceLandmarkDetector(FaceLandmarkDetector detector) { detectorSlot().store(detector); }

FaceLandmarkDetector faceLandmarkDetector() { return detectorSlot().load(); }

FaceLandmarkResult detectFacesOfSource(const IImageSource& source) {
  FaceLandmarkResult result;
  const ImageRGBPtr image = source.passThrough(source.getFullImage());
  // A source whose development failed has no picture to look at: no faces.
  if (!image) return result;
  result.imageSize = image->size();
  if (const FaceLandmarkDetector detector = faceLandmarkDetector()) result.faces = detector(image);
  return result;
}

ImageSource::ImageSource() = default;

ImageSource::ImageSource(ImageRGBPtr image, ImageMetadataPtr metadata) {
  if (!image || !metadata) return;
  fullImage_ = std::move(image);
  metadata_ = std::move(metadata);
  fullSize_ = fullImage_->size();
  colourSpace_ = fullImage_->colourSpace;
  startDetections();
}

ImageSource::~ImageSource() = default;

void ImageSource::startDetections() {
  {
    std::lock_guard<std::mutex> lock(detectionsMutex_);
    detections_ = std::make_shared<DetectionFuture>();
  }
  startFaceDetection();
  startSkyDetection();
}

DetectionFuturePtr ImageSource::detections() const {
  std::lock_guard<std::mutex> lock(detectionsMutex_);
  return detections_;
}

void ImageSource::setFaceDetection(std::function<FaceLandmarkResult()> detect) {
  // The task runs on the first asker's thread, which holds the source alive while it waits.
  auto started = std::make_shared<FaceDetectionProgress>();
  auto future = std::async(std::launch::deferred, [started, detect = std::move(detect)] {
                  started->started.store(true);
                  // Whoever waits for this thread's answer is woken as it returns or throws.
                  struct Ended {
                    FaceDetectionProgress& progress;
                    ~Ended() {
                      {
                        std::lock_guard<std::mutex> lock(progress.mutex);
                        progress.ended = true;
                      }
                      progress.changed.notify_all();
                    }
                  } ended{*started};
                  return detect();
                }).share();
  std::lock_guard<std::mutex> lock(detectionsMutex_);
  if (!detections_) return;
  detections_->faces = std::move(future);
  detections_->facesStarted = std::move(started);
}

void ImageSource::startFaceDetection() {
  setFaceDetection([this] { return detectFacesOfSource(*this); });
}

void ImageSource::startSkyDetection() {
  auto future = std::async(std::launch::deferred, [] { return SkyDetectionResult{}; }).share();
  std::lock_guard<std::mutex> lock(detectionsMutex_);
  if (detections_) detections_->sky = std::move(future);
}

FaceLandmarkResult ImageSource::faceLandmarks() const {
  // A render that asks stops with its work: the stop cancels the task group it runs in.
  const std::optional<FaceLandmarkResult> found = faceLandmarksUnlessStopped([] {
    tbb::task_group_context* work = tbb::task::current_context();
    return work && work->is_group_execution_cancelled();
  });
  if (!found) throw WorkCancelled();
  return *found;
}

std::optional<FaceLandmarkResult> ImageSource::faceLandmarksUnlessStopped(const std::function<bool()>& stopped) const {
  std::shared_future<FaceLandmarkResult> faces;
  std::shared_ptr<FaceDetectionProgress> started;
  {
    std::lock_guard<std::mutex> lock(detectionsMutex_);
    if (detections_) {
      faces = detections_->faces;
      started = detections_->facesStarted;
    }
  }
  if (!faces.valid()) throw std::future_error(std::future_errc::no_state);
  // A deferred future cannot be waited on with a time-out, and a thread waiting in get() for
  // another one's detection cannot be woken: wait for the detection's end instead, looking at
  // the stop now and then. Its result is stored just after the end is told, so get() below
  // waits at most for that.
  while (started && started->started.load() && faces.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (stopped()) return std::nullopt;
    std::unique_lock<std::mutex> lock(started->mutex);
    if (started->changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return started->ended; })) break;
  }
  try {
    return faces.get();
  } catch (const WorkCancelled&) {
    // Cut short by a stop or a close: not the photo's answer. The next asker looks again.
    bool same = false;
    {
      std::lock_guard<std::mutex> lock(detectionsMutex_);
      same = detections_ && detections_->facesStarted == started;
    }
    if (same) const_cast<ImageSource*>(this)->startFaceDetection();
    throw;
  }
}

std::optional<FaceLandmarkResult> ImageSource::faceLandmarksIfKnown() const {
  std::shared_future<FaceLandmarkResult> faces;
  {
    std::lock_guard<std::mutex> lock(detectionsMutex_);
    if (detections_) faces = detections_->faces;
  }
  // A deferred detection that has run reads as ready; one nobody ran yet reads as deferred.
  if (!faces.valid() || faces.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
  try {
    return faces.get();
  } catch (...) {
    return std::nullopt;
  }
}

ImageRGBPtr ImageSource::getImage() const { return fullImage_; }

_Rect_int ImageSource::mapRect(_Rect_int rect) const { return rect; }

ImageRGBPtr ImageSource::getScaledImage(_Size_int size, _Rect_int rect, bool smooth) const {
  if (!fullImage_) return nullptr;
  if (sameRect(rect, fullImage_->bounds())) rect = kWholeImage;
  return fullImage_->resized(size, rect, smooth);
}

ImageRGBPtr ImageSource::getFullImage() const { return fullImage_; }

int32_t ImageSource::colourSpace() const { return colourSpace_; }

ImageMetadataPtr ImageSource::metadata() const { return metadata_; }

_Size_int ImageSource::size() const { return fullSize_; }

// Complete from construction: nothing to keep a listener for.
void ImageSource::addRenderListener(const RenderListener&) {}

void ImageSource::waitForFullImage() {}

ImageMetadataPtr ImageSource::metadataWhenReady() { return metadata_; }

int32_t ImageSource::imageStage() const { return kStageComplete; }

ImageRGBPtr ImageSource::passThrough(const ImageRGBPtr& image) const { return image; }

void ImageSource::ensureImage() {}

}  // namespace xkral
