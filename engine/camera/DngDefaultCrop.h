#pragma once
// The default crop that a DNG file declares for its main image.
#include "engine/image/Geometry.h"

#include <string>

namespace xkral {

/** The main image's default crop {left, top, width, height} in raw pixels from the active
 *  area's top-left corner, written into rect and returned. Origin and size are rounded with
 *  halves away from zero; a file without crop tags gives origin 0, 0 and the active area.
 *  A TIFF that is no DNG gives {0, 0, 0, 0}. A file that cannot be opened throws the kit's
 *  open-file error (100008), damaged data the kit's read errors, and an edge that does not
 *  fit in 32 bits the text "dng_exception: Logic or program error or other unclassifiable
 *  error". Reads no image data. */
_Rect_int readDngDefaultCrop(_Rect_int& rect, std::string path);

/** The same for a DNG held in memory (the fuzz target and tests use it). */
_Rect_int readDngDefaultCropFromMemory(_Rect_int& rect, const uint8_t* data, size_t size);

}  // namespace xkral
