// Linear walk over the sensor-size rows; the rows themselves are generated.
#include "engine/camera_tables/CameraSensorSize.h"

namespace xkral {

const CameraSensorSize* findCameraSensorSize(const std::string& make, const std::string& model) {
  for (const CameraSensorSize& row : CameraSensorSizeTable)
    if (row.make == make && row.model == model) return &row;
  return nullptr;
}

}  // namespace xkral
