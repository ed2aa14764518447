// What a caller of the C interface sees of the enhancement: photos with faces take preset 1,
// photos without preset 2 and RAW files preset 4; each raises local contrast and saturation
// and keeps or widens the tonal range. LUT styles 0 to 5 each give their own picture and -1 gives none.
#include <string>
#include <vector>

#include "e2e/RoadSupport.h"
#include "support/PictureMeasures.h"

namespace road {
namespace {

struct Pictures {
  std::vector<float> before, after;
  int width = 0, height = 0;
};

std::vector<float> pixels(const Vexel_Img& img) {
  if (!img.data) return {};
  return std::vector<float>(img.data, img.data + std::size_t(img.width) * std::size_t(img.height) * 3);
}

testsupport::PictureMeasures measure(const std::vector<float>& rgb, int w, int h) {
  return testsupport::measurePicture(rgb.data(), w, h);
}

std::vector<float> processed(ProcessorHandle h, _Size_int size) {
  OwnedImg out;
  EXPECT_TRUE(Vexel_get_processed_img(h, &out.img, size));
  EXPECT_EQ(out.img.width, size.width);
  EXPECT_EQ(out.img.height, size.height);
  return pixels(out.img);
}

class RoadEnhance : public Road {
protected:
  void SetUp() override {
    if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
    ASSERT_TRUE(Vexel_update_settings(6, -1));
    ASSERT_TRUE(Vexel_update_settings(7, 10));
  }
  void TearDown() override { Vexel_update_settings(6, -1); }
};

TEST_F(RoadEnhance, PhotoAndRawPresetsRaiseLocalContrastAndSaturation) {
  struct Photo {
    const char* name;
    _Size_int size;  // {0, 0}: its own size
    bool narrowRange;
    bool faces = false;  // preset 1, with its face effect
  };
  for (const Photo& photo : {Photo{"nofaces/imageio_kodim03.png", {0, 0}, false},
                             Photo{"nofaces/opencv_building.jpg", {0, 0}, false},
                             Photo{"nofaces/skimage_chelsea.png", {0, 0}, true},
                             Photo{"nofaces/exiv2-bug2565.jpg", {1080, 810}, false},
                             Photo{"raw/boostgil_RAW_CANON_D30_SRGB.CRW", {0, 0}, false},
                             Photo{"raw/imageio_Blackmagic.dng", {1376, 725}, false},
                             Photo{"raw/photoprism_canon_eos_6d.dng", {0, 0}, false},
                             Photo{"faces/fr_obama.jpg", {0, 0}, false, true},
                             Photo{"faces/fr_two_people.jpg", {0, 0}, false, true}}) {
    SCOPED_TRACE(photo.name);
    OwnedHandle handle(testsupport::testDataPath(photo.name));
    ASSERT_NE(handle.h, nullptr);
    const _Size_int size = photo.size.width ? photo.size : Vexel_get_original_size(handle.h);
    OwnedImg original;
    ASSERT_TRUE(Vexel_get_original_img(handle.h, &original.img, size));
    const auto b = measure(pixels(original.img), size.width, size.height);
    const auto logBefore = engineLogLength();
    const auto a = measure(processed(handle.h, size), size.width, size.height);
    if (photo.faces) {
      EXPECT_NE(engineLogSince(logBefore).find("face start"), std::string::npos) << "no face preset";
    }
    EXPECT_GT(a.localContrast, 1.08 * b.localContrast);
    EXPECT_GT(a.saturation, 1.01 * b.saturation);
    // The highlights and shadows steps may pull the ends of a full range in a little.
    EXPECT_GT(a.lumaSpread, b.lumaSpread - 0.02);
    if (photo.narrowRange) {
      EXPECT_GT(a.lumaSpread, b.lumaSpread + 0.1);
    }
  }
}

TEST_F(RoadEnhance, EachLutStyleGivesItsOwnPictureAndMinusOneNone) {
  constexpr double kVisiblyDifferent = 0.01;  // mean channel difference, 0 to 1
  OwnedHandle handle(testsupport::testDataPath("nofaces/imageio_kodim03.png"));
  ASSERT_NE(handle.h, nullptr);
  const _Size_int size{384, 256};
  std::vector<std::vector<float>> pictures;  // style -1 first
  for (int32_t style = -1; style <= 5; ++style) {
    ASSERT_TRUE(Vexel_update_settings(6, style));
    pictures.push_back(processed(handle.h, size));
    ASSERT_EQ(pictures.back().size(), std::size_t(size.width) * size.height * 3) << "style " << style;
  }
  const std::size_t floats = pictures[0].size();
  for (std::size_t a = 0; a < pictures.size(); ++a)
    for (std::size_t b = a + 1; b < pictures.size(); ++b)
      EXPECT_GT(meanAbsDifference(pictures[a].data(), pictures[b].data(), floats), kVisiblyDifferent)
          << "styles " << int(a) - 1 << " and " << int(b) - 1;

  // Values outside -1 to 5 change nothing; -1 again gives the picture without a style.
  ASSERT_TRUE(Vexel_update_settings(6, 6));
  EXPECT_EQ(meanAbsDifference(processed(handle.h, size).data(), pictures.back().data(), floats), 0.0);
  ASSERT_TRUE(Vexel_update_settings(6, -1));
  EXPECT_EQ(meanAbsDifference(processed(handle.h, size).data(), pictures[0].data(), floats), 0.0);
}

}  // namespace
}  // namespace road
