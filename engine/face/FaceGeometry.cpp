// engine/face/FaceGeometry.cpp: the per-face record, its region polygons and the landmark
// mapping into a render's grid.
#include "engine/face/FaceGeometry.h"

#include <algorithm>
#include <cmath>

#include <spdlog/fmt/fmt.h>

#include "engine/core/Log.h"

namespace xkral {

namespace {

constexpr float kPi = 3.14159265358979323846f;

struct MeanPoint {
  int32_t x;
  int32_t y;
};

// Integer mean of landmarks [first, last], as the boxes and the angle use it.
MeanPoint landmarkMean(const FaceLandmarks& p, int first, int last) {
  // The sums are 64-bit, so adding up large coordinates cannot overflow. The division drops the
  // fraction toward zero: a sum of 605 over 6 points gives 100.
  int64_t sx = 0, sy = 0;
  for (int i = first; i <= last; ++i) {
    sx += p[std::size_t(i)].x;
    sy += p[std::size_t(i)].y;
  }
  const int64_t n = last - first + 1;
  return {int32_t(sx / n), int32_t(sy / n)};
}

// Corner and side are truncated separately from the unrounded side, so the square can sit a
// fraction of a pixel off centre. Mean (100, 80) with side 25.6 gives x = 87 (from 87.2), y = 67
// (from 67.2) and a side of 25.
_Rect_int squareAbout(MeanPoint m, float side) {
  const int32_t s = truncToInt(side);
  return _Rect_int{truncToInt(double(float(m.x) - side * 0.5f)), truncToInt(double(float(m.y) - side * 0.5f)), s, s};
}

// Both ends are included, so 36 to 41 gives six points. The indices are not checked; callers pass
// fixed landmark numbers with first not above last.
Polygon landmarkRange(const FaceGeometry& face, int first, int last) {
  Polygon p;
  p.reserve(std::size_t(last - first + 1));
  for (int i = first; i <= last; ++i) p.push_back(face.landmarks[std::size_t(i)]);
  return p;
}

}  // namespace

int32_t truncToInt(double v) {
  constexpr double kLimit = 1073741824.0;  // 2^30: sums of two coordinates still fit an int
  // Only NaN differs from itself. The test has to come before the clamp, which would hand NaN
  // through to the cast.
  if (!(v == v)) return 0;
  return int32_t(std::clamp(v, -kLimit, kLimit));
}

void initFaceGeometry(FaceGeometry& face, const FaceLandmarks& landmarks) {
  face.landmarks = landmarks;
  face.jaw.assign(landmarks.begin(), landmarks.begin() + 17);
  // The arc starts at landmark 16 and ends at landmark 0, so appending the jaw from 0 to 16 closes
  // the outline without a crossing. The result has 11 + 17 = 28 points, and cheekOutline relies on
  // exactly these positions.
  face.contour = ellipseArc(landmarks[0], landmarks[16], 1.25f);
  face.contour.insert(face.contour.end(), face.jaw.begin(), face.jaw.end());

  face.bounds = polygonBounds(Polygon(landmarks.begin(), landmarks.end()));

  // The boxes scale with the larger side of the bounds, so a face of 200 x 240 pixels gets eye
  // squares of 24 and a mouth square of 96.
  const int32_t larger = std::max(face.bounds.width, face.bounds.height);
  const float eyeSide = float(double(larger) * 0.1);
  const MeanPoint eye1 = landmarkMean(landmarks, 36, 41);
  const MeanPoint eye2 = landmarkMean(landmarks, 42, 47);
  face.eyeBox1 = squareAbout(eye1, eyeSide);
  face.eyeBox2 = squareAbout(eye2, eyeSide);
  face.mouthBox = squareAbout(landmarkMean(landmarks, 48, 59), float(double(larger) * 0.40000001));
  // With y pointing down, the angle is positive when the second eye lies lower: 60 to the right
  // and 60 down gives a quarter of pi. A level eye line gives 0.
  face.angle = float(std::atan2(double(eye2.y - eye1.y), double(eye2.x - eye1.x)));
}

FaceGeometry buildFaceGeometry(const FaceLandmarks& landmarks) {
  FaceGeometry face;
  initFaceGeometry(face, landmarks);
  return face;
}

Polygon ellipseArc(_Point_int a, _Point_int b, float ratio) {
  const float ax = float(a.x), ay = float(a.y);
  const float dx = float(b.x) - ax, dy = float(b.y) - ay;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A zero length would be divided by below. Eleven points are returned here as well, so a contour
  // built on the arc keeps its 28 points.
  if (!(length > 0.f)) return Polygon(11, a);
  const float inv = float(1.0 / double(length));
  const float ux = dx * inv, uy = dy * inv;
  const float mx = (ax + float(b.x)) * 0.5f, my = (ay + float(b.y)) * 0.5f;
  const float semiAlong = length * 0.5f;
  const float semiAcross = semiAlong * ratio;
  Polygon arc(11);
  // Steps of a tenth of pi run from b (i = 0) over the top of the bulge (i = 5) to a (i = 10). For
  // a = (0, 100), b = (100, 100) and ratio 1.25 the half axes are 50 and 62.5, so the top lies at
  // y = 37 (from 37.5). Ratio -0.95 puts it below the segment, at 147.
  for (int i = 0; i <= 10; ++i) {
    const float t = float(i) * kPi * 0.1f;
    const float c = std::cos(t), s = std::sin(t);
    arc[std::size_t(i)] = _Point_int{truncToInt(semiAlong * c * ux + mx + semiAcross * s * uy),
                                     truncToInt(semiAlong * c * uy + my - semiAcross * s * ux)};
  }
  return arc;
}

_Point_int pointsCentroid(const Polygon& points) {
  // Guards the division by the count; scalePolygonPoints can get here with nothing picked.
  if (points.empty()) return {0, 0};
  int64_t sx = 0, sy = 0;
  for (const _Point_int& p : points) {
    sx += p.x;
    sy += p.y;
  }
  const auto n = int64_t(points.size());
  return {int32_t(sx / n), int32_t(sy / n)};
}

void scalePointsAboutCentroid(Polygon& points, float fx, float fy) {
  const _Point_int m = pointsCentroid(points);
  // Scaling about m is p * f + (1 - f) * m, so the constant part is worked out once. With m = 100
  // and f = 2 the offset is -100, and a point at 110 moves to 120.
  const float ox = float((1.0 - double(fx)) * m.x), oy = float((1.0 - double(fy)) * m.y);
  for (_Point_int& p : points) {
    p.x = truncToInt(float(p.x) * fx + ox);
    p.y = truncToInt(float(p.y) * fy + oy);
  }
}

// The centroid is that of the listed points alone, so the rest of the polygon neither moves nor
// influences the result. Indices outside the polygon are skipped.
void scalePolygonPoints(Polygon& polygon, std::initializer_list<int> indices, float fx, float fy) {
  Polygon picked;
  for (int i : indices)
    if (i >= 0 && std::size_t(i) < polygon.size()) picked.push_back(polygon[std::size_t(i)]);
  scalePointsAboutCentroid(picked, fx, fy);
  // The write-back repeats the range test of the first loop, in the same order, so k stays in step
  // with picked. Changing one test without the other would put points in the wrong places.
  std::size_t k = 0;
  for (int i : indices)
    if (i >= 0 && std::size_t(i) < polygon.size()) polygon[std::size_t(i)] = picked[k++];
}

_Rect_int polygonBounds(const Polygon& polygon) {
  if (polygon.empty()) return {0, 0, 0, 0};
  int32_t minX = polygon[0].x, maxX = minX, minY = polygon[0].y, maxY = minY;
  for (const _Point_int& p : polygon) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // The differences are taken in double, so coordinates far apart cannot overflow an int. Points
  // from x = 10 to x = 14 have width 4, and a single point has width 0.
  return {minX, minY, truncToInt(double(maxX) - minX), truncToInt(double(maxY) - minY)};
}

_Rect_int polygonListBounds(const PolygonList& polygons, int32_t margin) {
  bool any = false;
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const Polygon& p : polygons) {
    // An empty polygon has bounds {0, 0, 0, 0}, which would pull the union to the picture's
    // origin, so it is left out.
    if (p.empty()) continue;
    const _Rect_int b = polygonBounds(p);
    if (!any) {
      x0 = b.x, y0 = b.y, x1 = int64_t(b.x) + b.width, y1 = int64_t(b.y) + b.height;
      any = true;
    } else {
      x0 = std::min<int64_t>(x0, b.x);
      y0 = std::min<int64_t>(y0, b.y);
      x1 = std::max<int64_t>(x1, int64_t(b.x) + b.width);
      y1 = std::max<int64_t>(y1, int64_t(b.y) + b.height);
    }
  }
  if (!any) return {0, 0, 0, 0};
  // The margin is taken off the corner once and added to the size twice: x = 10 and width 4 with
  // margin 3 become x = 7 and width 10.
  return {truncToInt(double(x0 - margin)), truncToInt(double(y0 - margin)), truncToInt(double(x1 - x0 + 2 * margin)),
          truncToInt(double(y1 - y0 + 2 * margin))};
}

