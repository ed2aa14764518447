// engine/face/FaceMasks.cpp: filled, feathered and combined face-region masks.
#include "engine/face/FaceMasks.h"

#include <algorithm>
#include <vector>

#include "engine/filters/BoxMean.h"

namespace xkral {

namespace {

// The working area of polygons feathered by r, clipped to the picture.
MaskArea workingArea(const PolygonList& polygons, int32_t r, _Size_int size) {
  bool any = false;
  for (const Polygon& p : polygons) any = any || !p.empty();
  if (!any) return {0, 0, 0, 0};
  // The bounds grow by r because the box mean spreads the filled shape that far; grownArea with
  // margin 0 then only clips.
  const _Rect_int b = polygonListBounds(polygons, r);
  return grownArea(b, 0, size);
}

// Renders polygons feathered by r into target, whose pixel (0, 0) lies at picture pixel
// origin; target must cover the polygons' working area in a picture of this size.
MaskArea renderInto(MaskImage& target, _Point_int origin, _Size_int picture, const PolygonList& polygons, int32_t r) {
  // renderShapes applies the same minimum when it sizes its plane. The two must agree, or the
  // drawing would reach past that plane.
  r = std::max(r, 1);
  const MaskArea area = workingArea(polygons, r, picture);
  if (areaEmpty(area)) return {0, 0, 0, 0};
  const _Size_int size{area.width, area.height};
  const MaskImagePtr filled = makeFilledPlane(size, 0.f);
  // All polygons of a shape are filled with the same 1 before the smoothing, so where they overlap
  // the mask does not grow stronger.
  for (const Polygon& p : polygons) {
    Polygon shifted = p;
    for (_Point_int& q : shifted) {
      q.x = truncToInt(double(q.x) - area.x);
      q.y = truncToInt(double(q.y) - area.y);
    }
    fillPolygon(filled->data, size.width, size.height, shifted, 1.f);
  }
  const MaskImagePtr feathered = ImagePlane::allocatePlane(size, kColourSpaceNone);
  boxMeanPlane(planeView(*feathered), planeView(*filled), r);
  parallelFor(size.height, [&](std::int64_t k) {
    const float* in = feathered->row(int32_t(k));
    // The area is in picture coordinates, while target may begin elsewhere, so its origin is taken
    // off first.
    float* out = target.row(area.y - origin.y + int32_t(k)) + (area.x - origin.x);
    // The larger value wins, so neighbouring faces do not add up past 1: 0.3 drawn over 0.6 leaves
    // 0.6.
    for (int32_t i = 0; i < size.width; ++i) out[i] = std::max(in[i], out[i]);
  });
  return area;
}

// The callback is a plain function pointer, so only lambdas without captures fit. Each face gets a
// feather radius from its own width, so faces of different sizes are softened in proportion.
std::vector<FeatheredShape> perFace(const FaceGeometryList& faces, double fraction,
                                    PolygonList (*polygons)(const FaceGeometry&)) {
  std::vector<FeatheredShape> shapes;
  for (const FaceGeometry& f : faces) shapes.push_back({polygons(f), featherRadius(f, fraction)});
  return shapes;
}

// clamp(face − 1.5 × excluded) over the face mask's area: 0 wherever the face mask is.
FaceMask faceLessScaled(const FaceMask& faceMask, const FaceMask& excluded) {
  if (faceMask.empty()) return {};
  FaceMask m = FaceMask::zero(faceMask.area);
  m.parts = faceMask.parts;
  // m first takes the excluded values, 0 where that mask does not reach, because
  // subtractScaledMask expects in m what is to be subtracted. A face value of 1 with 0.4 excluded
  // gives 0.4; from two thirds excluded upwards nothing remains.
  forEachPixelOf(m.area, [&](int32_t x, int32_t y) { m.at(x, y) = excluded.valueAt(x, y); });
  subtractScaledMask(m, faceMask);
  return m;
}

}  // namespace

MaskArea unionArea(const MaskArea& a, const MaskArea& b) {
  // An empty area is passed over, otherwise its corner would stretch the union. This lets
  // renderShapes start from an empty one.
  if (areaEmpty(a)) return b;
  if (areaEmpty(b)) return a;
  const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int32_t x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

MaskArea grownArea(const MaskArea& area, int32_t margin, _Size_int size) {
  // Only negative sizes are refused here. An area of zero size can still grow: {5, 5, 0, 0} with
  // margin 2 becomes {3, 3, 4, 4}.
  if (area.width < 0 || area.height < 0) return {0, 0, 0, 0};
  // The edges are worked out in 64 bits, so position, size and margin cannot overflow together.
  // With x = -3, width 10 and margin 2 the span -5 to 9 is clipped to 0 to 9.
  const int64_t x0 = std::max<int64_t>(0, int64_t(area.x) - margin);
  const int64_t y0 = std::max<int64_t>(0, int64_t(area.y) - margin);
  const int64_t x1 = std::min<int64_t>(size.width, int64_t(area.x) + area.width + margin);
  const int64_t y1 = std::min<int64_t>(size.height, int64_t(area.y) + area.height + margin);
  if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
  return {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

// Takes picture coordinates and gives 0 outside the area, so masks of different areas can be
// combined. Code that calls at() directly has to stay inside the area.
float FaceMask::valueAt(int32_t x, int32_t y) const {
  if (empty() || x < area.x || y < area.y || x >= area.x + area.width || y >= area.y + area.height) return 0.f;
  return at(x, y);
}

FaceMask FaceMask::zero(const MaskArea& area) {
  if (areaEmpty(area)) return {};
  // The whole area is entered as the one part; renderShapes replaces it with the areas it really
  // draws.
  return FaceMask{makeFilledPlane({area.width, area.height}, 0.f), area, {area}};
}

std::vector<MaskArea> disjointAreas(const std::vector<MaskArea>& parts, int32_t margin, _Size_int size) {
  std::vector<MaskArea> areas;
  for (const MaskArea& p : parts) {
    const MaskArea g = grownArea(p, margin, size);
    if (!areaEmpty(g)) areas.push_back(g);
  }
  auto overlap = [](const MaskArea& a, const MaskArea& b) {
    // Far edges are exclusive, so areas that only touch stay separate: 0 to 10 and 10 to 20 do not
    // overlap.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  };
  // A union can reach an area that was clear of both its halves, so the search starts again after
  // each merge. With spans 0-10, 20-30 and 8-22, the first and third become 0-22, which then meets
  // 20-30. Each merge shortens the list, so the loop ends.
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < areas.size() && !merged; ++i)
      for (std::size_t j = i + 1; j < areas.size(); ++j)
        if (overlap(areas[i], areas[j])) {
          areas[i] = unionArea(areas[i], areas[j]);
          areas.erase(areas.begin() + std::ptrdiff_t(j));
          merged = true;
          break;
        }
  }
  return areas;
}

MaskImagePtr fullSizeMask(const FaceMask& mask, _Size_int size) {
  MaskImagePtr full = makeFilledPlane(size, 0.f);
  // The mask's area is clipped to the requested size, so a smaller plane is not written past its
  // edges. An empty mask gives a plane of zeros.
  const MaskArea inside = grownArea(mask.area, 0, size);
  if (!mask.empty())
    forEachPixelOf(inside, [&](int32_t x, int32_t y) { full->at(x, y) = mask.at(x, y); });
  return full;
}

int32_t featherRadius(const FaceGeometry& face, double fraction) {
  // The product is truncated but never falls below 1: a face 16 wide with fraction 0.01 gives 0.16
  // and so radius 1.
  return std::max(1, truncToInt(fraction * face.bounds.width));
}

void fillPolygon(float* plane, int32_t width, int32_t height, const Polygon& polygon, float value) {
  const std::size_t n = polygon.size();
  if (!plane || n < 3 || width <= 0 || height <= 0) return;
  const _Rect_int b = polygonBounds(polygon);
  // Rows outside the plane are never visited; rows outside the polygon have no crossing.
  const int64_t first = std::max<int64_t>(0, int64_t(b.y) + 1);
  // The span starts one row below the smallest y, because the crossing rule leaves that row out. A
  // polygon from y = 10 to 14 fills rows 11 to 14.
  const int64_t last = std::min<int64_t>(height - 1, int64_t(b.y) + b.height);
  std::vector<int64_t> xs;
  xs.reserve(n);
  for (int64_t i = first; i <= last; ++i) {
    xs.clear();
    for (std::size_t j = 0; j < n; ++j) {
      const _Point_int& p = polygon[j];
      const _Point_int& q = polygon[j == 0 ? n - 1 : j - 1];
      // An edge counts its lower end but not its upper one. A corner where the outline carries on
      // downwards is thus counted once, and the number of crossings per row is even. Level edges
      // never match, which also keeps the division below from meeting zero.
      if ((p.y < i && i <= q.y) || (q.y < i && i <= p.y))
        xs.push_back(int64_t(p.x) + (int64_t(q.x) - p.x) * (i - p.y) / (int64_t(q.y) - p.y));
    }
    std::sort(xs.begin(), xs.end());
    float* row = plane + std::ptrdiff_t(i) * width;
    // Sorted crossings are taken in pairs, inside from the first to the second, so regions that
    // the outline covers twice stay unfilled.
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
      int64_t x1 = xs[k], x2 = xs[k + 1];
      // The crossings are sorted, so all later spans lie to the right of the plane too.
      if (x1 >= width) break;
      if (x2 <= 0) continue;
      x1 = std::max<int64_t>(x1, 0);
      x2 = std::min<int64_t>(x2, width);
      // The right end is exclusive. A rectangle with corners (2, 1) and (6, 4) fills columns 2 to
      // 5 in rows 2 to 4.
      std::fill(row + x1, row + x2, value);
    }
  }
}

MaskArea renderFeatheredPolygons(MaskImage& target, const PolygonList& polygons, int32_t r) {
  // The target is the whole picture here, hence origin (0, 0). Values already in it stay where
  // they are larger, so several calls can build up one mask.
  return renderInto(target, {0, 0}, target.size(), polygons, r);
}

MaskArea renderFeatheredPolygonPair(MaskImage& target, const PolygonPair& pair, int32_t r) {
  return renderInto(target, {0, 0}, target.size(), PolygonList{pair[0], pair[1]}, r);
}

FaceMask renderShapes(const std::vector<FeatheredShape>& shapes, _Size_int size) {
  MaskArea area{0, 0, 0, 0};
  // A first pass finds the area of all shapes, so the plane covers just that and not the whole
  // picture; the second pass draws into it.
  for (const FeatheredShape& s : shapes) area = unionArea(area, workingArea(s.polygons, std::max(s.radius, 1), size));
  FaceMask m = FaceMask::zero(area);
  if (m.empty()) return m;
  // Drops the whole area entered by zero(), so that parts lists only what was drawn. A shape with
  // nothing to draw adds no part.
  m.parts.clear();
  for (const FeatheredShape& s : shapes) {
    const MaskArea drawn = renderInto(*m.plane, {area.x, area.y}, size, s.polygons, s.radius);
    if (!areaEmpty(drawn)) m.parts.push_back(drawn);
  }
  return m;
}

FaceMask renderFaceMask(const FaceGeometryList& faces, _Size_int size) {
  return renderShapes(perFace(faces, 0.13, [](const FaceGeometry& f) { return PolygonList{f.contour}; }), size);
}

FaceMask buildFaceMask(const FaceList& faces, _Size_int size) {
  FaceGeometryList list;
  // Takes each face as it comes, without the checks of usableFaces.
  for (const FaceLandmarks& f : faces) list.push_back(buildFaceGeometry(f));
  return renderFaceMask(list, size);
}

FaceMask buildSkinMask(const FaceGeometryList& faces, const FaceMask& faceMask, _Size_int size) {
  // The radius is truncated: a face 200 wide gives 15 here, as the product falls just short of 16.
  const FaceMask excluded = renderShapes(perFace(faces, 0.079999998,
                                                 [](const FaceGeometry& f) {
                                                   const PolygonPair regions = eyeBrowRegions(f);
                                                   return PolygonList{scaledLipsPolygon(f), regions[0], regions[1]};
                                                 }),
                                         size);
  return faceLessScaled(faceMask, excluded);
}

FaceMask buildDarkCirclesMask(const FaceGeometryList& faces, _Size_int size) {
  return renderShapes(perFace(faces, 0.050000001,
                              [](const FaceGeometry& f) {
                                const PolygonPair eyes = eyePolygons(f);
                                // An eye with coinciding corners gives an empty polygon, which
                                // adds nothing to the area or the fill; the other eye is still
                                // drawn.
                                return PolygonList{underEyePolygon(eyes[0], eyeAxis(eyes[0])),
                                                   underEyePolygon(eyes[1], eyeAxis(eyes[1]))};
                              }),
                      size);
}

FaceMask buildEyebrowsMask(const FaceGeometryList& faces, _Size_int size) {
  return renderShapes(perFace(faces, 0.029999999,
                              [](const FaceGeometry& f) {
                                const PolygonPair brows = eyebrowPolylines(f);
                                // The face width sets the band's thickness. At 200 pixels it
                                // reaches 8 towards the eye and 4 away from it, before a feather
                                // of 5.
                                return PolygonList{eyebrowBand(brows[0], f.bounds.width),
                                                   eyebrowBand(brows[1], f.bounds.width)};
                              }),
                      size);
}

FaceMask buildEyesMask(const FaceGeometryList& faces, _Size_int size) {
  return renderShapes(perFace(faces, 0.02,
                              [](const FaceGeometry& f) {
                                const PolygonPair eyes = eyePolygons(f);
                                return PolygonList{eyes[0], eyes[1]};
                              }),
                      size);
}

FaceMask buildLipsMask(const FaceGeometryList& faces, _Size_int size) {
  FaceMask outer =
      renderShapes(perFace(faces, 0.025, [](const FaceGeometry& f) { return PolygonList{outerLipPolygon(f)}; }), size);
  const FaceMask inner =
      renderShapes(perFace(faces, 0.025, [](const FaceGeometry& f) { return PolygonList{innerLipPolygon(f)}; }), size);
  // Cuts the mouth opening out of the lips. Where outer is 1 and inner 0.3, 0.7 remains. The
  // result can only shrink, so the area and parts of outer still hold.
  multiplyByInverse(outer, inner);
  return outer;
}

FaceMask buildTeethMask(const FaceGeometryList& faces, _Size_int size) {
  // The same polygon as the inner lips in buildLipsMask but with a narrower feather, so less of
  // the mask spills onto the lips.
  return renderShapes(
      perFace(faces, 0.0099999998, [](const FaceGeometry& f) { return PolygonList{innerLipPolygon(f)}; }), size);
}

FaceMask buildEyesSharpenMask(const FaceGeometryList& faces, _Size_int size) {
  return renderShapes(perFace(faces, 0.039999999,
                              [](const FaceGeometry& f) {
                                const PolygonPair eyes = eyePolygons(f);
                                return PolygonList{eyesSharpenPolygon(eyes[0]), eyesSharpenPolygon(eyes[1])};
                              }),
                      size);
}

FaceMask buildRedSkinMask(const FaceGeometryList& faces, const FaceMask& faceMask, _Size_int size) {
  const FaceMask mouth = renderShapes(perFace(faces, 0.079999998,
                                              [](const FaceGeometry& f) {
                                                Polygon lips = outerLipPolygon(f);
                                                const _Point_int c = pointsCentroid(lips);
                                                for (_Point_int& p : lips) {
                                                  // The same as c + 1.5 * (p - c), a scaling about the
                                                  // centroid: with c = 100 a point at 110 moves to
                                                  // 115.
                                                  p.x = truncToInt(1.5 * p.x - 0.5 * c.x);
                                                  p.y = truncToInt(1.5 * p.y - 0.5 * c.y);
                                                }
                                                return PolygonList{lips};
                                              }),
                                      size);
  return faceLessScaled(faceMask, mouth);
}

void subtractScaledMask(FaceMask& m, const FaceMask& a) {
  if (m.empty()) return;
  forEachPixelOf(m.area, [&](int32_t x, int32_t y) {
    // m goes in as the mask to subtract and comes out as the result, so its old content is lost.
    // Where a does not reach, the result is 0.
    m.at(x, y) = std::clamp(a.valueAt(x, y) - 1.5f * m.at(x, y), 0.f, 1.f);
  });
}

void multiplyByInverse(FaceMask& m, const FaceMask& n) {
  if (m.empty()) return;
  forEachPixelOf(m.area, [&](int32_t x, int32_t y) { m.at(x, y) = float((1.0 - double(n.valueAt(x, y))) * m.at(x, y)); });
}

void paintMaskOverlay(ImageRGB& image, const PixelRGB<float>& colour, const FaceMask& mask) {
  if (mask.empty()) return;
  // The area is clipped to the image first, since at() is used on both without a range check here.
  forEachPixelOf(grownArea(mask.area, 0, image.size()), [&](int32_t x, int32_t y) {
    const float m = mask.at(x, y);
    PixelRGB<float>& p = image.at(x, y);
    p.r += (colour.r - p.r) * m;
    p.g += (colour.g - p.g) * m;
    p.b += (colour.b - p.b) * m;
  });
}

void blendByMask(const ImageRGB& a, ImageRGB& out, const ImageRGB& b, _Point_int bOrigin, const FaceMask& mask,
                 float amount) {
  if (mask.empty()) return;
  // Only pixels covered by both the mask and b are blended; b may be a cut-out whose corner lies
  // at bOrigin in the picture. All other pixels of out stay as they are, so the caller has to have
  // filled them.
  const int64_t x0 = std::max<int64_t>(mask.area.x, bOrigin.x), y0 = std::max<int64_t>(mask.area.y, bOrigin.y);
  const int64_t x1 = std::min<int64_t>(int64_t(mask.area.x) + mask.area.width, int64_t(bOrigin.x) + b.width);
  const int64_t y1 = std::min<int64_t>(int64_t(mask.area.y) + mask.area.height, int64_t(bOrigin.y) + b.height);
  if (x1 <= x0 || y1 <= y0) return;
  const MaskArea both = grownArea({int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)}, 0, out.size());
  forEachPixelOf(both, [&](int32_t x, int32_t y) {
    // The weight is not clamped: an amount above 1 can carry the colour past b. With 0.2 in a, 0.8
    // in b, amount 0.5 and mask 0.5 the weight is 0.25 and the result 0.35.
    const float k = amount * mask.at(x, y);
    const PixelRGB<float>& s = a.at(x, y);
    const PixelRGB<float>& t = b.at(x - bOrigin.x, y - bOrigin.y);
    out.at(x, y) = {s.r + (t.r - s.r) * k, s.g + (t.g - s.g) * k, s.b + (t.b - s.b) * k};
  });
}

}  // namespace xkral
