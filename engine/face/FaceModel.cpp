// Loading of the face detector and the 68-point landmark model.
#include "engine/face/FaceModel.h"

#include <exception>
#include <fstream>
#include <future>

#include <dlib/serialize.h>

#include "engine/processing/core/EngineError.h"
#include "engine/processing/core/Log.h"

namespace xkral {

dlib::frontal_face_detector& faceDetector() {
  static dlib::frontal_face_detector detector;
  return detector;
}

dlib::shape_predictor& faceShapePredictor() {
  static dlib::shape_predictor predictor;
  return predictor;
}

std::mutex& faceModelMutex() {
  static std::mutex mutex;
  return mutex;
}

void loadFaceModels(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EngineError("face/model", "cannot open " + path);
  // The detector unpacks dlib's compressed built-in data: a third of a second, done beside the
  // reading of the predictor rather than after it.
  auto detectorBuilt = std::async(std::launch::async, [] { return dlib::get_frontal_face_detector(); });
  // Read into fresh objects first: a damaged file must not leave half a model behind.
  dlib::shape_predictor predictor;
  dlib::deserialize(predictor, in);
  // Face geometry indexes 68 landmarks; a model of another shape would be read past its end.
  if (predictor.num_parts() != 68)
    throw EngineError("face/model", path + " holds " + std::to_string(predictor.num_parts()) +
                                        " landmarks, not 68");
  dlib::frontal_face_detector detector = detectorBuilt.get();
  std::lock_guard<std::mutex> lock(faceModelMutex());
  faceShapePredictor() = std::move(predictor);
  faceDetector() = std::move(detector);
}

namespace {

std::mutex& pendingMutex() {
  static std::mutex mutex;
  return mutex;
}

// The load under way. Made after the models and their lock, so at exit it is destroyed first,
// and its destruction waits for the load to end.
std::shared_future<void>& pendingLoad() {
  static std::shared_future<void> pending;
  return pending;
}

}  // namespace

void makeFaceModelState() {
  faceDetector();
  faceShapePredictor();
  faceModelMutex();
  pendingMutex();
  pendingLoad();
}

void loadFaceModelsInBackground(const std::string& path) {
  makeFaceModelState();
  std::lock_guard<std::mutex> lock(pendingMutex());
  std::shared_future<void>& pending = pendingLoad();
  if (pending.valid()) pending.wait();
  pending = std::async(std::launch::async, [path] {
              try {
                loadFaceModels(path);
              } catch (const std::exception& e) {
                log::infof("initEngine: loading the face model failed: {}", e.what());
              } catch (...) {
                log::info("initEngine: loading the face model failed: unknown exception");
              }
            }).share();
}

void waitForFaceModels() {
  std::shared_future<void> pending;
  {
    std::lock_guard<std::mutex> lock(pendingMutex());
    pending = pendingLoad();
  }
  if (pending.valid()) pending.wait();
}

bool faceModelsLoaded() {
  waitForFaceModels();
  std::lock_guard<std::mutex> lock(faceModelMutex());
  return faceShapePredictor().num_parts() > 0;
}

}  // namespace xkral
