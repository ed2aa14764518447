// Exports through the C interface, read back with ImageMagick: the three formats, both depths,
// quality, the three TIFF compressions, the size rule, and exports on a thread of their own.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/RoadSupport.h"

namespace road {
namespace {

constexpr int kJpeg = 2, kPng = 5, kTiff = 8;

struct ExportCase {
  const char* name;
  int format;
  const char* suffix;
  int bits;
  float quality;
  int compression;  // TIFF: 0 none, 1 PackBits, 2 LZW
  _Size_int requested;
  _Size_int expected;  // {0, 0}: the photo's own size
  int depth;           // what ImageMagick reads back
  const char* readCompression;
};

std::ostream& operator<<(std::ostream& os, const ExportCase& c) { return os << c.name; }

const ExportCase kExports[] = {
    {"jpeg8_q95", kJpeg, "jpg", 8, 95, 0, {800, 600}, {800, 600}, 8, "JPEG"},
    {"jpeg8_q40", kJpeg, "jpeg", 8, 40, 0, {800, 600}, {800, 600}, 8, "JPEG"},
    {"jpeg16_is_8_bits", kJpeg, "jpg", 16, 90, 0, {800, 600}, {800, 600}, 8, "JPEG"},
    {"jpeg_bits_0_is_8", kJpeg, "jpg", 0, 90, 0, {800, 600}, {800, 600}, 8, "JPEG"},
    {"png8", kPng, "png", 8, 0, 0, {800, 600}, {800, 600}, 8, nullptr},
    {"png16", kPng, "png", 16, 0, 0, {800, 600}, {800, 600}, 16, nullptr},
    {"tiff8_none", kTiff, "tif", 8, 0, 0, {800, 600}, {800, 600}, 8, "None"},
    {"tiff8_packbits", kTiff, "tif", 8, 0, 1, {800, 600}, {800, 600}, 8, "RLE"},
    {"tiff8_lzw", kTiff, "tiff", 8, 0, 2, {800, 600}, {800, 600}, 8, "LZW"},
    {"tiff16_none", kTiff, "tif", 16, 0, 0, {800, 600}, {800, 600}, 16, "None"},
    {"tiff16_packbits", kTiff, "tif", 16, 0, 1, {800, 600}, {800, 600}, 16, "RLE"},
    {"tiff16_lzw", kTiff, "tif", 16, 0, 2, {800, 600}, {800, 600}, 16, "LZW"},
    {"width0_own_size_jpeg", kJpeg, "jpg", 8, 90, 0, {0, 600}, {0, 0}, 8, "JPEG"},
    {"height0_own_size_tiff16", kTiff, "tif", 16, 0, 2, {900, 0}, {0, 0}, 16, "LZW"},
    // Rendered 1.3334 times larger and reduced to the request.
    {"reduced_png8_1080x720", kPng, "png", 8, 0, 0, {1080, 720}, {1080, 720}, 8, nullptr},
    {"reduced_tiff16_1080x720", kTiff, "tif", 16, 0, 2, {1080, 720}, {1080, 720}, 16, "LZW"},
};

class RoadExport : public Road, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(RoadExport, ImageMagickReadsBackWhatWasAsked) {
  const ExportCase& c = GetParam();
  const std::string source = fixture("p16.tiff", "TIFF", 16);
  OwnedHandle handle(source);
  ASSERT_NE(handle.h, nullptr);
  const std::string target = scratch().file(std::string("out_") + c.name + "." + c.suffix);
  const _ExportSettings r = request(source, target, c.format, c.bits, c.requested.width, c.requested.height,
                                    c.quality, c.compression);
  ASSERT_TRUE(Vexel_img_export(handle.h, &r));
  EXPECT_EQ(Vexel_get_schedule(), 100);

  const ReadBack back = readBack(target, true);
  ASSERT_TRUE(back.ok) << target;
  const _Size_int expected = c.expected.width == 0 ? Vexel_get_original_size(handle.h) : c.expected;
  EXPECT_EQ(back.width, expected.width);
  EXPECT_EQ(back.height, expected.height);
  EXPECT_EQ(back.depth, c.depth);
  if (c.readCompression) {
    EXPECT_EQ(back.compression, c.readCompression);
  }
  if (c.format == kJpeg && c.quality >= 1) {
    EXPECT_NEAR(back.quality, c.quality, 2);
  }

  // A picture, not a flat fill; a 16-bit file carries more than 8-bit steps.
  std::set<uint16_t> levels(back.samples.begin(), back.samples.end());
  EXPECT_GT(levels.size(), 100u);
  if (c.depth == 16) {
    std::size_t off8 = 0;
    for (uint16_t v : back.samples) off8 += v % 257 != 0;
    EXPECT_GT(off8, back.samples.size() / 2) << "samples lie on the 8-bit grid";
  }

