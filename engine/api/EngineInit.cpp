// Engine start-up: the library's load-time work and the body of Vexel_init.
#include "engine/api/EngineInit.h"

#include <exception>

#include "engine/camera/CamerasProfiles.h"
#include "engine/face/FaceModel.h"
#include "engine/image/HeapPolicy.h"
#include "engine/opencl/OpenCLRuntime.h"
#include "engine/core/Log.h"
#include "engine/core/TextHelpers.h"

namespace xkral {

namespace {

// One start-up step: its failure is logged, and start-up goes on with the next step.
template <class F>
void runStep(const char* what, F&& step) noexcept {
  try {
    step();
  } catch (const std::exception& e) {
    log::infof("initEngine: {} failed: {}", what, e.what());
  } catch (...) {
    log::infof("initEngine: {} failed: unknown exception", what);
  }
}

}  // namespace

void startEngineLibrary() noexcept {
  // Before the program starts threads of its own: a thread that has its own arena keeps it.
  keepLargeBlocksInHeap();
  log::openEngineLog();
  runStep("loading the OpenCL run time", [] { loadOpenCLRuntime(); });
}

void initEngine(const SKralContext& value) noexcept {
  keepLargeBlocksInHeap();  // for programs built on the static libraries
  runStep("setting the engine context", [&] { setEngineContext(makeEngineContext(value)); });

  // An empty settings folder names no file (not one at the root of the file system).
  runStep("reading settings.json", [&] {
    if (value.settingsDir.empty()) return;
    const std::string path = joinPath(value.settingsDir, "settings.json");
    if (fileExists(path)) readSettingsFile(path);
  });

  // The landmark model is read when a detection first finds a face; it waits for it then.
  runStep("loading the face model", [&] {
    const std::string path = joinPath(value.dataDir, "face_model_68.dat");
    if (fileExists(path)) useFaceModelFile(path);
  });

  runStep("loading the camera property list", [&] {
    const auto& p = value.cameraProfilePaths;
    CamerasProfiles::instance().load(CameraProfilePaths{p.plistPath, p.reservedPath, p.profilesDir});
  });
}

}  // namespace xkral
