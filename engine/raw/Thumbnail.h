#pragma once
// Thumbnails of the files the user adds: the embedded preview of a RAW file when it can be
// read, otherwise the file decoded through the reader front end, in sRGB floats.
#include <cstdint>
#include <string>

#include "engine/image/Geometry.h"
#include "engine/image/ImageData.h"
#include "engine/image/ImageMetadata.h"
#include "engine/raw/ImageReader.h"

namespace xkral {

/** Width of the failure mark: the thumbnail of a file whose metadata cannot be read is an
 *  image of kThumbnailFailureWidth × 0 pixels (no pixel block), which the interface hands out
 *  as a record of that width without pixels. */
inline constexpr int32_t kThumbnailFailureWidth = 1000000;
ImageRGBPtr thumbnailFailureMark();
bool isThumbnailFailureMark(const ImageRGBPtr& image);

/** What the interface hands out: at most the enhancement view at scale 1.5 (960 × 720 × 1.5).
 *  The program renders its previews at the height of this picture and shows its screen copy
 *  from it, so a smaller one would blur both. */
inline constexpr _Size_int kInterfaceThumbnailBox{1440, 1080};

/** The thumbnail of path in colour space 0, the failure mark (a file that does not decode,
 *  also anything that is no regular file), or empty (a photo smaller than 800 × 600 in either
 *  orientation). requestedSize {0, 0} keeps the picture's own size; {-1, -1} asks for width
 *  512. A box other than {0, 0} reduces the thumbnail to fit within it (aspect ratio kept,
 *  never enlarged); ordinary files are then decoded at a reduced scale where they allow it.
 *  metadataOut, when given, receives the file's metadata record. Never throws. */
ImageRGBPtr getThumbnail(ImageReader& reader, const std::string& path, _Size_int requestedSize,
                         ImageMetadataPtr* metadataOut = nullptr, _Size_int box = kNativeSize);

/** The metadata step and the RAW embedded preview (upright, sRGB). *metadata is left as it
 *  was when Exiv2 cannot read the file. Clears fallback when no decode should follow (a RAW
 *  frame below 800 x 600). */
ImageRGBPtr readEmbeddedThumbnail(const std::string& path, _Size_int requestedSize, ImageMetadataPtr* metadata,
                                  bool& fallback);

/** The file opened through reader (open flags 0x61; within box when one is given) and
 *  converted to sRGB when the photo measures at least 800 × 600 in either orientation (its own
 *  size, not the reduced one); empty otherwise, with tooSmall (when given) telling a photo
 *  that decoded but is too small from one that did not decode. */
ImageRGBPtr decodeThumbnail(ImageReader& reader, const std::string& path, _Size_int requestedSize,
                            _Size_int box = kNativeSize, bool* tooSmall = nullptr);

/** A new metadata record of path read through Exiv2 (under exiv2Mutex()): its Exif fields,
 *  else its XMP fields; error is set and the result empty when Exiv2 cannot open or parse the
 *  file (or it is no regular file). */
ImageMetadataPtr readFileMetadata(const std::string& path, bool& error);
/** The same, with the file's kind already decided. */
ImageMetadataPtr readFileMetadata(const std::string& path, FileKind kind, bool& error);

}  // namespace xkral
