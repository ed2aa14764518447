// Camera-profile checks: a map or curve with a value that is no finite number, or far out of
// range, would make every pixel it touches black or send the development into huge numbers.
#include "engine/camera/profile/ProfileChecks.h"

#include <algorithm>
#include <cmath>

#include "engine/camera/dng/DngColor.h"
#include "engine/camera/profile/CameraToneCurves.h"
#include "engine/core/Log.h"

namespace xkral {

namespace {

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }  // false for NaN

void leftOut(const std::string& source, const char* what) {
  log::infof("camera profile of {}: {} left out (a value that is no finite number or out of range)", source, what);
}

template <class Member>
void dropMap(Member& map, const std::string& source, const char* what) {
  if (map && !hueSatMapSound(*map)) {
    map.reset();
    leftOut(source, what);
  }
}

// Encode and decode curves are used only as a pair.
void dropCurvePair(std::shared_ptr<DCPData::curve_t>& encode, std::shared_ptr<DCPData::curve_t>& decode,
                   const std::string& source, const char* what) {
  if ((encode && !profileCurveSound(*encode)) || (decode && !profileCurveSound(*decode))) {
    encode.reset();
    decode.reset();
    leftOut(source, what);
  }
}

void dropMatrix(dng_matrix& m, const std::string& source, const char* what) {
  if (!profileMatrixSound(m)) {
    m = dng_matrix();
    leftOut(source, what);
  }
}

}  // namespace

bool hueSatMapSound(const DCPData::hue_sat_map_t& map) {
  // The divisions are checked where the map is applied: one that does not fit is passed by.
  for (const auto& e : map.deltas)
    if (!within(e.hueShift, -kMaxHueShiftDegrees, kMaxHueShiftDegrees) || !within(e.satScale, 0.0, kMaxMapScale) ||
        !within(e.valScale, 0.0, kMaxMapScale))
      return false;
  return true;
}

bool profileCurveSound(const grfx::curve_t& curve) {
  for (float v : curve.samples)
    if (!within(v, -kMaxProfileValue, kMaxProfileValue)) return false;
  return true;
}

bool profileMatrixSound(const dng_matrix& m) {
  for (uint32_t r = 0; r < m.Rows(); ++r)
    for (uint32_t c = 0; c < m.Cols(); ++c)
      if (!within(m[r][c], -kMaxProfileValue, kMaxProfileValue)) return false;
  return true;
}

bool colourMatrixSound(const dng_matrix& m) {
  if (!profileMatrixSound(m)) return false;
  if (m.IsEmpty()) return true;
  if (m.Cols() != 3) return false;
  const dng_vector_3 white = PCStoXYZ();
  double response[dng_matrix::kMaxSize] = {}, largest = 0;
  for (uint32_t r = 0; r < m.Rows(); ++r) {
    for (uint32_t c = 0; c < 3; ++c) response[r] += m[r][c] * white[c];
    largest = std::max(largest, response[r]);
  }
  for (uint32_t r = 0; r < m.Rows(); ++r)
    if (!(response[r] > largest / 256)) return false;
  return true;
}

float soundExposureOffset(float offset, const std::string& source) {
  if (within(offset, -kMaxExposureOffset, kMaxExposureOffset)) return offset;
  leftOut(source, "the baseline exposure offset");
  return 0.f;
}

bool keepSoundProfileData(DCPData::profile_t& p, const std::string& source) {
  if (!colourMatrixSound(p.colorMatrix1)) {
    if (p.colorMatrix2.IsEmpty() || !colourMatrixSound(p.colorMatrix2)) {
      log::infof("camera profile of {}: not used (its colour matrix holds a value that is no finite number or out "
                 "of range)", source);
      return false;
    }
    // The second illuminant's matrices stand in: one illuminant, as with a single matrix. The
    // maps keep their illuminants, they are sound on their own.
    p.colorMatrix1 = p.colorMatrix2;
    p.forwardMatrix1 = p.forwardMatrix2;
    p.reductionMatrix1 = p.reductionMatrix2;
    p.colorMatrix2 = dng_matrix();
    leftOut(source, "colour matrix 1 (the second illuminant's matrices stand in)");
  }
  if (!colourMatrixSound(p.colorMatrix2)) {
    p.colorMatrix2 = dng_matrix();
    leftOut(source, "colour matrix 2");
  }
  if (p.colorMatrix2.IsEmpty()) p.hasColorMatrix2 = false;
  dropMatrix(p.forwardMatrix1, source, "forward matrix 1");
  dropMatrix(p.forwardMatrix2, source, "forward matrix 2");
  dropMatrix(p.reductionMatrix1, source, "reduction matrix 1");
  dropMatrix(p.reductionMatrix2, source, "reduction matrix 2");
  // A temperature of 0 counts as unknown: one illuminant.
  for (double* t : {&p.temperature1, &p.temperature2})
    if (!within(*t, 0.0, 1.0e6)) {
      *t = 0.0;
      leftOut(source, "an illuminant temperature");
    }
  // The fillers checked it before building the tone curve with it: here it is only stored.
  p.baselineExposureOffset = soundExposureOffset(p.baselineExposureOffset, source);
  if (p.toneCurve && !profileCurveSound(*p.toneCurve)) {
    p.toneCurve = makeProfileToneCurve(p.baselineExposureOffset);
    leftOut(source, "the tone curve");
  }
  if (p.gammaCurve && !profileCurveSound(*p.gammaCurve)) {
    p.gammaCurve = makeGammaCurve();
    leftOut(source, "the output curve");
  }
  dropMap(p.hueSatMap1, source, "hue/saturation map 1");
  dropMap(p.hueSatMap2, source, "hue/saturation map 2");
  dropMap(p.lookTable, source, "the look table");
  dropCurvePair(p.hueSatEncodeCurve, p.hueSatDecodeCurve, source, "the hue/saturation map's value curves");
  dropCurvePair(p.lookEncodeCurve, p.lookDecodeCurve, source, "the look table's value curves");
  return true;
}

}  // namespace xkral
