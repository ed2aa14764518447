#pragma once
// A way to end face detections early, for the end of the process, when nobody will wait for
// their faces any more.

namespace xkral {

/** Every face detection under way ends at its next check by throwing WorkCancelled (as a
 *  cancelled loop does), and so do those started later. */
void stopFaceDetections() noexcept;

/** Throws WorkCancelled once stopFaceDetections() was called. */
void throwIfFaceDetectionsStopped();

}  // namespace xkral
