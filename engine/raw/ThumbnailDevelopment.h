#pragma once
// The thumbnail of a RAW file whose camera embedded no usable preview: LibRaw gives the sensor
// data at half size (one pixel a 2 x 2 pattern cell, no demosaic), the engine reduces it to
// the thumbnail's size and develops its colour there, without noise reduction.
#include <string>

#include "engine/image/Geometry.h"
#include "engine/image/ImageData.h"

namespace xkral {

/** A development of the RAW file at path within box (aspect kept, sRGB, colour space 0), of
 *  the size a binned development of its picture rectangle has; null when the file does not
 *  open or its sensor data is damaged or missing. Never throws. */
ImageRGBPtr developThumbnailRaw(const std::string& path, _Size_int box);

}  // namespace xkral
