#pragma once
// The reader front end: every file the engine opens passes through one process-wide
// ImageReader, which tests that the file exists, chooses the fast RAW path or the ordinary
// path, marks whether the RAW colour development has been applied and scales the result.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/image/Geometry.h"
#include "engine/image/Image.h"
#include "engine/io/ImageMagicReader.h"
#include "engine/io/ImageStatus.h"

namespace xkral {

/** An opened image and its status; status kImageOk means the image is usable, any other
 *  status that there is none. */
struct OpenResult {
  ImagePtr image;
  int64_t status = kImageError;
  /** The picture's own size (upright) before any scaling; {0, 0} when nothing was decoded. */
  _Size_int pictureSize{0, 0};
  /** What the open took the file for (decided once, before any decoder ran). */
  FileKind kind = FileKind::Ordinary;
};

/** Shared cancel flag handed through to the RAW source; may be empty. */
using CancelFlag = std::shared_ptr<bool>;

class ImageReader {
public:
  virtual ~ImageReader() = default;

  /** The process-wide reader, built on first use. */
  static ImageReader& instance();

  /** Opens path: kImageMissing (no decoder tried) when it is no readable regular file (a
   *  named pipe or a device is never opened); otherwise the
   *  decoded image at requestedSize ({0, 0}: as decoded; -1 in one dimension follows the
   *  aspect ratio). Failures are statuses with their cause in the engine log, never
   *  exceptions. */
  virtual OpenResult read(const std::string& path, _Size_int requestedSize, uint32_t flags,
                          const CancelFlag& cancel);

  /** Opens path as read() does, reduced to fit within box with its own aspect ratio (never
   *  enlarged, each side at least 1), decoded at a reduced scale where the format allows it
   *  (JPEG). pictureSize tells the picture's own size. */
  virtual OpenResult readWithin(const std::string& path, _Size_int box, uint32_t flags, const CancelFlag& cancel);
};

// fitWithin (the size a picture is reduced to within a box) comes from engine/io/ImageMagicReader.h.

/** The decoded-size open: the fast RAW path for RAW files when flags and settings allow it,
 *  else (and whenever that path gives nothing) the ordinary decoder; sets the metadata's
 *  colour-developed mark. A box lets ordinary files decode at a reduced scale that still
 *  covers the picture fitted within it. */
OpenResult openImageSource(const std::string& path, uint32_t flags, const CancelFlag& cancel,
                           _Size_int box = kNativeSize);

/** {image, status} of the fast RAW path; the image is empty when the path is not taken
 *  (flag 0x10 clear, setting "RAW.fastOpening" false) or fails. */
OpenResult openRawFast(const std::string& path, uint32_t flags, const CancelFlag& cancel);

/** Opens a RAW file into a RAW image source (returning once its reduced development is held;
 *  the full one follows); stores an Image over it in image when it holds pixels and returns
 *  the source's status. */
int64_t createRawImageSource(const std::string& path, ImagePtr& image, uint32_t flags, const CancelFlag& cancel);

/** The ordinary decoder (ImageMagicReader) at the decoded size; with a box given it may decode
 *  at a reduced scale that still covers the picture fitted within it. */
OpenResult openWithMagick(const std::string& path, _Size_int box = kNativeSize);
/** openWithMagick of a file whose kind its open has decided. */
OpenResult openWithMagick(const std::string& path, FileKind kind, _Size_int box = kNativeSize);

}  // namespace xkral
