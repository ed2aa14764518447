#pragma once
// The fixed tone-curve machinery of RAW development: the shared default tone curve, sRGB
// encoding and empty spline solver; the generators that turn a function (or its table) into a
// sampled profile curve; the contrast S-curve; and the process-wide default tone curve and its
// inverse, evaluated per pixel.
#include <memory>

#include "engine/camera/dng/Dng1dFunction.h"
#include "engine/camera/dng/DngToneCurveAcr3.h"
#include "engine/camera/profile/DCPData.h"

namespace xkral {

const dng_tone_curve_acr3_default& sharedAcr3DefaultCurve();
const dng_function_GammaEncode_sRGB& sharedSrgbGammaEncode();
/** Copy it to start a fresh solver. */
const dng_spline_solver& sharedEmptySplineSolver();

/** Symmetric S-curve on 0..1 with exponent q = 1 + |p| (p > 0) or 1 / (1 + |p|); 0, 0.5 and 1
 *  stay, values outside 0..1 pass unchanged. Single precision. */
float contrastSCurve(float x, float p);

/** Linear interpolation in a function table (no clamping of the fraction). The table must
 *  outlive the curve built from the generator. */
struct tableGenerator {
  const dng_1d_table* table;
  float operator()(float x) const { return table->Interpolate(x); }
};

/** The inverse of a function, evaluated in double. */
struct inverseGenerator {
  const dng_1d_function* function;
  float operator()(float x) const { return static_cast<float>(function->EvaluateInverse(x)); }
};

/** contrastSCurve (p = 0.04) of the table's interpolation. */
struct tableContrastGenerator {
  static constexpr float kContrast = 0.04f;
  const dng_1d_table* table;
  float operator()(float x) const { return contrastSCurve(table->Interpolate(x), kContrast); }
};

/** The tone chain for an exposure (stops) sampled into a 4096-interval table and then into a
 *  curve. */
std::shared_ptr<DCPData::curve_t> buildDefaultToneCurve(float exposure);
/** The inverse of the tone chain for an exposure, sampled directly. */
std::shared_ptr<DCPData::curve_t> buildInverseToneCurve(float exposure);

/** The default tone curve at x (0 -> 0, 1 -> 1, rising; a straight line above 0.85). */
float defaultToneCurveAt(float x);
/** Undoes defaultToneCurveAt up to the knee (0.85); a straight line above it. */
float inverseToneCurveAt(float x);

/** The tone curve of a profile that carries none: the default curve after an exposure offset
 *  (stops), through the contrast S-curve. */
std::shared_ptr<DCPData::curve_t> makeProfileToneCurve(float exposureOffset);
/** The sRGB encoding as a profile curve. */
std::shared_ptr<DCPData::curve_t> makeGammaCurve();

}  // namespace xkral
