// engine/face/FaceMasks.h: soft single-channel masks of face regions, and the pixel passes
// that combine and apply them.
//
// A region polygon is filled with 1 into a plane of its clipped working area (its bounds
// grown by the feather radius), box-averaged with that radius and merged into the mask by
// the maximum, so overlapping faces combine in a fixed order. Radii are fixed fractions of
// the face width w (its bounds width), at least 1.
//
// A face mask holds only the part of the picture its regions reach (its area); everywhere
// else it is 0. Nothing outside the picture is ever drawn: a polygon that lies wholly
// outside draws nothing, one across the border is filled inside it only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/face/FaceGeometry.h"
#include "engine/image/ImageData.h"

namespace xkral {

/** A rectangle of the picture (clipped to it; empty: nothing). */
using MaskArea = _Rect_int;

inline bool areaEmpty(const MaskArea& a) { return a.width <= 0 || a.height <= 0; }
/** The smallest rectangle holding both (an empty one adds nothing). */
MaskArea unionArea(const MaskArea& a, const MaskArea& b);
/** area grown by margin on every side and clipped to size. */
MaskArea grownArea(const MaskArea& area, int32_t margin, _Size_int size);

/** A mask of a picture: values in 0 … 1 over area, 0 elsewhere. */
struct FaceMask {
  MaskImagePtr plane;  // area.width × area.height values; empty when the area is
  MaskArea area{0, 0, 0, 0};
  std::vector<MaskArea> parts;  // the areas of its shapes (of each face), inside area

  bool empty() const { return !plane || areaEmpty(area); }
  /** Value at picture pixel (x, y), which must lie inside the area. */
  float at(int32_t x, int32_t y) const { return plane->at(x - area.x, y - area.y); }
  float& at(int32_t x, int32_t y) { return plane->at(x - area.x, y - area.y); }
  /** Value at any picture pixel (0 outside the area). */
  float valueAt(int32_t x, int32_t y) const;
  /** A zero mask over area, of one part. */
  static FaceMask zero(const MaskArea& area);
};

/** The parts grown by margin and clipped to size, overlapping ones merged until no two
 *  overlap: rectangles that can be worked on one by one, each seeing all it needs. */
std::vector<MaskArea> disjointAreas(const std::vector<MaskArea>& parts, int32_t margin, _Size_int size);

/** The mask as a plane of the picture's size (colour space 7). */
MaskImagePtr fullSizeMask(const FaceMask& mask, _Size_int size);

/** max(1, trunc(fraction × faceWidth)). */
int32_t featherRadius(const FaceGeometry& face, double fraction);

/** Even-odd scan-line fill of polygon with value into the plane: a row i takes the crossings
 *  of the edges with one end strictly above i and the other at or below it, x interpolated in
 *  integers, and fills the spans between pairs, clipped to the plane. */
void fillPolygon(float* plane, int32_t width, int32_t height, const Polygon& polygon, float value);

/** Fills the polygons into a plane of their clipped working area, box-averages it with
 *  radius r (at least 1) and merges it into the picture-sized target by the maximum. Returns
 *  the area drawn (empty when the working area lies outside the target). */
MaskArea renderFeatheredPolygons(MaskImage& target, const PolygonList& polygons, int32_t r);
MaskArea renderFeatheredPolygonPair(MaskImage& target, const PolygonPair& pair, int32_t r);

/** Polygons feathered by one radius. */
struct FeatheredShape {
  PolygonList polygons;
  int32_t radius = 1;
};
/** The shapes rendered in order into one mask of a picture of this size. */
FaceMask renderShapes(const std::vector<FeatheredShape>& shapes, _Size_int size);

/** Each face's contour feathered by 0.13 w. */
FaceMask renderFaceMask(const FaceGeometryList& faces, _Size_int size);
/** The face mask of mapped landmarks, every face used. */
FaceMask buildFaceMask(const FaceList& faces, _Size_int size);
/** The face mask less 1.5 times the feathered (0.08 w) lips and eye-and-brow regions. */
FaceMask buildSkinMask(const FaceGeometryList& faces, const FaceMask& faceMask, _Size_int size);
/** The two under-eye crescents of each face, feathered by 0.05 w. */
FaceMask buildDarkCirclesMask(const FaceGeometryList& faces, _Size_int size);
/** The two eyebrow bands of each face, feathered by 0.03 w. */
FaceMask buildEyebrowsMask(const FaceGeometryList& faces, _Size_int size);
/** The eye polygons of each face, feathered by 0.02 w. */
FaceMask buildEyesMask(const FaceGeometryList& faces, _Size_int size);
/** The outer lips (feathered by 0.025 w) less the inner lips (the same feather). */
FaceMask buildLipsMask(const FaceGeometryList& faces, _Size_int size);
/** The inner lips of each face, feathered by 0.01 w. */
FaceMask buildTeethMask(const FaceGeometryList& faces, _Size_int size);
/** The widened eye areas of each face, feathered by 0.04 w. */
FaceMask buildEyesSharpenMask(const FaceGeometryList& faces, _Size_int size);
/** The face mask less 1.5 times the lips enlarged 1.5 times about their centre (feathered by
 *  0.08 w): the face without the mouth. */
FaceMask buildRedSkinMask(const FaceGeometryList& faces, const FaceMask& faceMask, _Size_int size);

/** m = clamp(a − 1.5 m) over m's area. */
void subtractScaledMask(FaceMask& m, const FaceMask& a);
/** m = (1 − n) × m over m's area. */
void multiplyByInverse(FaceMask& m, const FaceMask& n);
/** Each channel v = v + (colour − v) × mask. */
void paintMaskOverlay(ImageRGB& image, const PixelRGB<float>& colour, const FaceMask& mask);
/** out = a + (b − a) × amount × mask per channel where b lies: b is a part of the picture
 *  whose pixel (0, 0) lies at picture pixel bOrigin; out may be a. */
void blendByMask(const ImageRGB& a, ImageRGB& out, const ImageRGB& b, _Point_int bOrigin, const FaceMask& mask,
                 float amount);

/** Runs fn(x, y) for every pixel of the area, rows in parallel. */
template <class Fn>
void forEachPixelOf(const MaskArea& area, const Fn& fn);

}  // namespace xkral

#include "engine/parallel/Parallel.h"

namespace xkral {

template <class Fn>
void forEachPixelOf(const MaskArea& area, const Fn& fn) {
  if (areaEmpty(area)) return;
  parallelFor(area.height, [&](std::int64_t k) {
    const int32_t y = area.y + int32_t(k);
    for (int32_t x = area.x; x < area.x + area.width; ++x) fn(x, y);
  });
}

}  // namespace xkral
