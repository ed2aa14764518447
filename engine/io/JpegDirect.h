#pragma once
// Ordinary colour JPEG photos decoded by libjpeg straight into the working space: the same
// pixels as the general decoder on Magick++, without its 16-bit picture and pixel cache.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/image/ImageData.h"

namespace xkral {

/** The photo in `bytes` (a whole JPEG file), turned upright by its Exif orientation (1 to 8;
 *  anything else counts as 1) and converted into colour space 2 through its ICC profile, else
 *  (or when that one is unusable) the built-in profile of colour space defaultSpace. Null when the file needs the general decoder: not an 8-bit
 *  three-channel JPEG, any warning or error of the decoder, or Exif data nobody could read; also
 *  null for a picture larger than maxPicturePixels() (refused from its header, with a log
 *  record). */
ImageRGBPtr decodeJpegDirect(const std::string& bytes, int orientation, bool exifRead, int32_t defaultSpace);

/** The photo in `bytes` with its samples as stored: turned upright by orientation (an Exif
 *  code, 1 to 8), each 8-bit sample v made v / 255, labelled sRGB without a colour conversion,
 *  as an embedded preview is shown. Null when the direct decode is off or for a file that
 *  needs the general decoder (as decodeJpegDirect). */
ImageRGBPtr decodeJpegAsStored(const std::string& bytes, int orientation);

/** A baseline JPEG file of 8-bit RGB pixels (width × height, packed), encoded as the image
 *  library would encode them at quality (0 stands for its default of 92; 4:4:4 from 90 up,
 *  4:2:0 below; the fast integer DCT up to 90, the exact one above; optimised Huffman tables), with the ICC profile embedded when
 *  given. Throws EngineError when libjpeg fails. */
std::string encodeJpegDirect(const uint8_t* rgb, _Size_int size, int quality, const void* profile,
                             std::size_t profileSize);

/** Writes rows [y0, y0 + rows) of a picture as packed 8-bit RGB into out. Called on the
 *  workers, for bands of rows at once. */
using JpegRows = std::function<void(int32_t y0, int32_t rows, uint8_t* out)>;

/** encodeJpegDirect of the picture whose rows rows() makes: each band of rows is made on the
 *  worker that encodes it, while it is in that worker's cache. */
std::string encodeJpegDirect(const JpegRows& rows, _Size_int size, int quality, const void* profile,
                             std::size_t profileSize);

/** The same file as encodeJpegDirect, the picture's blocks made in bands of rows on the
 *  workers; empty when libjpeg refuses (encodeJpegDirect then encodes on one thread). */
std::string encodeJpegInBands(const JpegRows& rows, _Size_int size, int quality, const void* profile,
                              std::size_t profileSize);
std::string encodeJpegInBands(const uint8_t* rgb, _Size_int size, int quality, const void* profile,
                              std::size_t profileSize);

/** The picture size a JPEG file's header states (stored orientation), from the header alone;
 *  {0, 0} when there is no header libjpeg can read. */
_Size_int jpegPictureSize(const void* data, std::size_t size);
inline _Size_int jpegPictureSize(const std::string& bytes) { return jpegPictureSize(bytes.data(), bytes.size()); }

/** Whether bytes begin as a JPEG file does. */
bool looksLikeJpeg(const std::string& bytes);

/** Switches the direct decode and encode off (tests compare them with the image library's);
 *  on by default. */
void useDirectJpeg(bool on);
bool directJpegUsed();

}  // namespace xkral
