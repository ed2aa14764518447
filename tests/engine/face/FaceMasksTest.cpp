// Filling, feathering and combining the face-region masks.
#include "engine/face/FaceMasks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "SyntheticFace.h"

namespace xkral {
namespace {

using facetest::syntheticFace;

std::vector<float> filled(int32_t w, int32_t h, const Polygon& p) {
  std::vector<float> plane(std::size_t(w) * std::size_t(h), 0.f);
  fillPolygon(plane.data(), w, h, p, 1.f);
  return plane;
}

TEST(FaceMasks, ScanLineFill) {
  // A square from (2, 2) to (6, 6): rows 3 to 6 filled over columns 2 to 5; the top edge's
  // own row is not (a vertex counts for the edge whose other end lies above it only).
  const std::vector<float> sq = filled(10, 10, {{2, 2}, {6, 2}, {6, 6}, {2, 6}});
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = y >= 3 && y <= 6 && x >= 2 && x <= 5;
      EXPECT_EQ(sq[std::size_t(y * 10 + x)], inside ? 1.f : 0.f) << x << "," << y;
    }
  // Across the border only the inside is filled; wholly outside nothing is, and nothing is
  // written out of the plane (the sanitizers watch the rest).
  const std::vector<float> across = filled(10, 10, {{-5, -5}, {4, -5}, {4, 4}, {-5, 4}});
  EXPECT_EQ(std::count(across.begin(), across.end(), 1.f), 4 * 5);
  for (const Polygon& outside : {Polygon{{-9, 2}, {-3, 2}, {-3, 8}, {-9, 8}}, Polygon{{2, -9}, {8, -9}, {8, -2}},
                                 Polygon{{20, 2}, {30, 2}, {30, 8}}, Polygon{{1 << 29, 1}, {-(1 << 29), 5}, {0, 1 << 29}}}) {
    const std::vector<float> p = filled(10, 10, outside);
    if (outside[0].x == (1 << 29)) continue;  // huge coordinates: only that nothing breaks
    EXPECT_EQ(std::count(p.begin(), p.end(), 1.f), 0);
  }
}

TEST(FaceMasks, FeatheringStaysInsideTheTarget) {
  MaskImagePtr target = makeFilledPlane({40, 30}, 0.f);
  // Wholly left of and above the picture: nothing drawn, nothing changed.
  EXPECT_TRUE(areaEmpty(renderFeatheredPolygons(*target, {{{-50, -50}, {-20, -50}, {-20, -20}}}, 3)));
  EXPECT_EQ(*std::max_element(target->data, target->data + 1200), 0.f);
  // Across the corner: drawn only inside, feathered with the border repeated, within 0 … 1.
  const MaskArea a = renderFeatheredPolygons(*target, {{{-10, -10}, {15, -10}, {15, 15}, {-10, 15}}}, 3);
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  EXPECT_FLOAT_EQ(target->at(0, 0), 1.f);  // the repeated border keeps the corner full
  EXPECT_GT(target->at(16, 5), 0.f);
  EXPECT_LT(target->at(16, 5), 1.f);
  EXPECT_EQ(target->at(30, 25), 0.f);
  for (int i = 0; i < 1200; ++i) EXPECT_TRUE(target->data[i] >= 0.f && target->data[i] <= 1.f);
}

TEST(FaceMasks, FaceAndSkinMasks) {
  const _Size_int size{900, 700};
  const FaceGeometryList one{buildFaceGeometry(syntheticFace(300, 350, 300))};
  const FaceMask face = renderFaceMask(one, size);
  ASSERT_FALSE(face.empty());
  EXPECT_GT(face.valueAt(300, 350), 0.99f);  // the middle of the face
  EXPECT_EQ(face.valueAt(800, 350), 0.f);    // far from it

  // Two overlapping faces: the maximum of the two feathered contours.
  const FaceGeometryList two{one[0], buildFaceGeometry(syntheticFace(420, 350, 300))};
  const FaceMask both = renderFaceMask(two, size);
  const FaceMask second = renderFaceMask({two[1]}, size);
  for (int x = 100; x < 700; x += 7)
    EXPECT_FLOAT_EQ(both.valueAt(x, 300), std::max(face.valueAt(x, 300), second.valueAt(x, 300))) << x;

  // Skin: the face without lips, eyes and brows, equal to the face mask on the cheeks.
  const FaceMask skin = buildSkinMask(one, face, size);
  const FaceLandmarks& lm = one[0].landmarks;
  EXPECT_EQ(skin.valueAt(lm[51].x, (lm[51].y + lm[57].y) / 2), 0.f);  // the mouth
  EXPECT_EQ(skin.valueAt((lm[36].x + lm[39].x) / 2, lm[36].y), 0.f);  // an eye
  const int32_t cheekX = lm[2].x + 40, cheekY = lm[2].y;
  EXPECT_NEAR(skin.valueAt(cheekX, cheekY), face.valueAt(cheekX, cheekY), 1e-6f);
  for (int y = 0; y < size.height; y += 5)
    for (int x = 0; x < size.width; x += 5) EXPECT_LE(skin.valueAt(x, y), face.valueAt(x, y) + 1e-6f);

  // A face only a few pixels wide still has a mask (feather radius 1).
  const FaceMask tiny = renderFaceMask({buildFaceGeometry(syntheticFace(50, 50, 6))}, size);
  EXPECT_FALSE(tiny.empty());
  EXPECT_LE(tiny.area.width, 6 + 4);
}

TEST(FaceMasks, LipsAndRegionMasks) {
  const _Size_int size{900, 700};
  const FaceGeometryList faces{buildFaceGeometry(syntheticFace(450, 350, 300))};
  const FaceLandmarks& lm = faces[0].landmarks;
  const FaceMask lips = buildLipsMask(faces, size);
  // 0 inside the inner lip line, highest on the lips themselves, ramping out past them.
  const int32_t mx = (lm[48].x + lm[54].x) / 2, my = (lm[62].y + lm[66].y) / 2;
  EXPECT_LT(lips.valueAt(mx, my), 0.05f);
  EXPECT_GT(lips.valueAt(mx, (lm[51].y + lm[62].y) / 2), 0.5f);
  EXPECT_EQ(lips.valueAt(mx, lm[57].y + 30), 0.f);

  struct Case {
    const char* name;
    FaceMask mask;
    _Point_int inside;
  };
  const int32_t eyeX = (lm[36].x + lm[39].x) / 2;
  for (const Case& c : {Case{"dark circles", buildDarkCirclesMask(faces, size), {eyeX, lm[41].y + 18}},
                        Case{"eyebrows", buildEyebrowsMask(faces, size), {lm[19].x, lm[19].y + 2}},
                        Case{"eyes", buildEyesMask(faces, size), {eyeX, lm[36].y}},
                        Case{"teeth", buildTeethMask(faces, size), {mx, my}},
                        Case{"eyes sharpen", buildEyesSharpenMask(faces, size), {eyeX, lm[36].y}}}) {
    SCOPED_TRACE(c.name);
    EXPECT_GT(c.mask.valueAt(c.inside.x, c.inside.y), 0.3f);
    EXPECT_EQ(c.mask.valueAt(lm[8].x, lm[8].y + 20), 0.f);  // below the chin
  }
}

}  // namespace
}  // namespace xkral
