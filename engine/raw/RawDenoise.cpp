// Noise reduction of Bayer data before the demosaic.
#include "engine/raw/RawImageData.h"

namespace xkral {

void denoiseRaw(const float* samples, PixelRGB<float>* rgb, int32_t w, int32_t h, int px, int py, float /*strength*/,
                const RawCancelFlag& /*cancel*/, bool /*denoiseFilterEnabled*/) {
  preprocessCfa(samples, rgb, w, h, px, py);
}

}  // namespace xkral
