// Thumbnails: metadata first, the embedded RAW preview where there is one, else a decode.
#include "engine/raw/Thumbnail.h"

#include <exception>
#include <stdexcept>
#include <mutex>

#include <exiv2/exiv2.hpp>

#include "engine/processing/core/Log.h"
#include "engine/processing/core/TextHelpers.h"
#include "engine/raw/FileKinds.h"
#include "engine/raw/ImageStatus.h"

namespace xkral {

namespace {

constexpr int32_t kDefaultThumbnailWidth = 512;

_Size_int withDefaultWidth(_Size_int size) {
  if (size.width == -1 && size.height == -1) size.width = kDefaultThumbnailWidth;
  return size;
}

// At least 800 × 600 in either orientation.
bool largeEnough(int64_t width, int64_t height) {
  return (width >= 800 && height >= 600) || (width >= 600 && height >= 800);
}

// Files whose metadata and embedded preview are not looked at: they go straight to the decode.
bool skipsEmbeddedStep(const std::string& ext) {
  return ext == "heic" || ext == "j2k" || ext == "x3f" || ext == "psd";
}

}  // namespace

ImageRGBPtr thumbnailFailureMark() {
  return ImageRGB::create(_Size_int{kThumbnailFailureWidth, 0}, kColourSpaceSRGB);
}

bool isThumbnailFailureMark(const ImageRGBPtr& image) {
  return image && image->width == kThumbnailFailureWidth && image->height == 0;
}

ImageRGBPtr getThumbnail(ImageReader& reader, const std::string& path, _Size_int requestedSize,
                         ImageMetadataPtr* metadataOut) {
  try {
    ImageMetadataPtr metadata = std::make_shared<ImageMetadata>();
    ImageRGBPtr result;
    bool fallback = true;
    if (!skipsEmbeddedStep(fileExtensionLower(path))) {
      result = readEmbeddedThumbnail(path, requestedSize, &metadata, fallback);
    }
    if (metadataOut) *metadataOut = metadata;
    if (!fallback) return result;
    if (!result) result = decodeThumbnail(reader, path, requestedSize);
    return result;
  } catch (const std::exception& e) {
    log::info(std::string("cannot make a thumbnail: ") + e.what());
  }
  return nullptr;
}

ImageRGBPtr readEmbeddedThumbnail(const std::string& path, _Size_int requestedSize, ImageMetadataPtr* metadata,
                                  bool& fallback) {
  (void)withDefaultWidth(requestedSize);
  if (metadata) {
    bool error = false;
    ImageMetadataPtr read = readFileMetadata(path, error);
    if (error) {
      fallback = false;
      return thumbnailFailureMark();
    }
    *metadata = read;
  }
  // JPEG files and other ordinary files are decoded. RAW files will try the camera's embedded
  // preview here once the RAW preview reader is part of the engine; until then they are
  // decoded too.
  return nullptr;
}

ImageRGBPtr decodeThumbnail(ImageReader& reader, const std::string& path, _Size_int requestedSize) {
  const CancelFlag cancel = std::make_shared<bool>(false);
  const OpenResult opened = reader.read(path, withDefaultWidth(requestedSize), kOpenFlagsThumbnail, cancel);
  if (!opened.image) return nullptr;
  const _Size_int size = opened.image->size();
  if (!largeEnough(size.width, size.height)) {
    log::infof("no thumbnail for {}: {} x {} is below 800 x 600", path, size.width, size.height);
    return nullptr;
  }
  const ImageRGBPtr full = opened.image->getImage(kNativeSize, kWholeImage);
  if (!full) return nullptr;
  ImageRGBPtr srgb = ImageRGB::create(full->size(), kColourSpaceSRGB);
  if (!full->convertTo(srgb)) {
    log::info("no thumbnail for " + path + ": cannot convert it to sRGB");
    return nullptr;
  }
  return srgb;
}

ImageMetadataPtr readFileMetadata(const std::string& path, bool& error) {
  auto metadata = std::make_shared<ImageMetadata>();
  try {
    std::lock_guard<std::mutex> lock(exiv2Mutex());
    auto image = Exiv2::ImageFactory::open(path);
    if (!image.get()) throw std::runtime_error("the file cannot be opened");
    image->readMetadata();
    // The Exif (else XMP) fields of the record are filled by the camera metadata readers.
  } catch (const std::exception& e) {
    log::info("cannot read the metadata of " + path + ": " + e.what());
    error = true;
    return nullptr;
  }
  metadata->extension = fileExtensionLower(path);
  metadata->cameraRaw = isRawFile(path);
  return metadata;
}

}  // namespace xkral
