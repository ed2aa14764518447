#pragma once
// One lens of the lens-profile database: its calibration records, each with five correction
// models (distortion, three chromatic-aberration models, vignetting), read from "data.mlcdb".
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xkral {

struct ByteReader;

/** Which model of a record a build step works on. */
enum class LensModelKind { Vignette = 0, Distortion = 1, CA = 2 };

/** One correction model: the twelve calibration values in file order, then the per-image
 *  values the lens mapper derives. Fresh, it is neutral: no coefficient, centre in the
 *  middle, focal lengths -1. */
struct LensModelParams {
  static constexpr uint64_t kFileSize = 45;

  float fx = -1.0f;  // focal lengths as fractions of the image's larger side
  float fy = -1.0f;
  float cx = 0.5f;  // optical centre as fractions of width and height
  float cy = 0.5f;
  float k1 = 0.0f;  // radial coefficients of r^2, r^4, r^6
  float k2 = 0.0f;
  float k3 = 0.0f;
  float p1 = 0.0f;  // tangential coefficients
  float p2 = 0.0f;
  float scale = 1.0f;      // carried along, read nowhere
  float errorScore = 0.0f; // fit error: the smaller wins among equal keys
  bool disabled = false;

  // Per image, in pixels (LensMapper::setGeometry).
  float centreX = 0.0f;
  float centreY = 0.0f;
  float focalX = 0.0f;
  float focalY = 0.0f;
  float invFocalX = 0.0f;
  float invFocalY = 0.0f;
  // First four coefficients of the series of 1 / (1 + k1 s + k2 s^2 + k3 s^3).
  float vig1 = 0.0f;
  float vig2 = 0.0f;
  float vig3 = 0.0f;
  float vig4 = 0.0f;

  /** Reads the eleven reals and the flag byte. Throws ByteReaderError at the end of data. */
  void read(ByteReader& reader);
};

/** One calibration record: where it was measured and its five models. */
struct LensPersModel {
  static constexpr uint64_t kFileSize = 12 + 5 * LensModelParams::kFileSize;  // 237

  float focalLength = 0.0f;    // millimetres
  float focusDistance = 0.0f;  // in the unit of the metadata record's focus distance
  float aperture = 0.0f;       // f-number
  LensModelParams distortion;
  std::array<LensModelParams, 3> ca;
  LensModelParams vignette;

  /** Reads the three reals, then distortion, CA 0 to 2 and vignette. */
  void read(ByteReader& reader);
};

/** One lens entry. The entry key is not part of it: the database maps it to the profile. */
struct LensProfile {
  static constexpr uint64_t kFileSizeAfterKey = 30;  // maker key to record count

  std::string lensKey;   // decimal text of the hash of the normalised lens name
  std::string makerKey;  // decimal text of the hash of the normalised maker name
  bool auxFlag = false;
  bool fisheye = false;
  float cropFactor = 1.0f;  // of the camera the lens was calibrated on
  int32_t lensNumber = -1;  // as cameras report it; -1: none
  std::vector<std::shared_ptr<LensPersModel>> records;  // in file order

  /** Reads one entry from its maker key on. A record count that the remaining bytes cannot
   *  hold throws ByteReaderError before anything is allocated for it. */
  void read(ByteReader& reader);
};

}  // namespace xkral
