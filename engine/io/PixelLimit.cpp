/*
 * Accepts or refuses a picture by its dimensions, against the smaller of a fixed pixel cap and
 * what the memory budget allows, and logs why it refused.
 */
#include "engine/io/PixelLimit.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/io/MemoryBudget.h"

namespace xkral {

uint64_t maxPicturePixels() {
  // A pixel costs 16 + 12 + 48 = 76 bytes, so a 4 GiB budget admits 56,512,727 pixels unless the
  // fixed cap is lower.
  return std::min(kMaxPicturePixels, pictureMemoryBudget() / ownSizeExportBytes(1));
}

bool pictureTooLarge(uint64_t width, uint64_t height, const std::string& what) {
  const uint64_t most = maxPicturePixels();
  // Each side below 2^32: the product cannot overflow.
  const bool sidesFit = width <= UINT32_MAX && height <= UINT32_MAX;
  // Exactly the limit still passes; sidesFit comes first so that oversized sides are never
  // multiplied.
  if (sidesFit && width * height <= most) return false;
  if (sidesFit && width * height <= kMaxPicturePixels) {
    // Within the fixed limit: the machine's memory is what refuses it.
    log::infof("cannot open {}: the picture is too large ({} x {} pixels, at most {} on this machine): an export "
               "of it at its own size needs about {} MB, and the engine's pictures keep to {} MB",
               what, width, height, most, megabytes(ownSizeExportBytes(width * height)),
               megabytes(pictureMemoryBudget()));
  } else {
    // A side beyond 32 bits ends here too, whatever the budget.
    log::infof("cannot open {}: the picture is too large ({} x {} pixels, at most {}{})", what, width, height, most,
               most < kMaxPicturePixels ? " on this machine" : "");
  }
  return true;
}

}  // namespace xkral
