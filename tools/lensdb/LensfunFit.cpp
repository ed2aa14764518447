// Least-squares fits of lensfun's models onto the engine's even radial polynomials.
#include "LensfunFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace lensdb {
namespace {

// Turns one lens calibration at a time into coefficients of the radial polynomials, together with
// the largest displacement the fit leaves. The rectilinear fits sample radii over the frame, solve
// the normal equations and search for a zoom that lowers that displacement; the fisheye fit
// samples angles instead. Vignetting is passed through with only its radius unit set. Inside the
// fits, lengths are in half short sides, and they become fractions of the longer side or 24 MP
// pixels only in the returned Radial. Nothing is kept between calls.
constexpr double kDiagonal35mm = 43.266615;  // lensfun's crop factors are against this diagonal
constexpr int kGrid = 32;                    // samples a side over the frame

/** Solves the n x n system a x = b (n <= 3) by Gaussian elimination with pivoting; a
 *  singular system gives zeros. */
template <int N>
std::array<double, N> solve(std::array<std::array<double, N>, N> a, std::array<double, N> b) {
  for (int c = 0; c < N; ++c) {
    int p = c;
    for (int r = c + 1; r < N; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    // Zero coefficients leave the bare identity model, so the error measured afterwards shows the
    // whole displacement and no division by a vanishing pivot takes place.
    if (std::fabs(a[p][c]) < 1e-300) return {};
    std::swap(a[p], a[c]);
    std::swap(b[p], b[c]);
    for (int r = c + 1; r < N; ++r) {
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < N; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  std::array<double, N> x{};
  for (int r = N - 1; r >= 0; --r) {
    double s = b[r];
    for (int k = r + 1; k < N; ++k) s -= a[r][k] * x[k];
    x[r] = s / a[r][r];
  }
  return x;
}

/** Fits target(u) - u by u^3 k1 + u^5 k2 + u^7 k3 (N = 3, or N = 2 with k1, k2) over the
 *  radii of a grid over the frame (units of half the short side); returns the coefficients
 *  and the largest displacement in those units. */
template <int N>
std::pair<std::array<double, N>, double> fitOverFrame(const Frame& frame, const std::function<double(double)>& target,
                                                      double scale = 1.0) {
  std::vector<double> radii;
  radii.reserve(kGrid * kGrid);
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i) {
      // Dividing by kGrid - 1 puts samples on the frame's edges and corners: for aspect 1.5, x
      // runs from -1.5 to 1.5 and the largest radius is hypot(1.5, 1) = 1.803. A uniform grid also
      // weights each radius by how much of the frame lies there.
      const double x = frame.aspect * (2.0 * i / (kGrid - 1) - 1.0);
      const double y = 2.0 * j / (kGrid - 1) - 1.0;
      radii.push_back(std::hypot(x, y) / scale);
    }
  std::array<std::array<double, N>, N> ata{};
  std::array<double, N> atb{};
  for (double u : radii) {
    std::array<double, N> phi;
    double p = u * u * u;
    for (int k = 0; k < N; ++k, p *= u * u) phi[k] = p;
    // The linear term is fixed at 1, so only the departure from u is fitted; a linear remainder in
    // the target has to be absorbed by the higher powers.
    const double y = target(u) - u;
    for (int r = 0; r < N; ++r) {
      for (int c = 0; c < N; ++c) ata[r][c] += phi[r] * phi[c];
      atb[r] += phi[r] * y;
    }
  }
  const std::array<double, N> k = solve<N>(ata, atb);
  double worst = 0;
  for (double u : radii) {
    double fit = u, p = u * u * u;
    for (int i = 0; i < N; ++i, p *= u * u) fit += k[i] * p;
    worst = std::max(worst, std::fabs(fit - target(u)) * scale);
  }
  return {k, worst};
}

double ideal(Projection p, double theta) {
  switch (p) {
  case Projection::Rectilinear: return std::tan(theta);
  case Projection::Fisheye: return theta;
  case Projection::Equisolid: return 2.0 * std::sin(theta / 2.0);
  case Projection::Stereographic: return 2.0 * std::tan(theta / 2.0);
  case Projection::Orthographic: return std::sin(theta);
  case Projection::Thoby: return 1.47 * std::sin(0.713 * theta);
  }
  return theta;
}

}  // namespace

double Distortion::factor(double r) const {
  switch (kind) {
  // The constant term makes the factor exactly 1 at r = 1, so half the short side keeps its radius
  // while the centre is scaled; ptlens below does the same, and poly5 keeps the centre instead.
  case Poly3: return 1.0 - k1 + k1 * r * r;
  case Poly5: return 1.0 + k1 * r * r + k2 * r * r * r * r;
  case PTLens: return a * r * r * r + b * r * r + c * r + 1.0 - a - b - c;
  }
  return 1.0;
}

double Tca::factor(double r, bool red) const {
  return red ? br * r * r + cr * r + vr : bb * r * r + cb * r + vb;
}

double Frame::halfDiagonal() const { return 0.5 * std::sqrt(1.0 + 1.0 / (aspect * aspect)); }

double Frame::halfShortPixels24MP() const { return std::sqrt(24e6 * aspect) / (2.0 * aspect); }

double unitZoom(const Distortion& d) {
  // For poly3 with k1 = -0.02 the centre factor is 1.02 and the zoom 0.980. The threshold keeps a
  // zero or negative centre factor from producing an unusable zoom.
  const double p0 = d.factor(0.0);
  return p0 > 1e-6 ? 1.0 / p0 : 1.0;
}

double fittedZoom(const Distortion& d, const Frame& frame) {
  // Golden-section search of the zoom around the unit zoom for the smallest largest error.
  const double s0 = unitZoom(d);
  const auto worstAt = [&](double s) {
    return fitOverFrame<3>(frame, [&](double u) { return s * u * d.factor(s * u); }).second;
  };
  double lo = 0.9 * s0, hi = 1.1 * s0;
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
  double fa = worstAt(a), fb = worstAt(b);
  // Each round reuses one of the two inner points, so it costs one new fit instead of two. After
  // 28 rounds the bracket has shrunk from 0.2 s0 to about 3e-7 s0.
  for (int i = 0; i < 28; ++i) {
    if (fa < fb) {
      hi = b;
      b = a;
      fb = fa;
      a = hi - g * (hi - lo);
      fa = worstAt(a);
    } else {
      lo = a;
      a = b;
      fa = fb;
      b = lo + g * (hi - lo);
      fb = worstAt(b);
    }
  }
  const double s = 0.5 * (lo + hi);
  // Golden-section search presumes a single minimum, so the result replaces the unit zoom only if
  // it really lowers the worst error.
  return worstAt(s) < worstAt(s0) ? s : s0;
}

Radial fitDistortion(const Distortion& d, const Frame& frame) {
  const double s0 = fittedZoom(d, frame);
  const auto [k, worst] = fitOverFrame<3>(frame, [&](double u) { return s0 * u * d.factor(s0 * u); });
  return {frame.halfShort(), k[0], k[1], k[2], worst * frame.halfShortPixels24MP()};
}

Radial fitChannel(const std::optional<Distortion>& d, const Tca& t, bool red, const Frame& frame) {
  // The zoom comes from the distortion alone, without the TCA, so red and blue keep the scale of
  // the green channel. A zoom fitted per channel would hide the very shift being modelled.
  const double s0 = d ? fittedZoom(*d, frame) : 1.0;
  const auto channel = [&](double u) {
    const double g = d ? s0 * u * d->factor(s0 * u) : u;
    return g * t.factor(g, red);
  };
  const auto [k, worst] = fitOverFrame<3>(frame, channel);
  return {frame.halfShort(), k[0], k[1], k[2], worst * frame.halfShortPixels24MP()};
}

Radial fitFisheye(const std::optional<Distortion>& d, Projection projection, double focalMm, double cropFactor,
                  const Frame& frame) {
  const double a = frame.aspect;
  // The sensor's longer side follows from its diagonal: crop factor 1 and aspect 1.5 give 36 mm,
  // half the short side is then 12 mm, and an 8 mm lens has f = 0.667.
  const double longMm = kDiagonal35mm / cropFactor * a / std::sqrt(1.0 + a * a);
  const double halfShortMm = longMm / (2.0 * a);
  const double f = focalMm / halfShortMm;  // focal length in units of half the short side
  // Captured radius of the ray at angle theta, in half short sides.
  const auto captured = [&](double theta) {
    const double r = f * ideal(projection, theta);
    return d ? r * d->factor(r) : r;
  };
  // Angles up to the frame's corner (or nearly 90 degrees for the widest lenses).
  const double corner = std::hypot(a, 1.0);
  double lo = 0, hi = 1.55;
  // The bisection relies on the captured radius growing with the angle. An undistorted equidistant
  // 15 mm lens on that 36 mm frame has f = 1.25 and reaches the corner at 1.442 rad; the 8 mm one
  // never does, so the limit stays at 1.55.
  if (captured(hi) > corner) {
    for (int i = 0; i < 60; ++i) {
      const double m = 0.5 * (lo + hi);
      (captured(m) < corner ? lo : hi) = m;
    }
  }
  const double thetaMax = hi;
  std::array<std::array<double, 2>, 2> ata{};
  std::array<double, 2> atb{};
  const int n = 400;
  for (int i = 1; i <= n; ++i) {
    const double th = thetaMax * i / n;
    const double w = th;  // rings grow with the angle
    // The factor f belongs to the basis, which leaves k1 and k2 as pure coefficients of the angle;
    // they stay valid when the focal length is returned in another unit.
    const double phi[2] = {f * th * th * th, f * th * th * th * th * th};
    const double y = captured(th) - f * th;
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 2; ++c) ata[r][c] += w * phi[r] * phi[c];
      atb[r] += w * phi[r] * y;
    }
  }
  const auto k = solve<2>(ata, atb);
  double worst = 0;
  for (int i = 0; i <= n; ++i) {
    const double th = thetaMax * i / n;
    const double ours = f * th * (1.0 + k[0] * th * th + k[1] * th * th * th * th);
    worst = std::max(worst, std::fabs(ours - captured(th)));
  }
  return {focalMm / longMm, k[0], k[1], 0.0, worst * frame.halfShortPixels24MP()};
}

