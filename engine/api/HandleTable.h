#pragma once
// The handles that are open. Every call that takes a handle finds it here and takes a share of
// its picture under the table's lock, so that a close on another thread, before or during the
// call, leaves the call either its photo or a clean failure, never a read of a freed handle.
#include <memory>

#include "engine/api/VexelHandle.h"
#include "engine/image/Image.h"

namespace xkral::api {

/** What a call holds of an open handle: its own share of the picture and the handle's kind. */
struct OpenedPhoto {
  ImagePtr image;
  bool isRaw = false;
};

/** Takes a handle just made by openHandle into the table (null is ignored). */
void addOpenHandle(Vexel_Handle* handle);

/** Takes handle out of the table and gives it to the caller to delete; null for a handle that
 *  is not in it (closed already, or never made by an open). Calls after this one fail. */
std::unique_ptr<Vexel_Handle> takeOpenHandle(const void* handle);

/** The photo of an open handle. Throws EngineError for null, a closed handle and any pointer
 *  that no open made, and for a handle without an image. */
OpenedPhoto openedPhoto(const void* handle);

}  // namespace xkral::api
