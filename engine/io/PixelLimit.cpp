#include "engine/io/PixelLimit.h"

#include "engine/core/Log.h"

namespace xkral {

bool pictureTooLarge(uint64_t width, uint64_t height, const std::string& what) {
  // Each side below 2^32: the product cannot overflow.
  if (width <= UINT32_MAX && height <= UINT32_MAX && width * height <= kMaxPicturePixels) return false;
  log::infof("cannot open {}: the picture is too large ({} x {} pixels, at most {})", what, width, height,
             kMaxPicturePixels);
  return true;
}

}  // namespace xkral