_Rect_int polygonPairBounds(const PolygonPair& pair, int32_t margin) {
  return polygonListBounds(PolygonList{pair[0], pair[1]}, margin);
}

EyeAxis eyeAxis(const Polygon& eye) {
  EyeAxis axis;
  // With too few points the axis keeps its zero length, which underEyePolygon answers with an
  // empty polygon.
  if (eye.size() < 4) return axis;
  axis.a = eye[0];
  axis.b = eye[3];
  // Both differences are held to 2^30, so the sum of their squares stays within 2^61 and fits the
  // 64-bit integer below. Corners (10, 20) and (40, 60) give 30 and 40, length 50 and midpoint
  // (25, 40).
  axis.dx = truncToInt(double(axis.b.x) - axis.a.x);
  axis.dy = truncToInt(double(axis.b.y) - axis.a.y);
  const int64_t squared = int64_t(axis.dx) * axis.dx + int64_t(axis.dy) * axis.dy;
  axis.length = std::sqrt(float(squared));
  axis.midX = truncToInt((double(axis.a.x) + axis.b.x) * 0.5);
  axis.midY = truncToInt((double(axis.a.y) + axis.b.y) * 0.5);
  return axis;
}

PolygonPair eyePolygons(const FaceGeometry& face) {
  return {landmarkRange(face, 36, 41), landmarkRange(face, 42, 47)};
}

