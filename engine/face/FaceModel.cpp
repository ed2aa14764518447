// Loading of the face detector and the 68-point landmark model.
#include "engine/face/FaceModel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <sstream>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dlib/serialize.h>

#include "engine/face/FrontalDetectorBytes.h"
#include "engine/face/LandmarkModelReader.h"
#include "engine/image/HeapPolicy.h"
#include "engine/core/EngineError.h"
#include "engine/core/Log.h"

namespace xkral {

dlib::frontal_face_detector& faceDetector() {
  // Never destroyed: a load still under way at the end of the process puts its detector here.
  static auto* detector = new dlib::frontal_face_detector;
  return *detector;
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

// The model file's bytes. A file is mapped into memory: dlib reads the page cache's own pages,
// where a copy would first have the kernel clear a hundred megabytes of fresh pages. Anything
// else that opens (a pipe) is read into memory.
class ModelBytes {
public:
  explicit ModelBytes(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ModelBytes() {
    release();
    if (fd_ >= 0) ::close(fd_);
  }
  ModelBytes(const ModelBytes&) = delete;
  ModelBytes& operator=(const ModelBytes&) = delete;

  bool isOpen() const { return fd_ >= 0; }

  // Maps or reads the bytes; checkpoint runs between blocks of a read.
  void load(const std::function<void()>& checkpoint) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* at = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd_, 0);
      if (at != MAP_FAILED) {
        mapped_ = static_cast<const char*>(at);
        size_ = std::size_t(st.st_size);
        ::madvise(at, size_, MADV_SEQUENTIAL);
        return;
      }
    }
    constexpr std::size_t kBlock = std::size_t(1) << 22;
    for (;;) {
      checkpoint();
      const std::size_t have = read_.size();
      read_.resize(have + kBlock);
      const ssize_t n = ::read(fd_, read_.data() + have, kBlock);
      read_.resize(have + std::size_t(std::max<ssize_t>(n, 0)));
      if (n <= 0) break;
    }
    size_ = read_.size();
  }
  const char* data() const { return mapped_ ? mapped_ : read_.data(); }
  std::size_t size() const { return size_; }
  void release() {
    if (mapped_) ::munmap(const_cast<char*>(mapped_), size_);
    mapped_ = nullptr;
    std::vector<char>().swap(read_);
    size_ = 0;
  }

private:
  int fd_;
  const char* mapped_ = nullptr;
  std::vector<char> read_;
  std::size_t size_ = 0;
};

// Reads the model at path; detectorReady runs once the detector is in place, which is before
// the landmark model is read to its end. Throws LoadStopped when stop is set meanwhile.
void loadModels(const std::string& path, const std::function<void()>& detectorReady,
                std::shared_ptr<const std::atomic<bool>> stop = nullptr) {
  const auto checkpoint = [&stop] {
    if (stop && stop->load()) throw LoadStopped{};
  };
  ModelBytes file(path);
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
  file.load(checkpoint);
  dlib::shape_predictor predictor;
  if (std::optional<ShapePredictorParts> parts = readShapePredictorParts(file.data(), file.size(), checkpoint)) {
    file.release();  // before the predictor copies the trees
    predictor = dlib::shape_predictor(parts->shape, parts->forests, parts->positions);
  } else {
    predictor = readShapePredictorFrontToBack(file.data(), file.size());
  }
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

// At the end of the process a load under way is given this long to see its stop.
constexpr auto kExitGrace = std::chrono::seconds(2);

std::mutex& pendingMutex() {
  static std::mutex mutex;
  return mutex;
}

// The state of the loading, under pendingMutex(). Never destroyed: a load the end of the
// process did not wait for still finds it.
struct LoadState {
  // The load under way.
  std::shared_future<void> load;
  // Ready once the load under way has put its detector in place, or has ended without one.
  std::shared_future<void> detector;
  // The stop of the load under way.
  std::shared_ptr<std::atomic<bool>> stop;
  // The model file named by useFaceModelFile that no load has read yet; empty when none.
  std::string namedFile;
  // The end of the process has begun: no load starts any more.
  bool ending = false;
};

LoadState& loadState() {
  static auto* state = new LoadState;
  return *state;
}

std::shared_future<void>& pendingLoad() { return loadState().load; }
std::shared_future<void>& pendingDetector() { return loadState().detector; }
std::shared_ptr<std::atomic<bool>>& pendingStop() { return loadState().stop; }
std::string& namedModelFile() { return loadState().namedFile; }

// Made after the models and the loading's state: at the end of the process the load under way
// is stopped and waited for, a little, and none starts afterwards.
struct StopAtExit {
  ~StopAtExit() {
    std::shared_future<void> pending;
    {
      std::lock_guard<std::mutex> lock(pendingMutex());
      loadState().ending = true;
      if (pendingStop()) *pendingStop() = true;
      pending = pendingLoad();
    }
    if (pending.valid()) (void)pending.wait_for(kExitGrace);
  }
};

}  // namespace

void makeFaceModelState() {
  faceDetector();
  faceShapePredictor();
  faceModelMutex();
  pendingMutex();
  loadState();
  static StopAtExit stopAtExit;
}

void stopFaceModelLoad() {
  std::lock_guard<std::mutex> lock(pendingMutex());
  if (pendingStop()) *pendingStop() = true;
}

namespace {

// The background load of path; pendingMutex() is held.
void startLoadLocked(const std::string& path) {
  if (loadState().ending) return;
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

bool waitForFaceDetectorFor(std::chrono::milliseconds wait) {
  std::shared_future<void> pending;
  {
    std::lock_guard<std::mutex> lock(pendingMutex());
    pending = pendingDetector();
  }
  return !pending.valid() || pending.wait_for(wait) == std::future_status::ready;
}

void waitForFaceModels() {
  std::shared_future<void> pending;
  {
    std::lock_guard<std::mutex> lock(pendingMutex());
    pending = pendingLoad();
  }
  if (pending.valid()) pending.wait();
}

bool waitForFaceModelsFor(std::chrono::milliseconds wait) {
  std::shared_future<void> pending;
  {
    std::lock_guard<std::mutex> lock(pendingMutex());
    pending = pendingLoad();
  }
  return !pending.valid() || pending.wait_for(wait) == std::future_status::ready;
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
