#pragma once
// The preview image a camera embeds in its RAW file: read through LibRaw, decoded by libjpeg
// (or Magick++ for what libjpeg refuses and for bitmaps), fitted to a requested size and
// turned upright.
#include <memory>
#include <string>

#include "engine/image/Geometry.h"
#include "engine/image/ImageData.h"

namespace Magick {
class Image;
}

namespace xkral {

class ParallelLibRaw;

/** w x h fitted to the target side t: the longer side becomes t (the other rounded) when it is
 *  at least 1.25 t; otherwise, or for t <= 0, the size stays. */
_Size_int fitThumbnailSize(_Size_int size, int32_t target);

class ThumbnailReaderRaw {
public:
  /** requestedSize {0, 0}: the preview at its own size. */
  ThumbnailReaderRaw(std::string path, _Size_int requestedSize);
  ~ThumbnailReaderRaw();
  ThumbnailReaderRaw(const ThumbnailReaderRaw&) = delete;
  ThumbnailReaderRaw& operator=(const ThumbnailReaderRaw&) = delete;

  /** The preview upright in sRGB floats (colour space 0), or null when the file has none
   *  usable (none, smaller than asked, another format than JPEG or bitmap, cancelled). */
  ImageRGBPtr getImage();
  /** LibRaw's raw frame (raw_width x raw_height) once getImage has opened the file; {0, 0}
   *  when it could not. */
  _Size_int rawFrame() const { return rawFrame_; }
  /** The file as getImage opened it, for a development of its sensor data when it had no
   *  usable preview; null when it did not open. */
  std::unique_ptr<ParallelLibRaw> takeOpened();
  /** The size produced (after fitting and turning). */
  _Size_int size() const { return size_; }
  /** Set to stop a read in progress. */
  std::shared_ptr<bool> cancel = std::make_shared<bool>(false);

private:
  bool unpackPreview();
  bool readPreview(Magick::Image& image);
  /** A JPEG preview decoded by libjpeg, fitted and upright; null when it needs Magick++. */
  ImageRGBPtr readJpegPreviewDirect();
  static void applyOrientation(Magick::Image& image, int orientation);

  std::string path_;
  _Size_int size_;
  _Size_int rawFrame_{0, 0};
  int orientation_ = 0;
  std::unique_ptr<ParallelLibRaw> raw_;
};

}  // namespace xkral
