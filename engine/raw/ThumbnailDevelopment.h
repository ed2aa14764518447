#pragma once
// The thumbnail of a RAW file whose camera embedded no usable preview: LibRaw gives the sensor
// data at half size (one pixel a 2 x 2 pattern cell, no demosaic), the engine reduces it to
// the thumbnail's size and develops its colour there, without noise reduction.
#include <array>
#include <memory>
#include <string>

#include "engine/image/Geometry.h"
#include "engine/image/ImageData.h"
#include "engine/raw/ParallelLibRaw.h"

namespace xkral {

class DCPData;

/** The unpacked sensor data of raw binned into its 2 x 2 cells (no demosaic), the upright
 *  picture rectangle rect of it resampled to size, its colour developed with the camera's
 *  colour state (working colour space); null without a colour state, when the cells do not
 *  bin directly or when the data holds no picture. intoPicture: at a cell a pixel the cells
 *  are binned straight into the picture (the same values as the resampling). */
ImageRGBPtr developBinnedSensorData(LibRaw& raw, const std::shared_ptr<DCPData>& colour,
                                    const std::array<float, 4>& multipliers, const std::array<float, 2>& whitePoint,
                                    _Rect_int rect, _Size_int size, bool intoPicture = true);

/** A development of the RAW file at path within box (aspect kept, sRGB, colour space 0), of
 *  the size a binned development of its picture rectangle has; null when the file does not
 *  open or its sensor data is damaged or missing. opened: path already opened (not unpacked),
 *  else it is opened here. Never throws. */
ImageRGBPtr developThumbnailRaw(const std::string& path, _Size_int box, std::unique_ptr<ParallelLibRaw> opened = nullptr);

}  // namespace xkral
