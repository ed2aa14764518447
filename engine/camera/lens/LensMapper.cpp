// Interpolation of a lens profile's calibration records for one photo, and the per-pixel
// distortion and vignetting formulas.
#include "engine/camera/lens/LensMapper.h"

#include <algorithm>
#include <cmath>

namespace xkral {
namespace {

bool usableModel(const LensModelParams& m) {
  // A NaN coefficient counts as set, as any value other than 0 does.
  return !m.disabled && (m.k1 != 0.0f || m.k2 != 0.0f || m.k3 != 0.0f);
}

bool usable(const LensPersModel& r, LensModelKind kind) {
  switch (kind) {
  case LensModelKind::Vignette: return usableModel(r.vignette);
  case LensModelKind::Distortion: return usableModel(r.distortion);
  case LensModelKind::CA: return usableModel(r.ca[0]) && usableModel(r.ca[1]) && usableModel(r.ca[2]);
  }
  return false;
}

float errorScore(const LensPersModel& r, LensModelKind kind) {
  switch (kind) {
  case LensModelKind::Vignette: return r.vignette.errorScore;
  case LensModelKind::Distortion: return r.distortion.errorScore;
  case LensModelKind::CA: return r.ca[1].errorScore;
  }
  return 0.0f;
}

/** Rank of a secondary key against target T: 0 equal, 1 the side preferred next (below T
 *  for the lower place, above T for the upper), 2 the other side. */
int keyRank(float key, float T, bool lowerPlace) {
  if (key == T) return 0;
  if (lowerPlace ? key < T : key > T) return 1;
  return 2;
}

/** Whether candidate c takes the place that holder h holds. */
bool takesPlace(const LensPersModel& c, const LensPersModel& h, LensModelKind kind, bool hasKey, float T,
                bool lowerPlace) {
  if (!hasKey) return errorScore(c, kind) < errorScore(h, kind);
  const auto keyOf = [kind](const LensPersModel& r) {
    return kind == LensModelKind::Vignette ? r.aperture : r.focusDistance;
  };
  const float ck = keyOf(c), hk = keyOf(h);
  const int cr = keyRank(ck, T, lowerPlace), hr = keyRank(hk, T, lowerPlace);
  if (cr != hr) return cr < hr;
  if (cr == 0) return errorScore(c, kind) < errorScore(h, kind);
  // The key nearest to T wins; equal keys leave the holder in place.
  const bool belowT = (cr == 1) == lowerPlace;
  return belowT ? ck > hk : ck < hk;
}

void interpolate(LensModelParams& out, const LensModelParams& lo, const LensModelParams& up, float t) {
  const float u = 1.0f - t;
  out.fx = t * lo.fx + u * up.fx;
  out.fy = t * lo.fy + u * up.fy;
  out.cx = t * lo.cx + u * up.cx;
  out.cy = t * lo.cy + u * up.cy;
  out.k1 = t * lo.k1 + u * up.k1;
  out.k2 = t * lo.k2 + u * up.k2;
  out.k3 = t * lo.k3 + u * up.k3;
  out.p1 = t * lo.p1 + u * up.p1;
  out.p2 = t * lo.p2 + u * up.p2;
  out.scale = t * lo.scale + u * up.scale;
  out.errorScore = t * lo.errorScore + u * up.errorScore;
  // The gain is the reciprocal of the fall-off 1 + k1 s + k2 s^2 + k3 s^3: its series in s.
  const float k1 = out.k1, k2 = out.k2, k3 = out.k3;
  out.vig1 = -k1;
  out.vig2 = k1 * k1 - k2;
  out.vig3 = -(k1 * k1 * k1 - 2.0f * k1 * k2 + k3);
  out.vig4 = k1 * k1 * k1 * k1 + k2 * k2 + 2.0f * k1 * k3 - 3.0f * k1 * k1 * k2;
}

bool finiteModel(const LensModelParams& m) {
  const float v[] = {m.k1, m.k2, m.k3, m.p1, m.p2, m.vig1, m.vig2, m.vig3, m.vig4,
                     m.centreX, m.centreY, m.focalX, m.focalY, m.invFocalX, m.invFocalY};
  return std::all_of(std::begin(v), std::end(v), [](float x) { return std::isfinite(x); }) && m.focalX != 0.0f &&
         m.focalY != 0.0f;
}

}  // namespace

bool LensMapper::buildLensModels(const LensProfile& profile, LensModelKind kind, float F, float D, float A,
                                 LensModelParams* out) {
  // Focal brackets: greatest focal length at or below F, least at or above it.
  const LensPersModel* lower = nullptr;
  const LensPersModel* upper = nullptr;
  for (const auto& rp : profile.records) {
    const LensPersModel& r = *rp;
    if (!usable(r, kind)) continue;
    const float f = r.focalLength;
    if (f <= F && (!lower || f > lower->focalLength ||
                   (f == lower->focalLength && D == 0.0f && r.focusDistance < lower->focusDistance)))
      lower = &r;
    if (f >= F && (!upper || f < upper->focalLength ||
                   (f == upper->focalLength && D == 0.0f && r.focusDistance > upper->focusDistance)))
      upper = &r;
  }
  if (!lower) return false;

  if (!upper) {
    upper = lower;  // beyond the longest calibration: that record alone
  } else {
    // Refinement among the records at the two focal lengths by aperture or focus distance.
    const bool hasKey = kind == LensModelKind::Vignette ? A > 0.0f : D > 0.0f;
    const float T = kind == LensModelKind::Vignette ? A : D;
    const float lowerFocal = lower->focalLength, upperFocal = upper->focalLength;
    for (const auto& rp : profile.records) {
      const LensPersModel& r = *rp;
      if (!usable(r, kind)) continue;
      if (r.focalLength == lowerFocal && takesPlace(r, *lower, kind, hasKey, T, true)) lower = &r;
      if (r.focalLength == upperFocal && takesPlace(r, *upper, kind, hasKey, T, false)) upper = &r;
    }
  }

  // Weight of the lower record: logarithmic in focal length, then blended with the
  // secondary key's weight.
  const double L = lower->focalLength, U = upper->focalLength;
  double t = 0.5;
  bool exact = false;
  if (L < U)
    t = (std::log(U) - std::log(double(F))) / (std::log(U) - std::log(L));
  else
    exact = L == U && U == double(F);
  if (!std::isfinite(t)) t = 0.5;  // focal lengths of 0 or below in the file
  if (kind == LensModelKind::Vignette) {
    const double Al = lower->aperture, Au = upper->aperture;
    if (Al < A && A < Au) {
      const double w = (Au - A) / (Au - Al);
      if (std::isfinite(w)) t = exact ? w : (t + w) / 2.0;
    }
  } else if (D > 0.0f) {
    const double Dl = lower->focusDistance, Du = upper->focusDistance;
    if (Dl < D && D < Du) {
      const double w = (std::log(Du) - std::log(double(D))) / (std::log(Du) - std::log(Dl));
      if (std::isfinite(w)) t = exact ? w : 0.8 * t + 0.2 * w;
    }
  }

  const float tf = float(t);
  switch (kind) {
  case LensModelKind::Vignette: interpolate(out[0], lower->vignette, upper->vignette, tf); break;
  case LensModelKind::Distortion: interpolate(out[0], lower->distortion, upper->distortion, tf); break;
  case LensModelKind::CA:
    for (int i = 0; i < 3; ++i) interpolate(out[i], lower->ca[i], upper->ca[i], tf);
    break;
  }
  return true;
}

LensMapper::LensMapper(std::shared_ptr<const LensProfile> profile, float focalLength, float focalLength35mm,
                       float focusDistance, float aperture, bool vignette, int32_t width, int32_t height,
                       int32_t rotationA, int32_t rotationB)
    : width_(width), height_(height) {
  if (!profile) return;

  int64_t m = 0;
  if (rotationB >= 0) m = (int64_t(rotationA) + rotationB) % 360;
  rotated = m == 90 || m == 270;
  flipX_ = m == 90 || m == 180;
  flipY_ = m == 180 || m == 270;

  const float crop = profile->cropFactor;
  if (vignette) {
    buildLensModels(*profile, LensModelKind::Vignette, focalLength, focusDistance, aperture, &model);
    setGeometry(model, focalLength, focalLength35mm, crop);
    fisheye = profile->fisheye;
    moves_ = model.k1 != 0.0f || model.k2 != 0.0f || model.k3 != 0.0f;
    return;
  }

  const bool built = buildLensModels(*profile, LensModelKind::Distortion, focalLength, focusDistance, aperture, &model);
  const bool placed = setGeometry(model, focalLength, focalLength35mm, crop);
  bool ca = buildLensModels(*profile, LensModelKind::CA, focalLength, focusDistance, aperture, caModels.data());
  // The CA models take the focal length itself, so that the camera's crop factor stays out.
  for (LensModelParams& c : caModels) ca = setGeometry(c, focalLength, focalLength, crop) && ca;
  hasCA = ca && focusDistance > 0.0f;

  // Without a usable distortion model the angle model would move points (its fresh focal
  // lengths are negative): such a mapper leaves points in place as an ordinary lens does.
  fisheye = profile->fisheye && built && placed && model.focalX * model.focalY > 0.0f;
  moves_ = fisheye || model.k1 != 0.0f || model.k2 != 0.0f || model.k3 != 0.0f || model.p1 != 0.0f ||
           model.p2 != 0.0f;
}

bool LensMapper::setGeometry(LensModelParams& m, float focal, float focal35, float cropFactor) const {
  const float W = float(width_), H = float(height_);
  const float L = std::max(W, H) * (focal35 / focal) / cropFactor;
  const auto place = [&](LensModelParams& p, float scale) {
    if (!rotated) {
      p.centreX = flipX_ ? W * (1.0f - p.cx) : W * p.cx;
      p.centreY = flipY_ ? H * (1.0f - p.cy) : H * p.cy;
      p.focalX = scale * p.fx;
      p.focalY = scale * p.fy;
    } else {
      p.centreX = flipX_ ? W * (1.0f - p.cy) : W * p.cy;
      p.centreY = flipY_ ? H * (1.0f - p.cx) : H * p.cx;
      p.focalX = scale * p.fy;
      p.focalY = scale * p.fx;
    }
    p.invFocalX = 1.0f / p.focalX;
    p.invFocalY = 1.0f / p.focalY;
  };
  place(m, L);
  if (std::isfinite(L) && L != 0.0f && finiteModel(m)) return true;

  // No finite pixel geometry: a fresh model, placed at the frame's own scale, which moves
  // nothing and shades nothing.
  const bool disabled = m.disabled;
  m = LensModelParams();
  m.disabled = disabled;
  place(m, std::max({W, H, 1.0f}));
  return false;
}

void LensMapper::mapPoint(float& x, float& y, float scale) const {
  if (!moves_) return;
  mapWithModel(model, fisheye, rotated, x, y, scale);
}

void LensMapper::mapWithModel(const LensModelParams& m, bool fisheye, bool rotated, float& x, float& y,
                              float scale) {
  if (!(scale != 0.0f && std::isfinite(scale))) return;
  float nx, ny;
  if (!fisheye) {
    const float X = (x - m.centreX) * m.invFocalX / scale;
    const float Y = (y - m.centreY) * m.invFocalY / scale;
    const float s = X * X + Y * Y;
    const float q1 = rotated ? m.p2 : m.p1;
    const float q2 = rotated ? m.p1 : m.p2;
    const float R = 1.0f + s * (m.k1 + s * (m.k2 + s * m.k3)) + 2.0f * q2 * X + 2.0f * q1 * Y;
    nx = (q2 * s + R * X) * m.focalX * scale + m.centreX;
    ny = (q1 * s + R * Y) * m.focalY * scale + m.centreY;
  } else {
    const float X = (x - m.centreX) / scale;
    const float Y = (y - m.centreY) / scale;
    const float r = std::sqrt(X * X + Y * Y);
    if (r == 0.0f) return;  // the optical centre stays
    const float theta = std::atan2(r, std::sqrt(m.focalX * m.focalY));
    const float t2 = theta * theta;
    const float d = theta * (1.0f + t2 * (m.k1 + t2 * m.k2));
    nx = m.centreX + m.focalX * (d / r) * X * scale;
    ny = m.centreY + m.focalY * (d / r) * Y * scale;
  }
  // Far outside the frame a polynomial can overflow: such a point is left where it is.
  if (std::isfinite(nx) && std::isfinite(ny)) {
    x = nx;
    y = ny;
  }
}

float LensMapper::vignetteGain(float x, float y) const {
  const LensModelParams& m = model;
  const float X = (x - m.centreX) * m.invFocalX;
  const float Y = (y - m.centreY) * m.invFocalY;
  const float s = X * X + Y * Y;
  const float gain = 1.0f + s * (m.vig1 + s * (m.vig2 + s * (m.vig3 + s * m.vig4)));
  return std::isfinite(gain) ? gain : 1.0f;
}

}  // namespace xkral
