#pragma once
// The checks every camera profile passes before RAW development uses it: the floats of a
// profile come from a file (a DNG's own tags or a profile file) and may be anything.
#include <string>

#include "engine/camera/profile/DCPData.h"

namespace xkral {

/** The largest hue shift of a map entry, in degrees (a full turn either way). */
inline constexpr float kMaxHueShiftDegrees = 360.0f;
/** The largest saturation or value scale of a map entry. */
inline constexpr float kMaxMapScale = 16.0f;
/** The largest magnitude of a profile curve's sample or of a matrix entry. */
inline constexpr double kMaxProfileValue = 1.0e4;
/** The largest magnitude of a baseline exposure offset, in stops. */
inline constexpr float kMaxExposureOffset = 16.0f;

/** Every entry finite, its hue shift within +-kMaxHueShiftDegrees and both scales within
 *  0..kMaxMapScale (the divisions are checked where the map is applied). */
bool hueSatMapSound(const DCPData::hue_sat_map_t& map);

/** Every sample finite and within +-kMaxProfileValue. */
bool profileCurveSound(const grfx::curve_t& curve);

/** Every entry finite and within +-kMaxProfileValue (an empty matrix is sound). */
bool profileMatrixSound(const dng_matrix& matrix);

/** A colour matrix (XYZ to camera) a camera can have: sound as above, and the camera's response
 *  to the D50 white positive in every channel, none below 1/256 of the largest. A channel that
 *  does not see white makes the inverted matrix turn every colour black (an empty matrix is
 *  sound). */
bool colourMatrixSound(const dng_matrix& matrix);

/** The baseline exposure offset a filler builds the tone curve with: offset itself when it
 *  lies within +-kMaxExposureOffset, else 0 (NaN included) with an engine log record naming
 *  source. The fillers ask before the offset goes into a curve. */
float soundExposureOffset(float offset, const std::string& source);

/** Makes a freshly read profile safe to develop with: every map, curve, matrix or number that
 *  fails its check is left out (the colour matrices are held to colourMatrixSound) (a tone curve falls back on the default one, an unsound second
 *  illuminant or temperature leaves one illuminant; an unsound first colour matrix leaves the
 *  second illuminant's matrices alone in its place), each with an engine log record naming
 *  source. False when the profile cannot be used at all: no sound colour matrix is left. */
bool keepSoundProfileData(DCPData::profile_t& profile, const std::string& source);

}  // namespace xkral
