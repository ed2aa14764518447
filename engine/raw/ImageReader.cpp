// The reader front end.
#include "engine/raw/ImageReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "engine/image/ImageSource.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/Log.h"
#include "engine/core/TextHelpers.h"
#include "engine/io/FileKinds.h"
#include "engine/io/ImageMagicReader.h"
#include "engine/raw/ImageSourceRaw.h"

namespace xkral {

ImageReader& ImageReader::instance() {
  static ImageReader reader;
  return reader;
}

namespace {

// Files no decoder may open: missing, unreadable, or no regular file (a named pipe or a device
// would block the reader or never end).
bool refused(const std::string& path) {
  if (isRegularFile(path)) {
    if (fileExists(path)) return false;
    log::info("cannot open " + path + ": no such readable file");
    return true;
  }
  // Asked without opening it: a folder counts as missing, a pipe or a device is said to be one.
  std::error_code error;
  const auto kind = std::filesystem::status(path, error).type();
  const bool special = !error && kind != std::filesystem::file_type::not_found &&
                       kind != std::filesystem::file_type::directory;
  log::info("cannot open " + path + (special ? ": no regular file" : ": no such readable file"));
  return true;
}

// opened with its image replaced by pixels (status and picture size kept).
OpenResult withPixels(OpenResult opened, ImageRGBPtr pixels) {
  auto source = std::make_shared<ImageSource>(std::move(pixels), opened.image->metadata());
  opened.image = std::make_shared<Image>(source);
  return opened;
}

}  // namespace

OpenResult ImageReader::read(const std::string& path, _Size_int requestedSize, uint32_t flags,
                             const CancelFlag& cancel) {
  if (refused(path)) return {nullptr, kImageMissing};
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
  return withPixels(std::move(opened), std::move(pixels));
}

OpenResult ImageReader::readWithin(const std::string& path, _Size_int box, uint32_t flags, const CancelFlag& cancel) {
  if (refused(path)) return {nullptr, kImageMissing};
  if (box.width <= 0 || box.height <= 0) return {nullptr, kImageError};
  OpenResult opened = openImageSource(path, flags, cancel, box);
  if (!opened.image) return opened;
  const _Size_int decoded = opened.image->size();
  const _Size_int target = fitWithin(decoded, box);
  if (target.width == decoded.width && target.height == decoded.height) return opened;
  auto pixels = opened.image->getResampled(target, kWholeImage);
  if (!pixels) {
    log::info("cannot open " + path + ": no picture to scale");
    return {nullptr, kImageError};
  }
  return withPixels(std::move(opened), std::move(pixels));
}

OpenResult openImageSource(const std::string& path, uint32_t flags, const CancelFlag& cancel, _Size_int box) {
  const FileKind kind = fileKindOf(path);
  OpenResult result;
  if (kind == FileKind::Raw) {
    result = openRawFast(path, flags, cancel);
    if (!result.image) result = openWithMagick(path, kind);
  } else {
    result = openWithMagick(path, kind, box);
  }
  result.kind = kind;
  if (result.image && isNativeSize(result.pictureSize)) result.pictureSize = result.image->size();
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
  image.reset();
  auto source = std::make_shared<ImageSourceRaw>(path, flags, cancel);
  const int64_t status = source->status();
  if (status == kImageOk && source->imageStage() != kStageFailed) image = std::make_shared<Image>(source);
  return status;
}

OpenResult openWithMagick(const std::string& path, _Size_int box) { return openWithMagick(path, fileKindOf(path), box); }

OpenResult openWithMagick(const std::string& path, FileKind kind, _Size_int box) {
  OpenResult result;
  result.kind = kind;
  auto reader = std::make_shared<ImageMagicReader>();
  result.status = isNativeSize(box) ? reader->openImage(path, kNativeSize, kind) : reader->openReduced(path, box, kind);
  if (result.status == kImageOk) {
    result.image = reader->image();
    result.pictureSize = reader->pictureSize();
  }
  return result;
}

}  // namespace xkral
