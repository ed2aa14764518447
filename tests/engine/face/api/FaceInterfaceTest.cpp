// The face switches through the C interface (libVexel.so) on real portraits: what eye
// enlargement changes and where, that photos without faces ignore the switches, and the before
// and after pictures of every portrait, written side by side for a person to judge.
#include <algorithm>
#include <cmath>
#include <cstdio>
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
#include "tests/engine/raw/DngWriter.h"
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
  explicit Handle(const std::string& relative) : Handle(testsupport::testDataPath(relative), true) {}
  Handle(const std::string& path, bool) : h(Vexel_open_handle(path.c_str())) {}  // any path
  ~Handle() { Vexel_close_handle(h); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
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
  // dlib's fit of an eye's six points moves by a few per cent with any change of the skin
  // around it, enlarged or not (the sum over these portraits lies between 1.006 and 1.033 for
  // skin smoothings that differ only slightly), so the sum shows only the direction; the count
  // of eyes found wider shows that most of them are.
  EXPECT_GT(areaOn, areaOff);
  EXPECT_GT(wider, narrower);
}

// The detail of the luma in a rectangle finer than a box of radius r: the energy of what the
// box mean takes away.
double fineDetail(const Picture& p, int r, int x0, int y0, int x1, int y1) {
  const auto luma = [&](int x, int y) {
    x = std::clamp(x, 0, p.w - 1);
    y = std::clamp(y, 0, p.h - 1);
    const float* c = p.at(x, y);
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
  };
  double e = 0;
  for (int y = std::max(0, y0); y < std::min(p.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.w, x1); ++x) {
      double mean = 0;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) mean += luma(x + dx, y + dy);
      const double d = luma(x, y) - mean / double((2 * r + 1) * (2 * r + 1));
      e += d * d;
    }
  return e;
}

// The skin of both cheeks, away from the nose, the eyes and the jaw line: between the jaw and
// the nostril, from the nose bridge down to the nose tip, a fifth off each side.
double cheekDetail(const Picture& p, const Found& f, int r) {
  const auto& q = f.points;
  double e = 0;
  for (const auto& [outer, inner] : {std::pair{1, 31}, std::pair{15, 35}}) {
    const int xa = int(std::min(q[std::size_t(outer)].x(), q[std::size_t(inner)].x()));
    const int xb = int(std::max(q[std::size_t(outer)].x(), q[std::size_t(inner)].x()));
    const int ya = int(q[29].y()), yb = int(q[33].y());
    const int mx = (xb - xa) / 5, my = (yb - ya) / 5;
    e += fineDetail(p, r, xa + mx, ya + my, xb - mx, yb - my);
  }
  return e;
}

// A full-size export of the photo open in handle as an 8-bit TIFF.
bool exportTiff(ProcessorHandle handle, const std::string& source, const std::string& target) {
  _ExportSettings request{};
  request.sourcePath = source.c_str();
  request.targetPath = target.c_str();
  request.format = 8;
  request.bitsPerChannel = 8;
  request.quality = 100;
  return Vexel_img_export(handle, &request);
}

Picture readPicture(const std::string& path, int w, int h) {
  Magick::Image image(path);
  if (w > 0) {
    Magick::Geometry exact{std::size_t(w), std::size_t(h)};
    exact.aspect(true);
    image.resize(exact);
  }
  Picture p;
  p.w = int(image.columns());
  p.h = int(image.rows());
  p.rgb.resize(std::size_t(p.w) * std::size_t(p.h) * 3);
  image.write(0, 0, std::size_t(p.w), std::size_t(p.h), "RGB", Magick::FloatPixel, p.rgb.data());
  return p;
}

