// Builds the noise-profile map from the generated rows when the library loads.
#include "engine/camera_tables/CameraNoiseProfiles.h"

#include <algorithm>
#include <iterator>

namespace xkral {
namespace {

std::map<std::string, CameraNoiseRows> buildNoiseProfiles() {
  std::map<std::string, CameraNoiseRows> table;
  auto camera = table.end();
  for (std::size_t i = 0; i < detail::kNoiseProfileRowCount; ++i) {
    const detail::NoiseProfileRow& row = detail::kNoiseProfileRows[i];
    // Rows come grouped by key: look the key up only when it changes.
    if (camera == table.end() || camera->first != row.key)
      camera = table.try_emplace(table.end(), row.key);
    NoiseCoefficients c;
    std::copy(std::begin(row.values), std::end(row.values), c.values.begin());
    camera->second.insert_or_assign(camera->second.end(), row.iso, c);
  }
  return table;
}

}  // namespace

const std::map<std::string, CameraNoiseRows> CameraNoiseProfiles = buildNoiseProfiles();

}  // namespace xkral
