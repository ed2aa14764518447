#pragma once
// A plausible upright face of 68 landmarks, in the layout of the landmark model: jaw on a
// lower half ellipse, brows, nose, eyes and lips where a face has them. size is the jaw width
// (the face's bounds width); eyeGap the distance between the eye centres as a share of it.
#include <cmath>

#include "engine/image/ImageSource.h"

namespace facetest {

inline xkral::FaceLandmarks syntheticFace(double cx, double cy, double size, double eyeGap = 0.46) {
  xkral::FaceLandmarks f{};
  auto set = [&](int i, double x, double y) { f[std::size_t(i)] = _Point_int{int32_t(x), int32_t(y)}; };
  const double pi = 3.14159265358979323846;
  for (int i = 0; i <= 16; ++i) {
    const double t = pi - pi * i / 16.0;
    set(i, cx + 0.5 * size * std::cos(t), cy - 0.1 * size + 0.65 * size * std::sin(t));
  }
  for (int i = 0; i < 5; ++i) {
    const double u = i / 4.0;
    const double arch = 0.03 * size * std::sin(pi * u);
    set(17 + i, cx - 0.4 * size + 0.32 * size * u, cy - 0.27 * size - arch);
    set(22 + i, cx + 0.08 * size + 0.32 * size * u, cy - 0.27 * size - arch);
  }
  for (int i = 0; i < 4; ++i) set(27 + i, cx, cy - 0.2 * size + 0.08 * size * i);
  for (int i = 0; i < 5; ++i) set(31 + i, cx - 0.08 * size + 0.04 * size * i, cy + 0.1 * size);
  // Eyes: corner, two upper-lid points, corner, two lower-lid points.
  auto eye = [&](int first, double ex, double ey) {
    const double w = 0.16 * size, h = 0.06 * size;
    set(first + 0, ex - w / 2, ey);
    set(first + 1, ex - w / 6, ey - h / 2);
    set(first + 2, ex + w / 6, ey - h / 2);
    set(first + 3, ex + w / 2, ey);
    set(first + 4, ex + w / 6, ey + h / 2);
    set(first + 5, ex - w / 6, ey + h / 2);
  };
  eye(36, cx - eyeGap * size / 2, cy - 0.15 * size);
  eye(42, cx + eyeGap * size / 2, cy - 0.15 * size);
  // Lips: the outer line from the left corner over the upper lip and back, then the inner.
  const double mx = cx, my = cy + 0.28 * size;
  for (int i = 0; i < 12; ++i) {
    const double t = pi + 2.0 * pi * i / 12.0;
    set(48 + i, mx + 0.18 * size * std::cos(t), my + 0.07 * size * std::sin(t));
  }
  for (int i = 0; i < 8; ++i) {
    const double t = pi + 2.0 * pi * i / 8.0;
    set(60 + i, mx + 0.12 * size * std::cos(t), my + 0.04 * size * std::sin(t));
  }
  return f;
}

}  // namespace facetest
