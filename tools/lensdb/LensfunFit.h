#pragma once
// Turning lensfun's calibration models into the engine's radial models.
//
// lensfun measures distortion and TCA radii in units of half the short side of the
// calibration frame, vignetting radii in units of half its diagonal. The engine's models
// measure radii in units of a focal length given as a fraction of the frame's longer side,
// and their polynomial always starts at 1 (the centre keeps its scale). A lensfun model whose
// constant term is not 1 (ptlens with a + b + c != 0, poly3) is first zoomed so that it does;
// the automatic zoom of the lens correction hides the borders either way. What our even
// powers cannot follow (ptlens' odd powers, TCA's linear scale) is fitted by least squares
// over the frame, and the largest remaining displacement is the model's fit error.
#include <optional>
#include <string>
#include <vector>

namespace lensdb {

/** lensfun's distortion model of one focal length: Rd = Ru * P(Ru). */
struct Distortion {
  enum Kind { Poly3, Poly5, PTLens } kind = Poly5;
  double focal = 0;
  double k1 = 0, k2 = 0;       // poly3 (k1), poly5 (k1, k2)
  double a = 0, b = 0, c = 0;  // ptlens
  /** P(r), the factor of the distorted radius. */
  double factor(double r) const;
};

/** lensfun's TCA model of one focal length, red and blue against green, on distorted radii:
 *  linear Rd = Ru * v, poly3 Rd = Ru * (b Ru^2 + c Ru + v). */
struct Tca {
  double focal = 0;
  double vr = 1, cr = 0, br = 0;
  double vb = 1, cb = 0, bb = 0;
  double factor(double r, bool red) const;
};

/** lensfun's "pa" vignetting: Cd = Cs * (1 + k1 R^2 + k2 R^4 + k3 R^6). */
struct Vignetting {
  double focal = 0, aperture = 0, distance = 0;
  double k1 = 0, k2 = 0, k3 = 0;
};

enum class Projection { Rectilinear, Fisheye, Equisolid, Stereographic, Orthographic, Thoby };

/** One of our radial models: focal length f as a fraction of the longer side, coefficients
 *  of r^2, r^4, r^6 and the largest displacement left by the fit, in pixels of a 24 MP frame
 *  of the calibration's aspect ratio. */
struct Radial {
  double f = 0;
  double k1 = 0, k2 = 0, k3 = 0;
  double errorPx = 0;
};

/** The frame a lens was calibrated on: longer side over shorter side (1.5 for 3:2). */
struct Frame {
  double aspect = 1.5;
  double halfShort() const { return 0.5 / aspect; }  // lensfun's distortion unit, in longer sides
  double halfDiagonal() const;                       // lensfun's vignetting unit
  double halfShortPixels24MP() const;
};

/** The zoom that makes lensfun's model start at scale 1: 1 / P(0). */
double unitZoom(const Distortion& d);

/** The zoom of the corrected picture (near the unit zoom) with which our polynomial follows
 *  lensfun's model best; a zoom keeps straight lines straight. */
double fittedZoom(const Distortion& d, const Frame& frame);

/** Distortion of a rectilinear lens: r' = r (1 + k1 r^2 + k2 r^4 + k3 r^6) in units of
 *  half the short side, after the fitted zoom. */
Radial fitDistortion(const Distortion& d, const Frame& frame);

/** One colour channel of a rectilinear lens: distortion followed by its TCA, on the same
 *  units and zoom as fitDistortion (so the green channel is fitDistortion itself). A lens
 *  without distortion data passes none. */
Radial fitChannel(const std::optional<Distortion>& d, const Tca& t, bool red, const Frame& frame);

/** Distortion of a fisheye lens in the angle model r = f theta (1 + k1 theta^2 + k2 theta^4)
 *  for its ideal projection followed by lensfun's distortion; f is the focal length in mm
 *  over the longer side of the calibration frame (cropFactor, aspect). */
Radial fitFisheye(const std::optional<Distortion>& d, Projection projection, double focalMm, double cropFactor,
                  const Frame& frame);

/** Vignetting as it is: our focal unit is half the diagonal. */
Radial vignetting(const Vignetting& v, const Frame& frame);

/** The distortion at a focal length between lensfun's calibrated ones: coefficients
 *  interpolated linearly (the nearest calibration beyond the ends); none without data.
 *  Models of different kinds are not mixed: the nearer one is taken. */
std::optional<Distortion> distortionAt(const std::vector<Distortion>& list, double focal);

/** "3:2", "4:3", "1.5": the aspect ratio, 1.5 when the text says nothing usable. */
double parseAspect(const std::string& text);

}  // namespace lensdb