PolygonPair eyebrowPolylines(const FaceGeometry& face) {
  return {landmarkRange(face, 17, 21), landmarkRange(face, 22, 26)};
}

Polygon outerLipPolygon(const FaceGeometry& face) { return landmarkRange(face, 48, 59); }
Polygon innerLipPolygon(const FaceGeometry& face) { return landmarkRange(face, 60, 67); }

Polygon scaledLipsPolygon(const FaceGeometry& face) {
  Polygon lips = outerLipPolygon(face);
  const _Point_int m = pointsCentroid(lips);
  // The factor is 1 - 1.2, which keeps the centroid in place. With the centroid at 100 a point at
  // 112 goes to 114 (from 134.4 - 20).
  const float ox = float(m.x * -0.20000004768371582), oy = float(m.y * -0.20000004768371582);
  for (_Point_int& p : lips) {
    p.x = truncToInt(float(p.x) * 1.2f + ox);
    p.y = truncToInt(float(p.y) * 1.2f + oy);
  }
  return lips;
}

PolygonPair eyeBrowRegions(const FaceGeometry& face) {
  const PolygonPair brows = eyebrowPolylines(face);
  const PolygonPair eyes = eyePolygons(face);
  const float sa = std::sin(face.angle), ca = std::cos(face.angle);
  PolygonPair regions;
  for (int side = 0; side < 2; ++side) {
    const Polygon& brow = brows[std::size_t(side)];
    // The extent is the horizontal distance between the eyebrow's end points, not its length along
    // the curve.
    const float lift = float(double(std::abs(int64_t(brow.back().x) - brow.front().x)) * 0.1);
    // The shift is (sin, -cos) times lift, at right angles to the eye line, so a tilted face has
    // its eyebrows raised along its own upward direction. At angle 0 an eyebrow 60 wide moves by
    // (0, -6).
    const int32_t mx = -truncToInt(-sa * lift), my = -truncToInt(ca * lift);
    Polygon region;
    for (const _Point_int& p : brow) region.push_back({truncToInt(double(p.x) + mx), truncToInt(double(p.y) + my)});

    Polygon eye = eyes[std::size_t(side)];
    const _Point_int m = pointsCentroid(eye);
    // The factor is 1 - 2.4, so the enlarged eye keeps its centroid.
    const float ox = float(m.x * -1.4000000953674316), oy = float(m.y * -1.4000000953674316);
    for (_Point_int& p : eye) {
      p.x = truncToInt(float(p.x) * 2.4f + ox);
      p.y = truncToInt(float(p.y) * 2.4f + oy);
    }
    // The eyebrow was added from its first to its last point, so the lid has to run back: corner
    // 3, lower lid 4 and 5, corner 0. Another order would make the outline cross itself.
    region.push_back(eye[3]);
    region.push_back(eye[4]);
    region.push_back(eye[5]);
    region.push_back(eye[0]);
    regions[std::size_t(side)] = std::move(region);
  }
  return regions;
}

