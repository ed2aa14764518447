// Metadata records of ordinary files, through Exiv2.
#include "engine/io/FileMetadata.h"

#include <exception>
#include <memory>
#include <mutex>

#include <exiv2/exiv2.hpp>

#include "engine/camera/metadata/ExifXmpReaders.h"
#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/core/Log.h"
#include "engine/core/TextHelpers.h"
#include "engine/core/EngineError.h"
#include "engine/io/FileKinds.h"

namespace xkral {

void readMetadataFields(ImageMetadata& record, Exiv2::Image& file, const std::string& path) {
  try {
    readExifOrXmpMetadata(record, file.exifData(), file.xmpData());
  } catch (const EngineError& e) {
    log::info("metadata of " + path + ": " + e.message());
  }
}

ImageMetadataPtr readMetadataOfBytes(const std::string& bytes, const std::string& path) {
  auto metadata = std::make_shared<ImageMetadata>();
  // Set before anything can fail, so the early return for videos and the failure path both carry
  // the extension.
  metadata->extension = fileExtensionLower(path);
  if (bytesReadAsVideo(bytes)) return metadata;
  try {
    // Held through readMetadataFields, which requires it; being inside the try block, it is
    // released before the handler logs.
    const std::lock_guard<std::mutex> lock(exiv2Mutex());
    auto file = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()), long(bytes.size()));
    if (file.get()) {
      file->readMetadata();
      // Copied before the fields are read, so the Exif data stays in the record even if
      // readMetadataFields throws.
      if (!file->exifData().empty()) metadata->exifData = std::make_shared<Exiv2::ExifData>(file->exifData());
      readMetadataFields(*metadata, *file, path);
    }
  } catch (const std::exception& e) {
    log::info("no metadata read from " + path + ": " + e.what());
  }
  return metadata;
}

}  // namespace xkral
