#include "engine/camera/profile/CameraToneCurves.h"

#include <cmath>

#include "engine/parallel/Parallel.h"

namespace xkral {

// The shared curves are never destroyed: a RAW development on a thread of its own may still
// read them while the process ends.
const dng_tone_curve_acr3_default& sharedAcr3DefaultCurve() {
  static const auto* curve = new dng_tone_curve_acr3_default;
  return *curve;
}

const dng_function_GammaEncode_sRGB& sharedSrgbGammaEncode() {
  static const auto* encode = new dng_function_GammaEncode_sRGB;
  return *encode;
}

const dng_spline_solver& sharedEmptySplineSolver() {
  static const auto* solver = new dng_spline_solver;
  return *solver;
}

float contrastSCurve(float x, float p) {
  const float b = x > 1.f ? x - 1.f : std::min(0.f, x);
  const float t = x - b;
  const float q = p > 0.f ? std::fabs(p) + 1.f : 1.f / (std::fabs(p) + 1.f);
  if (t < 0.5f) return b + 0.5f * std::pow(2.f * t, q);
  return b + 1.f - 0.5f * std::pow(2.f - 2.f * t, q);
}

namespace {

std::shared_ptr<DCPData::curve_t> curveOfTable(const dng_1d_function& f, bool contrast) {
  dng_1d_table table;
  table.Initialize(f);
  if (contrast) return std::make_shared<DCPData::curve_t>(tableContrastGenerator{&table});
  return std::make_shared<DCPData::curve_t>(tableGenerator{&table});
}

}  // namespace

std::shared_ptr<DCPData::curve_t> buildDefaultToneCurve(float exposure) {
  const dng_function_exposure_tone exposureTone(exposure);
  const dng_1d_concatenate chain(exposureTone, sharedAcr3DefaultCurve());
  return curveOfTable(chain, false);
}

std::shared_ptr<DCPData::curve_t> buildInverseToneCurve(float exposure) {
  const dng_function_exposure_tone exposureTone(exposure);
  const dng_1d_concatenate chain(exposureTone, sharedAcr3DefaultCurve());
  return std::make_shared<DCPData::curve_t>(inverseGenerator{&chain});
}

// Built serially, as every table built on first use: see serially().
float defaultToneCurveAt(float x) {
  static const auto* curve = new DCPData::curve_t(serially([] { return *buildDefaultToneCurve(0.f); }));
  return curve->evaluate(x);
}

float inverseToneCurveAt(float x) {
  static const auto* curve = new DCPData::curve_t(serially([] { return *buildInverseToneCurve(0.f); }));
  return curve->evaluate(x);
}

std::shared_ptr<DCPData::curve_t> makeProfileToneCurve(float exposureOffset) {
  const dng_function_exposure_tone exposureTone(exposureOffset);
  const dng_1d_concatenate chain(exposureTone, sharedAcr3DefaultCurve());
  return curveOfTable(chain, true);
}

std::shared_ptr<DCPData::curve_t> makeGammaCurve() { return curveOfTable(sharedSrgbGammaEncode(), false); }

}  // namespace xkral
