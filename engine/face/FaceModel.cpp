// Loading of the face detector and the 68-point landmark model.
#include "engine/face/FaceModel.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <memory>

#include <dlib/serialize.h>

#include "engine/face/FrontalDetectorBytes.h"
#include "engine/image/HeapPolicy.h"
#include "engine/processing/core/EngineError.h"
#include "engine/processing/core/Log.h"

namespace xkral {

dlib::frontal_face_detector& faceDetector() {
  static dlib::frontal_face_detector detector;
  return detector;
}

dlib::shape_predictor& faceShapePredictor() {
  // Never destroyed: freeing its 120 000 blocks held up the end of every process that read it
  // by tens of milliseconds.
  static dlib::shape_predictor* predictor = new dlib::shape_predictor;
  return *predictor;
}

std::mutex& faceModelMutex() {
  static std::mutex mutex;
  return mutex;
}

dlib::frontal_face_detector builtInFaceDetector() {
  dlib::frontal_face_detector detector;
  std::istringstream in(std::string(reinterpret_cast<const char*>(kFrontalDetectorBytes), kFrontalDetectorSize));
  dlib::deserialize(detector, in);
  return detector;
}

namespace {

struct LoadStopped {};

// The model file read in blocks, each after a look at the stop: the landmark model takes a
// second to read, and at the end of the process nobody waits for it.
class StoppableFileBuffer : public std::streambuf {
public:
  StoppableFileBuffer(const std::string& path, std::shared_ptr<const std::atomic<bool>> stop)
      : stop_(std::move(stop)) {
    file_.open(path, std::ios::binary | std::ios::in);
  }
  bool isOpen() const { return file_.is_open(); }

protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (stop_ && stop_->load()) throw LoadStopped{};
    const std::streamsize n = file_.sgetn(block_, sizeof block_);
    if (n <= 0) return traits_type::eof();
    setg(block_, block_, block_ + n);
    return traits_type::to_int_type(*gptr());
  }
  // dlib reads a few bytes at a time: the common case is one copy out of the block. Its
  // integers take one to nine bytes, tens of millions of times per model: copies of a size
  // known here are a move or two each, where one of a size known at run time is a call.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    if (egptr() - gptr() >= n) {
      const char* from = gptr();
      switch (n) {
        case 1: *s = *from; break;
        case 2: std::memcpy(s, from, 2); break;
        case 3: std::memcpy(s, from, 3); break;
        case 4: std::memcpy(s, from, 4); break;
        case 5: std::memcpy(s, from, 5); break;
        case 6: std::memcpy(s, from, 6); break;
        case 7: std::memcpy(s, from, 7); break;
        case 8: std::memcpy(s, from, 8); break;
        default: std::memcpy(s, from, std::size_t(n)); break;
      }
      gbump(int(n));
      return n;
    }
    return std::streambuf::xsgetn(s, n);
  }

private:
  std::filebuf file_;
  std::shared_ptr<const std::atomic<bool>> stop_;
  char block_[1 << 16];
};

// Reads the model at path; detectorReady runs once the detector is in place, which is before
// the landmark model is read to its end. Throws LoadStopped when stop is set meanwhile.
void loadModels(const std::string& path, const std::function<void()>& detectorReady,
                std::shared_ptr<const std::atomic<bool>> stop = nullptr) {
  StoppableFileBuffer file(path, std::move(stop));
  std::istream in(&file);
  if (!file.isOpen()) throw EngineError("face/model", "cannot open " + path);
  // The detector is the same whatever the file holds, and a detection needs the landmark
  // model only once it has found a face: the detector is put in place before the model is read.
  dlib::frontal_face_detector detector = builtInFaceDetector();
  {
    std::lock_guard<std::mutex> lock(faceModelMutex());
    faceDetector() = std::move(detector);
  }
  detectorReady();
  // Read into a fresh object first: a damaged file must not leave half a model behind.
  dlib::shape_predictor predictor;
  dlib::deserialize(predictor, in);
  // Face geometry indexes 68 landmarks; a model of another shape would be read past its end.
  if (predictor.num_parts() != 68)
    throw EngineError("face/model", path + " holds " + std::to_string(predictor.num_parts()) +
                                        " landmarks, not 68");
  std::lock_guard<std::mutex> lock(faceModelMutex());
  faceShapePredictor() = std::move(predictor);
}

}  // namespace