Polygon underEyePolygon(const Polygon& eye, const EyeAxis& axis) {
  // Corners that coincide give no direction to stretch along.
  if (eye.size() < 6 || !(axis.length > 0.f)) return {};
  // The negative ratio turns the bulge downwards. The arc runs from corner 3 to corner 0, and for
  // six points the next two lines add points 5 and 4, which lead back along the lower lid to
  // corner 3. This gives 13 points in all.
  Polygon poly = ellipseArc(eye[0], eye[3], -0.95f);
  const std::size_t half = eye.size() / 2;
  poly.push_back(eye[half + 2]);
  poly.push_back(eye[half + 1]);

  const float k = float(1.0 / double(axis.length));
  const float ca = float(axis.dx) * k, sa = float(axis.dy) * k;
  const float down = axis.length * 0.17f;
  // Each point is taken into the axis frame (u along, v across), stretched there, turned back and
  // then moved down. The position is truncated before the move and again after it. For a level eye
  // 40 long at height 100, a point at y = 110 goes to 115 and, with 6.8 added, to 121. The axis
  // must belong to this eye, as its midpoint is the origin.
  for (_Point_int& p : poly) {
    const float gx = float(p.x - axis.midX), gy = float(p.y - axis.midY);
    const float u = (gy * sa + gx * ca) * 1.3f;
    const float v = gx * sa * -1.5f - gy * -ca * 1.5f;
    const int32_t x1 = truncToInt(u * ca + float(axis.midX) - v * sa);
    const int32_t y1 = truncToInt(u * sa + float(axis.midY) + v * ca);
    p.x = truncToInt(float(x1) - sa * down);
    p.y = truncToInt(float(y1) + ca * down);
  }
  return poly;
}

