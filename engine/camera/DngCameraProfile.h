#pragma once
// The camera profile stored in a DNG file's first directory, and its conversion into the
// engine's colour-profile record (curves baked, illuminants ordered).
#include "engine/camera/dng/DngMatrix.h"
#include "engine/camera/profile/DCPData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace xkral {

namespace tiff { class Reader; }

/** A hue/saturation map or look table as a DNG stores it: three floats per entry (hue shift
 *  in degrees, saturation scale, value scale), value divisions outermost, then hue, then
 *  saturation. */
struct DngHueSatMap {
  uint32_t hueDivisions = 0;
  uint32_t satDivisions = 0;
  uint32_t valDivisions = 0;
  std::vector<float> data;

  /** hue > 0, saturation > 1, value > 0 divisions and entry data present. */
  bool usable() const;
  /** hue x saturation x value; a product beyond 32 bits throws the kit's overflow (100016). */
  uint32_t entryCount() const;
};

/** The DNG camera-profile tags the engine uses (the file's own, first profile). */
struct DngCameraProfile {
  uint32_t calibrationIlluminant1 = 0;  // EXIF light-source codes
  uint32_t calibrationIlluminant2 = 0;
  dng_matrix colorMatrix1, colorMatrix2;
  dng_matrix forwardMatrix1, forwardMatrix2;
  dng_matrix reductionMatrix1, reductionMatrix2;
  int32_t baselineExposureOffsetNum = 0;
  int32_t baselineExposureOffsetDen = 1;
  std::vector<std::pair<double, double>> toneCurve;  // (input, output) points
  DngHueSatMap hueSatDeltas1, hueSatDeltas2, lookTable;
  uint32_t hueSatMapEncoding = 0;  // 1: sRGB
  uint32_t lookTableEncoding = 0;

  /** At least two points, all within 0..1, inputs strictly increasing. */
  bool toneCurveValid() const;
};

/** Colour temperature (kelvin) of an EXIF light-source code; 0 for unknown codes. */
double illuminantTemperature(uint32_t code);

/** Fills a fresh record from a DNG profile: temperatures, matrices (forward matrices
 *  normalised so that camera (1, 1, 1) maps to the D50 white), the illuminants in rising
 *  temperature (or one illuminant as a pair of 5000 K), the tone curve with the baseline
 *  exposure offset folded in (an offset soundExposureOffset refuses is left out, logged as
 *  of source), the sRGB gamma curve, the maps with their encoding curves, and fromDng. */
void fillProfileFromDng(DCPData::profile_t& record, const DngCameraProfile& profile,
                        const std::string& source = "a DNG camera profile");

/** The profile of a parsed DNG, or nothing when the file is no valid DNG or holds none.
 *  A map whose division product overflows throws the kit's overflow (100016). */
std::shared_ptr<DngCameraProfile> readDngProfileTags(const tiff::Reader& reader);

/** The colour data of a DNG file's own camera profile, or an empty pointer when the file is
 *  no valid DNG, carries no profile or one keepSoundProfileData refuses (any part that fails
 *  its check is left out, and the engine log says so). A file that cannot be opened throws the kit's
 *  open-file error (100008); damaged data throws the kit's read errors. Reads metadata only. */
std::shared_ptr<DCPData::profile_t> readDngCameraProfile(std::string path);

/** The same for a DNG held in memory. */
std::shared_ptr<DCPData::profile_t> readDngCameraProfileFromMemory(const uint8_t* data, size_t size);

}  // namespace xkral
