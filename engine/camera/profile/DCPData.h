#pragma once
// A camera's colour profile as RAW development needs it (curves, hue/saturation maps and the
// colour matrices of up to two calibration illuminants), and its colour state for one white
// point: the camera's neutral, the camera-to-ProPhoto matrix and the hue/saturation map.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/camera/dng/DngColor.h"
#include "engine/camera/dng/DngMatrix.h"
#include "engine/filters/ToneCurve.h"

namespace xkral {

class DCPData {
public:
  /** A sampled profile curve: 16384 samples, knee 0.85, straight line above the knee. */
  struct curve_t : grfx::curve_ext_t {
    /** Samples the generator (on the task framework's threads, so it must only read). */
    explicit curve_t(std::function<float(float)> generator) : grfx::curve_ext_t(std::move(generator)) {}
    explicit curve_t(grfx::curve_ext_t&& curve) : grfx::curve_ext_t(std::move(curve)) {}
  };

  /** Hue/saturation (or look) map: valDivisions outermost, then hue, saturation innermost. */
  struct hue_sat_map_t {
    struct entry_t {
      float hueShift;  // degrees
      float satScale;
      float valScale;
    };
    uint32_t hueDivisions = 0;
    uint32_t satDivisions = 0;
    uint32_t valDivisions = 0;  // 1 (0 when empty): a two-dimensional map
    std::vector<entry_t> deltas;
  };

  /** The colour data of one camera. Filled once (from a profile file or a DNG file's own
   *  profile), then read-only and shared. */
  struct profile_t {
    std::shared_ptr<curve_t> toneCurve;
    std::shared_ptr<curve_t> gammaCurve;
    std::shared_ptr<hue_sat_map_t> hueSatMap1;
    std::shared_ptr<hue_sat_map_t> hueSatMap2;
    std::shared_ptr<hue_sat_map_t> lookTable;
    std::shared_ptr<curve_t> hueSatEncodeCurve;
    std::shared_ptr<curve_t> hueSatDecodeCurve;
    std::shared_ptr<curve_t> lookEncodeCurve;
    std::shared_ptr<curve_t> lookDecodeCurve;
    double temperature1 = 5000.0;  // kelvin
    double temperature2 = 0.0;
    dng_matrix colorMatrix1;  // XYZ to camera
    dng_matrix colorMatrix2;
    dng_matrix forwardMatrix1;  // camera to XYZ (D50)
    dng_matrix forwardMatrix2;
    dng_matrix reductionMatrix1;
    dng_matrix reductionMatrix2;
    bool hasColorMatrix2 = false;
    float baselineExposureOffset = 0.f;  // stops
    bool unusedFlag1 = false;            // carried, never read
    bool unusedFlag2 = true;
    bool fromDng = false;  // filled from a DNG file's own profile
  };

  /** Fills profile from the file at path: ".dcp" anywhere in the path is refused; ".fpmcp"
   *  anywhere means a packed file; any other name is unpacked profile data. False when the
   *  file is refused, cannot be opened, its data is malformed or keepSoundProfileData finds
   *  no sound colour matrix (it leaves out any other part that fails; the exposure offset is
   *  checked before a missing tone curve is built from it). A matrix with a count above 4
   *  throws dng_exception (dng_error_matrix_size). On success the profile always has a tone
   *  curve and the sRGB gamma curve, and fromDng is false. */
  static bool read(profile_t& profile, const std::string& path);

  /** The colour state of profile (not null) for D50, with the per-channel balance values of
   *  analogBalance (its first three entries; null for 1, 1, 1). Throws dng_exception
   *  (dng_error_matrix_math) for a zero balance value or matrices that are not 3 x 3. */
  DCPData(std::shared_ptr<profile_t> profile, const dng_vector* analogBalance);

  /** Recomputes cameraWhite, cameraToProPhoto and hueSatMap for the white point (x, y). */
  void setWhitePoint(float x, float y);
  /** White point of the camera's white-balance multipliers (red, green, blue); D50 when a
   *  multiplier is not a positive finite number. Changes nothing. */
  dng_xy_coord whitePointFromMultipliers(float red, float green, float blue) const;
  /** XYZ-to-camera matrix for a white point, interpolated between the two illuminants by the
   *  inverse of its temperature; optionally the matching forward, reduction and calibration
   *  matrices. */
  dng_matrix findXyzToCamera(const dng_xy_coord& white, dng_matrix* forwardMatrix = nullptr,
                             dng_matrix* reductionMatrix = nullptr, dng_matrix* calibration = nullptr) const;
  /** The white point whose camera response is proportional to neutral (at most 30 passes). */
  dng_xy_coord neutralToWhitePoint(const dng_vector_3& neutral) const;
  /** The profile's hue/saturation map for a white point: null without hueSatMap1. */
  std::shared_ptr<hue_sat_map_t> hueSatMapForWhite(const dng_xy_coord& white) const;

  dng_vector cameraWhite;     // camera response to the white, largest entry 1, each 0.001..1
  double temperature1 = 0.0;  // <= temperature2
  double temperature2 = 0.0;
  dng_matrix colorMatrix1;  // analogBalance * cameraCalibration * colour matrix
  dng_matrix colorMatrix2;
  dng_matrix forwardMatrix1;  // normalised; may be empty
  dng_matrix forwardMatrix2;
  dng_matrix reductionMatrix1;
  dng_matrix reductionMatrix2;
  dng_matrix cameraCalibration1;  // identity
  dng_matrix cameraCalibration2;
  dng_matrix analogBalance;  // diagonal
  std::shared_ptr<profile_t> profile;
  dng_matrix cameraToProPhoto;                 // camera values to linear ProPhoto RGB
  std::shared_ptr<hue_sat_map_t> hueSatMap;    // may be null; may be the profile's own map
};

/** Blend weight * map1 + (1 - weight) * map2: map1 itself for weight >= 1, map2 itself for
 *  weight <= 0. Maps of different division counts are not blended: the result is map1. */
std::shared_ptr<DCPData::hue_sat_map_t> interpolateHueSatMaps(const std::shared_ptr<DCPData::hue_sat_map_t>& map1,
                                                              const std::shared_ptr<DCPData::hue_sat_map_t>& map2,
                                                              double weight);

}  // namespace xkral