Polygon eyebrowBand(const Polygon& brow, int32_t faceWidth) {
  const std::size_t n = brow.size();
  if (n < 2) return {};
  const float m = float(double(faceWidth) * 0.02);
  struct Vec {
    float x, y;
  };
  // Turns the segment from p to q by a quarter and gives it length 1. For an eyebrow running left
  // to right this points down, towards the eye.
  auto normal = [](const _Point_int& p, const _Point_int& q) {
    const float dx = float(q.x - p.x), dy = float(q.y - p.y);
    const float len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0.f)) return Vec{0.f, 0.f};  // a repeated point adds no direction
    return Vec{-dy / len, dx / len};
  };
  std::vector<Vec> dir(n);
  dir[0] = normal(brow[0], brow[1]);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const Vec a = normal(brow[i - 1], brow[i]), b = normal(brow[i], brow[i + 1]);
    // Adding the normals of both neighbouring segments gives the direction halfway between them,
    // so the band bends smoothly at inner points. The end points have one segment each.
    dir[i] = {a.x + b.x, a.y + b.y};
  }
  const Vec last = normal(brow[n - 2], brow[n - 1]);
  dir[n - 1] = {2.f * last.x, 2.f * last.y};
  for (Vec& d : dir) {
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    // The lengths, including the doubled last one, are evened out here. A zero direction stays
    // zero, and both band points then fall on the eyebrow point itself.
    if (len > 0.f) d = {d.x / len, d.y / len};
  }
  Polygon band(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const float px = float(brow[i].x), py = float(brow[i].y);
    // The eye side is stored in reverse and the far side forwards, so the outline goes round once
    // without crossing. With five points and a face width of 200, m is 4: on a level eyebrow point
    // 0 gives index 4, 8 pixels lower, and index 5, 4 pixels higher.
    band[n - 1 - i] = {truncToInt(px + 2.f * m * dir[i].x), truncToInt(py + 2.f * m * dir[i].y)};
    band[n + i] = {truncToInt(px - m * dir[i].x), truncToInt(py - m * dir[i].y)};
  }
  return band;
}

Polygon eyesSharpenPolygon(const Polygon& eye) {
  Polygon p = eye;
  // Lids and corners are separate index sets, each scaled about its own centroid, so neither call
  // affects the other. Corners at x = 100 and 140 move to 80 and 160.
  scalePolygonPoints(p, {1, 2, 4, 5}, 2.3f, 3.0f);
  scalePolygonPoints(p, {0, 3}, 2.0f, 2.0f);
  return p;
}

Polygon cheekOutline(const FaceGeometry& face) {
  const Polygon& c = face.contour;
  // The indices below assume the 11 arc points followed by the 17 jaw points. A record that
  // initFaceGeometry has not filled has an empty contour and gives an empty outline.
  if (c.size() < 28) return {};
  Polygon o;
  for (std::size_t i = c.size() - 4; i < c.size(); ++i) o.push_back(c[i]);
  for (std::size_t i = 0; i < 3; ++i) o.push_back(c[i]);
  // Indices 8 to 10 are the end of the arc and 11 to 14 are landmarks 0 to 3.
  for (std::size_t i = 8; i <= 14; ++i) o.push_back(c[i]);
  return o;
}

FaceList mapFaceLandmarks(const FaceList& faces, _Size_int detection, _Size_int render, _Rect_int photo,
                          _Rect_int region) {
  const bool whole = isWholeImage(region) || sameRect(region, photo);
  // Nothing to convert, so the landmarks come back exactly as found, without passing through the
  // truncation below.
  if (whole && sameSize(detection, render)) return faces;
  if (render.width <= 0 || detection.width <= 0) return {};

  double scale = 0.0;  // render pixels per detection pixel
  int32_t shiftX = 0, shiftY = 0;
  if (whole) {
    scale = double(float(render.width) / float(detection.width));
  } else {
    if (region.width <= 0 || photo.width <= 0) return {};
    // The width the whole photo has at render scale.
    const double s = double(photo.width) * render.width / region.width;
    // For a photo 4000 wide, a region at x = 1000 of width 2000, a render 1000 wide and a
    // detection 800 wide, s is 2000, the scale 2.5 and shiftX 500. A landmark at 400 becomes 1000
    // - 500 = 500, the middle of the render.
    scale = s / detection.width;
    shiftX = truncToInt(region.x * (s / photo.width));
    shiftY = truncToInt(region.y * (s / photo.width));
  }
  FaceList mapped = faces;
  for (FaceLandmarks& f : mapped)
    for (_Point_int& p : f) {
      // The scaled position is truncated before the whole-pixel shift is taken off, so a landmark
      // rounds the same way whichever region is shown at that scale.
      p.x = truncToInt(double(truncToInt(p.x * scale)) - shiftX);
      p.y = truncToInt(double(truncToInt(p.y * scale)) - shiftY);
    }
  return mapped;
}

