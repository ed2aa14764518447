// Colour state of a camera profile for one white point, after the camera colour model of the
// DNG format: two calibration illuminants, interpolated by the inverse of the white's
// correlated colour temperature.
#include "engine/camera/profile/DCPData.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace xkral {

namespace {

constexpr double kSingleIlluminantTemperature = 5000.0;

// Weight of the first illuminant for temperature t between t1 (<= t2) and t2.
double illuminantWeight(double t, double t1, double t2) {
  if (t <= t1) return 1.0;
  if (t >= t2) return 0.0;
  return (1.0 / t - 1.0 / t2) / (1.0 / t1 - 1.0 / t2);
}

dng_matrix blend(const dng_matrix& m1, const dng_matrix& m2, double g) {
  if (g >= 1.0) return m1;
  if (g <= 0.0) return m2;
  return g * m1 + (1.0 - g) * m2;
}

// Forward and reduction matrices: either may be missing.
dng_matrix blendOptional(const dng_matrix& m1, const dng_matrix& m2, double g) {
  if (m1.NotEmpty() && m2.NotEmpty()) return blend(m1, m2, g);
  if (m1.NotEmpty()) return m1;
  return m2;
}

}  // namespace

DCPData::DCPData(std::shared_ptr<profile_t> p, const dng_vector* balance) : profile(std::move(p)) {
  const profile_t& src = *profile;
  temperature1 = src.temperature1;
  temperature2 = src.temperature2;
  colorMatrix1 = src.colorMatrix1;
  colorMatrix2 = src.colorMatrix2;
  forwardMatrix1 = src.forwardMatrix1;
  forwardMatrix2 = src.forwardMatrix2;
  reductionMatrix1 = src.reductionMatrix1;
  reductionMatrix2 = src.reductionMatrix2;

  cameraCalibration1.SetIdentity(3);
  cameraCalibration2.SetIdentity(3);
  dng_vector_3 b(1.0, 1.0, 1.0);
  if (balance)
    for (uint32_t i = 0; i < 3 && i < balance->Count(); ++i) b[i] = (*balance)[i];
  analogBalance = b.AsDiagonal();

  forwardMatrix1 = NormalizeForwardMatrix(forwardMatrix1);
  colorMatrix1 = analogBalance * cameraCalibration1 * colorMatrix1;

  if (colorMatrix2.IsEmpty() || temperature1 <= 0.0 || temperature2 <= 0.0 || temperature1 == temperature2) {
    temperature1 = temperature2 = kSingleIlluminantTemperature;
    colorMatrix2 = colorMatrix1;
    forwardMatrix2 = forwardMatrix1;
    reductionMatrix2 = reductionMatrix1;
    cameraCalibration2 = cameraCalibration1;
  } else {
    forwardMatrix2 = NormalizeForwardMatrix(forwardMatrix2);
    colorMatrix2 = analogBalance * cameraCalibration2 * colorMatrix2;
    if (temperature1 > temperature2) {
      std::swap(temperature1, temperature2);
      std::swap(colorMatrix1, colorMatrix2);
      std::swap(forwardMatrix1, forwardMatrix2);
      std::swap(reductionMatrix1, reductionMatrix2);
      std::swap(cameraCalibration1, cameraCalibration2);
    }
  }

  const dng_xy_coord d50 = D50_xy_coord();
  setWhitePoint(static_cast<float>(d50.x), static_cast<float>(d50.y));
}

dng_matrix DCPData::findXyzToCamera(const dng_xy_coord& white, dng_matrix* forwardMatrix,
                                    dng_matrix* reductionMatrix, dng_matrix* calibration) const {
  const double t = dng_temperature(white).Temperature();
  const double g = illuminantWeight(t, temperature1, temperature2);
  if (forwardMatrix) *forwardMatrix = blendOptional(forwardMatrix1, forwardMatrix2, g);
  if (reductionMatrix) *reductionMatrix = blendOptional(reductionMatrix1, reductionMatrix2, g);
  if (calibration) *calibration = blend(cameraCalibration1, cameraCalibration2, g);
  return blend(colorMatrix1, colorMatrix2, g);
}

