#pragma once
// Where the engine's large blocks come from, and when their memory goes back.
namespace xkral {

/** Serves large blocks, on every thread, from the one shared heap rather than from fresh
 *  mappings. A development or a render frees a picture-sized block at nearly every stage and
 *  asks for one again at the next: from the heap it gets the freed pages back, where a fresh
 *  mapping costs a page fault and the kernel's zeroing of every page (a fifth of a RAW
 *  export's processor time on virtual machines). Run once at start-up, before the workers
 *  allocate; later calls change nothing. */
void keepLargeBlocksInHeap() noexcept;

/** Hands the heap's free pages back to the system: after a job whose pictures are gone, so
 *  that an idle program does not keep its last export's high-water mark. */
void releaseFreedMemory() noexcept;

}  // namespace xkral
