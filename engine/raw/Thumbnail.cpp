// Thumbnails: metadata first, the embedded RAW preview where there is one, else a decode.
#include "engine/raw/Thumbnail.h"

#include <algorithm>
#include <exception>
#include <future>
#include <stdexcept>
#include <mutex>

#include <exiv2/exiv2.hpp>

#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/core/Log.h"
#include "engine/core/TextHelpers.h"
#include "engine/io/FileKinds.h"
#include "engine/io/FileMetadata.h"
#include "engine/io/ImageStatus.h"
#include "engine/raw/ParallelLibRaw.h"
#include "engine/raw/ThumbnailDevelopment.h"
#include "engine/raw/ThumbnailReaderRaw.h"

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
// The metadata library cannot read OpenEXR, whose thumbnail therefore comes from its pixels.
bool skipsEmbeddedStep(const std::string& ext) {
  return ext == "heic" || ext == "j2k" || ext == "x3f" || ext == "psd" || ext == "exr";
}

// The picture reduced to fit within box (area averaging), or itself when it fits already.
ImageRGBPtr reducedToFit(const ImageRGBPtr& picture, _Size_int box) {
  if (!picture || isNativeSize(box) || picture->empty()) return picture;
  const _Size_int target = fitWithin(picture->size(), box);
  if (target.width == picture->width && target.height == picture->height) return picture;
  return picture->resized(target);
}

}  // namespace

ImageRGBPtr thumbnailFailureMark() {
  return ImageRGB::create(_Size_int{kThumbnailFailureWidth, 0}, kColourSpaceSRGB);
}

bool isThumbnailFailureMark(const ImageRGBPtr& image) {
  return image && image->width == kThumbnailFailureWidth && image->height == 0;
}

ImageRGBPtr getThumbnail(ImageReader& reader, const std::string& path, _Size_int requestedSize,
                         ImageMetadataPtr* metadataOut, _Size_int box) {
  try {
    ImageMetadataPtr metadata = std::make_shared<ImageMetadata>();
    if (metadataOut) *metadataOut = metadata;
    // Nothing opens a named pipe or a device: it could block or never end.
    if (!isRegularFile(path)) {
      log::info("no thumbnail for " + path + ": no regular file");
      return thumbnailFailureMark();
    }
    ImageRGBPtr result;
    bool fallback = true;
    bool metadataUnreadable = false;
    if (!skipsEmbeddedStep(fileExtensionLower(path))) {
      metadata.reset();
      result = readEmbeddedThumbnail(path, requestedSize, &metadata, fallback);
      metadataUnreadable = !metadata;
      if (!metadata) metadata = std::make_shared<ImageMetadata>();
    }
    if (metadataOut) *metadataOut = metadata;
    if (!fallback) return reducedToFit(result, box);
    if (!result) {
      bool tooSmall = false;
      result = decodeThumbnail(reader, path, requestedSize, box, &tooSmall);
      // A photo too small for the program gives no thumbnail; a file that does not decode at
      // all is marked, so the program can say it failed to load rather than call it small.
      if (!result && (metadataUnreadable || !tooSmall)) return thumbnailFailureMark();
    }
    return reducedToFit(result, box);
  } catch (const std::exception& e) {
    log::info(std::string("cannot make a thumbnail: ") + e.what());
  }
  return nullptr;
}

ImageRGBPtr readEmbeddedThumbnail(const std::string& path, _Size_int requestedSize, ImageMetadataPtr* metadata,
                                  bool& fallback) {
  requestedSize = withDefaultWidth(requestedSize);
  // Metadata the library cannot read says nothing about the pixels: the preview and the
  // decode are still tried, and only when both give nothing is the thumbnail a failure.
  // Read beside the RAW work, which needs nothing of it.
  // Decided once: a TIFF tells by its metadata whether it is a camera's RAW file.
  const FileKind kind = fileKindOf(path);
  std::future<ImageMetadataPtr> read;
  if (metadata)
    read = std::async(std::launch::async, [&path, kind]() -> ImageMetadataPtr {
      bool error = false;
      ImageMetadataPtr record = readFileMetadata(path, kind, error);
      return error ? nullptr : record;
    });
  struct Store {
    std::future<ImageMetadataPtr>& read;
    ImageMetadataPtr* metadata;
    ~Store() {
      if (!read.valid()) return;
      try {
        if (ImageMetadataPtr record = read.get()) *metadata = std::move(record);
      } catch (const std::exception& e) {
        log::info(std::string("cannot read the metadata: ") + e.what());
      }
    }
  } store{read, metadata};
  const std::string extension = fileExtensionLower(path);
  if (extension == "jpeg" || extension == "jpg" || kind != FileKind::Raw) return nullptr;
  ThumbnailReaderRaw reader(path, _Size_int{std::max(0, requestedSize.width), std::max(0, requestedSize.height)});
  ImageRGBPtr preview = reader.getImage();
  const _Size_int frame = reader.rawFrame();
  if (frame.width == 0 && frame.height == 0) return preview;  // not opened: the decode decides
  if (largeEnough(frame.width, frame.height)) {
    // Without a preview a development of the half-size sensor data is far quicker than a
    // full decode; the file is open already.
    if (!preview) preview = developThumbnailRaw(path, kInterfaceThumbnailBox, reader.takeOpened());
    return preview;
  }
  log::infof("no thumbnail for {}: its raw frame {} x {} is below 800 x 600", path, frame.width, frame.height);
  fallback = false;
  return nullptr;
}

ImageRGBPtr decodeThumbnail(ImageReader& reader, const std::string& path, _Size_int requestedSize, _Size_int box,
                            bool* tooSmall) {
  if (tooSmall) *tooSmall = false;
  const CancelFlag cancel = std::make_shared<bool>(false);
  const OpenResult opened = isNativeSize(box) || !isNativeSize(requestedSize)
                                ? reader.read(path, withDefaultWidth(requestedSize), kOpenFlagsThumbnail, cancel)
                                : reader.readWithin(path, box, kOpenFlagsThumbnail, cancel);
  if (!opened.image) return nullptr;
  // The photo's own size decides, not the size it was asked for.
  const _Size_int size = isNativeSize(opened.pictureSize) ? opened.image->size() : opened.pictureSize;
  if (!largeEnough(size.width, size.height)) {
    log::infof("no thumbnail for {}: {} x {} is below 800 x 600", path, size.width, size.height);
    if (tooSmall) *tooSmall = true;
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
  return readFileMetadata(path, fileKindOf(path), error);
}

ImageMetadataPtr readFileMetadata(const std::string& path, FileKind kind, bool& error) {
  auto metadata = std::make_shared<ImageMetadata>();
  if (!isRegularFile(path)) {
    log::info("cannot read the metadata of " + path + ": no regular file");
    error = true;
    return nullptr;
  }
  metadata->extension = fileExtensionLower(path);
  metadata->cameraRaw = kind == FileKind::Raw;
  if (readsAsVideo(path)) return metadata;  // read as no fields, as a video's would be
  try {
    std::lock_guard<std::mutex> lock(exiv2Mutex());
    auto image = Exiv2::ImageFactory::open(path);
    if (!image.get()) throw std::runtime_error("the file cannot be opened");
    image->readMetadata();
    readMetadataFields(*metadata, *image, path);
  } catch (const std::exception& e) {
    log::info("cannot read the metadata of " + path + ": " + e.what());
    error = true;
    return nullptr;
  }
  return metadata;
}

}  // namespace xkral
