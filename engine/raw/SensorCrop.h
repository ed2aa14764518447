#pragma once
// Which part of the sensor is the picture, and how large the developed picture is, from what
// LibRaw reports after opening a file and the built-in table of sensor sizes.
#include <cstdint>

#include "engine/image/Geometry.h"

class LibRaw;

namespace xkral {

/** The rectangle that stands for "no crop known" (and for the whole raster as an area). */
const _Rect_int& emptyRect();
inline bool isEmptyRect(const _Rect_int& r) { return r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0; }

/** A crop of cropWidth x cropHeight (exchanged when swap) centred in the frame; all zero when
 *  it does not fit. */
_Rect_int centeredCrop(uint64_t cropWidth, uint64_t cropHeight, uint64_t frameWidth, uint64_t frameHeight, bool swap);

/** The maker-note sensor area, when the camera recorded one. */
struct SensorArea {
  bool present = false;
  uint16_t left = 0, top = 0, right = 0, bottom = 0;
};

/** The visible area: the size of the recorded sensor area, else the table row of make and
 *  model (exact), centred in the frame; emptyRect() when neither is known. */
_Rect_int findSensorCrop(const char* make, const char* model, const SensorArea& area, uint64_t frameWidth,
                         uint64_t frameHeight, bool swap);
SensorArea sensorAreaOf(const LibRaw& raw);
_Rect_int findSensorCropForLibRaw(const LibRaw& raw);
_Size_int fujiRotatedSize(LibRaw& raw);
/** The size of the developed picture as soon as the file is open. */
_Size_int rawOutputSize(LibRaw& raw);

}  // namespace xkral
