#pragma once
// Faces of an opened photo looked for as soon as it is open, on a thread of the engine's own:
// a preview or export asked later finds them ready instead of waiting seconds for them.
#include "engine/image/Image.h"

namespace xkral::api {

/** Queues the face detection of image. One thread works through the queue in order; it holds
 *  only a weak reference while an image waits, so a photo closed before its turn is skipped
 *  (whoever asks for its faces later runs the detection). The image's own detection future is
 *  run, so every asker shares the one result. */
void findFacesInBackground(const ImagePtr& image);

/** Returns once the queue is empty and no detection is under way. */
void waitForBackgroundFaces();

}  // namespace xkral::api
