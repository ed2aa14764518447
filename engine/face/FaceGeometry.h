// engine/face/FaceGeometry.h: one face as the retouching sees it, and the region polygons
// derived from its 68 landmarks (0-16 jaw, 17-26 eyebrows, 27-35 nose, 36-47 eyes, 48-67
// lips; each eye runs from one corner, point 0, over the upper lid to the other corner,
// point 3, and back along the lower lid).
//
// Coordinates are whole pixels of the picture being retouched, x to the right, y down.
// Landmarks come in the pixels of the picture detection ran on; mapFaceLandmarks() brings
// them into a render's grid, usableFaces() drops the faces that cannot be retouched soundly.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/image/Geometry.h"
#include "engine/image/ImageSource.h"

namespace xkral {

/** A closed polygon: the last point joins the first. */
using Polygon = std::vector<_Point_int>;
/** Two polygons side by side, first the one of the lower landmark numbers. */
using PolygonPair = std::array<Polygon, 2>;
using PolygonList = std::vector<Polygon>;

struct FaceGeometry {
  FaceLandmarks landmarks{};
  Polygon jaw;      // landmarks 0-16
  Polygon contour;  // forehead arc from 16 over to 0 (11 points), then the jaw 0-16
  _Rect_int bounds{0, 0, 0, 0};   // of all 68 points; width and height without +1
  _Rect_int eyeBox1{0, 0, 0, 0};  // squares about the eyes 36-41 and 42-47
  _Rect_int eyeBox2{0, 0, 0, 0};
  _Rect_int mouthBox{0, 0, 0, 0};  // square about the outer lips 48-59
  float angle = 0.f;               // roll of the eye line, radians
};
using FaceGeometryList = std::vector<FaceGeometry>;

/** The corner axis of one eye polygon (points 0 and 3). */
struct EyeAxis {
  _Point_int a{0, 0};
  _Point_int b{0, 0};
  int32_t dx = 0;
  int32_t dy = 0;
  float length = 0.f;
  int32_t midX = 0;
  int32_t midY = 0;
};

/** Conversion to int by truncation toward zero, NaN giving 0 and the value held to ±2^30,
 *  so no geometry ever reaches an undefined cast. */
int32_t truncToInt(double v);

/** Fills face from 68 landmarks: jaw, contour, bounds, eye and mouth boxes, roll angle. */
void initFaceGeometry(FaceGeometry& face, const FaceLandmarks& landmarks);
FaceGeometry buildFaceGeometry(const FaceLandmarks& landmarks);

/** 11 points of a half ellipse from b to a over the segment's midpoint: the semi-axis along
 *  the segment is half its length, the one across `ratio` times that; a positive ratio
 *  bulges towards (uy, −ux), upwards for a left of b. Coinciding points give 11 copies of a. */
Polygon ellipseArc(_Point_int a, _Point_int b, float ratio);

/** Integer mean of the points ((0, 0) for none). */
_Point_int pointsCentroid(const Polygon& points);
/** Scales the points about their centroid by fx across and fy down, in place. */
void scalePointsAboutCentroid(Polygon& points, float fx, float fy);
/** Scales the points at the listed indices about their own centroid, written back. */
void scalePolygonPoints(Polygon& polygon, std::initializer_list<int> indices, float fx, float fy);

/** Bounds without +1 (x = smallest x, width = largest − smallest); {0, 0, 0, 0} for none. */
_Rect_int polygonBounds(const Polygon& polygon);
/** The union of the polygons' bounds grown by margin on every side. */
_Rect_int polygonListBounds(const PolygonList& polygons, int32_t margin);
_Rect_int polygonPairBounds(const PolygonPair& pair, int32_t margin);

EyeAxis eyeAxis(const Polygon& eye);

/** Landmarks 36-41 and 42-47. */
PolygonPair eyePolygons(const FaceGeometry& face);
/** Landmarks 17-21 and 22-26 (open polylines). */
PolygonPair eyebrowPolylines(const FaceGeometry& face);
/** Landmarks 48-59 and 60-67. */
Polygon outerLipPolygon(const FaceGeometry& face);
Polygon innerLipPolygon(const FaceGeometry& face);
/** The outer lips scaled 1.2 times about their centroid (kept out of the skin). */
Polygon scaledLipsPolygon(const FaceGeometry& face);
/** Each eyebrow raised by a tenth of its extent, closed by the lower lid of its eye scaled
 *  2.4 times about the eye's centroid. */
PolygonPair eyeBrowRegions(const FaceGeometry& face);
/** The crescent under an eye: a half ellipse below the corner axis and the lower lid,
 *  stretched 1.3 times along the axis and 1.5 times across it and moved 0.17 axis lengths
 *  down. An eye whose corners coincide has no direction: the polygon is empty. */
Polygon underEyePolygon(const Polygon& eye, const EyeAxis& axis);
/** An eyebrow polyline widened into a band reaching 0.04 × faceWidth towards the eye and
 *  0.02 × faceWidth away from it. */
Polygon eyebrowBand(const Polygon& brow, int32_t faceWidth);
/** The eye with its lids spread 2.3 times across and 3 times down and its corners twice as
 *  far apart: the area the eye sharpening reaches. */
Polygon eyesSharpenPolygon(const Polygon& eye);
/** 14 contour points around both cheeks: landmarks 13-16, the first two forehead-arc points
 *  after 16, the last three arc points and landmarks 0-3. */
Polygon cheekOutline(const FaceGeometry& face);

/** Brings faces found on a picture of size `detection` into the grid of a render of size
 *  `render` that shows `region` of the photo whose full rectangle is `photo` ({0, 0, 0, 0}
 *  or `photo` itself: the whole photo). Only widths set the scale. */
FaceList mapFaceLandmarks(const FaceList& faces, _Size_int detection, _Size_int render, _Rect_int photo,
                          _Rect_int region);

/** Why a face is left alone, or an empty text when it can be retouched. */
std::string faceProblem(const FaceLandmarks& face, _Size_int image);

/** The faces that can be retouched soundly on a picture of this size, in order: faces
 *  narrower or lower than kMinFaceSide pixels, faces wholly outside the picture and faces
 *  whose landmarks fold over (a profile view) are dropped, each with a log line. */
FaceGeometryList usableFaces(const FaceList& faces, _Size_int image, bool logSkipped = true);

/** The smallest face side, in the pixels of the render, that is retouched. */
constexpr int32_t kMinFaceSide = 16;

}  // namespace xkral
