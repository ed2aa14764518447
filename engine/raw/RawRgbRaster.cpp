// The raster whose pixels already carry three colours.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/EngineError.h"
#include "engine/parallel/Parallel.h"
#include "engine/raw/RawImageData.h"

namespace xkral {

// Keeps a raster of three-colour float pixels in one zeroed block that the object allocates and
// frees. The preview and the area read both take their samples from that block and leave it
// unchanged. The preview turns them into clip levels and a highlight mask, while an area read
// develops a scaled copy of the whole frame and cuts the area from it.
RawImageDataRGB::RawImageDataRGB(int32_t w, int32_t h, _Rect_int c, RawCancelFlag cancel)
    : RawImageData(w, h, c, std::move(cancel)) {
  plane_ = static_cast<PixelRGB<float>*>(allocZeroed(std::size_t(width) * std::size_t(height) * sizeof(PixelRGB<float>)));
}

RawImageDataRGB::~RawImageDataRGB() { std::free(plane_); }

// The second callback fills thresholds and the third reads them, so the maxima must be known
// before any mask row is made.
void RawImageDataRGB::makePreview(float thresholdFactor) {
  if (!plane_) return;
  float thresholds[3] = {0, 0, 0};
  buildHighlightMask(
      [&](int32_t y, uint8_t* const planes[3], int32_t pw) {
        const PixelRGB<float>* row = plane_ + std::size_t(y) * width;
        for (int32_t x = 0; x < width; ++x) {
          const float v[3] = {row[x].r, row[x].g, row[x].b};
          // Several columns can share a cell: with width 6000 and pw 1500, x = 4001 lands in cell
          // 1000. The 64-bit product cannot overflow.
          const std::size_t cell = std::size_t(int64_t(x) * pw / width);
          for (int c = 0; c < 3; ++c) {
            const uint8_t b = uint8_t(std::min(std::max(v[c], 0.0f), 1.0f) * 255.0f);
            // Keeping the largest value lets a single bright pixel survive the reduction; an
            // average would hide it.
            planes[c][cell] = std::max(planes[c][cell], b);
          }
        }
      },
      [&](const int maxima[3]) {
        // Takes the byte scale back to 0..1: a maximum of 204 with factor 0.95 gives 0.8 * 0.95 =
        // 0.76.
        for (int c = 0; c < 3; ++c) thresholds[c] = float(maxima[c]) * 0.0039215689f * thresholdFactor;
        setClipLevels({{thresholds[0], thresholds[1], thresholds[2]}});
      },
      [&](int32_t y, uint8_t* m) {
        const PixelRGB<float>* row = plane_ + std::size_t(y) * width;
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t bits = uint8_t((row[x].r >= thresholds[0] ? 1 : 0) | (row[x].g >= thresholds[1] ? 2 : 0) |
                                       (row[x].b >= thresholds[2] ? 4 : 0));
          // Bit 8 is set along with any channel bit, so red and blue together give 13.
          m[x] = bits ? uint8_t(8 | bits) : 0;
        }
      });
}

void RawImageDataRGB::getPixelsFromArea(_Rect_int area, ImageRGB& out, float mulR, float mulG, float mulB,
                                        bool /*applyStructure*/, float /*noiseStrength*/, DistortionFuture distortion,
                                        DorvaneExifData& /*exif*/) {
  if (area.x < 0 || area.y < 0 || area.width <= 0 || area.height <= 0 || int64_t(area.x) + area.width > width ||
      int64_t(area.y) + area.height > height || !plane_ || out.width <= 0 || out.height <= 0 || !out.data)
    throw EngineError(kRawStopDomain, "getPixelsFromArea: incorrect area");
  ImageRGBPtr full = ImageRGB::create(_Size_int{width, height}, kColourSpaceWorking);
  parallelFor(height, [&](int64_t y) {
    const PixelRGB<float>* source = plane_ + std::size_t(y) * width;
    PixelRGB<float>* target = full->row(int32_t(y));
    for (int32_t x = 0; x < width; ++x) target[x] = {source[x].r * mulR, source[x].g * mulG, source[x].b * mulB};
  });
  // Runs on the multiplied values, before the multipliers are taken out of the copied area again.
  developHighlights(full->data, mulR, mulG, mulB, false);
  copyDevelopedArea(full->data, width, height, area, out, cancelFlag, false);
  removeMultipliers(out, mulR, mulG, mulB);
  distortion.reset();
}

}  // namespace xkral
