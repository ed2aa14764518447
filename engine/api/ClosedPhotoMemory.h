#pragma once
// The memory of closed photos goes back to the system. The engine's heap keeps what it frees
// for the next stage to reuse (engine/image/HeapPolicy.h); after a close nothing reuses it, so
// an idle program would keep every closed photo's pictures. The release runs on a thread of
// its own, so the close (on the program's window thread) returns at once.
namespace xkral::api {

/** Called after a photo's handle is closed, or when whatever else held a closed photo lets
 *  it go: the heap's free pages go back to the system soon, and twice more a while later for
 *  what the photo's background work frees as it ends. Releases wait while a run is under way
 *  (its blocks are reused by its next stage, and an export releases at its end itself). */
void releaseClosedPhotoMemory() noexcept;

/** Held by a run for as long as it runs: no release meanwhile. */
class RunHoldsMemory {
public:
  RunHoldsMemory() noexcept;
  ~RunHoldsMemory();
  RunHoldsMemory(const RunHoldsMemory&) = delete;
  RunHoldsMemory& operator=(const RunHoldsMemory&) = delete;
};

}  // namespace xkral::api
