#pragma once
// The two halves of the highlight reconstruction of RawImageData: finding spots on reduced
// planes and applying them to the developed pixels.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/image/ImageData.h"
#include "engine/raw/RawImageData.h"

namespace xkral {

/** Within the disc of this centre and radius, 2 x green is red + blue plus offset. */
struct HighlightSpot {
  int32_t x;
  int32_t y;
  int32_t radius;
  float offset;
};

/** Gaussian kernels by radius, weight exp(-e² (i² + j²) / r²) at (i, j) from the centre, kept
 *  as the one-dimensional factor g: the weight is g[i + r] * g[j + r]. Built on first use. */
struct vector_mutex {
  std::mutex mutex;
  std::vector<std::unique_ptr<std::vector<float>>> kernels;
  /** The 2r + 1 factors of kernel r; the reference stays valid while the cache lives. */
  const std::vector<float>& kernel(int32_t radius);
};

/** Spots for the marked pixels of reduced planes (width x height): a = red + blue, b = 2 x green,
 *  marked = 1 where green is clipped nearby. Largest clipped areas first, each filled ring by
 *  ring from its edge. Throws "error" on cancel. */
std::vector<HighlightSpot> findHighlightSpots(std::vector<float> a, std::vector<float> b,
                                              std::vector<uint8_t> marked, int32_t width, int32_t height,
                                              vector_mutex& kernels, const RawCancelFlag& cancel);

/** Applies spots found on reduced planes of reducedWidth x reducedHeight to the full-size pixels
 *  (centres and radii scaled by the reduction): where mask has bit 1 (green clipped nearby),
 *  green is raised toward the spots' estimate when that estimate is bright. Throws "cacel" on
 *  cancel. */
void applyHighlightSpots(const std::vector<HighlightSpot>& spots, int32_t reducedWidth, int32_t reducedHeight,
                         PixelRGB<float>* pixels, const uint8_t* mask, int32_t width, int32_t height,
                         vector_mutex& kernels, const RawCancelFlag& cancel);

}  // namespace xkral
