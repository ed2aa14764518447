#pragma once
// Reader of binary property lists ("bplist00" documents).
#include "engine/camera/plist/Plist.h"

namespace xkral::Plist {

/** Reads the binary document of `size` bytes (header included) and returns its root,
 *  always object 0. Every offset, count and reference is bounded by the document. */
Value parseBinary(const unsigned char* data, int64_t size);

}  // namespace xkral::Plist
