// The face effect as the pipeline runs it, on real portraits and on pictures made here: what
// the presets do to skin, eyes and lips, red pupils, eye enlargement, the mask modes, photos
// without faces, and faces the landmarks describe badly.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../SyntheticFace.h"
#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/effects/TarselDynamicContrastEffect.h"
#include "engine/face/FaceDetection.h"
#include "engine/face/FaceGeometry.h"
#include "engine/face/FaceMasks.h"
#include "engine/face/FaceModel.h"
#include "engine/image/Image.h"
#include "engine/processing/Presets.h"
#include "engine/raw/ImageReader.h"
#include "support/TestData.h"

namespace xkral {
namespace {

// The macro has to expand to a string literal, since the path is joined to it at compile time.
const std::string kModel = LUMARIS_PROGRAM_DIR "/data/face_model_68.dat";

using Settings = std::map<std::string, float>;

// The face values of the preset for photos with faces, with eye enlargement on.
Settings presetValues() {
  // Names and values are paired by index, so a face record needs at least as many values as its
  // type has parameter names. Eye enlargement is set last in order to override whatever the preset
  // holds.
  Settings s;
  for (const PresetRecord& r : presetNonRawFaces())
    if (r.type == kPresetFace) {
      const auto& names = presetParameterNames(r.type);
      for (std::size_t i = 0; i < names.size(); ++i) s[names[i]] = r.values[i];
    }
  s["Enlarge Eyes"] = 40.f;
  return s;
}

// Every retouching step at its neutral value.
Settings neutralValues() {
  // Parameters missing from this list are not set at all and keep the value the effect starts
  // with.
  Settings s;
  for (const char* name : {"Dark Circles", "AT amount", "Red eyes", "Smooth", "Fix red skin", "Eyebrow darken",
                           "Eyes contrast", "Eyes exposure", "Eyes Sharpen", "Lips darken",
                           "Lips saturation (darken)", "Teeth whitening", "Enlarge Eyes", "Slim face"})
    s[name] = 0.f;
  return s;
}

// Runs the effect once and returns its output. The input may be a resized rendering, while the
// photo passed beside it stays the full picture.
ImageRGBPtr applyFace(const ImagePtr& photo, const ImageRGBPtr& input, const Settings& settings) {
  const EffectPtr effect = EffectRegistry::instance().createEffect(
      "KRALFaceEffect", std::make_shared<EffectParametersContext>(EffectParametersContext{photo}));
  // A setting the effect refuses fails the test here instead of being dropped unnoticed.
  for (const auto& [name, value] : settings) EXPECT_TRUE(effect->setParameterValue(name, value)) << name;
  EffectRenderRecord record;
  record.input = input;
  // The output starts at -7 in every channel, far outside picture values, so a pixel the effect
  // never writes shows up in the comparisons with the input.
  record.output = ImageRGB::create(input->size(), PixelRGB<float>{-7.f, -7.f, -7.f}, input->colourSpace);
  record.imageSource = photo;
  EXPECT_TRUE(effect->run(record));
  return record.output;
}

// What a test needs of one picture. The image goes to the effect as the photo, the pixels as its
// input, and the faces tell the test where to look.
struct Photo {
  ImagePtr image;
  ImageRGBPtr pixels;  // a copy of the full-size picture
  FaceGeometryList faces;
};

Photo openPhoto(const std::string& relative) {
  Photo p;
  OpenResult r = ImageReader::instance().read(testsupport::testDataPath(relative), {0, 0}, 0, nullptr);
  EXPECT_EQ(r.status, kImageOk) << relative;
  // After a failed read the pixels are null and the face list is empty, so tests check the image
  // or the faces before using the rest.
  if (!r.image) return p;
  p.image = r.image;
  p.pixels = ImageRGB::copyOf(*r.image->getImage(kNativeSize, kWholeImage));
  const FaceLandmarkResult found = r.image->faceLandmarks();
  p.faces = usableFaces(found.faces, found.imageSize);
  return p;
}

// Wraps a picture made in memory as a photo. The source gets its own copy, so the caller's pixels
// remain a separate buffer. The faces come from the detector installed at the time, so a test with
// its own detector must set it before this call.
Photo photoWithFaces(const ImageRGBPtr& picture) {
  Photo p;
  p.pixels = picture;
  p.image = std::make_shared<Image>(std::make_shared<ImageSource>(ImageRGB::copyOf(*picture), std::make_shared<ImageMetadata>()));
  const FaceLandmarkResult found = p.image->faceLandmarks();
  p.faces = usableFaces(found.faces, found.imageSize);
  return p;
}

// Exact equality without tolerance, for pixels that must be left alone. A NaN in any channel makes
// a pixel differ even from itself.
bool samePixel(const PixelRGB<float>& a, const PixelRGB<float>& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The right and bottom edges are exclusive: x = 10 with width 5 covers 10 to 14, and a margin of 2
// widens that to 8 to 16.
bool within(int32_t x, int32_t y, const _Rect_int& r, int32_t margin = 0) {
  return x >= r.x - margin && y >= r.y - margin && x < r.x + r.width + margin && y < r.y + r.height + margin;
}

// The margin is a share of the face's width and applies on all four sides: a face 200 wide with
// grow 0.6 reaches 120 pixels further, up and down as well.
bool inAnyFace(int32_t x, int32_t y, const FaceGeometryList& faces, double grow) {
  for (const FaceGeometry& f : faces)
    if (within(x, y, f.bounds, int32_t(grow * f.bounds.width))) return true;
  return false;
}

// The area of the polygon of an eye's six landmarks.
double eyeArea(const FaceLandmarks& lm, int first) {
  double twice = 0;
  // The shoelace sum: each corner is crossed with the next, and the modulo joins the sixth back to
  // the first. Its sign depends on the direction of travel, hence the absolute value at the end.
  for (int i = 0; i < 6; ++i) {
    const _Point_int& p = lm[std::size_t(first + i)];
    const _Point_int& q = lm[std::size_t(first + (i + 1) % 6)];
    twice += double(p.x) * q.y - double(q.x) * p.y;
  }
  return std::fabs(twice) / 2;
}

// The mean over the pixels where use(x, y) holds of measure(luma, x, y), luma(x, y) being the
// picture's luma; the picture's outermost pixels are left out.
template <class Use, class Measure>
double meanOver(const ImageRGB& im, const Use& use, const Measure& measure) {
  auto luma = [&](int32_t x, int32_t y) {
    const PixelRGB<float>& p = im.at(x, y);
    return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
  };
  double sum = 0;
  int64_t n = 0;
  // Leaving out the outermost pixels lets a measure read one pixel to each side without checking
  // bounds.
  for (int32_t y = 1; y + 1 < im.height; ++y)
    for (int32_t x = 1; x + 1 < im.width; ++x)
      if (use(x, y)) {
        sum += measure(luma, x, y);
        ++n;
      }
  // A selection without pixels gives 0 instead of a division by zero.
  return n ? sum / double(n) : 0.0;
}

// Fine texture: the squared Laplacian of the luma.
template <class Use>
double laplacianEnergy(const ImageRGB& im, const Use& use) {
  return meanOver(im, use, [](const auto& l, int32_t x, int32_t y) {
    // Flat areas and even slopes cancel to 0, so shading doesn't count as texture. A lone pixel
    // 0.1 brighter than its neighbours gives 0.4, which is 0.16 squared.
    const double lap = 4 * l(x, y) - l(x - 1, y) - l(x + 1, y) - l(x, y - 1) - l(x, y + 1);
    return lap * lap;
  });
}

// Edges: the luma gradient magnitude from central differences.
template <class Use>
double edgeStrength(const ImageRGB& im, const Use& use) {
  return meanOver(im, use, [](const auto& l, int32_t x, int32_t y) {
    // The differences span two pixels and aren't halved, so a ramp of 0.01 per pixel reads 0.02.
    // That factor drops out because the tests only compare one strength with another.
    return std::hypot(l(x + 1, y) - l(x - 1, y), l(x, y + 1) - l(x, y - 1));
  });
}

class FaceEffectTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    installFaceDetection();
    if (!faceModelsLoaded()) loadFaceModels(kModel);
  }
  void SetUp() override {
    // Repeated before each test because one of them swaps in its own landmark detector, and a
    // failed ASSERT there would return before it puts the usual one back.
    installFaceDetection();
    if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  }
};

TEST_F(FaceEffectTest, SmallPicturesAndPhotosWithoutFacesPassThrough) {
  for (const char* name : {"nofaces/skimage_coffee.png", "nofaces/dlib_dogs.jpg"}) {
    SCOPED_TRACE(name);
    const Photo p = openPhoto(name);
    ASSERT_TRUE(p.image);
    const ImageRGBPtr out = applyFace(p.image, p.pixels, presetValues());
    // A pixel is three floats, 12 bytes, so this compares the whole picture bit for bit.
    EXPECT_EQ(std::memcmp(out->data, p.pixels->data, std::size_t(p.pixels->pixelCount()) * 12), 0);
  }
  // A portrait rendered below 300 pixels on its shorter side is left as it is.
  const Photo obama = openPhoto("faces/fr_obama.jpg");
  // Without a face both sizes would pass through, and the unchanged 299-pixel result would prove
  // nothing about the size limit.
  ASSERT_FALSE(obama.faces.empty());
  const ImageRGBPtr narrow = obama.pixels->resized({299, 374});
  const ImageRGBPtr out = applyFace(obama.image, narrow, presetValues());
  EXPECT_EQ(std::memcmp(out->data, narrow->data, std::size_t(narrow->pixelCount()) * 12), 0);
  const ImageRGBPtr wide = obama.pixels->resized({300, 375});
  const ImageRGBPtr changed = applyFace(obama.image, wide, presetValues());
  EXPECT_NE(std::memcmp(changed->data, wide->data, std::size_t(wide->pixelCount()) * 12), 0);
}

TEST_F(FaceEffectTest, PresetsSmoothSkinAndKeepEyesAndLipsSharp) {
  for (const char* name : {"faces/fr_obama.jpg", "faces/dlib_Tom_Cruise_avp_2014_4.jpg", "faces/fr_two_people.jpg"}) {
    SCOPED_TRACE(name);
    const Photo p = openPhoto(name);
    ASSERT_FALSE(p.faces.empty());
    const ImageRGBPtr out = applyFace(p.image, p.pixels, presetValues());
    const FaceMask face = renderFaceMask(p.faces, p.pixels->size());
    const FaceMask skin = buildSkinMask(p.faces, face, p.pixels->size());
    // The mask comes from the untouched picture and serves both measurements, so before and after
    // cover the same pixels. Only weights above 0.9 count, which leaves out the soft rim.
    auto inSkin = [&](int32_t x, int32_t y) { return skin.valueAt(x, y) > 0.9f; };
    const double before = laplacianEnergy(*p.pixels, inSkin), after = laplacianEnergy(*out, inSkin);
    EXPECT_LT(after, 0.75 * before) << "skin texture " << before << " -> " << after;

    // The lid and lip lines: a band along the eye and outer lip polygons.
    MaskImagePtr lines = makeFilledPlane(p.pixels->size(), 0.f);
    for (const FaceGeometry& f : p.faces) {
      const PolygonPair eyes = eyePolygons(f);
      for (const Polygon& poly : {eyes[0], eyes[1], outerLipPolygon(f)})
        for (std::size_t i = 0; i < poly.size(); ++i) {
          const _Point_int a = poly[i], b = poly[(i + 1) % poly.size()];
          // Each side is sampled at 21 points and a 5 x 5 square is stamped at each. A side of 60
          // pixels moves 3 per step, so its squares overlap into an unbroken band. Squares are
          // clipped at the picture's border.
          for (int t = 0; t <= 20; ++t) {
            const int32_t x = a.x + (b.x - a.x) * t / 20, y = a.y + (b.y - a.y) * t / 20;
            for (int32_t dy = -2; dy <= 2; ++dy)
              for (int32_t dx = -2; dx <= 2; ++dx)
                if (within(x + dx, y + dy, p.pixels->bounds())) lines->at(x + dx, y + dy) = 1.f;
          }
        }
    }
    auto onLines = [&](int32_t x, int32_t y) { return lines->at(x, y) > 0.f; };
    // The band stays where the lines were before the effect, although the preset values also
    // enlarge the eyes. At least nine tenths of the edge strength must remain there.
    EXPECT_GT(edgeStrength(*out, onLines), 0.9 * edgeStrength(*p.pixels, onLines)) << "eye and lip edges";
    for (int64_t i = 0; i < out->pixelCount(); ++i)
      ASSERT_TRUE(std::isfinite(out->data[i].r) && std::isfinite(out->data[i].g) && std::isfinite(out->data[i].b));
  }
}

TEST_F(FaceEffectTest, RedPupilsLoseTheirRedAndNothingElseChanges) {
  // A real face with painted red pupils.
  const Photo clean = openPhoto("faces/fr_obama.jpg");
  ASSERT_EQ(clean.faces.size(), 1u);
  const ImageRGBPtr painted = ImageRGB::copyOf(*clean.pixels);
  std::vector<_Point_int> pupils;
  const FaceGeometry& face = clean.faces[0];
  // One radius, taken from the first eye's box, serves both pupils: a box 24 wide gives 6 pixels.
  // The loops look 10 pixels each way, so a larger disc would be cut to that square.
  const float radius = 0.25f * float(face.eyeBox1.width);
  for (const Polygon& eye : eyePolygons(face)) {
    const _Point_int c = pointsCentroid(eye);
    pupils.push_back(c);
    for (int32_t y = c.y - 10; y <= c.y + 10; ++y)
      for (int32_t x = c.x - 10; x <= c.x + 10; ++x)
        if (std::hypot(float(x - c.x), float(y - c.y)) <= radius) painted->at(x, y) = {0.82f, 0.1f, 0.12f};
  }
  // Faces are found anew on the painted picture, because the effect works from this photo and not
  // from the clean one.
  const Photo fixture = photoWithFaces(painted);
  ASSERT_EQ(fixture.faces.size(), 1u);
  Settings redOnly = neutralValues();
  redOnly["Red eyes"] = 100.f;
  const ImageRGBPtr fixed = applyFace(fixture.image, painted, redOnly);

  double redBefore = 0, redAfter = 0;
  for (const _Point_int& c : pupils)
    for (int32_t y = c.y - 10; y <= c.y + 10; ++y)
      for (int32_t x = c.x - 10; x <= c.x + 10; ++x) {
        if (std::hypot(float(x - c.x), float(y - c.y)) > radius) continue;
        const PixelRGB<float>& a = painted->at(x, y);
        const PixelRGB<float>& b = fixed->at(x, y);
        // Redness is the excess of red over the larger other channel: the painted colour gives
        // 0.82 - 0.12 = 0.70. Clipping at 0 keeps bluish or greenish pixels from cancelling red
        // left elsewhere.
        redBefore += std::max(0.f, a.r - std::max(a.g, a.b));
        redAfter += std::max(0.f, b.r - std::max(b.g, b.b));
      }
  EXPECT_LT(redAfter, 0.2 * redBefore);
  // Outside the pupils (with a rim for the feathering) nothing moved, the teeth whitening
  // of the neutral values aside.
  const FaceMask teeth = buildTeethMask(fixture.faces, painted->size());
  for (int32_t y = 0; y < painted->height; ++y)
    for (int32_t x = 0; x < painted->width; ++x) {
      bool nearPupil = false;
      for (const _Point_int& c : pupils) nearPupil = nearPupil || std::hypot(float(x - c.x), float(y - c.y)) <= radius + 5;
      if (nearPupil || teeth.valueAt(x, y) > 0.f) continue;
      ASSERT_TRUE(samePixel(painted->at(x, y), fixed->at(x, y))) << x << "," << y;
    }
  // The same face without red pupils is left as it is.
  const ImageRGBPtr plain = applyFace(clean.image, clean.pixels, redOnly);
  const ImageRGBPtr none = applyFace(clean.image, clean.pixels, neutralValues());
  EXPECT_EQ(std::memcmp(plain->data, none->data, std::size_t(plain->pixelCount()) * 12), 0);
}

TEST_F(FaceEffectTest, EyeEnlargementWidensTheEyesOnly) {
  const Photo p = openPhoto("faces/dlib_Tom_Cruise_avp_2014_4.jpg");
  ASSERT_EQ(p.faces.size(), 1u);
  // The two runs differ in this one setting, so every pixel that changes between them is due to
  // the enlargement.
  Settings off = neutralValues(), on = neutralValues();
  on["Enlarge Eyes"] = 100.f;
  const ImageRGBPtr a = applyFace(p.image, p.pixels, off);
  const ImageRGBPtr b = applyFace(p.image, p.pixels, on);
  int64_t changed = 0, nearEyes = 0;
  const FaceGeometry& f = p.faces[0];
  for (int32_t y = 0; y < a->height; ++y)
    for (int32_t x = 0; x < a->width; ++x) {
      if (samePixel(a->at(x, y), b->at(x, y))) continue;
      ++changed;
      // A pixel near both eyes still counts once. The margin is three box widths, so a box 40 wide
      // accepts changes up to 120 pixels away.
      nearEyes += within(x, y, f.eyeBox1, 3 * f.eyeBox1.width) || within(x, y, f.eyeBox2, 3 * f.eyeBox2.width);
    }
  // Guards the next check, which would hold as 0 == 0 if the enlargement did nothing.
  ASSERT_GT(changed, 0);
  EXPECT_EQ(nearEyes, changed);
  const FaceList again = detectFaceLandmarks(b), before = detectFaceLandmarks(a);
  ASSERT_EQ(again.size(), 1u);
  ASSERT_EQ(before.size(), 1u);
  // The area each eye's six landmarks enclose, as found anew on the results.
  for (int first : {36, 42}) {
    // Landmarks 36 to 41 outline one eye and 42 to 47 the other. Each must grow by more than a
    // twentieth: an area of 400 has to pass 420.
    EXPECT_GT(eyeArea(again[0], first), 1.05 * eyeArea(before[0], first)) << first;
  }
}

TEST_F(FaceEffectTest, EachMaskModePaintsItsMask) {
  const Photo p = openPhoto("faces/fr_obama.jpg");
  ASSERT_EQ(p.faces.size(), 1u);
  const FaceLandmarks& lm = p.faces[0].landmarks;
  // Rows count downwards, so a smaller y is higher on the face. The heights come from the outer
  // eye corners, the base of the nose, and the middle of the upper and lower lip.
  const double eyeY = (lm[36].y + lm[45].y) / 2.0, noseY = lm[33].y, mouthY = (lm[51].y + lm[57].y) / 2.0;
  struct Mode {
    const char* name;
    PixelRGB<float> colour;
    double yLow, yHigh;  // where the painted weight's centroid lies
  };
  const Mode modes[] = {{"Face mask", {0, 0, 1}, eyeY - 60, mouthY},
                        {"Skin mask", {1, 0, 1}, eyeY - 60, mouthY},
                        {"Dark circles mask", {1, 0, 0}, eyeY, noseY},
                        {"Eyebrows mask", {1, 0, 0}, eyeY - 60, eyeY},
                        {"Eyes mask", {0, 1, 0}, eyeY - 6, eyeY + 6},
                        {"Lips mask", {1, 1, 0}, mouthY - 15, mouthY + 15},
                        {"Teeth mask", {0, 1, 1}, mouthY - 15, mouthY + 15},
                        {"Eyes sharpen mask", {1, 0, 1}, eyeY - 10, eyeY + 10}};
  const FaceMask face = renderFaceMask(p.faces, p.pixels->size());
  std::vector<double> amounts;
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    Settings s = presetValues();
    s[m.name] = 1.f;
    const ImageRGBPtr out = applyFace(p.image, p.pixels, s);
    // How far each pixel moved towards the flat colour (1: all the way).
    double weight = 0, weightedY = 0;
    for (int32_t y = 0; y < out->height; ++y)
      for (int32_t x = 0; x < out->width; ++x) {
        const PixelRGB<float>& a = p.pixels->at(x, y);
        const PixelRGB<float>& b = out->at(x, y);
        // Preset values, eye enlargement included, are set along with the mask mode, yet pixels
        // with no face weight must come through exactly as they were.
        if (face.valueAt(x, y) == 0.f) {
          ASSERT_TRUE(samePixel(a, b)) << "outside the face " << x << "," << y;
          continue;
        }
        const double dr = m.colour.r - a.r, dg = m.colour.g - a.g, db = m.colour.b - a.b;
        const double d2 = dr * dr + dg * dg + db * db;
        // A pixel within 0.1 of the flat colour has almost no distance left to cover, and dividing
        // by it would blow small differences up into large weights.
        if (d2 < 0.01) continue;
        // The change is projected onto the line from the original to the flat colour. Grey 0.5
        // turning to (0.75, 0.25, 0.25) under red gives 0.375 / 0.75 = 0.5, half painted.
        const double t = ((b.r - a.r) * dr + (b.g - a.g) * dg + (b.b - a.b) * db) / d2;
        weight += t;
        weightedY += t * y;
      }
    // This also protects the centroid below, which divides by the weight.
    ASSERT_GT(weight, 20.0) << "nothing painted";
    EXPECT_GT(weightedY / weight, m.yLow);
    EXPECT_LT(weightedY / weight, m.yHigh);
    // Amounts follow the order of the modes table, and the comparisons after the loop rely on it:
    // 0 is the face, 1 the skin and 4 the eyes.
    amounts.push_back(weight);
  }
  // The face is larger than the skin, the skin larger than the eyes.
  EXPECT_GT(amounts[0], amounts[1]);
  EXPECT_GT(amounts[1], amounts[4]);
}

