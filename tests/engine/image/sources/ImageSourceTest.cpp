// The in-memory image source, the opened image over it, and the deferred face detection.
#include <atomic>
#include <cmath>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/face/FaceDetection.h"
#include "engine/image/Image.h"
#include "engine/image/ImageSource.h"

namespace xkral {
namespace {

// Four quadrants of distinct colours, so that a rectangle's content can be recognised.
const PixelRGB<float> kQuadrant[4] = {{0.1f, 0.2f, 0.3f}, {0.9f, 0.1f, 0.1f}, {0.1f, 0.8f, 0.2f}, {0.5f, 0.5f, 0.9f}};

ImageRGBPtr quadrantImage(int w, int h) {
  auto img = ImageRGB::create({w, h}, kColourSpaceWorking);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img->at(x, y) = kQuadrant[(y >= h / 2) * 2 + (x >= w / 2)];
  return img;
}

void expectAllNear(const ImageRGB& img, PixelRGB<float> c, float tol = 1e-3f) {
  int bad = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const auto& p = img.at(x, y);
      if (std::fabs(p.r - c.r) > tol || std::fabs(p.g - c.g) > tol || std::fabs(p.b - c.b) > tol) ++bad;
    }
  EXPECT_EQ(bad, 0) << "pixels differing from the expected colour";
}

// A detector the tests control: counts its runs, may find one face or throw.
std::atomic<int> gDetectorRuns{0};
std::atomic<int> gDetectorMode{0};  // 0 no faces, 1 one face, 2 throw

FaceList fakeDetector(const ImageRGBPtr& image) {
  ++gDetectorRuns;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // widens the window for racing askers
  if (gDetectorMode == 2) throw std::runtime_error("detector failed");
  FaceList faces;
  if (gDetectorMode == 1) {
    FaceLandmarks face{};
    for (int i = 0; i < kFaceLandmarkCount; ++i) face[i] = _Point_int{i, image->height / 2};
    faces.push_back(face);
  }
  return faces;
}

class SourceTest : public ::testing::Test {
protected:
  void SetUp() override {
    gDetectorRuns = 0;
    gDetectorMode = 0;
    setFaceLandmarkDetector(&fakeDetector);
    picture = quadrantImage(64, 48);
    meta = std::make_shared<ImageMetadata>();
    meta->make = "Maker";
    source = std::make_shared<ImageSource>(picture, meta);
    image = std::make_shared<Image>(source);
  }
  void TearDown() override { setFaceLandmarkDetector(nullptr); }

  ImageRGBPtr picture;
  ImageMetadataPtr meta;
  std::shared_ptr<ImageSource> source;
  ImagePtr image;
};

TEST_F(SourceTest, InMemorySourceDeliversItsOwnBufferAndRecord) {
  EXPECT_EQ(source->getImage(), picture);
  EXPECT_EQ(source->getFullImage(), picture);
  EXPECT_EQ(source->metadata(), meta);
  EXPECT_EQ(source->metadataWhenReady(), meta);
  EXPECT_EQ(source->colourSpace(), kColourSpaceWorking);
  EXPECT_EQ(source->imageStage(), kStageComplete);
  EXPECT_TRUE(sameSize(source->size(), _Size_int{64, 48}));
  EXPECT_EQ(source->passThrough(picture), picture);
  const _Rect_int r{3, 5, 7, 11};
  EXPECT_TRUE(sameRect(source->mapRect(r), r));
  source->waitForFullImage();
  source->ensureImage();

  EXPECT_EQ(image->width(), 64);
  EXPECT_EQ(image->height(), 48);
  EXPECT_TRUE(sameRect(image->bounds(), _Rect_int{0, 0, 64, 48}));
  EXPECT_EQ(image->metadata()->make, "Maker");
  EXPECT_EQ(image->colourSpace(), kColourSpaceWorking);
}

TEST_F(SourceTest, RenderListenerIsReleasedAtOnce) {
  auto listener = std::make_shared<int>(7);
  image->addRenderListener(listener);
  EXPECT_EQ(listener.use_count(), 1);
}

TEST_F(SourceTest, GetImageAtNativeSizeIsTheSourceBufferAnythingElseIsNew) {
  EXPECT_EQ(image->getImage(kNativeSize, kWholeImage), picture);

  // Own size with the whole picture: a new buffer with the same pixels.
  const auto same = image->getImage({64, 48}, kWholeImage);
  ASSERT_TRUE(same);
  EXPECT_NE(same, picture);
  EXPECT_EQ(same->at(10, 10).r, picture->at(10, 10).r);

  const auto half = image->getImage({32, 24}, kWholeImage);
  ASSERT_TRUE(half);
  EXPECT_NE(half, picture);
  EXPECT_TRUE(sameSize(half->size(), _Size_int{32, 24}));
  EXPECT_EQ(half->colourSpace, kColourSpaceWorking);
  // Corners of a reduction keep their quadrant's colour.
  EXPECT_NEAR(half->at(2, 2).r, kQuadrant[0].r, 1e-3f);
  EXPECT_NEAR(half->at(29, 21).b, kQuadrant[3].b, 1e-3f);
}

TEST_F(SourceTest, FullBoundsRectangleBehavesLikeWholeImage) {
  for (const _Size_int size : {_Size_int{32, 24}, _Size_int{17, 9}, _Size_int{100, 75}}) {
    const auto a = source->getScaledImage(size, _Rect_int{0, 0, 64, 48}, true);
    const auto b = source->getScaledImage(size, kWholeImage, true);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(sameSize(a->size(), size));
    ASSERT_TRUE(sameSize(b->size(), size));
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        ASSERT_EQ(a->at(x, y).r, b->at(x, y).r);
        ASSERT_EQ(a->at(x, y).g, b->at(x, y).g);
        ASSERT_EQ(a->at(x, y).b, b->at(x, y).b);
      }
  }
}

