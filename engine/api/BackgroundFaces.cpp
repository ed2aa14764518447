// The background face detection of opened photos.
#include "engine/api/BackgroundFaces.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "engine/api/ClosedPhotoMemory.h"
#include "engine/face/DetectionStop.h"
#include "engine/face/FaceModel.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/Log.h"

namespace xkral::api {

namespace {

class FaceQueue {
public:
  ~FaceQueue() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
      waiting_.clear();
    }
    changed_.notify_all();
    // At the end of the process nobody waits for faces: a detection under way is cut short
    // rather than waited for (a 12 MP one takes seconds), then the worker ends.
    stopFaceDetections();
    stopFaceModelLoad();
    if (worker_.joinable()) worker_.join();
  }

  void add(const ImagePtr& image) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) return;
      waiting_.push_back(image);
      if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    }
    changed_.notify_all();
  }

  void waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.empty() && !busy_; });
  }

private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return quit_ || !waiting_.empty(); });
      if (quit_) return;
      ImagePtr image = waiting_.front().lock();
      waiting_.pop_front();
      busy_ = bool(image);
      lock.unlock();
      if (image) {
        detect(*image);
        // Closed during its detection: its pictures go with this share.
        const bool last = image.use_count() == 1;
        image.reset();
        if (last) releaseClosedPhotoMemory();
      }
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    }
  }

  static void detect(const Image& image) noexcept {
    try {
      (void)image.faceLandmarks();
    } catch (const WorkCancelled&) {
      // cut short (the end of the process, or a stopped run that was running it): the next
      // asker looks again
    } catch (const std::exception& e) {
      // The future keeps the failure; the render that asks again meets it there.
      log::infof("background face detection failed: {}", e.what());
    } catch (...) {
      log::info("background face detection failed: unknown exception");
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::weak_ptr<Image>> waiting_;
  bool busy_ = false;
  bool quit_ = false;
  std::thread worker_;
};

FaceQueue& faceQueue() {
  // Made after the face models and their lock, so at exit it is destroyed (and its detection
  // waited for) before them.
  makeFaceModelState();
  static FaceQueue queue;
  return queue;
}

}  // namespace

void findFacesInBackground(const ImagePtr& image) {
  if (image) faceQueue().add(image);
}

void waitForBackgroundFaces() { faceQueue().waitIdle(); }

}  // namespace xkral::api
