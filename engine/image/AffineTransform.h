#pragma once
// The 2 × 3 float matrix of warps, crop rotation and lens correction, the relative float
// comparison of the engine's settings comparisons, and the crop-and-rotation record.
#include <cstdint>

namespace xkral {

struct Point2f {
  float x;
  float y;
};

/** True when p and q are equal, or differ relatively by less than 1e-8 (neither being 0 and
 *  their difference being at least the smallest normal float). NaN equals nothing. */
bool nearlyEqual(float p, float q);

/** (x, y) maps to (a·x + b·y + tx, c·x + d·y + ty). this × m applies m first. */
struct AffineTransform2D {
  float a = 1.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 1.0f;
  float tx = 0.0f;
  float ty = 0.0f;

  void identity();
  /** this = this × m. */
  void multiply(const AffineTransform2D& m);
  /** this = m × this. */
  void premultiply(const AffineTransform2D& m);
  void translate(float dx, float dy);
  void scale(float sx, float sy);
  /** this = this × {cos θ, sin θ, −sin θ, cos θ, 0, 0}. */
  void rotate(float theta);
  /** False, with the matrix unchanged, when the determinant is exactly 0. */
  bool invert();
  Point2f apply(Point2f p) const;
};

/** Crop rectangle of a render in source pixels and a rotation about the crop's centre; the
 *  all-zero default means no crop and no rotation. */
struct CropRotation {
  float angle = 0.0f;  // radians
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  /** nearlyEqual angles and equal rectangles. */
  bool equals(const CropRotation& other) const;
  /** Source pixels → crop pixels: origin to (0, 0), rotated by −angle about the centre. */
  AffineTransform2D toMatrix() const;
};

}  // namespace xkral
