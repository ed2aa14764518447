#pragma once
// The face detector and the 68-point landmark model shared by face detection.
#include <chrono>
#include <mutex>
#include <string>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>

namespace xkral {

/** The frontal face detector; dlib's empty detector until loadFaceModels() ran. */
dlib::frontal_face_detector& faceDetector();
/** The 68-point shape predictor; empty (0 parts) until loadFaceModels() ran. */
dlib::shape_predictor& faceShapePredictor();
/** Held while the two models are replaced or used: dlib's objects are not thread-safe. */
std::mutex& faceModelMutex();

/** dlib::get_frontal_face_detector(), read from its serialized form that the build made:
 *  milliseconds instead of a third of a second. */
dlib::frontal_face_detector builtInFaceDetector();

/** Reads the shape predictor from the file at path (UTF-8) and builds the detector from
 *  dlib's built-in data, replacing both. Throws dlib::serialization_error for a damaged file,
 *  EngineError for a file that cannot be opened or a model of other than 68 landmarks, and
 *  then leaves the predictor as it was (the detector, always the same, is kept once a file
 *  could be opened). */
void loadFaceModels(const std::string& path);

/** Makes the models and the state of their loading without waiting for anything. A static
 *  that uses them from its destructor calls this before it is made, so that it is destroyed
 *  before them. */
void makeFaceModelState();

/** loadFaceModels(path) on a thread of its own; returns at once. A failure is written to the
 *  engine log and leaves the models as they were. A load still under way is waited for first. */
void loadFaceModelsInBackground(const std::string& path);

/** Names the landmark model file without reading it and puts the detector in place: the
 *  model takes half a CPU-second to read and only a photo with faces needs it, so it is read
 *  when the first photo opens (startFaceModelLoad) or at the first faceModelsLoaded(), not at
 *  start-up. A load under way is waited for first. */
void useFaceModelFile(const std::string& path);

/** Starts reading the file useFaceModelFile named on a thread of its own, unless a load has
 *  started since; returns at once. */
void startFaceModelLoad();

/** Cuts a background load under way short: it ends without a landmark model and leaves the
 *  predictor as it was. The end of the process does so too, waits for it a little and starts
 *  no load afterwards. */
void stopFaceModelLoad();

/** Returns once no background load is under way. */
void waitForFaceModels();
/** waitForFaceModels() for at most wait: false when the load is still under way then. */
bool waitForFaceModelsFor(std::chrono::milliseconds wait);

/** Returns once a background load has put its detector in place (before its landmark model
 *  is read) or has ended; at once when no load is under way. */
void waitForFaceDetector();
/** waitForFaceDetector() for at most wait: false when the load is still under way then. */
bool waitForFaceDetectorFor(std::chrono::milliseconds wait);

/** True once a shape predictor with parts is loaded. Reads the file useFaceModelFile named if no
 *  load has yet, and waits for a background load, so the first detection with faces finds what
 *  it would have found with the model loaded at start-up. */
bool faceModelsLoaded();

}  // namespace xkral