// Landmarks handed to a made picture by a detector of the test's own.
FaceList gCrafted;
// The detector is installed as a plain function, which can't carry data of its own, so the faces
// it returns lie in a global. The picture it is given plays no part.
FaceList craftedFaces(const ImageRGBPtr&) { return gCrafted; }

TEST_F(FaceEffectTest, BadlyPlacedFacesLeaveThePictureSound) {
  const _Size_int size{640, 480};
  ImageRGBPtr picture = ImageRGB::create(size, kColourSpaceSRGB);
  for (int32_t y = 0; y < size.height; ++y)
    for (int32_t x = 0; x < size.width; ++x)
      picture->at(x, y) = {0.5f + 0.3f * std::sin(x * 0.05f), 0.45f + 0.2f * std::cos(y * 0.07f), 0.4f};
  FaceLandmarks folded = facetest::syntheticFace(320, 240, 200);
  // Points 9 to 16 of the jaw take the x of their mirror points 7 to 0, plus 30, so the far side
  // folds over the near one. Only points 0 to 7 are read, so the order of the loop doesn't matter.
  for (int i = 9; i <= 16; ++i) folded[std::size_t(i)].x = folded[std::size_t(16 - i)].x + 30;
  FaceLandmarks flat = facetest::syntheticFace(320, 240, 200);
  for (_Point_int& q : flat) q.y = 240;  // every point on one line
  gCrafted = {facetest::syntheticFace(20, 30, 260),       // mostly outside, top left
              facetest::syntheticFace(630, 470, 200),     // across the bottom-right corner
              facetest::syntheticFace(100, 400, 10),      // a few pixels
              folded,                                     // a profile view
              flat,
              facetest::syntheticFace(-5000, 99999, 300),  // nowhere near the picture
              facetest::syntheticFace(400, 200, 150, 0.56)};
  // The faces must be filled in before this point, and the detector set before photoWithFaces,
  // which runs the detection.
  setFaceLandmarkDetector(&craftedFaces);
  const Photo p = photoWithFaces(picture);
  Settings all = presetValues();
  all["Red eyes"] = 100.f;
  all["Slim face"] = 60.f;
  all["Eyes Sharpen"] = 60.f;
  all["Enlarge Eyes"] = 100.f;
  const ImageRGBPtr out = applyFace(p.image, picture, all);
  for (int64_t i = 0; i < out->pixelCount(); ++i) {
    const PixelRGB<float>& c = out->data[i];
    ASSERT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b)) << i;
    // Red in the made picture runs from 0.2 to 0.8, so these limits leave room for strong
    // retouching but catch values that run away.
    ASSERT_TRUE(c.r > -0.5f && c.r < 1.5f) << i;
  }
  // The faces left alone keep their pixels where no retouched face reaches.
  const FaceGeometryList kept = usableFaces(gCrafted, size, false);
  // Three of the seven crafted faces must survive the filter, so the effect has both faces to
  // retouch and faces to leave alone.
  EXPECT_EQ(kept.size(), 3u);
  // The first point is the centre of the tiny face. A point is compared only if it lies more than
  // 0.6 face widths from every kept face, as retouching may reach it otherwise.
  for (const _Point_int q : {_Point_int{100, 400}, _Point_int{250, 330}})
    if (!inAnyFace(q.x, q.y, kept, 0.6)) {
      EXPECT_TRUE(samePixel(out->at(q.x, q.y), picture->at(q.x, q.y)));
    }
  // The detector is shared by the whole process, so later tests would otherwise be given the
  // crafted faces.
  installFaceDetection();
}