void DCPData::setWhitePoint(float x, float y) {
  const dng_xy_coord white(static_cast<double>(x), static_cast<double>(y));
  dng_matrix forward, reduction;
  const dng_matrix xyzToCamera = findXyzToCamera(white, &forward, &reduction);

  dng_vector w = xyzToCamera * XYtoXYZ(white);
  const double largest = w.MaxEntry();
  // A profile whose camera response to the white is nowhere positive has no neutral to scale
  // by; such a white counts as the camera's own (1, 1, 1).
  for (uint32_t i = 0; i < w.Count(); ++i) w[i] = largest > 0.0 ? std::clamp(w[i] / largest, 0.001, 1.0) : 1.0;
  cameraWhite = w;

  dng_matrix pcsToCamera = xyzToCamera * MapWhiteMatrix(D50_xy_coord(), white);
  const double scale = (pcsToCamera * PCStoXYZ()).MaxEntry();
  if (scale > 0.0) pcsToCamera = (1.0 / scale) * pcsToCamera;

  const dng_matrix cameraToPcs =
      forward.NotEmpty() ? forward * Invert(cameraWhite.AsDiagonal()) : Invert(pcsToCamera, reduction);
  cameraToProPhoto = ProPhotoMatrixFromPCS() * cameraToPcs;
  hueSatMap = hueSatMapForWhite(white);
}

dng_xy_coord DCPData::whitePointFromMultipliers(float red, float green, float blue) const {
  const float m[3] = {red, green, blue};
  float a[3];
  for (int i = 0; i < 3; ++i) {
    if (!(m[i] > 0.f) || !std::isfinite(m[i])) return D50_xy_coord();
    a[i] = static_cast<float>(1.0 / static_cast<double>(m[i]));
  }
  const float d = std::min({a[0], a[1], a[2]});
  const float k = 1.f / d;
  return neutralToWhitePoint(dng_vector_3(k * a[0], k * a[1], k * a[2]));
}

dng_xy_coord DCPData::neutralToWhitePoint(const dng_vector_3& neutral) const {
  constexpr int kMaxPasses = 30;
  dng_xy_coord last = D50_xy_coord();
  for (int pass = 1; pass <= kMaxPasses; ++pass) {
    const dng_matrix xyzToCamera = findXyzToCamera(last);
    dng_xy_coord next = XYZtoXY(dng_vector_3(Invert(xyzToCamera) * neutral));
    if (std::fabs(next.x - last.x) + std::fabs(next.y - last.y) < 1e-7) return next;
    // A search that oscillates settles on the midpoint in its last pass.
    if (pass == kMaxPasses) next = dng_xy_coord((last.x + next.x) * 0.5, (last.y + next.y) * 0.5);
    last = next;
  }
  return last;
}

std::shared_ptr<DCPData::hue_sat_map_t> DCPData::hueSatMapForWhite(const dng_xy_coord& white) const {
  const profile_t& p = *profile;
  if (!p.hueSatMap1) return nullptr;
  const double t1 = p.temperature1, t2 = p.temperature2;
  if (!p.hueSatMap2 || t1 <= 0.0 || t2 <= 0.0 || t1 == t2) return p.hueSatMap1;
  const double lo = std::min(t1, t2), hi = std::max(t1, t2);
  double g = illuminantWeight(dng_temperature(white).Temperature(), lo, hi);
  if (t1 > t2) g = 1.0 - g;
  return interpolateHueSatMaps(p.hueSatMap1, p.hueSatMap2, g);
}

std::shared_ptr<DCPData::hue_sat_map_t> interpolateHueSatMaps(const std::shared_ptr<DCPData::hue_sat_map_t>& map1,
                                                              const std::shared_ptr<DCPData::hue_sat_map_t>& map2,
                                                              double weight) {
  if (weight >= 1.0 || !map2) return map1;
  if (weight <= 0.0 || !map1) return map2;
  if (map1->hueDivisions != map2->hueDivisions || map1->satDivisions != map2->satDivisions ||
      map1->valDivisions != map2->valDivisions || map1->deltas.size() != map2->deltas.size())
    return map1;
  auto out = std::make_shared<DCPData::hue_sat_map_t>();
  out->hueDivisions = map1->hueDivisions;
  out->satDivisions = map1->satDivisions;
  out->valDivisions = map1->valDivisions;
  out->deltas.resize(map1->deltas.size());
  const double w1 = weight, w2 = 1.0 - weight;
  auto mix = [&](float a, float b) {
    return static_cast<float>(w1 * a) + static_cast<float>(w2 * b);
  };
  for (size_t i = 0; i < out->deltas.size(); ++i) {
    const auto& a = map1->deltas[i];
    const auto& b = map2->deltas[i];
    out->deltas[i] = {mix(a.hueShift, b.hueShift), mix(a.satScale, b.satScale), mix(a.valScale, b.valScale)};
  }
  return out;
}

}  // namespace xkral
