// Loading of the face detector and the 68-point landmark model.
#include "engine/face/FaceModel.h"

#include <fstream>

#include <dlib/serialize.h>

#include "engine/processing/core/EngineError.h"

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
  // Read into fresh objects first: a damaged file must not leave half a model behind.
  dlib::shape_predictor predictor;
  dlib::deserialize(predictor, in);
  // Face geometry indexes 68 landmarks; a model of another shape would be read past its end.
  if (predictor.num_parts() != 68)
    throw EngineError("face/model", path + " holds " + std::to_string(predictor.num_parts()) +
                                        " landmarks, not 68");
  dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
  std::lock_guard<std::mutex> lock(faceModelMutex());
  faceShapePredictor() = std::move(predictor);
  faceDetector() = std::move(detector);
}

bool faceModelsLoaded() {
  std::lock_guard<std::mutex> lock(faceModelMutex());
  return faceShapePredictor().num_parts() > 0;
}

}  // namespace xkral
