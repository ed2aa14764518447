#include "engine/camera/dng/DngColor.h"

#include <algorithm>
#include <cmath>

namespace xkral {

dng_xy_coord D50_xy_coord() { return dng_xy_coord(0.3457, 0.3585); }
dng_xy_coord D65_xy_coord() { return dng_xy_coord(0.3127, 0.3290); }
dng_vector_3 PCStoXYZ() { return XYtoXYZ(D50_xy_coord()); }

dng_vector_3 XYtoXYZ(const dng_xy_coord& xy) {
  double x = std::clamp(xy.x, 0.000001, 0.999999);
  double y = std::clamp(xy.y, 0.000001, 0.999999);
  if (!(x == x)) x = 0.000001;  // NaN: clamp passes it through
  if (!(y == y)) y = 0.000001;
  if (x + y > 0.999999) {
    const double scale = 0.999999 / (x + y);
    x *= scale;
    y *= scale;
  }
  return dng_vector_3(x / y, 1.0, (1.0 - x - y) / y);
}

dng_xy_coord XYZtoXY(const dng_vector_3& xyz) {
  const double s = xyz[0] + xyz[1] + xyz[2];
  if (s > 0.0) return dng_xy_coord(xyz[0] / s, xyz[1] / s);
  return D50_xy_coord();
}

// --- Robertson ---

namespace {

struct IsoLine {
  double mired, u, v, slope;
};

// Robertson's isotemperature lines (Wyszecki & Stiles, with the corrected u of 325 mired).
constexpr IsoLine kIsoLines[31] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24792, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
};
constexpr int kLastLine = 30;
// uv distance along an isotemperature line per tint unit.
constexpr double kTintScale = -1.0 / 3000.0;

// Unit vector along line i (direction (1, slope)).
void lineDirection(int i, double* du, double* dv) {
  const double len = std::sqrt(1.0 + kIsoLines[i].slope * kIsoLines[i].slope);
  *du = 1.0 / len;
  *dv = kIsoLines[i].slope / len;
}

// Mix of the directions of lines i-1 (weight w0) and i (1 - w0), normalised.
void mixedDirection(int i, double w0, double* du, double* dv) {
  double u0, v0, u1, v1;
  lineDirection(i - 1, &u0, &v0);
  lineDirection(i, &u1, &v1);
  double u = w0 * u0 + (1.0 - w0) * u1;
  double v = w0 * v0 + (1.0 - w0) * v1;
  const double len = std::sqrt(u * u + v * v);
  *du = u / len;
  *dv = v / len;
}

}  // namespace

void dng_temperature::Set_xy_coord(const dng_xy_coord& xy) {
  // CIE 1960 uv.
  const double denom = 1.5 - xy.x + 6.0 * xy.y;
  const double u = denom != 0.0 ? 2.0 * xy.x / denom : 0.0;
  const double v = denom != 0.0 ? 3.0 * xy.y / denom : 0.0;

  double lastDist = 0.0;
  for (int i = 1; i <= kLastLine; ++i) {
    double du, dv;
    lineDirection(i, &du, &dv);
    // Signed distance from line i: positive on the hot (low mired) side.
    double dist = (v - kIsoLines[i].v) * du - (u - kIsoLines[i].u) * dv;
    if (dist <= 0.0 || i == kLastLine) {
      if (dist > 0.0) dist = 0.0;  // colder than the table: end at its last line
      dist = -dist;
      // w0: weight of line i-1. A white hotter than line 1 ends at line 1.
      const double w0 = (i == 1 || lastDist + dist == 0.0) ? 0.0 : dist / (lastDist + dist);
      const double mired = w0 * kIsoLines[i - 1].mired + (1.0 - w0) * kIsoLines[i].mired;
      temperature_ = 1.0e6 / mired;

      const double lu = w0 * kIsoLines[i - 1].u + (1.0 - w0) * kIsoLines[i].u;
      const double lv = w0 * kIsoLines[i - 1].v + (1.0 - w0) * kIsoLines[i].v;
      double mu, mv;
      mixedDirection(i, w0, &mu, &mv);
      tint_ = ((u - lu) * mu + (v - lv) * mv) / kTintScale;
      return;
    }
    lastDist = dist;
  }
}

dng_xy_coord dng_temperature::Get_xy_coord() const {
  const double r = temperature_ > 0.0 ? 1.0e6 / temperature_ : kIsoLines[kLastLine].mired;
  int i = 1;
  while (i < kLastLine && !(r < kIsoLines[i].mired)) ++i;
  // Weight of line i-1; negative beyond 600 mired, which extends the last two rows.
  const double w0 = (kIsoLines[i].mired - r) / (kIsoLines[i].mired - kIsoLines[i - 1].mired);
  double u = w0 * kIsoLines[i - 1].u + (1.0 - w0) * kIsoLines[i].u;
  double v = w0 * kIsoLines[i - 1].v + (1.0 - w0) * kIsoLines[i].v;
  double du, dv;
  mixedDirection(i, w0, &du, &dv);
  u += du * tint_ * kTintScale;
  v += dv * tint_ * kTintScale;
  const double d = u - 4.0 * v + 2.0;
  return dng_xy_coord(1.5 * u / d, v / d);
}

// --- Bradford ---

dng_matrix_3by3 MapWhiteMatrix(const dng_xy_coord& white1, const dng_xy_coord& white2) {
  const dng_matrix_3by3 bradford(0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296);
  const dng_vector w1 = bradford * XYtoXYZ(white1);
  const dng_vector w2 = bradford * XYtoXYZ(white2);
  dng_vector_3 ratio;
  for (uint32_t i = 0; i < 3; ++i) ratio[i] = w1[i] > 0.0 ? std::clamp(w2[i] / w1[i], 0.1, 10.0) : 1.0;
  return dng_matrix_3by3(Invert(bradford) * ratio.AsDiagonal() * bradford);
}

dng_matrix NormalizeForwardMatrix(const dng_matrix& m) {
  if (m.IsEmpty()) return dng_matrix();
  dng_vector ones(m.Cols());
  for (uint32_t i = 0; i < ones.Count(); ++i) ones[i] = 1.0;
  const dng_vector sums = m * ones;
  return PCStoXYZ().AsDiagonal() * Invert(sums.AsDiagonal()) * m;
}

dng_matrix_3by3 ProPhotoMatrixToPCS() {
  return dng_matrix_3by3(0.7977, 0.1352, 0.0313, 0.2880, 0.7119, 0.0001, 0.0000, 0.0000, 0.8249);
}

dng_matrix_3by3 ProPhotoMatrixFromPCS() { return dng_matrix_3by3(Invert(ProPhotoMatrixToPCS())); }

}  // namespace xkral
