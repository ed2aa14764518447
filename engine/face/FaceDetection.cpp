// Face-landmark detection for image sources.
#include "engine/face/FaceDetection.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <dlib/image_processing/full_object_detection.h>
#include <dlib/pixel.h>
#include <tbb/task.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "engine/face/DetectionStop.h"
#include "engine/face/FaceModel.h"
#include "engine/face/PyramidDetection.h"
#include "engine/image/ByteConversion.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

// How often a wait for the landmark model looks at the stop.
constexpr auto kStopLook = std::chrono::milliseconds(5);

// A stop of the work this detection runs in, or the end of the process.
void throwIfStopped() {
  // The end of the process first: it asks nothing of the task scheduler.
  throwIfFaceDetectionsStopped();
  tbb::task_group_context* work = tbb::task::current_context();
  if (work && work->is_group_execution_cancelled()) throw WorkCancelled();
}

// How often a wait for the models' lock looks at the stop.
constexpr auto kLockLook = std::chrono::milliseconds(1);

// The models' lock. Another photo's detection (the background one) holds it for its whole
// scan, a second or more: a stop ends the wait for it.
std::unique_lock<std::mutex> lockModelsUnlessStopped() {
  std::unique_lock<std::mutex> lock(faceModelMutex(), std::try_to_lock);
  while (!lock.owns_lock()) {
    throwIfStopped();
    std::this_thread::sleep_for(kLockLook);
    lock.try_lock();
  }
  return lock;
}

// The landmark model may still be read when the first photo with faces is searched: a stop
// ends the wait, not the read, which goes on for the next detection. The wait is this thread's
// own: a thread left waiting beside would outlive a stopped detection, and the end of the
// process with it.
bool landmarkModelReady() {
  {
    const std::unique_lock<std::mutex> lock = lockModelsUnlessStopped();
    if (faceShapePredictor().num_parts() > 0) return true;
  }
  startFaceModelLoad();
  while (!waitForFaceModelsFor(kStopLook)) throwIfStopped();
  const std::unique_lock<std::mutex> lock = lockModelsUnlessStopped();
  return faceShapePredictor().num_parts() > 0;
}

}  // namespace

FaceList detectFaceLandmarks(const ImageRGBPtr& image) {
  FaceList faces;
  if (!image || image->empty()) return faces;
  // The rectangles need only the detector, which is ready well before the landmark model has
  // been read; a photo without faces never waits for that model. The first photo of the
  // process may wait for the detector's own read: a stop ends that wait too.
  while (!waitForFaceDetectorFor(kStopLook)) throwIfStopped();
  {
    // No detector once its load has ended: no model was ever loaded, or its file could not be
    // opened.
    const std::unique_lock<std::mutex> lock = lockModelsUnlessStopped();
    if (faceDetector().num_detectors() == 0) return faces;
  }

  // The conversion runs before the lock: a thread that waits for its parallel loop while
  // holding the lock could be handed other work that wants the lock too.
  dlib::array2d<dlib::rgb_pixel> grid(image->height, image->width);
  const ImageRGB& picture = *image;
  // Isolated, as the scan is: waiting for its rows, this thread takes only their tasks, never
  // a render that itself waits for this detection.
  tbb::this_task_arena::isolate([&] {
    parallelFor(picture.height, [&](std::int64_t y) {
      // Both rows hold red, green and blue one after another.
      static_assert(sizeof(dlib::rgb_pixel) == 3 && sizeof(PixelRGB<float>) == 3 * sizeof(float), "packed pixels");
      unitsToBytes(&picture.row(int32_t(y))->r, &grid[long(y)][0].red, std::size_t(picture.width) * 3);
    });
  });

  // dlib's detector and predictor are not thread-safe; two images may be waited on at once.
  std::vector<dlib::rectangle> found;
  {
    const std::unique_lock<std::mutex> lock = lockModelsUnlessStopped();
    found = detectFrontalFaces(faceDetector(), grid, 0.0);
  }
  if (found.empty() || !landmarkModelReady()) return faces;
  const std::unique_lock<std::mutex> lock = lockModelsUnlessStopped();
  for (const dlib::rectangle& rect : found) {
    const dlib::full_object_detection shape = faceShapePredictor()(grid, rect);
    if (shape.num_parts() != std::size_t(kFaceLandmarkCount)) continue;
    FaceLandmarks face{};
    for (int i = 0; i < kFaceLandmarkCount; ++i)
      face[std::size_t(i)] = _Point_int{int32_t(shape.part(unsigned(i)).x()), int32_t(shape.part(unsigned(i)).y())};
    faces.push_back(face);
  }
  return faces;
}

void installFaceDetection() { setFaceLandmarkDetector(&detectFaceLandmarks); }

namespace {
// libVexel.so links every object, so this runs when the library loads.
[[maybe_unused]] const bool kInstalled = (installFaceDetection(), true);
}  // namespace

}  // namespace xkral
