#pragma once
// Image-area sizes by camera make and model, for RAW files whose decoder reports no visible
// area: RAW development centres the size in the decoded frame.
#include <cstdint>
#include <string>
#include <vector>

namespace xkral {

/** One camera: make and model exactly as the RAW decoder reports them, and the image area in
 *  the sensor's own orientation (width is the larger side but for one square body). */
struct CameraSensorSize {
  std::string make;
  std::string model;
  uint64_t width;
  uint64_t height;
};

/** The 274 rows, grouped by make. Built at library load, never changed: read without a lock. */
extern const std::vector<CameraSensorSize> CameraSensorSizeTable;

/** The first row whose make and model equal the given texts byte for byte (no case folding,
 *  no trimming, no alias names); null when none does. */
const CameraSensorSize* findCameraSensorSize(const std::string& make, const std::string& model);

}  // namespace xkral
