#pragma once
// Where the engine's large blocks come from, and when their memory goes back.
#include <cstddef>

namespace xkral {

/** Serves large blocks, on every thread, from the one shared heap rather than from fresh
 *  mappings. A development or a render frees a picture-sized block at nearly every stage and
 *  asks for one again at the next: from the heap it gets the freed pages back, where a fresh
 *  mapping costs a page fault and the kernel's zeroing of every page (a fifth of a RAW
 *  export's processor time on virtual machines). The heap keeps its free top, and a reserve
 *  of untouched address space above it is advised onto huge pages, so that what is fresh
 *  after all faults in 2 MB at a time. Run once at start-up, before the workers allocate;
 *  later calls change nothing. */
void keepLargeBlocksInHeap() noexcept;

/** While one lives, blocks of 16 MB and more come from mappings of their own, as they would
 *  without keepLargeBlocksInHeap: for a library that zero-fills a block it may never write
 *  (LibRaw's image on the direct path). calloc leaves a fresh mapping's pages untouched,
 *  where from the heap it writes every page, and faults them in, on one thread. Other
 *  threads' blocks taken meanwhile are mapped too, which costs only their reuse. The heap's
 *  free pages go back when the first one begins, and the reserve is made again when the last
 *  one ends. */
class MappedZeroBlocks {
public:
  MappedZeroBlocks() noexcept;
  ~MappedZeroBlocks();
  MappedZeroBlocks(const MappedZeroBlocks&) = delete;
  MappedZeroBlocks& operator=(const MappedZeroBlocks&) = delete;
};

/** A block of `bytes` from malloc (freed with free), null when there is no room. Once a
 *  picture-sized block is taken, the heap gives its other free pages back: the holes the stages
 *  before it left are mostly of other sizes (planes, bands, the decoder's buffers), the
 *  picture and the scratch blocks of the stage it serves would fit few of them and grow the
 *  heap beside their resident pages, and the peak memory would be the sum of the stages'
 *  high-water marks instead of what is in use at once. The pages of a hole the block fits
 *  stay its own. Smaller blocks (previews, bands) reuse the free pages as they are. */
void* takeBlock(std::size_t bytes) noexcept;

/** Hands the heap's free pages back to the system: after a job whose pictures are gone, so
 *  that an idle program does not keep its last export's high-water mark. The reserve is made
 *  again for the next job. */
void releaseFreedMemory() noexcept;

}  // namespace xkral
