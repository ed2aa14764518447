#include "engine/io/PixelLimit.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/io/MemoryBudget.h"

namespace xkral {

uint64_t maxPicturePixels() {
  return std::min(kMaxPicturePixels, pictureMemoryBudget() / ownSizeExportBytes(1));
}

bool pictureTooLarge(uint64_t width, uint64_t height, const std::string& what) {
  const uint64_t most = maxPicturePixels();
  // Each side below 2^32: the product cannot overflow.
  if (width <= UINT32_MAX && height <= UINT32_MAX && width * height <= most) return false;
  if (most < kMaxPicturePixels && width <= UINT32_MAX && height <= UINT32_MAX && width * height <= kMaxPicturePixels) {
    log::infof("cannot open {}: the picture is too large ({} x {} pixels, at most {} on this machine): an export of "
               "it at its own size needs about {} MB, and the engine's pictures keep to {} MB",
               what, width, height, most, megabytes(ownSizeExportBytes(width * height)),
               megabytes(pictureMemoryBudget()));
    return true;
  }
  log::infof("cannot open {}: the picture is too large ({} x {} pixels, at most {})", what, width, height, most);
  return true;
}

}  // namespace xkral