  // Nothing but the target was written.
  for (const auto& entry : std::filesystem::directory_iterator(scratch().path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(std::string("out_") + c.name, 0) == 0) {
      EXPECT_EQ(entry.path().string(), target);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, RoadExport, ::testing::ValuesIn(kExports),
                         [](const auto& info) { return std::string(info.param.name); });

// A real 12-megapixel phone photo (turned by its Exif orientation) at its own size, past
// ImageMagick's default resource policy.
TEST_F(Road, RealPhotoExportsAtItsOwnSize) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no test data";
  const std::string source = testsupport::testDataPath("nofaces/exiv2-bug2565.jpg");
  OwnedHandle handle(source);
  ASSERT_NE(handle.h, nullptr);
  const std::string target = scratch().file("real own size.tif");
  const _ExportSettings r = request(source, target, kTiff, 16, 0, 0, 90, 2);
  ASSERT_TRUE(Vexel_img_export(handle.h, &r));
  const ReadBack back = readBack(target);
  EXPECT_EQ(back.width, 3024);
  EXPECT_EQ(back.height, 4032);
  EXPECT_EQ(back.depth, 16);
  EXPECT_EQ(back.compression, "LZW");
}

// The export of a preview-size request matches the preview itself (the same rendering rule).
TEST_F(Road, ExportMatchesThePreviewOfTheSameSize) {
  const std::string source = fixture("p.png", "PNG");
  OwnedHandle handle(source);
  ASSERT_NE(handle.h, nullptr);
  OwnedImg preview;
  ASSERT_TRUE(Vexel_get_processed_img(handle.h, &preview.img, _Size_int{800, 600}));
  const std::string target = scratch().file("same.tif");
  const _ExportSettings r = request(source, target, kTiff, 16, 800, 600);
  ASSERT_TRUE(Vexel_img_export(handle.h, &r));
  const ReadBack back = readBack(target, true);
  ASSERT_EQ(back.width, 800);
  ASSERT_EQ(back.height, 600);
  double sum = 0;
  for (std::size_t i = 0; i < back.samples.size(); ++i) sum += std::abs(back.samples[i] / 65535.0 - preview.img.data[i]);
  EXPECT_LT(sum / double(back.samples.size()), 0.01);
}

// Each threaded export owns its request: the caller's strings may go at once, two exports
// started back to back both land, and closing the handle does not end the export.
TEST_F(Road, ThreadExportsOwnTheirRequests) {
  const std::string source = fixture("p.jpg", "JPEG");
  ProcessorHandle handle = Vexel_open_handle(source.c_str());
  ASSERT_NE(handle, nullptr);
  const std::string first = scratch().file("thread_a.png");
  const std::string second = scratch().file("thread ü b.tif");
  std::vector<StartedThread> exporters;
  {
    auto src = std::make_unique<std::string>(source);
    auto dst = std::make_unique<std::string>(first);
    auto r = std::make_unique<_ExportSettings>(request(*src, *dst, kPng, 16, 640, 480));
    exporters.emplace_back([&] { Vexel_thread_img_export(handle, r.get()); });
    EXPECT_GE(Vexel_get_schedule(), 1);
    // Overwrite before freeing, so a late read would see the wrong text rather than luck.
    src->assign(src->size(), 'x');
    dst->assign(dst->size(), 'x');
    *r = _ExportSettings{};
  }
  {
    std::string src = source, dst = second;
    const _ExportSettings r = request(src, dst, kTiff, 8, 400, 300, 90, 2);
    exporters.emplace_back([&] { Vexel_thread_img_export(handle, &r); });
  }
  Vexel_close_handle(handle);

  ASSERT_TRUE(waitFor([&] {
    return std::filesystem::exists(first) && std::filesystem::exists(second) && Vexel_get_schedule() == 100;
  })) << "progress " << Vexel_get_schedule();
  const ReadBack a = readBack(first), b = readBack(second);
  EXPECT_EQ(a.width, 640);
  EXPECT_EQ(a.height, 480);
  EXPECT_EQ(a.depth, 16);
  EXPECT_EQ(b.width, 400);
  EXPECT_EQ(b.height, 300);
  EXPECT_EQ(b.compression, "LZW");
  // Each export thread releases its request and image right after the last progress store:
  // both end before the program's statics go.
  for (const StartedThread& exporter : exporters)
    EXPECT_TRUE(waitFor([&] { return exporter.ended(); })) << "an export's thread never ended";
}

}  // namespace
}  // namespace road
