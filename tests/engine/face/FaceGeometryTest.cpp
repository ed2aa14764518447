// Face geometry from 68 landmarks, the landmark mapping into a render, and which faces the
// retouching leaves alone.
#include "engine/face/FaceGeometry.h"

#include <cmath>

#include <gtest/gtest.h>

#include "SyntheticFace.h"

namespace xkral {
namespace {

using facetest::syntheticFace;

TEST(FaceGeometry, RecordOfAnUprightFace) {
  const FaceLandmarks lm = syntheticFace(500, 400, 300);
  const FaceGeometry g = buildFaceGeometry(lm);
  ASSERT_EQ(g.jaw.size(), 17u);
  ASSERT_EQ(g.contour.size(), 28u);
  // The forehead arc runs from landmark 16 over the top to landmark 0, then the jaw follows.
  EXPECT_EQ(g.contour.front().x, lm[16].x);
  EXPECT_EQ(g.contour[10].x, lm[0].x);
  EXPECT_EQ(g.contour[11].x, lm[0].x);
  EXPECT_EQ(g.contour.back().x, lm[16].x);
  EXPECT_LT(g.contour[5].y, lm[19].y);  // the arc's top lies above the brows
  EXPECT_EQ(g.bounds.width, lm[16].x - lm[0].x);
  EXPECT_EQ(g.eyeBox1.width, 30);  // a tenth of the larger side
  EXPECT_EQ(g.eyeBox1.height, 30);
  EXPECT_EQ(g.mouthBox.width, 120);
  EXPECT_LT(g.eyeBox1.x, g.eyeBox2.x);
  EXPECT_NEAR(g.angle, 0.f, 1e-6f);

  // A face rolled by 30 degrees keeps its angle.
  FaceLandmarks rolled = lm;
  const double a = 30.0 * 3.14159265358979 / 180.0;
  for (_Point_int& p : rolled) {
    const double x = p.x - 500.0, y = p.y - 400.0;
    p = {int32_t(500 + x * std::cos(a) - y * std::sin(a)), int32_t(400 + x * std::sin(a) + y * std::cos(a))};
  }
  EXPECT_NEAR(buildFaceGeometry(rolled).angle, float(a), 0.03f);
}

TEST(FaceGeometry, ArcsAndPolygonsOfDegenerateInput) {
  // Coinciding ends give a point, not NaN coordinates.
  const Polygon arc = ellipseArc({7, 9}, {7, 9}, 1.25f);
  ASSERT_EQ(arc.size(), 11u);
  for (const _Point_int& p : arc) EXPECT_TRUE(p.x == 7 && p.y == 9);
  // Arc from B to A bulging upwards for A left of B.
  const Polygon up = ellipseArc({0, 100}, {100, 100}, 1.f);
  EXPECT_EQ(up.front().x, 100);
  EXPECT_EQ(up.back().x, 0);
  EXPECT_LT(up[5].y, 100);

  // An eye whose corners coincide has no under-eye crescent.
  const Polygon eye(6, _Point_int{50, 50});
  EXPECT_EQ(eyeAxis(eye).length, 0.f);
  EXPECT_TRUE(underEyePolygon(eye, eyeAxis(eye)).empty());
  // An eyebrow with repeated points still gives a band of finite points.
  const Polygon brow{{10, 10}, {10, 10}, {20, 8}, {20, 8}, {30, 10}};
  const Polygon band = eyebrowBand(brow, 200);
  ASSERT_EQ(band.size(), 10u);
  for (const _Point_int& p : band) EXPECT_LT(std::abs(p.x) + std::abs(p.y), 1000);
}

TEST(FaceGeometry, UnderEyeCrescentLiesBelowTheEye) {
  const FaceGeometry g = buildFaceGeometry(syntheticFace(500, 400, 300));
  const Polygon eye = eyePolygons(g)[0];
  const Polygon crescent = underEyePolygon(eye, eyeAxis(eye));
  ASSERT_EQ(crescent.size(), 13u);
  const _Point_int c = pointsCentroid(crescent);
  EXPECT_GT(c.y, pointsCentroid(eye).y);
  EXPECT_NEAR(c.x, pointsCentroid(eye).x, 3);
  // The band of a brow reaches further towards the eye (down) than away from it.
  const Polygon brow = eyebrowPolylines(g)[0];
  const _Rect_int bb = polygonBounds(eyebrowBand(brow, g.bounds.width));
  const _Rect_int br = polygonBounds(brow);
  EXPECT_GT(bb.y + bb.height - (br.y + br.height), br.y - bb.y);
}

TEST(FaceGeometry, MapsLandmarksIntoTheRender) {
  const FaceList faces{syntheticFace(1000, 800, 600)};
  const _Rect_int photo{0, 0, 2000, 1600};
  struct Case {
    _Size_int render;
    _Rect_int region;
    int32_t x16;  // where landmark 16 (x 1300) lands
  };
  for (const Case& c : {Case{{2000, 1600}, {0, 0, 0, 0}, 1300},    // whole at detection size
                        Case{{1000, 800}, {0, 0, 0, 0}, 650},      // whole at half size
                        Case{{1000, 800}, {0, 0, 2000, 1600}, 650},  // the photo's rectangle is whole too
                        Case{{500, 400}, {1000, 800, 1000, 800}, 150}}) {  // a quarter at half scale
    SCOPED_TRACE(c.x16);
    const FaceList m = mapFaceLandmarks(faces, {2000, 1600}, c.render, photo, c.region);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][16].x, c.x16);
  }
  // Nothing to map onto: no faces rather than a division by zero.
  EXPECT_TRUE(mapFaceLandmarks(faces, {0, 0}, {500, 400}, photo, {0, 0, 0, 0}).empty());
}

TEST(FaceGeometry, FacesTheRetouchingLeavesAlone) {
  const _Size_int image{1000, 800};
  FaceLandmarks folded = syntheticFace(500, 400, 300);
  // A profile view: the far side of the jaw folds back over the face.
  for (int i = 9; i <= 16; ++i) folded[std::size_t(i)].x = folded[std::size_t(16 - i)].x + 40;
  FaceLandmarks flipped = syntheticFace(500, 400, 300);
  std::swap(flipped[36], flipped[39]);
  FaceLandmarks pointEyes = syntheticFace(500, 400, 300);
  for (int i = 36; i <= 47; ++i) pointEyes[std::size_t(i)] = {500, 350};

  struct Case {
    const char* name;
    FaceLandmarks face;
    bool usable;
  };
  for (const Case& c : {Case{"frontal", syntheticFace(500, 400, 300), true},
                        Case{"partly outside", syntheticFace(30, 400, 300), true},
                        Case{"tiny", syntheticFace(500, 400, 12), false},
                        Case{"outside", syntheticFace(-400, 400, 300), false},
                        Case{"folded jaw", folded, false},
                        Case{"eye corners reversed", flipped, false},
                        Case{"eyes in one point", pointEyes, false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(faceProblem(c.face, image).empty(), c.usable) << faceProblem(c.face, image);
  }
  const FaceGeometryList kept = usableFaces({syntheticFace(500, 400, 12), syntheticFace(500, 400, 300)}, image);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].bounds.width, 300);
}

}  // namespace
}  // namespace xkral