// The skin smoothing of a large portrait (26 MP) takes as much of its cheeks' fine detail in a
// 1440-wide preview as in the full-size export brought down to the preview's size.
TEST_F(FaceInterface, SkinSmoothingOfAnExportMatchesItsPreview) {
  testsupport::ScratchDir dir("skinscale");
  const std::string portrait = dir.file("portrait.jpg");
  {
    Magick::Image image;
    image.quiet(true);  // the photo's XMP packet draws a warning
    image.read(testsupport::testDataPath("faces/fr_obama.jpg"));
    image.strip();
    image.resize(Magick::Geometry(image.columns() * 5, image.rows() * 5));
    image.quality(95);
    image.write(portrait);
  }
  Handle photo(portrait, true);
  ASSERT_NE(photo.h, nullptr);
  const _Size_int full = Vexel_get_original_size(photo.h);
  ASSERT_GE(int64_t(full.width) * full.height, int64_t(24000000));
  const _Size_int preview{1440, int32_t(int64_t(1440) * full.height / full.width)};

  Vexel_update_settings(4, 0);  // eye enlargement moves pixels; only the retouching is compared
  std::vector<Picture> previews, exports;
  for (const bool faces : {false, true}) {
    Vexel_update_settings(3, faces ? 1 : 0);
    Vexel_Img img{};
    ASSERT_TRUE(Vexel_get_processed_img(photo.h, &img, preview));
    previews.push_back(take(img));
    const std::string target = dir.file(faces ? "on.tif" : "off.tif");
    ASSERT_TRUE(exportTiff(photo.h, portrait, target));
    exports.push_back(readPicture(target, preview.width, preview.height));
  }
  std::vector<Found> found = findFaces(previews[0]);
  ASSERT_EQ(found.size(), 1u);
  // The finest detail of the preview's pixels, and the skin's texture up to 11 of them (the
  // face is about 400 wide).
  for (const int r : {1, 5}) {
    SCOPED_TRACE(r);
    const double keptInPreview = cheekDetail(previews[1], found[0], r) / cheekDetail(previews[0], found[0], r);
    const double keptInExport = cheekDetail(exports[1], found[0], r) / cheekDetail(exports[0], found[0], r);
    std::printf("detail within %d px kept by the face effect: preview %.3f, export %.3f\n", r, keptInPreview,
                keptInExport);
    const double inPreview = 1 - keptInPreview, inExport = 1 - keptInExport;
    EXPECT_GT(inPreview, 0.05);  // the smoothing shows
    EXPECT_NEAR(inExport, inPreview, 0.1 * inPreview);
  }
}

// A RAW file made from a photo: its sensor data is the photo (an RGGB mosaic under the DNG's
// colour matrix) and its embedded preview frames only part of it, offset (the left fifth and
// the bottom fifth left out), at 1200 pixels wide.
std::string rawPortrait(const std::string& path) {
  Magick::Image photo;
  photo.quiet(true);
  photo.read(testsupport::testDataPath("faces/fr_obama_and_biden.jpg"));
  photo.strip();
  const int w = int(photo.columns()) / 2 * 2, h = int(photo.rows()) / 2 * 2;
  std::vector<float> rgb(std::size_t(w) * std::size_t(h) * 3);
  photo.write(0, 0, std::size_t(w), std::size_t(h), "RGB", Magick::FloatPixel, rgb.data());
  rawtest::DngContent c;
  rawtest::mosaicOf(rgb, w, h, c);
  Magick::Image preview = photo;
  preview.crop(Magick::Geometry(std::size_t(w - w / 5), std::size_t(h - h / 5), std::size_t(w / 5), 0));
  preview.page(Magick::Geometry(0, 0));
  Magick::Geometry size(1200, std::size_t(1200 * (h - h / 5) / (w - w / 5)));
  size.aspect(true);
  preview.resize(size);
  preview.magick("JPEG");
  Magick::Blob blob;
  preview.write(&blob);
  c.previewJpeg.assign(static_cast<const char*>(blob.data()), blob.length());
  c.previewWidth = int(preview.columns());
  c.previewHeight = int(preview.rows());
  rawtest::writeDng(path, c);
  return path;
}

// Faces found on the camera's preview, looked at first, are not the export's: the eyes a
// full-size export of the RAW file enlarges are those of its developed picture.
TEST_F(FaceInterface, ARawExportRetouchesTheFacesOfItsDevelopedPicture) {
  testsupport::ScratchDir dir("rawfaces");
  const std::string raw = rawPortrait(dir.file("portrait.dng"));
  Handle photo(raw, true);
  ASSERT_NE(photo.h, nullptr);
  // The preview asked for at once is rendered from the camera's preview, and its faces.
  Vexel_update_settings(3, 1);
  Vexel_update_settings(4, 1);
  Vexel_Img first{};
  ASSERT_TRUE(Vexel_get_processed_img(photo.h, &first, _Size_int{1200, 857}));
  Vexel_Img_free(&first);

  std::vector<Picture> exports;
  for (const bool eyes : {false, true}) {
    Vexel_update_settings(4, eyes ? 1 : 0);
    const std::string target = dir.file(eyes ? "eyes.tif" : "plain.tif");
    ASSERT_TRUE(exportTiff(photo.h, raw, target));
    exports.push_back(readPicture(target, 0, 0));
  }
  const std::vector<Found> faces = findFaces(exports[0]);
  ASSERT_GE(faces.size(), 2u);
  std::size_t changed = 0, inFaces = 0;
  for (int y = 0; y < exports[0].h; ++y)
    for (int x = 0; x < exports[0].w; ++x) {
      if (!differs(exports[0].at(x, y), exports[1].at(x, y))) continue;
      ++changed;
      inFaces += std::any_of(faces.begin(), faces.end(), [&](const Found& f) { return f.box.contains(x, y); });
    }
  EXPECT_GT(changed, 1000u);
  EXPECT_GE(double(inFaces), 0.98 * double(changed)) << inFaces << " of " << changed;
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
