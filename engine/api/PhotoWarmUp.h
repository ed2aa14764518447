#pragma once
// Data that the runs of an opened photo read once per process, read on threads of their own
// as the first photo opens instead of on the run's critical path.

namespace xkral::api {

/** Starts, once per process and without waiting, the reading of the lens-profile database
 *  (which a RAW open otherwise reads on its own thread) and the face tone table (which a face
 *  retouch otherwise builds on one thread). The landmark model waits for a detection that
 *  finds a face. */
void warmUpForPhotos();

}  // namespace xkral::api
