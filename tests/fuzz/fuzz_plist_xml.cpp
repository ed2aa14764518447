// XML property lists: any bytes give a value or the reader's error, never a crash.
#include "engine/camera/plist/PlistXml.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  try {
    (void)xkral::Plist::parseXml(reinterpret_cast<const char*>(data), int64_t(size));
  } catch (const xkral::Plist::Error&) {
  }
  return 0;
}
