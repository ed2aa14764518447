// The LUT styles through the engine's C interface: switch kind 6 with styles 0 to 5 gives six
// different pictures of a real photo, and -1 gives the picture without a style.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/api/Vexel.h"
#include "support/TestData.h"

namespace {

constexpr double kVisiblyDifferent = 0.01;  // mean channel difference

std::vector<float> processed(ProcessorHandle h, int32_t style) {
  EXPECT_TRUE(Vexel_update_settings(6, style));
  Vexel_Img img{};
  EXPECT_TRUE(Vexel_get_processed_img(h, &img, _Size_int{384, 256})) << "style " << style;
  std::vector<float> pixels;
  if (img.data) pixels.assign(img.data, img.data + std::size_t(img.width) * std::size_t(img.height) * 3);
  Vexel_Img_free(&img);
  return pixels;
}

double meanDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size() || a.empty()) return -1.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::fabs(a[i] - b[i]);
  return sum / double(a.size());
}

TEST(LUTStylesInterface, EachStyleGivesItsOwnPictureAndMinusOneNone) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const std::string data = std::string(LUMARIS_PROGRAM_DIR) + "/data";
  ASSERT_TRUE(Vexel_init("", data.c_str(), "", "", ""));
  ProcessorHandle h = Vexel_open_handle(testsupport::testDataPath("nofaces/imageio_kodim03.png").c_str());
  ASSERT_NE(h, nullptr);
  std::vector<std::vector<float>> pictures;  // style -1 first
  for (int32_t style = -1; style <= 5; ++style) pictures.push_back(processed(h, style));
  for (std::size_t a = 0; a < pictures.size(); ++a)
    for (std::size_t b = a + 1; b < pictures.size(); ++b)
      EXPECT_GT(meanDifference(pictures[a], pictures[b]), kVisiblyDifferent)
          << "styles " << int(a) - 1 << " and " << int(b) - 1;
  // Back to no style: the picture without one again.
  EXPECT_EQ(meanDifference(processed(h, -1), pictures[0]), 0.0);
  Vexel_close_handle(h);
}

}  // namespace
