#pragma once
// Decoder of the packed stream of camera-profile files: an LZ-style bit stream of literal
// bytes (optionally through a literal table the stream carries), copies of earlier output,
// runs of the previous byte, and codes that change the widths of later codes.
#include <cstdint>

namespace xkral {

/** Decodes stream (streamLength bytes) into exactly n bytes of out, which holds at least n
 *  bytes. True when n bytes were produced; false, at once, when the stream is malformed (its
 *  bits run out, a literal index lies beyond it, a run comes before any byte, a copy reaches
 *  before the start or a copy or run is longer than what is left). On false the bytes written
 *  so far stay. Keeps no state between calls; allocates nothing. */
bool unpackProfileData(const uint8_t* stream, uint64_t streamLength, uint8_t* out, uint64_t n);

/** The most bytes a well-formed stream of streamLength bytes can yield (no token produces
 *  more than 2048 bytes per bit it takes), so a declared length above it is refused before
 *  anything is allocated. */
inline uint64_t unpackedSizeLimit(uint64_t streamLength) {
  return streamLength > (UINT64_MAX >> 14) ? UINT64_MAX : streamLength << 14;
}

}  // namespace xkral
