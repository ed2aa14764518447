#pragma once
// What the interface's handle functions do: opening, copy-out of pictures, the preview and
// export runs with their progress and stop handling, thumbnails. Everything here may throw;
// the exported functions turn that into their failure values.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/api/Vexel.h"
#include "engine/api/VexelHandle.h"
#include "engine/image/Image.h"
#include "engine/image/ImageData.h"

namespace xkral::api {

/** The size a run renders at for a requested size, and what happens after it. */
struct RenderPlan {
  _Size_int renderSize{0, 0};
  /** The size of the strength-step images of a preview: the requested size when the result
   *  is reduced afterwards, else {0, 0} (the render size). */
  _Size_int stepImageSize{0, 0};
  /** The result is reduced to the requested size after the run. */
  bool reduce = false;
};

/** Width or height 0: the image's own size. Width 1080 to 1439 and height 720 to 959: rendered
 *  1.3334 times larger (truncated) and reduced to the request afterwards. Otherwise: as
 *  requested. */
RenderPlan planRender(_Size_int requested, _Size_int imageSize);

/** A new handle of the photo at path, or null when the reader gives any status but success
 *  (the reader logs why). */
Vexel_Handle* openHandle(const std::string& path);

/** Converts image into sRGB and writes it into out (colour space 0, stage, size and a malloc'd
 *  copy of the pixels). Throws when the conversion is impossible; out is then untouched. */
void copyOutSrgb(const ImageRGB& image, Vexel_Img* out);

/** Vexel_stop: sets the stop flag. It ends the run under way and every run called before it
 *  that still waits for its turn; a run called afterwards clears it when it begins. */
void requestStop();

/** What a run was asked for at its call: the stops asked until then. A run whose turn comes
 *  after a later stop ends at once as stopped. */
struct RunTicket {
  uint64_t stopsBefore = 0;
};
RunTicket takeRunTicket();
/** A stop was asked since the ticket was taken. */
bool stoppedSince(RunTicket ticket);

/** Vexel_get_original_img: refused (thrown, out untouched) for a size the machine's memory
 *  cannot take (requireRoomFor); false (out untouched) when the image delivers nothing, or when a
 *  stop asked after the call ends its wait for a RAW file's complete development (which then
 *  pauses until the complete picture is wanted again). No run's turn, progress or stop flag:
 *  the preview that follows it keeps its own. */
bool originalToRecord(const Image& image, Vexel_Img* out, _Size_int size, RunTicket ticket = takeRunTicket());

/** Vexel_get_processed_img: one preview run of image (held for the whole call, so the handle
 *  may be closed meanwhile); false with progress 0 and the stop flag cleared on a stop or a
 *  failed run, out untouched. A size the machine's memory cannot take is refused before the
 *  turn (requireRoomFor, thrown). Runs one at a time (see runMutex). */
bool previewToRecord(ImagePtr image, bool isRaw, Vexel_Img* out, _Size_int size,
                     RunTicket ticket = takeRunTicket());

/** What an export is refused for at its call, before it waits for its turn or develops
 *  anything: a target the writer would refuse (checkExportTarget) and a size the machine's
 *  memory cannot take (requireRoomFor). Throws EngineError naming the cause. */
void checkExportRequest(const Image& image, const _ExportSettings& request);

/** Vexel_img_export: one export run and the writing of the file. Refused as
 *  checkExportRequest says (thrown, before its turn). False with progress 0 and the stop flag
 *  cleared on a stop (also one during the write) or a failed run (no file written); the
 *  writer's failures are thrown, and it leaves the target as it was. */
bool exportToFile(ImagePtr image, bool isRaw, const _ExportSettings& request,
                  RunTicket ticket = takeRunTicket(), bool* waiting = nullptr);

/** Vexel_thread_img_export: exportToFile on a detached thread with its own copy of the request
 *  (paths included) and its own reference to the image, both released when the thread ends.
 *  A request checkExportRequest refuses is refused here, as the call returns.
 *  The export counts as called now: a stop asked after this returns ends it. Progress becomes
 *  1 at once unless another run is under way, whose progress and stop flag stay as they are
 *  until it ends; it then ends at progress 1, so that a poller of this export never reads the
 *  end of an earlier run. (exportToFile's waiting is that mark: cleared as the turn begins.) */
void startExportThread(const Vexel_Handle& handle, const _ExportSettings& request);
/** Makes startExportThread's thread fail to start, as a system out of threads does (tests). */
void setExportThreadsFailForTesting(bool fail);

/** A run refused before its turn (no handle, no request): progress 0 unless a run is under
 *  way, which keeps its own. Calls that are not runs never touch progress. */
void refuseRun();

/** Vexel_get_Thumbnail: the zero record, the width-1000000 mark without pixels, or the
 *  thumbnail's pixels (within kInterfaceThumbnailBox) without colour conversion. */
Vexel_Img thumbnailRecord(const std::string& path);

/** Vexel_test: the source's held picture, cropped to 51 × 39 at the origin and dropped. */
void selfCheck(const Image& image);

}  // namespace xkral::api
