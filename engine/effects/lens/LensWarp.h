#pragma once
// The pixel work of the lens correction: for each output pixel the point of the photo it comes
// from (crop and rotation, shift, scale with the automatic zoom, keystone and rotation,
// lens-profile or estimated distortion, manual radial distortion, per-channel lateral
// chromatic aberration), sampled with a soft edge over a grey background, then the vignette
// gain.
#include <array>
#include <vector>

#include "engine/camera/lens/LensProfile.h"
#include "engine/effects/Effect.h"
#include "engine/effects/lens/DistortionEstimate.h"
#include "engine/image/AffineTransform.h"
#include "engine/image/ImageData.h"

namespace xkral {

class LensMapper;

/** Everything the per-point chain needs, derived once per render; read-only while the rows
 *  run. Positions are in the photo's own pixels (W x H). */
struct LensWarp {
  float W = 0.0f, H = 0.0f;
  float Cx = 0.0f, Cy = 0.0f;  // centre
  float F = 1.0f;              // focal length of the perspective steps
  float k = 0.0f;              // manual radial distortion
  std::array<float, 9> Mv{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  std::array<float, 9> Mh{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  std::array<float, 9> Mr{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  float xScale = 1.0f, yScale = 1.0f;
  float zoom = 1.0f;
  // Steps that would only round the point: skipped, so that an inactive correction copies.
  bool scales = false;
  bool tilts = false;
  float shiftX = 0.0f, shiftY = 0.0f;
  float offX = 0.0f, offY = 0.0f;  // the photo's place in the lens mappers' frame
  bool autoOn = false;
  DistortionEstimate estimate;
  const LensMapper* distortion = nullptr;
  const LensMapper* vignetteMapper = nullptr;
  bool profileCa = false;       // red, green and blue through the profile's CA models
  /** The profile's CA models in the distortion model's pixel scale (see useProfileCa). */
  std::array<LensModelParams, 3> caModels;
  /** Takes the distortion mapper's CA models. The mapper scales them by the calibration's
   *  crop factor alone, the distortion model by the camera's too; since these models carry
   *  the distortion under the colour shift, they get the camera's crop factor (focal35 over
   *  focal) here, or the green channel would be distorted differently on a cropped sensor. */
  void useProfileCa(float focal, float focal35);
  float caR = 1.0f, caB = 1.0f; // manual scale of red and blue about the centre
  float vignette = 0.0f;        // manual vignette amount (0 ... 2)
  const std::vector<float>* curve = nullptr;  // manual vignette fall-off samples

  void applyPerspective(float& x, float& y) const;
  /** The automatic part (profile model or estimate; channel 0 to 2 picks a CA model when
   *  profileCa is set, -1 the distortion model), then the manual radial part. False, with
   *  the point as the automatic part left it, when the manual part refuses it. */
  bool applyDistortion(float& x, float& y, int channel) const;
  /** The source points of red, green and blue for output position (x, y). */
  std::array<Point2f, 3> sourcePoints(float x, float y) const;
  /** The gain at a green source point: the profile's (exact reciprocal of its fall-off) with
   *  the automatic correction, else the manual curve's scaled by the vignette amount. */
  float gainAt(Point2f green) const;
  float manualVignetteGain(Point2f p) const;
};

/** The zoom that hides the empty borders: for the bottom centre, corner and right centre of
 *  the photo, the scan value s in [0, 2) (steps of 0.001) whose distorted point
 *  D(C + (P - C) s) lands nearest P; then (m - 1) / m times the smallest of the three. The
 *  scan runs on the task framework; ties keep the smaller s, as a serial scan would. */
float automaticZoom(const LensWarp& warp, int32_t minOutputSide);

struct SoftSample {
  PixelRGB<float> colour;
  float coverage;
};
/** Bilinear sample at (x, y), clamped into the image; coverage falls from 1 to 0 over the
 *  pixel beyond each edge. */
SoftSample sampleSoftEdge(const ImageRGB& image, float x, float y);

/** Where the rows read and write. */
struct WarpTarget {
  ImageRGB* output = nullptr;
  MaskImage* coverage = nullptr;
  const ImageRGB* source = nullptr;
  float sourceFactorX = 1.0f, sourceFactorY = 1.0f;  // photo pixels to source pixels
  _Rect_float rect{0, 0, 0, 0};                      // the rendered part of the photo
  bool hasCrop = false;
  AffineTransform2D inverseCrop;
  const AbortFlag* abort = nullptr;
};

/** Warps every row in parallel; true when every pixel found source data. */
bool warpRows(const LensWarp& warp, const WarpTarget& target);

}  // namespace xkral
