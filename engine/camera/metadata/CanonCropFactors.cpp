// Canon crop-factor lookup over the generated rows.
#include "engine/camera/metadata/CanonCropFactors.h"

#include <map>
#include <utility>
#include <vector>

#include "engine/camera/CamerasProfiles.h"

namespace xkral {

namespace {

using NormalisedRows = std::vector<std::pair<std::string, float>>;

// The rows as a map by camera name, walked in its key order with every name normalised once.
const NormalisedRows& normalisedTable() {
  static const NormalisedRows table = [] {
    std::map<std::string, float> byName;
    for (std::size_t i = 0; i < CanonCropFactorRowCount; ++i)
      byName.emplace(CanonCropFactorRows[i].name, CanonCropFactorRows[i].factor);
    NormalisedRows rows;
    rows.reserve(byName.size());
    for (const auto& [name, factor] : byName) {
      std::string key = name;
      normalizeNameNoDashes(key);
      rows.emplace_back(std::move(key), factor);
    }
    return rows;
  }();
  return table;
}

}  // namespace

float canonCropFactor(const std::string& make, const std::string& model) {
  std::string key = make + model;
  normalizeNameNoDashes(key);
  for (const auto& [name, factor] : normalisedTable())
    if (name == key) return factor;
  return 1.0f;
}

}  // namespace xkral
