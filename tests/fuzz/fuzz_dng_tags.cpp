// DNG files: the camera profile and the default crop of any bytes, or the kit's errors.
#include "engine/camera/DngCameraProfile.h"
#include "engine/camera/DngDefaultCrop.h"
#include "engine/camera/dng/DngException.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    (void)xkral::readDngCameraProfileFromMemory(data, size);
  } catch (const xkral::dng_exception&) {
  }
  try {
    _Rect_int rect{};
    (void)xkral::readDngDefaultCropFromMemory(rect, data, size);
  } catch (const xkral::dng_exception&) {
  } catch (const std::runtime_error&) {  // an edge beyond 32 bits
  }
  return 0;
}