TEST_F(FaceEffectTest, DynamicContrastGetsTheFaceMask) {
  const Photo p = openPhoto("faces/fr_obama.jpg");
  const FaceLandmarkResult found = p.image->faceLandmarks();
  ASSERT_NE(faceMaskBuilder(), nullptr);
  const _Size_int half{p.image->width() / 2, p.image->height() / 2};
  const MaskImagePtr mask = faceMaskBuilder()(found, half, p.image->bounds(), kWholeImage);
  ASSERT_TRUE(mask);
  ASSERT_TRUE(sameSize(mask->size(), half));
  const FaceGeometry& f = p.faces[0];
  const _Point_int nose = f.landmarks[30];
  // Landmarks are in full-size pixels and the mask is half that size, so the nose position is
  // halved. The nose lies well inside the face and must have nearly full weight, the picture's
  // corner none.
  EXPECT_GT(mask->at(nose.x / 2, nose.y / 2), 0.99f);
  EXPECT_EQ(mask->at(5, 5), 0.f);
  // Without faces one row of zeros stands for the whole render.
  FaceLandmarkResult none = found;
  none.faces.clear();
  const MaskImagePtr empty = faceMaskBuilder()(none, half, p.image->bounds(), kWholeImage);
  ASSERT_TRUE(empty);
  // The row keeps the render's width, so a reader can still index it by x, but it has height 1
  // whatever the render's height.
  ASSERT_TRUE(sameSize(empty->size(), (_Size_int{half.width, 1})));
  for (int32_t x = 0; x < half.width; ++x) ASSERT_EQ(empty->at(x, 0), 0.f);
}

}  // namespace
}  // namespace xkral
