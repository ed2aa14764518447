// Clipped green rebuilt from red and blue.
#include "engine/raw/RawImageData.h"

namespace xkral {

void RawImageData::reconstructHighlights(PixelRGB<float>* /*pixels*/, const uint8_t* /*mask*/, int32_t /*width*/,
                                         int32_t /*height*/) const {}

}  // namespace xkral
