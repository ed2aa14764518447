#pragma once
// The one pixel limit of every reader: a picture larger than this is refused from its header,
// before any reader allocates for it (a small file can claim a picture of many gigabytes).
#include <cstdint>
#include <string>

namespace xkral {

/** The most pixels a picture may have to be decoded: room for any camera's sensor, and the
 *  area limit the engine sets for ImageMagick. */
inline constexpr uint64_t kMaxPicturePixels = 256000000;

/** The most pixels a picture may have on this machine: kMaxPicturePixels, or fewer where an
 *  export of the picture at its own size would need more than pictureMemoryBudget(). */
uint64_t maxPicturePixels();

/** True, with an engine log record naming what (a path), when a picture of width x height
 *  exceeds maxPicturePixels(). */
bool pictureTooLarge(uint64_t width, uint64_t height, const std::string& what);

}  // namespace xkral
