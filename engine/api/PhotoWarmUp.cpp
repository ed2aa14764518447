// The one-time reads started as the first photo opens.
#include "engine/api/PhotoWarmUp.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "engine/camera/lens/LensProfileDatabase.h"
#include "engine/face/FaceToneCurve.h"
#include "engine/core/EngineSettings.h"

namespace xkral::api {

namespace {

// Tables built on one thread at their first use, built here on a thread that the end of the
// process waits for: each takes tens of milliseconds, and none may be built while the statics
// it needs are destroyed. The face tone table is only needed with faces, and costs little. The
// landmark model is not read here: it costs half a CPU-second and a hundred megabytes, and only
// a detection that found a face reads it (faceModelsLoaded).
struct TableReads {
  std::thread thread{[] {
    try {
      (void)LensProfileDatabase::instance();
      (void)toneCurveForward();
    } catch (...) {
      // no memory for a table: its first user meets the failure itself
    }
  }};
  ~TableReads() { thread.join(); }
};

}  // namespace

void warmUpForPhotos() {
  // Without the engine's context there is no data folder to read from yet, and a lens
  // database read now would stay empty.
  if (!engineContext()) return;
  static std::once_flag once;
  std::call_once(once, [] {
    try {
      static TableReads tables;
    } catch (const std::system_error&) {
      // no thread to spare: the first users build them themselves
    }
  });
}

}  // namespace xkral::api
