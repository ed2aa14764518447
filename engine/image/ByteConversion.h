// engine/image/ByteConversion.h: one float-to-byte rule for every 8-bit picture the engine hands out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xkral {

/** trunc(v × 255) of v limited to 0 … 1; NaN gives 0. */
inline uint8_t unitToByte(float v) {
  if (!(v > 0.f)) return 0;
  if (v >= 1.f) return 255;
  return static_cast<uint8_t>(v * 255.f);
}

/** bytes[i] = unitToByte(values[i]) for n values. */
void unitsToBytes(const float* values, uint8_t* bytes, std::size_t n);

}  // namespace xkral
