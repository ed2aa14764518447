// Packed camera-profile files (and unpacked profile data): any bytes give a profile, false or
// the kit's matrix-size error, and a profile with a colour matrix gives a colour state or the
// kit's matrix error.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/camera/dng/DngException.h"
#include "engine/camera/profile/DCPData.h"
#include "engine/camera/profile/ProfileFile.h"

namespace {

void colourState(const std::shared_ptr<xkral::DCPData::profile_t>& p) {
  if (p->colorMatrix1.IsEmpty()) return;
  try {
    xkral::DCPData state(p, nullptr);
    (void)state.whitePointFromMultipliers(2.f, 1.f, 1.5f);
  } catch (const xkral::dng_exception&) {
  }
}

void parse(xkral::ByteReader& data) {
  auto p = std::make_shared<xkral::DCPData::profile_t>();
  try {
    if (xkral::readProfileRecords(data, *p)) colourState(p);
  } catch (const xkral::dng_exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  xkral::ByteReader packed;
  if (xkral::unpackProfileFile(bytes, size, packed)) parse(packed);

  // The same bytes as unpacked profile data.
  xkral::ByteReader plain;
  plain.reserve(size + 10);
  if (size) std::memcpy(plain.data, bytes, size);
  plain.size = size;
  parse(plain);
  return 0;
}
