#pragma once
// Data that the runs of an opened photo read once per process, read on threads of their own
// as the first photo opens instead of on the run's critical path.

namespace xkral::api {

/** Starts, once per process and without waiting, the reading of the landmark model (half a
 *  CPU-second, which a photo with faces otherwise waits for after its detection), of the
 *  lens-profile database (which a RAW open otherwise reads on its own thread) and the face
 *  tone table (which a face retouch otherwise builds on one thread). */
void warmUpForPhotos();

}  // namespace xkral::api
