#pragma once
// Reads lensfun's XML calibrations and turns them into the entries of "data.mlcdb".
#include <cstdint>
#include <string>
#include <vector>

#include "engine/camera/lens/LensProfile.h"

namespace lensdb {

struct Entry {
  std::string name;  // the name whose normalised form the lens key hashes
  uint64_t entryKey = 0;
  uint64_t makerKey = 0;
  uint64_t lensKey = 0;
  bool fisheye = false;
  float cropFactor = 1.0f;
  std::vector<xkral::LensPersModel> records;
};

struct BuildResult {
  std::vector<Entry> entries;
  int lenses = 0;   // lensfun lenses that made it in (interchangeable and fixed)
  int cameras = 0;  // fixed-lens cameras found through their camera name
  int skipped = 0;  // lenses without a model we can carry (panoramic, no calibration)
  double worstDistortionPx = 0;
  std::string worstDistortionLens;
  double worstTcaPx = 0;
  std::string worstTcaLens;
  double worstFisheyePx = 0;
  std::string worstFisheyeLens;
  std::vector<double> distortionErrorsPx;  // every fitted model, for the summary
  std::vector<double> tcaErrorsPx;
};

/** Builds the entries from XML documents (the texts of lensfun's files). Names are
 *  normalised as the engine's lookup does; entries are in no particular order. */
BuildResult buildEntries(const std::vector<std::string>& xmlTexts);

/** The bytes of "data.mlcdb" holding the entries. */
std::vector<uint8_t> serialise(const std::vector<Entry>& entries);

}  // namespace lensdb
