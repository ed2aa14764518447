#pragma once
// The metadata record of a RAW photo opened by the engine's own RAW path: what the RAW image
// knows, LibRaw's shooting and lens information, and the file's Exif data.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <libraw/libraw_types.h>

#include "engine/camera/metadata/ImageMetadata.h"

namespace xkral {

/** What the RAW image holds when its metadata is read. */
struct RawMetadataSource {
  std::string make;   // as LibRaw reported them
  std::string model;
  float whitePointX = 0.3127f;  // D65 until the camera-profile step changes it
  float whitePointY = 0.3290f;
  std::array<float, 4> multipliers{{1.0f, 1.0f, 1.0f, 1.0f}};
  /** The open's cancellation flag (true: cancel); may be null. */
  std::shared_ptr<bool> cancel;
};

/** Fills metadata from source, LibRaw's data of the opened file (raw) and the file's Exif
 *  data (exif, as the serialised Exif read of the RAW path gives it; null counts as empty):
 *  temperature and tint of the white point, names, shot parameters, cameraRaw (set when
 *  metadata.cameraProfile is), extension, lens focal range, multipliers, frame size (turned
 *  for flip 5 and 6), LibRaw's lens texts, then a walk over the Exif data (focus distance,
 *  35 mm focal length, bits per sample, focal-plane resolutions) and readExifLensDetails.
 *  Throws the text "cancel" (a const char*) at the first Exif datum once the flag is set;
 *  passes on what Exiv2 throws. */
void readRawMetadata(ImageMetadata& metadata, const RawMetadataSource& source, const libraw_data_t& raw,
                     const std::string& path, std::shared_ptr<Exiv2::ExifData> exif);

/** Lens name and number, focal length, focus distance and f-number through Exiv2's lookups,
 *  and a 35 mm focal length from the Canon crop factors when focalLength35mm is below 0.
 *  The focus distance ends in metres: a lens-data value goes through 10^(d × 0.025) × 0.01
 *  (90 gives 1.778 m, 0 gives 0.01 m); one already in metres (Exif SubjectDistance, or any
 *  rational; focusInMetres for the value passed in) is kept. Either way at most 10000.
 *  False, with nothing written, when exif is null. */
bool readExifLensDetails(const Exiv2::ExifData* exif, const std::string& make, const std::string& model,
                         std::string& lensName, float& focalLength, float& focalLength35mm, float& focusDistance,
                         float& fNumber, int32_t& lensNumber, bool focusInMetres = false);

}  // namespace xkral
