#pragma once
// The Bayer demosaic with work of its caller folded into its passes.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/raw/RawImageData.h"

namespace xkral {

struct BayerPassExtras {
  /** Writes the linear samples of row y (w floats) just before the row is encoded; empty: the
   *  samples are in place already. */
  std::function<void(int32_t y, float* row)> fillRow;
  /** w x h: 0.299 r + 0.587 g + 0.114 b of each developed pixel. */
  float* luma = nullptr;
};

/** preprocessCfaInPlace with the extras above. */
void preprocessCfaInPlace(float* samples, PixelRGB<float>* rgb, int32_t w, int32_t h, int px, int py,
                          const BayerPassExtras& extras);

}  // namespace xkral
