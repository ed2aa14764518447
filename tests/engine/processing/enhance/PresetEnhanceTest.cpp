// Each preset over real photos does what its values say: local contrast raised by the dynamic
// contrast, saturation raised (vibrance outweighs the small saturation cut), and the tonal
// range kept or widened by the automatic contrast. Measured, not compared pixel by pixel.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/image/ImageSource.h"
#include "engine/processing/ProcessingRun.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/EngineState.h"
#include "engine/raw/ImageReader.h"
#include "tests/engine/processing/render/RenderTestSupport.h"
#include "tests/support/PictureMeasures.h"
#include "tests/support/TestData.h"

namespace xkral {
namespace {

// One face in the middle of any picture, so that the face presets are chosen.
FaceList faceInTheMiddle(const ImageRGBPtr& image) {
  FaceLandmarks face{};
  const int cx = image ? image->width / 2 : 0, cy = image ? image->height / 2 : 0;
  for (int i = 0; i < kFaceLandmarkCount; ++i) face[i] = _Point_int{cx - 20 + i % 10 * 4, cy - 20 + i / 10 * 6};
  return {face};
}

testsupport::PictureMeasures measure(const ImageRGBPtr& p) {
  return testsupport::measurePicture(&p->data[0].r, p->width, p->height);
}

struct PresetCase {
  int preset;
  bool raw, faces;
};

class PresetEnhance : public ::testing::TestWithParam<PresetCase> {
protected:
  void SetUp() override {
    if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
    rendertest::resetEngineState();
    SKralContext context;
    context.dataDir = data.path();
    setEngineContext(makeEngineContext(context));
    setFaceLandmarkDetector(GetParam().faces ? faceInTheMiddle : nullptr);
  }
  void TearDown() override {
    setFaceLandmarkDetector(nullptr);
    setEngineContext(nullptr);
    rendertest::resetEngineState();
  }
  testsupport::ScratchDir data{"enhance"};
};

// A photo and whether its tones are bunched (the automatic contrast must then widen them).
struct Photo {
  const char* name;
  bool narrowRange;
};
const Photo kPhotos[] = {{"nofaces/imageio_kodim03.png", false},
                         {"nofaces/skimage_coffee.png", false},
                         {"nofaces/opencv_building.jpg", false},
                         {"nofaces/skimage_chelsea.png", true}};

TEST_P(PresetEnhance, RaisesLocalContrastAndSaturationAndKeepsOrWidensTheRange) {
  const PresetCase c = GetParam();
  ASSERT_EQ(presetFor(c.raw, c.faces), c.preset);
  for (const Photo& photo : kPhotos) {
    SCOPED_TRACE(photo.name);
    OpenResult opened = ImageReader::instance().read(testsupport::testDataPath(photo.name), {0, 0}, 0, nullptr);
    ASSERT_EQ(opened.status, kImageOk);
    const _Size_int size{opened.image->width(), opened.image->height()};
    const ImageRGBPtr before = opened.image->getImage(size, opened.image->bounds());
    ASSERT_TRUE(before);
    ImageRGBPtr after;
    processImage(after, opened.image, c.raw, size, {0, 0}, false);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->width, size.width);
    ASSERT_EQ(after->height, size.height);

    const auto b = measure(before), a = measure(after);
    // The presets' denoise takes fine grain out first, so the gain is a little smaller.
    EXPECT_GT(a.localContrast, 1.05 * b.localContrast);
    EXPECT_GT(a.saturation, 1.01 * b.saturation);
    EXPECT_GT(a.lumaSpread, b.lumaSpread - 0.01);
    if (photo.narrowRange) {
      EXPECT_GT(a.lumaSpread, b.lumaSpread + 0.1);
      EXPECT_GT(a.lumaDeviation, 1.2 * b.lumaDeviation);
    }
  }
}

// A preview of an ordinary photo renders the stack without faces while the faces are looked
// for, and again when some are found: either way its picture and its step images are those of
// the preset the faces choose, as an export (which waits for the faces) renders it.
TEST(PreviewFaces, PictureAndStepsAreThoseOfThePresetTheFacesChoose) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  rendertest::resetEngineState();
  testsupport::ScratchDir data{"enhance"};
  SKralContext context;
  context.dataDir = data.path();
  setEngineContext(makeEngineContext(context));
  engineState().enhanceStrength = 7;
  ImageRGBPtr previews[2];
  for (bool faces : {false, true}) {
    SCOPED_TRACE(faces ? "faces" : "no faces");
    setFaceLandmarkDetector(faces ? faceInTheMiddle : nullptr);
    // Opened anew: a source keeps the faces it found.
    OpenResult opened =
        ImageReader::instance().read(testsupport::testDataPath("nofaces/opencv_building.jpg"), {0, 0}, 0, nullptr);
    ASSERT_EQ(opened.status, kImageOk);
    const _Size_int size{opened.image->width(), opened.image->height()};
    ImageRGBPtr& preview = previews[faces];
    processImage(preview, opened.image, false, size, {0, 0}, true);
    ASSERT_TRUE(preview);
    ImageRGBPtr exported;
    processImage(exported, opened.image, false, size, {0, 0}, false);
    ASSERT_TRUE(exported);
    ASSERT_EQ(exported->pixelCount(), preview->pixelCount());
    float largest = 0;
    for (int64_t i = 0; i < preview->pixelCount(); ++i)
      largest = std::max({largest, std::abs(preview->data[i].r - exported->data[i].r),
                          std::abs(preview->data[i].g - exported->data[i].g),
                          std::abs(preview->data[i].b - exported->data[i].b)});
    EXPECT_LT(largest, 1e-5f);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{400, 300}, std::pair{867, 599}, std::pair{120, 450}})
      EXPECT_TRUE(rendertest::nearBytes(rendertest::bmpPixel(slideImage(7), x, y),
                                        rendertest::expectedBytes(preview->at(x, y))))
          << x << "," << y;
  }
  double difference = 0;
  for (int64_t i = 0; i < previews[0]->pixelCount(); ++i) difference += std::abs(previews[0]->data[i].g - previews[1]->data[i].g);
  EXPECT_GT(difference / double(previews[0]->pixelCount()), 1e-3);
  setFaceLandmarkDetector(nullptr);
  setEngineContext(nullptr);
  rendertest::resetEngineState();
}

INSTANTIATE_TEST_SUITE_P(Presets, PresetEnhance,
                         ::testing::Values(PresetCase{1, false, true}, PresetCase{2, false, false},
                                           PresetCase{3, true, true}, PresetCase{4, true, false}),
                         [](const auto& info) { return "preset" + std::to_string(info.param.preset); });

}  // namespace
}  // namespace xkral
