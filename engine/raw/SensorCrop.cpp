// Sensor crop and output size.
#include "engine/raw/SensorCrop.h"

#include <cmath>

#include <libraw/libraw.h>

#include "engine/camera_tables/CameraSensorSize.h"
#include "engine/raw/LibRawCopy.h"

namespace xkral {

// Finds the part of the frame that is the picture and the size of the developed result. A sensor
// area recorded by the camera comes before the built-in table, and either one supplies only a
// size, which is then centred in the frame. The output size tries a pending Fuji rotation, then
// that crop, then LibRaw's plain dimensions. An all-zero rectangle or size means nothing was found
// and lets the caller go on to its next choice.
const _Rect_int& emptyRect() {
  static const _Rect_int rect{0, 0, 0, 0};
  return rect;
}

_Rect_int centeredCrop(uint64_t cropWidth, uint64_t cropHeight, uint64_t frameWidth, uint64_t frameHeight, bool swap) {
  if (swap) std::swap(cropWidth, cropHeight);
  // Tested after the exchange, and before the unsigned subtractions below, which would wrap for a
  // crop larger than the frame. A 6000 x 4000 crop in a 6020 x 4024 frame starts at 10, 12.
  if (cropWidth == 0 || cropHeight == 0 || cropWidth > frameWidth || cropHeight > frameHeight) return _Rect_int{0, 0, 0, 0};
  return _Rect_int{int32_t((frameWidth >> 1) - (cropWidth >> 1)), int32_t((frameHeight >> 1) - (cropHeight >> 1)),
                   int32_t(cropWidth), int32_t(cropHeight)};
}

_Rect_int findSensorCrop(const char* make, const char* model, const SensorArea& area, uint64_t frameWidth,
                         uint64_t frameHeight, bool swap) {
  if (area.present) {
    // Both borders belong to the area, hence the + 1: left 100 and right 6099 make 6000.
    const uint64_t w = uint64_t(area.right) - area.left + 1, h = uint64_t(area.bottom) - area.top + 1;
    // Returns even when the area does not fit, so the table is not asked in that case.
    return centeredCrop(w, h, frameWidth, frameHeight, swap);
  }
  if (const CameraSensorSize* row = findCameraSensorSize(make ? make : "", model ? model : ""))
    return centeredCrop(row->width, row->height, frameWidth, frameHeight, swap);
  return emptyRect();
}

SensorArea sensorAreaOf(const LibRaw& raw) {
  SensorArea area;
  const auto& canon = raw.imgdata.makernotes.canon;
  // Borders left at zero fail the first tests; the sign tests keep the casts below from turning -1
  // into 65535.
  if (canon.SensorRightBorder > canon.SensorLeftBorder && canon.SensorBottomBorder > canon.SensorTopBorder &&
      canon.SensorLeftBorder >= 0 && canon.SensorTopBorder >= 0) {
    area.present = true;
    area.left = uint16_t(canon.SensorLeftBorder);
    area.top = uint16_t(canon.SensorTopBorder);
    area.right = uint16_t(canon.SensorRightBorder);
    area.bottom = uint16_t(canon.SensorBottomBorder);
  }
  return area;
}

_Rect_int findSensorCropForLibRaw(const LibRaw& raw) {
  const auto& sizes = raw.imgdata.sizes;
  const bool swap = sizes.flip == 5 || sizes.flip == 6;
  // The frame is turned upright here, while swap makes centeredCrop turn the crop to match.
  const uint64_t w = swap ? sizes.height : sizes.width, h = swap ? sizes.width : sizes.height;
  return findSensorCrop(raw.imgdata.idata.make, raw.imgdata.idata.model, sensorAreaOf(raw), w, h, swap);
}

_Size_int fujiRotatedSize(LibRaw& raw) {
  const libraw_internal_data_t* internal = raw.get_internal_data_pointer();
  const auto& output = internal->internal_output_params;
  if (raw.imgdata.params.use_fuji_rotate && output.fuji_width &&
      !(raw.imgdata.progress_flags & LIBRAW_PROGRESS_FUJI_ROTATE)) {
    const uint16_t f = uint16_t((output.fuji_width + output.shrink - 1) >> output.shrink);
    return _Size_int{int32_t(f * std::sqrt(0.5)), int32_t(uint16_t(raw.imgdata.sizes.height - f) * std::sqrt(0.5))};
  }
  return _Size_int{0, 0};
}

_Size_int rawOutputSize(LibRaw& raw) {
  _Size_int s = fujiRotatedSize(raw);
  int64_t w, h;
  if (s.width != 0) {
    w = s.width;
    h = s.height;
  } else {
    const _Rect_int crop = findSensorCropForLibRaw(raw);
    // This crop is already upright, so it must not reach the side exchange below.
    if (!isEmptyRect(crop)) return _Size_int{crop.width, crop.height};
    w = raw.imgdata.sizes.width;
    h = raw.imgdata.sizes.height;
  }
  const double pa = raw.imgdata.sizes.pixel_aspect;
  // Only the short side is stretched, so no pixels are lost: aspect 0.5 turns height 1000 into
  // 2000. Zero or negative aspects change nothing.
  if (pa < 1 && pa > 0) h = int64_t(double(h) / pa + 0.5);
  else if (pa > 1) w = int64_t(double(w) * pa + 0.5);
  // Comes after the stretch, because the aspect applies to the stored orientation.
  if (flipSwapsSides(raw.imgdata.sizes.flip)) return _Size_int{int32_t(h), int32_t(w)};
  return _Size_int{int32_t(w), int32_t(h)};
}

}  // namespace xkral
