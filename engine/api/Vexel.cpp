// The seventeen exported functions: argument checks, a call into the engine, and guard(),
// which turns anything thrown into the function's failure value. Only the runs (previews and
// exports) touch progress: a run refused before its turn reads 0. Handles are found in the
// table of open handles, so a closed one fails cleanly.
#include "engine/api/Vexel.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "engine/api/ClosedPhotoMemory.h"
#include "engine/api/EngineInit.h"
#include "engine/api/Guard.h"
#include "engine/api/HandleTable.h"
#include "engine/api/ImageRecord.h"
#include "engine/api/Runs.h"
#include "engine/api/VexelHandle.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineState.h"
#include "engine/core/Log.h"

using xkral::api::guard;
using xkral::api::guardVoid;

namespace {

std::string text(const char* s) { return s ? std::string(s) : std::string(); }

void require(bool present, const char* what) {
  if (!present) throw xkral::EngineError("api", what);
}

using xkral::api::openedPhoto;

// guard() for the runs: a run refused before its turn (no handle, no record) reads progress 0
// unless another run is under way; a run that began has set its own end.
template <class R, class F>
R guardRun(const char* function, R failure, F&& body) noexcept {
  bool refused = true;
  const R result = guard(function, failure, [&] {
    const R value = body();
    refused = false;
    return value;
  });
  if (refused) guardVoid(function, [] { xkral::api::refuseRun(); });
  return result;
}

}  // namespace

extern "C" {

bool Vexel_init(const char* settingsDir, const char* dataDir, const char* cameraPlistPath,
                const char* reservedPath, const char* cameraProfilesDir) {
  return guard("Vexel_init", true, [&] {
    xkral::SKralContext context;
    context.settingsDir = text(settingsDir);
    context.dataDir = text(dataDir);
    context.cameraProfilePaths = {text(cameraPlistPath), text(reservedPath), text(cameraProfilesDir)};
    xkral::initEngine(context);
    xkral::log::info("Vexel init");
    return true;
  });
}

ProcessorHandle Vexel_open_handle(const char* path) {
  return guard("Vexel_open_handle", ProcessorHandle(nullptr), [&]() -> ProcessorHandle {
    require(path, "no path");
    std::unique_ptr<Vexel_Handle> handle(xkral::api::openHandle(path));
    xkral::api::addOpenHandle(handle.get());
    return handle.release();
  });
}

void Vexel_close_handle(ProcessorHandle handle) {
  guardVoid("Vexel_close_handle", [&] {
    if (!handle) return;
    std::unique_ptr<Vexel_Handle> closed = xkral::api::takeOpenHandle(handle);
    if (!closed) throw xkral::EngineError("api", "no open handle");  // closed before: nothing to do
    closed.reset();
    xkral::api::releaseClosedPhotoMemory();
  });
}

_Size_int Vexel_get_original_size(ProcessorHandle handle) {
  return guard("Vexel_get_original_size", _Size_int{0, 0}, [&]() -> _Size_int {
    if (!handle) return _Size_int{0, 0};
    return openedPhoto(handle).image->size();
  });
}

bool Vexel_get_original_img(ProcessorHandle handle, Vexel_Img* out, _Size_int size) {
  return guard("Vexel_get_original_img", false, [&] {
    require(out, "no output record");
    return xkral::api::originalToRecord(*openedPhoto(handle).image, out, size);
  });
}

bool Vexel_update_settings(int32_t kind, int32_t value) {
  return guard("Vexel_update_settings", false, [&] { return xkral::applySwitch(kind, value); });
}

bool Vexel_get_processed_img(ProcessorHandle handle, Vexel_Img* out, _Size_int size) {
  return guardRun("Vexel_get_processed_img", false, [&] {
    require(out, "no output record");
    // The picture is held before the call waits for its turn: the handle may be closed then.
    xkral::api::OpenedPhoto photo = openedPhoto(handle);
    return xkral::api::previewToRecord(std::move(photo.image), photo.isRaw, out, size);
  });
}

const unsigned char* Vexel_get_slide_img(int32_t step) {
  return guard("Vexel_get_slide_img", static_cast<const unsigned char*>(nullptr),
               [&] { return xkral::slideImage(step); });
}

bool Vexel_img_export(ProcessorHandle handle, const _ExportSettings* request) {
  return guardRun("Vexel_img_export", false, [&] {
    require(request, "no export request");
    xkral::api::OpenedPhoto photo = openedPhoto(handle);
    return xkral::api::exportToFile(std::move(photo.image), photo.isRaw, *request);  // holds the picture, as above
  });
}

void Vexel_thread_img_export(ProcessorHandle handle, const _ExportSettings* request) {
  guardRun("Vexel_thread_img_export", 0, [&] {
    require(request, "no export request");
    const xkral::api::OpenedPhoto photo = openedPhoto(handle);
    Vexel_Handle held;
    held.image = photo.image;
    held.isRaw = photo.isRaw;
    xkral::api::startExportThread(held, *request);
    return 0;
  });
}

int32_t Vexel_get_schedule(void) { return xkral::engineState().progress.load(); }

void Vexel_stop(void) {
  guardVoid("Vexel_stop", [] { xkral::api::requestStop(); });
}

void Vexel_Img_free(Vexel_Img* img) {
  if (!img) return;
  std::free(img->data);
  img->width = 0;
  img->height = 0;
  img->data = nullptr;
  img->colourSpace = 0;
  img->stage = 0;
}

void Vexel_Img_resizeTo(Vexel_Img source, Vexel_Img* out, _Size_int size, _Rect_int unused) {
  (void)unused;
  guardVoid("Vexel_Img_resizeTo", [&] { xkral::api::resizeRecord(source, out, size); });
}

const char* Vexel_get_support_format(void) {
  return guard("Vexel_get_support_format", static_cast<const char*>(""),
               [] { return xkral::api::supportFormatPatterns().c_str(); });
}

Vexel_Img Vexel_get_Thumbnail(const char* path) {
  return guard("Vexel_get_Thumbnail", Vexel_Img{}, [&] {
    require(path, "no path");
    return xkral::api::thumbnailRecord(path);
  });
}

void Vexel_test(ProcessorHandle handle) {
  guardVoid("Vexel_test", [&] { xkral::api::selfCheck(*openedPhoto(handle).image); });
}

}  // extern "C"
