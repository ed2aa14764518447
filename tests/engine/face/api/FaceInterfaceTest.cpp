// The face switches through the C interface (libVexel.so) on real portraits: what eye
// enlargement changes and where, that photos without faces ignore the switches, and the before
// and after pictures of every portrait, written side by side for a person to judge.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

// dlib before Magick++: Magick++ hides assert's helper in its namespace under debug builds.
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <Magick++.h>
#include <gtest/gtest.h>

#include "engine/api/Vexel.h"
#include "support/TestData.h"

namespace {

const std::string kData = LUMARIS_PROGRAM_DIR "/data";
const std::string kShots = VEXEL_BINARY_DIR "/screenshots/faces";

const char* const kPortraits[] = {"faces/fr_obama.jpg",         "faces/fr_obama_and_biden.jpg",
                                  "faces/fr_two_people.jpg",    "faces/dlib_2008_002506.jpg",
                                  "faces/dlib_Tom_Cruise_avp_2014_4.jpg", "faces/dlib_bald_guys.jpg",
                                  "faces/exiv2_test.tiff"};

struct Picture {
  int w = 0, h = 0;
  std::vector<float> rgb;
  const float* at(int x, int y) const { return &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3]; }
};

Picture take(Vexel_Img& img) {
  Picture p;
  p.w = img.width;
  p.h = img.height;
  if (img.data) p.rgb.assign(img.data, img.data + std::size_t(img.width) * std::size_t(img.height) * 3);
  Vexel_Img_free(&img);
  return p;
}

// A face as dlib finds it on a result: its box and its 68 points.
struct Found {
  dlib::rectangle box;
  std::vector<dlib::point> points;
  // The area the six landmarks of an eye enclose.
  double eyeArea(int first) const {
    double twice = 0;
    for (int i = 0; i < 6; ++i) {
      const dlib::point& p = points[std::size_t(first + i)];
      const dlib::point& q = points[std::size_t(first + (i + 1) % 6)];
      twice += double(p.x()) * double(q.y()) - double(q.x()) * double(p.y());
    }
    return std::fabs(twice) / 2;
  }
};

std::vector<Found> findFaces(const Picture& p) {
  static dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
  static dlib::shape_predictor predictor;
  static std::once_flag once;
  std::call_once(once, [] { dlib::deserialize(kData + "/face_model_68.dat") >> predictor; });
  dlib::array2d<dlib::rgb_pixel> grid(p.h, p.w);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const float* c = p.at(x, y);
      auto byte = [](float v) { return (unsigned char)(std::clamp(v, 0.f, 1.f) * 255.f); };
      grid[y][x] = dlib::rgb_pixel(byte(c[0]), byte(c[1]), byte(c[2]));
    }
  std::vector<Found> faces;
  for (const dlib::rectangle& r : detector(grid)) {
    const dlib::full_object_detection shape = predictor(grid, r);
    Found f{r, {}};
    for (unsigned i = 0; i < shape.num_parts(); ++i) f.points.push_back(shape.part(i));
    faces.push_back(f);
  }
  return faces;
}

class FaceInterface : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static std::once_flag once;
    std::call_once(once, [] {
      ASSERT_TRUE(Vexel_init("", kData.c_str(), (kData + "/CamerasProfiles.plist").c_str(), "",
                             (kData + "/CameraProfiles").c_str()));
      Magick::InitializeMagick(nullptr);
    });
  }
  void SetUp() override {
    if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
    Vexel_update_settings(6, -1);
    Vexel_update_settings(7, 10);
  }
  void TearDown() override {
    Vexel_update_settings(3, 1);
    Vexel_update_settings(4, 1);
  }

  // The photo unprocessed and processed with the face switches given, at its own size.
  static Picture original(ProcessorHandle h) {
    Vexel_Img img{};
    EXPECT_TRUE(Vexel_get_original_img(h, &img, {0, 0}));
    return take(img);
  }
  static Picture processed(ProcessorHandle h, bool faces, bool eyes) {
    Vexel_update_settings(3, faces ? 1 : 0);
    Vexel_update_settings(4, eyes ? 1 : 0);
    Vexel_Img img{};
    EXPECT_TRUE(Vexel_get_processed_img(h, &img, Vexel_get_original_size(h)));
    return take(img);
  }
};

struct Handle {
  ProcessorHandle h;
  explicit Handle(const std::string& relative) : h(Vexel_open_handle(testsupport::testDataPath(relative).c_str())) {}
  ~Handle() { Vexel_close_handle(h); }
};

bool differs(const float* a, const float* b) {
  for (int c = 0; c < 3; ++c)
    if (std::fabs(a[c] - b[c]) > 1.f / 255.f) return true;
  return false;
}

