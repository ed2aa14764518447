// Switch kind 2 (lens correction of RAW files) as a program sees it: on, a RAW photo through
// a lens the database knows comes out corrected; an ordinary photo is left alone; off, nothing
// changes.
#include <cmath>
#include <vector>

#include "e2e/RoadSupport.h"

namespace road {
namespace {

std::vector<float> processed(const std::string& relative, bool lensOn, int& w, int& h) {
  EXPECT_TRUE(Vexel_update_settings(2, lensOn ? 1 : 0));
  OwnedHandle handle(testsupport::testDataPath(relative));
  EXPECT_NE(handle.h, nullptr) << relative;
  if (!handle.h) return {};
  const _Size_int size = Vexel_get_original_size(handle.h);
  w = size.width;
  h = size.height;
  OwnedImg out;
  EXPECT_TRUE(Vexel_get_processed_img(handle.h, &out.img, size));
  if (!out.img.data) return {};
  return std::vector<float>(out.img.data, out.img.data + std::size_t(w) * std::size_t(h) * 3);
}

/** Mean of all channels over a square of side s at (x, y). */
double patchMean(const std::vector<float>& rgb, int w, int x, int y, int s) {
  double sum = 0;
  for (int j = y; j < y + s; ++j)
    for (int i = x; i < x + s; ++i)
      for (int c = 0; c < 3; ++c) sum += rgb[(std::size_t(j) * w + i) * 3 + c];
  return sum / (3.0 * s * s);
}

class LensSwitch : public ::testing::Test {
protected:
  void SetUp() override {
    if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
    initEngineOnce();
    ASSERT_TRUE(Vexel_update_settings(6, -1));
    ASSERT_TRUE(Vexel_update_settings(7, 10));
    ASSERT_TRUE(Vexel_update_settings(3, 0));
  }
  void TearDown() override { Vexel_update_settings(2, 1); }
};

TEST_F(LensSwitch, CorrectsARawPhotoWithAKnownLens) {
  const std::string raw = "raw/photoprism_canon_eos_6d.dng";  // EF 24-105mm f/4L IS USM
  int w = 0, h = 0;
  const std::vector<float> off = processed(raw, false, w, h);
  const std::vector<float> offAgain = processed(raw, false, w, h);
  const std::vector<float> on = processed(raw, true, w, h);
  ASSERT_FALSE(off.empty());
  ASSERT_EQ(on.size(), off.size());
  EXPECT_EQ(meanAbsDifference(off.data(), offAgain.data(), off.size()), 0.0);
  EXPECT_GT(meanAbsDifference(off.data(), on.data(), off.size()), 0.002);
  // Its vignetting is lifted: the corners gain on the centre.
  const int s = std::min(w, h) / 10;
  const auto cornerToCentre = [&](const std::vector<float>& p) {
    const double corners = patchMean(p, w, 0, 0, s) + patchMean(p, w, w - s, 0, s) + patchMean(p, w, 0, h - s, s) +
                           patchMean(p, w, w - s, h - s, s);
    return corners / 4.0 / std::max(patchMean(p, w, w / 2 - s / 2, h / 2 - s / 2, s), 1e-6);
  };
  EXPECT_GT(cornerToCentre(on), 1.05 * cornerToCentre(off));
}

TEST_F(LensSwitch, LeavesAnOrdinaryPhotoAlone) {
  const std::string photo = "nofaces/opencv_building.jpg";
  int w = 0, h = 0;
  const std::vector<float> off = processed(photo, false, w, h);
  const std::vector<float> on = processed(photo, true, w, h);
  ASSERT_FALSE(off.empty());
  ASSERT_EQ(on.size(), off.size());
  EXPECT_EQ(meanAbsDifference(off.data(), on.data(), off.size()), 0.0);
}

}  // namespace
}  // namespace road