std::string faceProblem(const FaceLandmarks& f, _Size_int image) {
  const FaceGeometry g = buildFaceGeometry(f);
  const _Rect_int& b = g.bounds;
  if (b.width < kMinFaceSide || b.height < kMinFaceSide)
    return fmt::format("too small ({} x {} pixels)", b.width, b.height);
  // A face that just touches the edge still counts as inside: a right edge at x = 0 passes, one at
  // -1 does not.
  if (int64_t(b.x) + b.width < 0 || int64_t(b.y) + b.height < 0 || b.x >= image.width || b.y >= image.height)
    return "outside the picture";

  // The face's own frame: u along the line from the first eye's centre to the second's, v
  // across it, downwards on an upright face.
  auto mean = [&](int first, int last) {
    double x = 0, y = 0;
    for (int i = first; i <= last; ++i) {
      x += f[std::size_t(i)].x;
      y += f[std::size_t(i)].y;
    }
    return std::array<double, 2>{x / (last - first + 1), y / (last - first + 1)};
  };
  const auto e1 = mean(36, 41), e2 = mean(42, 47);
  const double ex = e2[0] - e1[0], ey = e2[1] - e1[1];
  const double d = std::hypot(ex, ey);
  // This has to come before the division by d, and it keeps the frame from resting on a distance
  // of a pixel or so.
  if (d < 2.0) return "its eyes coincide";
  const double ux = ex / d, uy = ey / d;
  const double ox = (e1[0] + e2[0]) * 0.5, oy = (e1[1] + e2[1]) * 0.5;
  // The frame turns with the eye line, so the tests below judge a tilted face like an upright one.
  auto u = [&](double x, double y) { return (x - ox) * ux + (y - oy) * uy; };
  auto v = [&](double x, double y) { return -(x - ox) * uy + (y - oy) * ux; };
  auto uOf = [&](int i) { return u(f[std::size_t(i)].x, f[std::size_t(i)].y); };
  auto vOf = [&](int i) { return v(f[std::size_t(i)].x, f[std::size_t(i)].y); };

  const double half = d * 0.5;  // |u| of each eye centre
  // With eyes 60 apart, landmark 0 must lie beyond -30 and landmark 16 beyond +30 along the eye
  // line.
  if (!(uOf(0) < -half && uOf(16) > half)) return "its landmarks fold over (the jaw ends inside the eyes)";
  if (!(uOf(36) < uOf(39) && uOf(42) < uOf(45))) return "its landmarks fold over (eye corners reversed)";
  const auto brow1 = mean(17, 21), brow2 = mean(22, 26), mouth = mean(48, 59);
  if (!(v(brow1[0], brow1[1]) < 0.0 && v(brow2[0], brow2[1]) < 0.0))
    return "its landmarks fold over (eyebrows below the eyes)";
  const double mouthV = v(mouth[0], mouth[1]);
  // The limits grow with the eye distance: for eyes 60 apart the mouth has to be more than 18
  // below them, and the chin lower still.
  if (!(mouthV > 0.3 * d && vOf(8) > mouthV)) return "its landmarks fold over (mouth or chin out of place)";
  // Along the jaw the points move from one ear to the other; a fold turns back.
  double back = 0.0;
  // Adds up only the steps that go backwards, so small jitter is tolerated: with eyes 60 apart up
  // to 15 pixels in total.
  for (int i = 0; i < 16; ++i) back += std::max(0.0, uOf(i) - uOf(i + 1));
  if (back > 0.25 * d) return "its landmarks fold over (the jaw line turns back)";
  return {};
}

FaceGeometryList usableFaces(const FaceList& faces, _Size_int image, bool logSkipped) {
  FaceGeometryList list;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const std::string problem = faceProblem(faces[i], image);
    if (!problem.empty()) {
      // The number is the face's place in the incoming list, counted from 1, so skipped faces do
      // not shift the numbers of later ones.
      if (logSkipped) log::infof("face {} left alone: {}", i + 1, problem);
      continue;
    }
    list.push_back(buildFaceGeometry(faces[i]));
  }
  return list;
}

}  // namespace xkral
