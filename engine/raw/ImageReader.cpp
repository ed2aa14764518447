// The reader front end.
#include "engine/raw/ImageReader.h"

#include <cstdint>

#include "engine/image/ImageSource.h"
#include "engine/processing/core/EngineSettings.h"
#include "engine/processing/core/Log.h"
#include "engine/processing/core/TextHelpers.h"
#include "engine/raw/FileKinds.h"
#include "engine/raw/ImageMagicReader.h"

namespace xkral {

ImageReader& ImageReader::instance() {
  static ImageReader reader;
  return reader;
}

OpenResult ImageReader::read(const std::string& path, _Size_int requestedSize, uint32_t flags,
                             const CancelFlag& cancel) {
  if (!fileExists(path)) {
    log::info("cannot open " + path + ": no such readable file");
    return {nullptr, kImageMissing};
  }
  OpenResult opened = openImageSource(path, flags, cancel);
  if (isNativeSize(requestedSize) || !opened.image) return opened;
  // Both dimensions -1 has no meaning; the image stays as decoded.
  if (requestedSize.width == -1 && requestedSize.height == -1) return opened;

  const int64_t imageWidth = opened.image->width();
  const int64_t imageHeight = opened.image->height();
  int64_t width = requestedSize.width;
  int64_t height = requestedSize.height;
  if (width == -1) width = height * imageWidth / imageHeight;
  if (height == -1) height = width * imageHeight / imageWidth;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) {
    log::infof("cannot open {}: unusable size {} x {}", path, width, height);
    return {nullptr, kImageError};
  }

  auto pixels = opened.image->getResampled(_Size_int{int32_t(width), int32_t(height)}, kWholeImage);
  if (!pixels) {
    log::info("cannot open " + path + ": no picture to scale");
    return {nullptr, kImageError};
  }
  auto source = std::make_shared<ImageSource>(std::move(pixels), opened.image->metadata());
  return {std::make_shared<Image>(source), opened.status};
}

OpenResult openImageSource(const std::string& path, uint32_t flags, const CancelFlag& cancel) {
  OpenResult result;
  if (isRawFile(path)) {
    result = openRawFast(path, flags, cancel);
    if (!result.image) result = openWithMagick(path);
  } else {
    result = openWithMagick(path);
  }
  if (result.status == kImageOk && result.image) {
    if (const ImageMetadataPtr metadata = result.image->metadata()) {
      metadata->passThrough = (flags & kOpenColourDevelop) != 0 || !metadata->cameraRaw;
    }
  }
  return result;
}

OpenResult openRawFast(const std::string& path, uint32_t flags, const CancelFlag& cancel) {
  OpenResult result;
  if ((flags & kOpenRawFast) != 0 && rawFastOpening()) {
    result.status = createRawImageSource(path, result.image, flags, cancel);
  }
  return result;
}

int64_t createRawImageSource(const std::string& path, ImagePtr& image, uint32_t flags, const CancelFlag& cancel) {
  (void)path;
  (void)flags;
  (void)cancel;
  image.reset();
  return kImageError;
}

OpenResult openWithMagick(const std::string& path) {
  OpenResult result;
  auto reader = std::make_shared<ImageMagicReader>();
  result.status = reader->openImage(path, kNativeSize);
  if (result.status == kImageOk) result.image = reader->image();
  return result;
}

}  // namespace xkral
