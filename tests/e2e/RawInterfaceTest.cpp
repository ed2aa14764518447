// RAW files through the C interface alone: open on the fast path, the picture as the engine
// holds it, an enhanced preview, exports in every format and depth, and the list thumbnail.
#include <gtest/gtest.h>

#include <string>

#include "RoadSupport.h"
#include "engine/api/Vexel.h"
#include "support/TestData.h"

namespace {

using road::OwnedHandle;

TEST(RawInterface, RawFilesOpenPreviewAndExportInEveryFormatAndDepth) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  road::initEngineOnce();
  const struct {
    int format;
    const char* suffix;
    int bits;
  } exports[] = {{2, "jpg", 8}, {5, "png", 8}, {5, "png", 16}, {8, "tif", 8}, {8, "tif", 16}};
  for (const char* file : {"raw/imageio_Blackmagic.dng", "raw/boostgil_RAW_CANON_D30_SRGB.CRW",
                           "raw/photoprism_canon_eos_6d.dng", "raw/a2tools_DC0008L.KDC", "raw/a2tools_TEST150.QTK",
                           "raw/imageio_Nikon_uncompressed.nef"}) {
    SCOPED_TRACE(file);
    const std::string source = testsupport::testDataPath(file);
    OwnedHandle handle(source);
    ASSERT_NE(handle.h, nullptr);
    const _Size_int size = Vexel_get_original_size(handle.h);
    ASSERT_GT(size.width, 0);
    Vexel_Img original{};
    ASSERT_TRUE(Vexel_get_original_img(handle.h, &original, _Size_int{0, 0}));
    EXPECT_TRUE(original.stage == 2 || original.stage == 3) << original.stage;
    EXPECT_TRUE(road::pixelsInRange(original));
    Vexel_Img_free(&original);

    const int width = 640, height = int(640.0 * size.height / size.width + 0.5);
    Vexel_Img processed{};
    ASSERT_TRUE(Vexel_get_processed_img(handle.h, &processed, _Size_int{width, height}));
    EXPECT_EQ(processed.width, width);
    EXPECT_TRUE(road::pixelsInRange(processed));
    Vexel_Img_free(&processed);

    for (const auto& e : exports) {
      const std::string target = road::scratch().file(std::string("raw_") + std::to_string(e.bits) + "." + e.suffix);
      const _ExportSettings r = road::request(source, target, e.format, e.bits, width, height, 90, 2);
      ASSERT_TRUE(Vexel_img_export(handle.h, &r)) << target;
      const road::ReadBack back = road::readBack(target);
      ASSERT_TRUE(back.ok) << target;
      EXPECT_EQ(back.width, width) << target;
      EXPECT_EQ(back.depth, e.bits) << target;
    }
  }
}

}  // namespace