TEST_F(SourceTest, RectanglesSelectThePartOfThePicture) {
  // Inside the lower right quadrant, at a reduced and at an enlarged size, both paths.
  const _Rect_int lowerRight{36, 28, 24, 16};
  for (const _Size_int size : {_Size_int{12, 8}, _Size_int{24, 16}}) {
    SCOPED_TRACE(size.width);
    const auto scaled = image->getImage(size, lowerRight);
    ASSERT_TRUE(scaled);
    EXPECT_TRUE(sameSize(scaled->size(), size));
    expectAllNear(*scaled, kQuadrant[3]);
    const auto resampled = image->getResampled(size, lowerRight);
    ASSERT_TRUE(resampled);
    EXPECT_NE(resampled, picture);
    EXPECT_TRUE(sameSize(resampled->size(), size));
    expectAllNear(*resampled, kQuadrant[3]);
  }
  const auto upperLeft = image->getResampled({8, 6}, _Rect_int{0, 0, 30, 22});
  ASSERT_TRUE(upperLeft);
  expectAllNear(*upperLeft, kQuadrant[0]);
}

TEST_F(SourceTest, WarpRegionFillsTheTargetFromTheFullPicture) {
  // The upper left quadrant shown by a target twice its size.
  auto target = ImageRGB::create({64, 48}, kColourSpaceWorking);
  ASSERT_TRUE(image->warpRegion(target, _Rect_float{0, 0, 32, 24}, AffineTransform2D{}, kWholeImage));
  EXPECT_NEAR(target->at(20, 20).g, kQuadrant[0].g, 1e-3f);
  EXPECT_NEAR(target->at(50, 40).r, kQuadrant[0].r, 0.05f);
  EXPECT_FALSE(image->warpRegion(nullptr, _Rect_float{0, 0, 32, 24}, AffineTransform2D{}, kWholeImage));
}

TEST_F(SourceTest, EmptySourcesDeliverNothingAndHaveNoFaces) {
  const std::vector<std::shared_ptr<ImageSource>> empties = {
      std::make_shared<ImageSource>(picture, nullptr),
      std::make_shared<ImageSource>(nullptr, meta),
      std::make_shared<ImageSource>(nullptr, nullptr),
  };
  for (const auto& empty : empties) {
    EXPECT_TRUE(sameSize(empty->size(), _Size_int{0, 0}));
    EXPECT_FALSE(empty->getImage());
    EXPECT_FALSE(empty->metadata());
    EXPECT_FALSE(empty->getScaledImage({10, 10}, kWholeImage, true));
    EXPECT_EQ(empty->colourSpace(), kColourSpaceNone);
    Image opened(empty);
    EXPECT_FALSE(opened.getImage(kNativeSize, kWholeImage));
    EXPECT_FALSE(opened.getResampled({10, 10}, kWholeImage));
    auto target = ImageRGB::create({4, 4}, kColourSpaceWorking);
    EXPECT_FALSE(opened.warpRegion(target, _Rect_float{0, 0, 4, 4}, AffineTransform2D{}, kWholeImage));
    try {
      opened.hasFaces();
      ADD_FAILURE() << "faces of an empty source";
    } catch (const std::future_error& e) {
      EXPECT_EQ(e.code(), std::future_errc::no_state);
    }
  }
  EXPECT_EQ(gDetectorRuns, 0);
  EXPECT_THROW(Image(nullptr), std::exception);
}

