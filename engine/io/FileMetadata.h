#pragma once
// The metadata record of an ordinary file: its Exif fields, else its XMP fields, read through
// Exiv2 (under exiv2Mutex(), engine/io/FileKinds.h).
#include <string>

#include "engine/image/ImageMetadata.h"

namespace Exiv2 {
class Image;
}

namespace xkral {

/** Fills record from what Exiv2 has read of file (readMetadata done, exiv2Mutex() held): its
 *  Exif fields, else its XMP fields. An XMP property without a value ends the XMP fields there
 *  (logged with path); Exiv2's own failures are thrown. */
void readMetadataFields(ImageMetadata& record, Exiv2::Image& file, const std::string& path);

/** A new record of the file whose bytes are given: the Exif (else XMP) fields, a copy of the
 *  Exif data when there is any, and the extension of path. Bytes Exiv2 cannot parse give the
 *  default record with the extension (logged). */
ImageMetadataPtr readMetadataOfBytes(const std::string& bytes, const std::string& path);

}  // namespace xkral
