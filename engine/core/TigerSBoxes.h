#pragma once
// The Tiger S-boxes t1 to t4, for the name hash.
#include <cstdint>

namespace xkral::detail {
extern const uint64_t kTigerSBoxes[4][256];
}
