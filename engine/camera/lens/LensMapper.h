#pragma once
// The lens correction of one photo: the profile's records bracketing the photo's focal length
// (refined by focus distance or aperture), interpolated and put into the photo's pixels.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/camera/lens/LensCorrection.h"
#include "engine/camera/lens/LensProfile.h"

namespace xkral {

class LensMapper final : public LensCorrection {
public:
  /** A vignette mapper (vignette true: `model` is the vignette model) or a distortion mapper
   *  (`model` is the distortion model, `caModels` the three chromatic-aberration models) for
   *  a frame of width x height pixels. rotationA + rotationB (when rotationB >= 0) turns the
   *  calibration by 90, 180 or 270 degrees. Without a profile every model stays fresh.
   *  Values that give no finite pixel geometry (a zero focal length, 35 mm focal length or
   *  crop factor, coefficients that are not finite) leave that model neutral: points stay in
   *  place and the gain is 1. */
  LensMapper(std::shared_ptr<const LensProfile> profile, float focalLength, float focalLength35mm,
             float focusDistance, float aperture, bool vignette, int32_t width, int32_t height,
             int32_t rotationA, int32_t rotationB);

  void mapPoint(float& x, float& y, float scale) const override;
  /** mapPoint's formulas on any of the mapper's models (the CA models too). */
  static void mapWithModel(const LensModelParams& m, bool fisheye, bool rotated, float& x, float& y, float scale);
  bool hasChromaticAberration() const override { return hasCA; }
  /** The mapper moves points: a distortion or chromatic-aberration model it can use. A
   *  profile without one corrects nothing, and the picture's own estimate is wanted instead. */
  bool corrects() const { return moves_ || hasCA; }
  void reservedOperation() const override {}
  float vignetteGain(float x, float y) const override;

  /** Interpolates the kind's models of the records that bracket focal length F (refined by
   *  focus distance D for distortion and CA, by aperture A for vignetting) into out (one
   *  model, or three for CA). False, with out unchanged, when no usable record lies at or
   *  below F. */
  static bool buildLensModels(const LensProfile& profile, LensModelKind kind, float F, float D, float A,
                              LensModelParams* out);

  // Read directly by the lens-correction effect; never changed after construction.
  bool hasCA = false;    // CA models built and the focus distance known
  bool rotated = false;  // turned by 90 or 270 degrees against the calibration
  LensModelParams model;
  std::array<LensModelParams, 3> caModels;
  bool fisheye = false;  // angle model; false when no distortion model could be used

private:
  bool setGeometry(LensModelParams& m, float focal, float focal35, float cropFactor) const;

  int32_t width_ = 0;
  int32_t height_ = 0;
  bool flipX_ = false;
  bool flipY_ = false;
  bool moves_ = false;  // the model has a coefficient: without one every point stays exactly
};

}  // namespace xkral