void writeSideBySide(const std::string& file, const Picture& before, const Picture& after, int x0, int y0, int w,
                     int h) {
  const int gap = 8;
  std::vector<float> both(std::size_t(2 * w + gap) * std::size_t(h) * 3, 1.f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        both[(std::size_t(y) * (2 * w + gap) + x) * 3 + c] = std::clamp(before.at(x0 + x, y0 + y)[c], 0.f, 1.f);
        both[(std::size_t(y) * (2 * w + gap) + w + gap + x) * 3 + c] = std::clamp(after.at(x0 + x, y0 + y)[c], 0.f, 1.f);
      }
  Magick::Image image(std::size_t(2 * w + gap), std::size_t(h), "RGB", Magick::FloatPixel, both.data());
  image.depth(8);
  image.write(file);
}

// Every portrait with the face switches on, written beside the photo as it was (and its
// largest faces up close); and with eye enlargement on against off, the change lies inside
// the faces and the eyes found again on the results enclose more.
TEST_F(FaceInterface, PortraitsEnhancedAndTheirEyesEnlarged) {
  std::filesystem::create_directories(kShots);
  double areaOn = 0, areaOff = 0;
  int wider = 0, narrower = 0;
  for (const char* name : kPortraits) {
    SCOPED_TRACE(name);
    Handle photo(name);
    ASSERT_NE(photo.h, nullptr);
    const Picture before = original(photo.h);
    const Picture off = processed(photo.h, true, false);
    const Picture on = processed(photo.h, true, true);
    ASSERT_EQ(on.rgb.size(), before.rgb.size());
    for (float v : on.rgb) ASSERT_TRUE(std::isfinite(v));

    const std::string stem = std::filesystem::path(name).stem().string();
    writeSideBySide(kShots + "/" + stem + ".png", before, on, 0, 0, before.w, before.h);
    Magick::Image back;
    back.read(kShots + "/" + stem + ".png");
    EXPECT_EQ(back.columns(), std::size_t(2 * before.w + 8));
    EXPECT_EQ(back.rows(), std::size_t(before.h));

    std::vector<Found> faces = findFaces(off);
    std::sort(faces.begin(), faces.end(), [](const Found& a, const Found& b) { return a.box.area() > b.box.area(); });
    for (std::size_t k = 0; k < faces.size() && k < 3; ++k) {
      const dlib::rectangle& box = faces[k].box;
      const int m = int(box.width() * 0.35);
      const int x0 = std::max(0, int(box.left()) - m), y0 = std::max(0, int(box.top()) - m);
      const int x1 = std::min(before.w, int(box.right()) + m), y1 = std::min(before.h, int(box.bottom()) + m);
      if (x1 - x0 >= 64 && y1 - y0 >= 64)
        writeSideBySide(kShots + "/" + stem + "_face" + std::to_string(k + 1) + ".png", before, on, x0, y0, x1 - x0,
                        y1 - y0);
    }

    std::size_t changed = 0, inFaces = 0;
    for (int y = 0; y < off.h; ++y)
      for (int x = 0; x < off.w; ++x) {
        if (!differs(off.at(x, y), on.at(x, y))) continue;
        ++changed;
        inFaces += std::any_of(faces.begin(), faces.end(), [&](const Found& f) { return f.box.contains(x, y); });
      }
    EXPECT_GE(double(inFaces), 0.98 * double(changed));
    if (faces.empty()) continue;  // a portrait whose faces are too small for the detector
    EXPECT_GT(changed, 0u);
    for (const Found& f : findFaces(on))
      for (const Found& g : faces) {
        if (f.box.intersect(g.box).area() < 0.5 * g.box.area()) continue;
        for (int first : {36, 42}) {
          areaOn += f.eyeArea(first);
          areaOff += g.eyeArea(first);
          wider += f.eyeArea(first) > g.eyeArea(first);
          narrower += f.eyeArea(first) < g.eyeArea(first);
        }
      }
  }
  EXPECT_GT(areaOn, 1.02 * areaOff);
  EXPECT_GT(wider, narrower);
}

TEST_F(FaceInterface, PhotosWithoutFacesIgnoreTheFaceSwitches) {
  for (const char* name : {"nofaces/skimage_coffee.png", "nofaces/opencv_building.jpg", "nofaces/dlib_dogs.jpg"}) {
    SCOPED_TRACE(name);
    Handle photo(name);
    ASSERT_NE(photo.h, nullptr);
    const Picture on = processed(photo.h, true, true);
    const Picture off = processed(photo.h, false, false);
    ASSERT_EQ(on.rgb.size(), off.rgb.size());
    EXPECT_EQ(std::memcmp(on.rgb.data(), off.rgb.data(), on.rgb.size() * sizeof(float)), 0);
  }
}

}  // namespace