Radial vignetting(const Vignetting& v, const Frame& frame) { return {frame.halfDiagonal(), v.k1, v.k2, v.k3, 0.0}; }

std::optional<Distortion> distortionAt(const std::vector<Distortion>& list, double focal) {
  const Distortion* lower = nullptr;
  const Distortion* upper = nullptr;
  for (const Distortion& d : list) {
    // Strict comparisons between candidates keep the first of several calibrations with the same
    // focal length. An exact match becomes both lower and upper, which the equality test further
    // down catches before it would divide by zero.
    if (d.focal <= focal && (!lower || d.focal > lower->focal)) lower = &d;
    if (d.focal >= focal && (!upper || d.focal < upper->focal)) upper = &d;
  }
  if (!lower && !upper) return std::nullopt;
  if (!lower) return *upper;
  if (!upper || upper->focal == lower->focal) return *lower;
  // For 35 mm between calibrations at 24 and 70 mm, t is 11/46 = 0.239, so k1 values of -0.02 and
  // 0.01 mix to about -0.0128.
  const double t = (focal - lower->focal) / (upper->focal - lower->focal);
  if (lower->kind != upper->kind) return t < 0.5 ? *lower : *upper;
  Distortion d = *lower;
  d.focal = focal;
  const auto mix = [t](double x, double y) { return x + (y - x) * t; };
  d.k1 = mix(lower->k1, upper->k1);
  d.k2 = mix(lower->k2, upper->k2);
  d.a = mix(lower->a, upper->a);
  d.b = mix(lower->b, upper->b);
  d.c = mix(lower->c, upper->c);
  return d;
}

double parseAspect(const std::string& text) {
  const char* s = text.c_str();
  char* end = nullptr;
  const double num = std::strtod(s, &end);
  // Writing the test as !(num > 0) also rejects NaN, which num <= 0 would let through.
  if (end == s || !(num > 0)) return 1.5;
  if (*end == ':') {
    const char* d = end + 1;
    const double den = std::strtod(d, &end);
    if (end == d || !(den > 0)) return 1.5;
    const double r = num / den;
    // Portrait ratios are inverted so the result is at least 1: "2:3" gives 1.5, just like "3:2".
    return r >= 1.0 ? r : 1.0 / r;
  }
  return num >= 1.0 ? num : 1.0 / num;
}

}  // namespace lensdb
