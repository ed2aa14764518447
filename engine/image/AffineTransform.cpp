// Affine matrix operations, nearlyEqual and the crop-and-rotation matrix.
#include "engine/image/AffineTransform.h"

#include <cmath>

namespace xkral {

bool nearlyEqual(float p, float q) {
  if (p == q) return true;
  const float diff = std::fabs(p - q);
  if (p == 0.0f || q == 0.0f || diff < 1.17549435e-38f) return false;
  return double(diff / (std::fabs(p) + std::fabs(q))) < 1e-8;
}

void AffineTransform2D::identity() { *this = AffineTransform2D{}; }

void AffineTransform2D::multiply(const AffineTransform2D& m) {
  const AffineTransform2D o = *this;
  a = o.a * m.a + o.b * m.c;
  b = o.a * m.b + o.b * m.d;
  c = o.c * m.a + o.d * m.c;
  d = o.c * m.b + o.d * m.d;
  tx = o.a * m.tx + o.b * m.ty + o.tx;
  ty = o.c * m.tx + o.d * m.ty + o.ty;
}

void AffineTransform2D::premultiply(const AffineTransform2D& m) {
  AffineTransform2D r = m;
  r.multiply(*this);
  *this = r;
}

void AffineTransform2D::translate(float dx, float dy) { multiply({1.0f, 0.0f, 0.0f, 1.0f, dx, dy}); }

void AffineTransform2D::scale(float sx, float sy) { multiply({sx, 0.0f, 0.0f, sy, 0.0f, 0.0f}); }

void AffineTransform2D::rotate(float theta) {
  const float cs = std::cos(theta);
  const float sn = std::sin(theta);
  multiply({cs, sn, -sn, cs, 0.0f, 0.0f});
}

bool AffineTransform2D::invert() {
  const float det = a * d - b * c;
  if (det == 0.0f) return false;
  const float k = float(1.0 / double(det));
  const float na = d * k;
  const float nb = -b * k;
  const float nc = -c * k;
  const float nd = a * k;
  const float ntx = -(na * tx + nb * ty);
  const float nty = -(nc * tx + nd * ty);
  a = na;
  b = nb;
  c = nc;
  d = nd;
  tx = ntx;
  ty = nty;
  return true;
}

Point2f AffineTransform2D::apply(Point2f p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }

bool CropRotation::equals(const CropRotation& o) const {
  return nearlyEqual(angle, o.angle) && x == o.x && y == o.y && width == o.width && height == o.height;
}

AffineTransform2D CropRotation::toMatrix() const {
  AffineTransform2D m;
  if (equals(CropRotation{})) return m;
  const float hw = float(double(width) * 0.5);
  const float hh = float(double(height) * 0.5);
  m.translate(hw, hh);
  m.rotate(-angle);
  m.translate(-hw, -hh);
  m.translate(float(-x), float(-y));
  return m;
}

}  // namespace xkral
