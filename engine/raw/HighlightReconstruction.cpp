// Clipped colours rebuilt where the sensor saturated.
#include <algorithm>

#include "engine/parallel/Parallel.h"
#include "engine/raw/RawImageData.h"

namespace xkral {

// The pixels are white balanced (the multipliers applied), so a colour that clipped sits below
// the true level while an unclipped one still measures it. Each colour marked clipped here is
// raised to the brightest colour of its pixel: fully clipped areas become neutral instead of
// taking the tint of the multipliers, and a clipped green follows red and blue.
void RawImageData::reconstructHighlights(PixelRGB<float>* pixels, const uint8_t* mask, int32_t w, int32_t h) const {
  if (!pixels || !mask) return;
  parallelFor(h, [&](int64_t y) {
    PixelRGB<float>* row = pixels + std::size_t(y) * w;
    const uint8_t* m = mask + std::size_t(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t bits = m[x];
      if ((bits & 8) == 0) continue;  // the pixel's own sample did not clip
      const float top = std::max({row[x].r, row[x].g, row[x].b});
      if (bits & 1) row[x].r = std::max(row[x].r, top);
      if (bits & 2) row[x].g = std::max(row[x].g, top);
      if (bits & 4) row[x].b = std::max(row[x].b, top);
    }
    throwIfRawCancelled(cancelFlag);
  });
}

}  // namespace xkral
