#pragma once
// Fill a camera metadata record from a file's Exif or XMP data (already read by Exiv2).
#include "engine/camera/metadata/DorvaneExifData.h"

namespace Exiv2 {
class ExifData;
class XmpData;
}  // namespace Exiv2

namespace xkral {

/** ISO, exposure time, focal length, exposure bias and the APEX aperture (as fNumber) from
 *  "Exif.Photo." or else "Exif.Image." tags; the 35 mm focal length, make (from
 *  Exif.Image.Make), model (from Exif.Image.UniqueCameraModel only), LensSpecification tag and
 *  bits per sample by full key. A missing tag, or one whose value does not convert to a
 *  finite number (a rational with denominator 0, too few components), leaves its field as
 *  it was. Passes on what Exiv2 throws. */
void readExifMetadata(DorvaneExifData& record, const Exiv2::ExifData& exif);

/** The same shot parameters from "Xmp.exif." or else "Xmp.exifEX." properties (the 35 mm
 *  focal length among them), the LensSpecification tag, lens make and lens model. Throws the
 *  text "Cannot parse Exiv2::XmpData:" (a const char*) for a found value whose text is empty;
 *  fields stored before stay stored. */
void readXmpMetadata(DorvaneExifData& record, const Exiv2::XmpData& xmp);

/** readExifMetadata when exif holds any entry, else readXmpMetadata: never both. */
void readExifOrXmpMetadata(DorvaneExifData& record, const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp);

}  // namespace xkral
