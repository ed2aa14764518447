#pragma once
// Chromaticity and white-point helpers of the camera colour model: xy <-> XYZ, correlated
// colour temperature and tint (Robertson's method), linear Bradford white adaptation, the
// profile connection space (XYZ with D50 white) and ProPhoto RGB.
#include "engine/camera/dng/DngMatrix.h"

namespace xkral {

struct dng_xy_coord {
  double x = 0.0;
  double y = 0.0;
  dng_xy_coord() = default;
  dng_xy_coord(double xx, double yy) : x(xx), y(yy) {}
  bool operator==(const dng_xy_coord& o) const { return x == o.x && y == o.y; }
};

/** D50, the white of the profile connection space: (0.3457, 0.3585). */
dng_xy_coord D50_xy_coord();
/** D65: (0.3127, 0.3290). */
dng_xy_coord D65_xy_coord();
/** The PCS white, D50, in XYZ (Y = 1). */
dng_vector_3 PCStoXYZ();

/** XYZ (Y = 1) of a chromaticity. x and y are first limited to 0.000001..0.999999 and scaled
 *  down together when their sum exceeds 0.999999, so the result is always finite. */
dng_vector_3 XYtoXYZ(const dng_xy_coord& xy);
/** Chromaticity of an XYZ value; D50 when X + Y + Z is not positive. */
dng_xy_coord XYZtoXY(const dng_vector_3& xyz);

/** Correlated colour temperature (kelvin) and tint of a white point, by Robertson's
 *  isotemperature lines (the published 31-row table, 0 to 600 mired). A positive tint is a
 *  white above the Planckian locus (greener light, corrected towards magenta); one tint unit
 *  is 1/3000 of a uv step along the isotemperature line. */
class dng_temperature {
public:
  dng_temperature() = default;
  dng_temperature(double temperature, double tint) : temperature_(temperature), tint_(tint) {}
  explicit dng_temperature(const dng_xy_coord& xy) { Set_xy_coord(xy); }

  double Temperature() const { return temperature_; }
  double Tint() const { return tint_; }
  void SetTemperature(double t) { temperature_ = t; }
  void SetTint(double t) { tint_ = t; }

  /** Temperature and tint of xy; whites beyond the table end at 10 mired (100000 K) or
   *  600 mired (1666.7 K). */
  void Set_xy_coord(const dng_xy_coord& xy);
  /** The white point of the temperature and tint; below 1666.7 K the last two rows are
   *  extended; a temperature that is not positive counts as that of the last row. */
  dng_xy_coord Get_xy_coord() const;

private:
  double temperature_ = 0.0;
  double tint_ = 0.0;
};

/** Linear Bradford adaptation from white1 to white2 (3 x 3, XYZ to XYZ). The cone-response
 *  ratios are limited to 0.1..10 (1 for a channel whose source response is not positive), so
 *  no white makes it infinite. */
dng_matrix_3by3 MapWhiteMatrix(const dng_xy_coord& white1, const dng_xy_coord& white2);

/** m becomes diag(PCS white) * inverse(diag(m * (1, ..., 1))) * m, so camera (1, ..., 1) maps to
 *  the D50 white; an empty matrix stays empty. Throws dng_error_matrix_math when a row of m
 *  sums to 0. */
dng_matrix NormalizeForwardMatrix(const dng_matrix& m);

/** ProPhoto (ROMM) RGB to the PCS, and its inverse. */
dng_matrix_3by3 ProPhotoMatrixToPCS();
dng_matrix_3by3 ProPhotoMatrixFromPCS();

}  // namespace xkral
