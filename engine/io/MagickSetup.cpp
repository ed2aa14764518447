// Magick++ start-up: InitializeMagick once and the engine's resource limits, so the pixel
// caches of large photos are not refused by lower built-in defaults.
#include "engine/io/MagickSetup.h"

#include <mutex>

#include <Magick++.h>

#include "engine/core/Log.h"

namespace xkral {

MagickLimits engineMagickLimits() {
  constexpr uint64_t kMiB = 1024ull * 1024ull;
  // A 100-megapixel picture takes 800 MB of 16-bit RGBA pixel cache; the writer holds two.
  return MagickLimits{2048 * kMiB, 4096 * kMiB, 16384 * kMiB, 256000000ull, 65535ull, 65535ull};
}

void ensureMagick() {
  static std::once_flag once;
  std::call_once(once, [] {
    Magick::InitializeMagick(nullptr);
    const MagickLimits limits = engineMagickLimits();
    Magick::ResourceLimits::memory(limits.memory);
    Magick::ResourceLimits::map(limits.map);
    Magick::ResourceLimits::disk(limits.disk);
    Magick::ResourceLimits::area(limits.area);
    Magick::ResourceLimits::width(limits.width);
    Magick::ResourceLimits::height(limits.height);
    log::infof("ImageMagick limits: memory {} map {} disk {} area {} width {} height {}",
               Magick::ResourceLimits::memory(), Magick::ResourceLimits::map(),
               Magick::ResourceLimits::disk(), Magick::ResourceLimits::area(),
               Magick::ResourceLimits::width(), Magick::ResourceLimits::height());
  });
}

}  // namespace xkral