TEST_F(SourceTest, FaceDetectionIsDeferredAndRunsOnce) {
  EXPECT_EQ(gDetectorRuns, 0) << "nothing runs before somebody asks";
  EXPECT_FALSE(image->hasFaces());
  EXPECT_FALSE(image->hasFaces());
  EXPECT_EQ(gDetectorRuns, 1);
  EXPECT_TRUE(sameSize(image->faceLandmarks().imageSize, _Size_int{64, 48}));

  gDetectorMode = 1;
  auto withFace = std::make_shared<Image>(std::make_shared<ImageSource>(picture, meta));
  EXPECT_TRUE(withFace->hasFaces());
  const auto result = withFace->faceLandmarks();
  ASSERT_EQ(result.faces.size(), 1u);
  EXPECT_EQ(result.faces[0][67].x, 67);
  EXPECT_EQ(result.faces[0][0].y, 24);
  EXPECT_EQ(gDetectorRuns, 2);
}

TEST_F(SourceTest, ConcurrentAskersShareOneDetection) {
  gDetectorMode = 1;
  std::atomic<int> withFaces{0};
  std::vector<std::thread> askers;
  for (int i = 0; i < 8; ++i) askers.emplace_back([&] { withFaces += image->hasFaces() ? 1 : 0; });
  for (auto& t : askers) t.join();
  EXPECT_EQ(withFaces, 8);
  EXPECT_EQ(gDetectorRuns, 1);
}

TEST_F(SourceTest, DetectionFailureReachesEveryAsker) {
  gDetectorMode = 2;
  EXPECT_THROW(image->hasFaces(), std::runtime_error);
  EXPECT_THROW(image->faceLandmarks(), std::runtime_error);
  EXPECT_EQ(gDetectorRuns, 1);
}

TEST_F(SourceTest, RestartedDetectionRunsAgain) {
  EXPECT_FALSE(image->hasFaces());
  gDetectorMode = 1;
  source->startFaceDetection();
  EXPECT_TRUE(image->hasFaces());
  EXPECT_EQ(gDetectorRuns, 2);
}

// A derived source in the way the RAW source is made: empty base, own members, then
// startDetections(); its overrides must be the ones the detection uses.
class HalfSizeSource : public ImageSource {
public:
  HalfSizeSource(ImageRGBPtr image, ImageMetadataPtr meta) {
    fullImage_ = std::move(image);
    metadata_ = std::move(meta);
    fullSize_ = fullImage_->size();
    colourSpace_ = fullImage_->colourSpace;
    startDetections();
  }
  ImageRGBPtr passThrough(const ImageRGBPtr& image) const override {
    ++passThroughCalls;
    return image->resized({image->width / 2, image->height / 2});
  }
  void startSkyDetection() override {
    ++skyStarts;
    ImageSource::startSkyDetection();
  }
  mutable int passThroughCalls = 0;
  int skyStarts = 0;
};

TEST_F(SourceTest, DerivedSourceOverridesTakePartInDetection) {
  auto derived = std::make_shared<HalfSizeSource>(picture, meta);
  EXPECT_EQ(derived->skyStarts, 1);
  EXPECT_EQ(derived->passThroughCalls, 0);
  const Image opened(derived);
  EXPECT_TRUE(sameSize(opened.faceLandmarks().imageSize, _Size_int{32, 24}));
  EXPECT_EQ(derived->passThroughCalls, 1);
}

TEST(FaceDetectionSeam, InstalledDetectorFindsNoFacesYet) {
  installFaceDetection();
  EXPECT_EQ(faceLandmarkDetector(), &detectFaceLandmarks);
  const Image opened(std::make_shared<ImageSource>(quadrantImage(40, 30), std::make_shared<ImageMetadata>()));
  EXPECT_FALSE(opened.hasFaces());
  EXPECT_TRUE(sameSize(opened.faceLandmarks().imageSize, _Size_int{40, 30}));
  setFaceLandmarkDetector(nullptr);
  const Image other(std::make_shared<ImageSource>(quadrantImage(40, 30), std::make_shared<ImageMetadata>()));
  EXPECT_FALSE(other.hasFaces());
}

}  // namespace
}  // namespace xkral