void loadFaceModels(const std::string& path) {
  loadModels(path, [] {});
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

// Ready once the load under way has put its detector in place, or has ended without one.
std::shared_future<void>& pendingDetector() {
  static std::shared_future<void> pending;
  return pending;
}

// The stop of the load under way.
std::shared_ptr<std::atomic<bool>>& pendingStop() {
  static std::shared_ptr<std::atomic<bool>> stop;
  return stop;
}

// The model file named by useFaceModelFile that no load has read yet; empty when none.
std::string& namedModelFile() {
  static std::string path;
  return path;
}

// Made after the pending load, so destroyed before it: the load is cut short before its
// future waits for it.
struct StopAtExit {
  ~StopAtExit() { stopFaceModelLoad(); }
};

}  // namespace

void makeFaceModelState() {
  faceDetector();
  faceShapePredictor();
  faceModelMutex();
  pendingMutex();
  pendingLoad();
  pendingDetector();
  pendingStop();
  namedModelFile();
  static StopAtExit stopAtExit;
}

void stopFaceModelLoad() {
  std::lock_guard<std::mutex> lock(pendingMutex());
  if (pendingStop()) *pendingStop() = true;
}

namespace {

// The background load of path; pendingMutex() is held.
void startLoadLocked(const std::string& path) {
  std::shared_future<void>& pending = pendingLoad();
  if (pending.valid()) pending.wait();
  auto detectorReady = std::make_shared<std::promise<void>>();
  pendingDetector() = detectorReady->get_future().share();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  pendingStop() = stop;
  pending = std::async(std::launch::async, [path, detectorReady, stop] {
              std::once_flag once;
              auto ready = [&] { std::call_once(once, [&] { detectorReady->set_value(); }); };
              try {
                loadModels(path, ready, stop);
              } catch (const LoadStopped&) {
                log::info("face detection: loading the face model stopped");
              } catch (const std::exception& e) {
                log::infof("face detection: loading the face model failed: {}", e.what());
              } catch (...) {
                log::info("face detection: loading the face model failed: unknown exception");
              }
              ready();
              // The reading leaves its buffers free in this thread's heap: give the pages back
              // before the photo's pictures are made beside the model.
              releaseFreedMemory();
            }).share();
}

}  // namespace

void loadFaceModelsInBackground(const std::string& path) {
  makeFaceModelState();
  std::lock_guard<std::mutex> lock(pendingMutex());
  namedModelFile().clear();
  startLoadLocked(path);
}

void useFaceModelFile(const std::string& path) {
  makeFaceModelState();
  std::lock_guard<std::mutex> lock(pendingMutex());
  // A load under way reads the file named before: let it end, then read this one when asked.
  namedModelFile() = path;
  std::shared_future<void>& pending = pendingLoad();
  if (pending.valid()) pending.wait();
  dlib::frontal_face_detector detector = builtInFaceDetector();
  std::lock_guard<std::mutex> models(faceModelMutex());
  faceDetector() = std::move(detector);
}

void waitForFaceDetector() {
  std::shared_future<void> pending;
  {
    std::lock_guard<std::mutex> lock(pendingMutex());
    pending = pendingDetector();
  }
  if (pending.valid()) pending.wait();
}

void waitForFaceModels() {
  std::shared_future<void> pending;
  {
    std::lock_guard<std::mutex> lock(pendingMutex());
    pending = pendingLoad();
  }
  if (pending.valid()) pending.wait();
}

void startFaceModelLoad() {
  makeFaceModelState();
  // A file named but not read yet: the first caller starts its load, the others find it started.
  std::lock_guard<std::mutex> lock(pendingMutex());
  if (namedModelFile().empty()) return;
  startLoadLocked(namedModelFile());
  namedModelFile().clear();
}

bool faceModelsLoaded() {
  startFaceModelLoad();
  waitForFaceModels();
  std::lock_guard<std::mutex> lock(faceModelMutex());
  return faceShapePredictor().num_parts() > 0;
}

}  // namespace xkral
