#pragma once
// One-time start of Magick++ for the engine's readers and writers.
#include <cstdint>

namespace xkral {

/** The resource limits the engine asks ImageMagick for (bytes, pixels, pixel counts). */
struct MagickLimits {
  uint64_t memory;
  uint64_t map;
  uint64_t disk;
  uint64_t area;
  uint64_t width;
  uint64_t height;
};

/** The engine's own limits: room for a 100-megapixel picture held in 16-bit channels. */
MagickLimits engineMagickLimits();

/** Initialises Magick++ and sets engineMagickLimits() on the first call; later calls return at
 *  once. Any thread may call it. ImageMagick keeps each limit at or below the system policy's
 *  value, which no program can raise; the limits in force are written to the engine log. */
void ensureMagick();

}  // namespace xkral
