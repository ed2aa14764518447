#pragma once
// How much memory the engine's pictures may take, and what each kind of job takes of it per
// pixel. A job or a picture that would need more is refused before anything is allocated for
// it: a request's size and a file's header cost nothing, the blocks they would ask for take
// the machine's memory (and with it the whole program) down.
#include <cstdint>

namespace xkral {

/** The memory one job's pictures may take: half of what the machine gives the process (its
 *  physical memory, or less where the process's memory group or its address-space or data
 *  limit says so), read from the system once. */
uint64_t pictureMemoryBudget();

/** Replaces the machine's budget by bytes; 0 gives the machine's back (tests). */
void setPictureMemoryBudgetForTesting(uint64_t bytes);

// What the jobs take, per pixel, measured through the interface (bench/memory) and rounded up.
/** The pictures an opened photo holds (measured 14.6 to 15.5). */
inline constexpr uint64_t kOpenedBytesPerPixel = 16;
/** A run's copy or development of the picture it renders from, per pixel of that picture
 *  (measured 11.1). */
inline constexpr uint64_t kRunSourceBytesPerPixel = 12;
/** An export, per rendered pixel: the layers, the conversion and the encoder (measured 43 to
 *  48). */
inline constexpr uint64_t kExportBytesPerPixel = 48;
/** A preview, per rendered pixel: the layers and the eleven strength-step images (measured 65
 *  to 71). */
inline constexpr uint64_t kPreviewBytesPerPixel = 72;
/** The unprocessed picture at a size, copied out into a record (measured 25). */
inline constexpr uint64_t kOriginalBytesPerPixel = 28;
/** A record resized by the interface: the new record and the scaler's 8-bit pictures, per
 *  pixel of the new record; the source's 8-bit copy is kResizeSourceBytesPerPixel. */
inline constexpr uint64_t kResizeBytesPerPixel = 16;
inline constexpr uint64_t kResizeSourceBytesPerPixel = 4;

/** What an opened photo of `pixels` takes when it is exported at its own size: the measure by
 *  which a picture is accepted at all. */
constexpr uint64_t ownSizeExportBytes(uint64_t pixels) {
  return pixels * (kOpenedBytesPerPixel + kRunSourceBytesPerPixel + kExportBytesPerPixel);
}

/** Bytes as whole megabytes, for messages. */
constexpr uint64_t megabytes(uint64_t bytes) { return bytes / 1000000 + (bytes % 1000000 != 0 ? 1 : 0); }

}  // namespace xkral
