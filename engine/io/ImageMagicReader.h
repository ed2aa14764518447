#pragma once
// The ordinary decoder: every file that does not take the fast RAW path is decoded here into
// float RGB in the working colour space (2) and wrapped as an Image over an in-memory source.
#include <cstdint>
#include <string>

#include "engine/image/Geometry.h"
#include "engine/image/Image.h"
#include "engine/io/FileKinds.h"

namespace xkral {

class ImageMagicReader {
public:
  /** Decodes path: RAW files by LibRaw's own development, other files by Magick++, brought
   *  into colour space 2 through their ICC profile (else the built-in profile of
   *  defaultSourceColorSpace); ordinary files carry their Exif (else XMP) fields in the
   *  image's metadata. requestedSize {0, 0} keeps the decoded size; -1 in one dimension
   *  follows the aspect ratio. Returns kImageOk (the image is then held),
   *  kImageNoPixels (nothing decoded, or a single channel) or kImageError (unreadable, damaged
   *  or truncated data, RAW failure); each failure writes its cause to the engine log.
   *  Never throws. */
  int64_t openImage(const std::string& path, _Size_int requestedSize);
  /** openImage of a file whose kind its open has decided. */
  int64_t openImage(const std::string& path, _Size_int requestedSize, FileKind kind);

  /** openImage at the decoded size, where the format may decode at a reduced scale that still
   *  covers the picture fitted within box (JPEG: 1/2 to 1/8); pictureSize() keeps the file's
   *  own size. */
  int64_t openReduced(const std::string& path, _Size_int box);
  int64_t openReduced(const std::string& path, _Size_int box, FileKind kind);

  /** The decoded image; empty before a successful openImage. */
  ImagePtr image() const { return image_; }
  /** The picture's own size (upright), whatever scale it was decoded at; {0, 0} before a
   *  successful open. */
  _Size_int pictureSize() const { return pictureSize_; }

private:
  int64_t open(const std::string& path, FileKind kind, _Size_int requestedSize, _Size_int box);
  int64_t openRaw(const std::string& path);
  int64_t openOrdinary(const std::string& path, _Size_int requestedSize, _Size_int box);

  ImagePtr image_;
  _Size_int pictureSize_{0, 0};
};

/** The largest size of aspect ratio `picture` that fits within box and does not exceed the
 *  picture; each side at least 1. */
_Size_int fitWithin(_Size_int picture, _Size_int box);

/** Colour-space id assumed for pixels without an ICC profile: 1 (sRGB-linear) for the "exr"
 *  and "hdr" suffixes, otherwise 0 (sRGB). */
int32_t defaultSourceColorSpace(const std::string& path);

}  // namespace xkral
