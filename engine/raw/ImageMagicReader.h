#pragma once
// The ordinary decoder: every file that does not take the fast RAW path is decoded here into
// float RGB in the working colour space (2) and wrapped as an Image over an in-memory source.
#include <cstdint>
#include <string>

#include "engine/image/Geometry.h"
#include "engine/image/Image.h"

namespace xkral {

class ImageMagicReader {
public:
  /** Decodes path: RAW files by LibRaw's own development, other files by Magick++, brought
   *  into colour space 2 through their ICC profile (else the built-in profile of
   *  defaultSourceColorSpace). requestedSize {0, 0} keeps the decoded size; -1 in one
   *  dimension follows the aspect ratio. Returns kImageOk (the image is then held),
   *  kImageNoPixels (nothing decoded, or a single channel) or kImageError (unreadable, damaged
   *  or truncated data, RAW failure); each failure writes its cause to the engine log.
   *  Never throws. */
  int64_t openImage(const std::string& path, _Size_int requestedSize);

  /** The decoded image; empty before a successful openImage. */
  ImagePtr image() const { return image_; }

private:
  int64_t openRaw(const std::string& path);
  int64_t openOrdinary(const std::string& path, _Size_int requestedSize);

  ImagePtr image_;
};

/** Colour-space id assumed for pixels without an ICC profile: 1 (sRGB-linear) for the "exr"
 *  and "hdr" suffixes, otherwise 0 (sRGB). */
int32_t defaultSourceColorSpace(const std::string& path);

}  // namespace xkral
