#pragma once
// The shared metadata object of an image source: the camera metadata record and the file's
// Exif data as Exiv2 holds it. Made shared and not changed once a source hands it out.
#include <memory>
#include <utility>

#include "engine/camera/metadata/DorvaneExifData.h"
#include "engine/image/ImageMetadata.h"

namespace Exiv2 {
class ExifData;
}

namespace xkral {

struct ImageMetadata : DorvaneExifData {
  /** A default record without Exif data. */
  ImageMetadata() = default;
  /** A copy of record that keeps exif (which may be null or empty). */
  ImageMetadata(const DorvaneExifData& record, std::shared_ptr<Exiv2::ExifData> exif)
      : DorvaneExifData(record), exifData(std::move(exif)) {}

  std::shared_ptr<Exiv2::ExifData> exifData;
};

}  // namespace xkral
