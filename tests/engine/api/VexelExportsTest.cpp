// The exports that need no photo, the failure values of those that do, and guard().
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/api/Guard.h"
#include "engine/api/Vexel.h"
#include "engine/api/VexelHandle.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineState.h"

namespace {

// Read before any test runs: the progress a caller sees before the first run.
const int32_t kProgressAtStart = Vexel_get_schedule();

class VexelExports : public ::testing::Test {
protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    auto& s = xkral::engineState();
    s.autoCorrectionEnabled = s.faceEnhanceEnabled = s.eyesEnlargeEnabled = true;
    s.lutStyleIndex = -1;
    s.enhanceStrength = 10;
    xkral::setRunState(1, false);
  }
};

TEST_F(VexelExports, ScheduleReadsOneBeforeAnyRun) { EXPECT_EQ(kProgressAtStart, 1); }

TEST_F(VexelExports, GuardTurnsEveryExceptionIntoTheFailureValue) {
  using xkral::api::guard;
  struct Case {
    const char* name;
    void (*thrower)();
  };
  const Case cases[] = {
      {"EngineError", [] { throw xkral::EngineError("test", "broken"); }},
      {"runtime_error", [] { throw std::runtime_error("broken"); }},
      {"bad_alloc", [] { throw std::bad_alloc(); }},
      {"plain string", [] { throw "cancel"; }},
      {"int", [] { throw 42; }},
  };
  for (const auto& c : cases) {
    xkral::setEngineProgress(50);
    EXPECT_EQ(guard("test", -1, [&] {
                c.thrower();
                return 7;
              }),
              -1)
        << c.name;
    // Progress belongs to the runs: a failing call leaves it as it was.
    EXPECT_EQ(Vexel_get_schedule(), 50) << c.name;
  }
  xkral::setEngineProgress(50);
  EXPECT_EQ(guard("test", -1, [] { return 7; }), 7);
  EXPECT_EQ(Vexel_get_schedule(), 50);
}

TEST_F(VexelExports, UpdateSettingsKindsAndRanges) {
  const auto& s = xkral::engineState();
  EXPECT_TRUE(Vexel_update_settings(6, 3));
  EXPECT_TRUE(Vexel_update_settings(6, 7));  // out of range: nothing changes
  EXPECT_EQ(s.lutStyleIndex, 3);
  EXPECT_EQ(s.enhanceStrength, 10);
  EXPECT_TRUE(Vexel_update_settings(6, -1));
  EXPECT_EQ(s.lutStyleIndex, -1);
  EXPECT_TRUE(Vexel_update_settings(3, 0));
  EXPECT_FALSE(s.faceEnhanceEnabled);
  EXPECT_TRUE(Vexel_update_settings(3, 5));
  EXPECT_TRUE(s.faceEnhanceEnabled);
  EXPECT_TRUE(Vexel_update_settings(2, 0));
  EXPECT_TRUE(Vexel_update_settings(4, 0));
  EXPECT_FALSE(s.autoCorrectionEnabled);
  EXPECT_FALSE(s.eyesEnlargeEnabled);
  EXPECT_TRUE(Vexel_update_settings(7, 4));
  EXPECT_EQ(s.enhanceStrength, 4);
  EXPECT_TRUE(Vexel_update_settings(1, 9));
  EXPECT_TRUE(Vexel_update_settings(5, 9));
  EXPECT_FALSE(Vexel_update_settings(8, 1));
  EXPECT_FALSE(Vexel_update_settings(0, 1));
  EXPECT_EQ(s.enhanceStrength, 4);
  EXPECT_EQ(s.lutStyleIndex, -1);
}

TEST_F(VexelExports, StopSetsTheFlagAndLeavesProgress) {
  xkral::setEngineProgress(40);
  Vexel_stop();
  EXPECT_TRUE(xkral::isStopRequested());
  EXPECT_EQ(Vexel_get_schedule(), 40);
  Vexel_stop();
  EXPECT_TRUE(xkral::isStopRequested());
}

TEST_F(VexelExports, ImgFree) {
  Vexel_Img_free(nullptr);
  Vexel_Img empty{3, 4, nullptr, 2, 3};
  Vexel_Img_free(&empty);
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.height, 0);
  EXPECT_EQ(empty.data, nullptr);
  EXPECT_EQ(empty.colourSpace, 0);
  EXPECT_EQ(empty.stage, 0);
  Vexel_Img full{2, 2, static_cast<float*>(std::malloc(2 * 2 * 12)), 0, 3};
  Vexel_Img_free(&full);  // the sanitizer build reports a leak when this frees nothing
  EXPECT_EQ(full.data, nullptr);
  EXPECT_EQ(full.width, 0);
}

TEST_F(VexelExports, SlideImageOfAnUnknownStep) {
  EXPECT_EQ(Vexel_get_slide_img(123456), nullptr);
  EXPECT_EQ(Vexel_get_slide_img(123456), nullptr);
  EXPECT_EQ(Vexel_get_slide_img(-3), nullptr);
}

TEST_F(VexelExports, SupportFormat) {
  const char* text = Vexel_get_support_format();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Vexel_get_support_format(), text);
  const std::string s = text;
  EXPECT_EQ(s.rfind("*.bmp;*.dib;*.jpg;*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.jp2;*.j2k;*.jpf;*.jpx;*.jpm;"
                    "*.png;*.psd;*.tiff;*.tif;*.3fr;*.arw;",
                    0),
            0u)
      << s;
  const std::string tail = ";*.exr;*.heic;*.fff;*.mos;*.ptx;*.rwl;*.srw;*.dxo";
  ASSERT_GT(s.size(), tail.size());
  EXPECT_EQ(s.substr(s.size() - tail.size()), tail) << s;
  std::size_t jpg = 0;
  for (std::size_t at = s.find("*.jpg;"); at != std::string::npos; at = s.find("*.jpg;", at + 1)) ++jpg;
  EXPECT_EQ(jpg, 2u);
  std::size_t patterns = 1;
  for (char ch : s) patterns += ch == ';';
  EXPECT_EQ(patterns, 18u + 29u);
  for (const char* raw : {";*.cr2;", ";*.nef;", ";*.arw;", ";*.raf;", ";*.dng;", ";*.rw2;"})
    EXPECT_NE(s.find(raw), std::string::npos) << raw;
}

TEST_F(VexelExports, ResizeToKeepsColourSpaceStageAndSource) {
  struct Case {
    _Size_int from, to;
  };
  for (const Case& c : {Case{{8, 4}, {4, 2}}, Case{{3, 3}, {6, 6}}, Case{{16, 9}, {16, 9}}, Case{{5, 1}, {1, 1}}}) {
    const std::size_t n = std::size_t(c.from.width) * c.from.height;
    auto* pixels = static_cast<float*>(std::malloc(n * 12));
    for (std::size_t i = 0; i < n * 3; ++i) pixels[i] = i % 3 == 0 ? 0.25f : (i % 3 == 1 ? 0.5f : 0.75f);
    Vexel_Img source{c.from.width, c.from.height, pixels, 4, 2};
    Vexel_Img out{};
    Vexel_Img_resizeTo(source, &out, c.to, _Rect_int{0, 0, 0, 0});
    ASSERT_NE(out.data, nullptr);
    EXPECT_NE(out.data, pixels);
    EXPECT_EQ(out.width, c.to.width);
    EXPECT_EQ(out.height, c.to.height);
    EXPECT_EQ(out.colourSpace, 4);
    EXPECT_EQ(out.stage, 2);
    const std::size_t m = std::size_t(c.to.width) * c.to.height;
    for (std::size_t i = 0; i < m; ++i) {
      EXPECT_NEAR(out.data[3 * i + 0], 0.25f, 1.0f / 255) << i;
      EXPECT_NEAR(out.data[3 * i + 1], 0.5f, 1.0f / 255) << i;
      EXPECT_NEAR(out.data[3 * i + 2], 0.75f, 1.0f / 255) << i;
    }
    EXPECT_EQ(source.data, pixels);
    EXPECT_EQ(pixels[0], 0.25f);
    Vexel_Img_free(&out);
    std::free(pixels);
  }
}

TEST_F(VexelExports, ResizeToRefusesBadInputAndLeavesOutAlone) {
  float pixel[3] = {0.1f, 0.2f, 0.3f};
  struct Case {
    const char* name;
    Vexel_Img source;
    _Size_int size;
  };
  const Case cases[] = {
      {"no pixels", Vexel_Img{4, 4, nullptr, 0, 3}, {2, 2}},
      {"zero source", Vexel_Img{0, 1, pixel, 0, 3}, {2, 2}},
      {"zero width", Vexel_Img{1, 1, pixel, 0, 3}, {0, 2}},
      {"negative height", Vexel_Img{1, 1, pixel, 0, 3}, {2, -2}},
  };
  for (const auto& c : cases) {
    xkral::setEngineProgress(50);
    Vexel_Img out{7, 7, nullptr, 5, 1};
    Vexel_Img_resizeTo(c.source, &out, c.size, _Rect_int{});
    EXPECT_EQ(out.width, 7) << c.name;
    EXPECT_EQ(out.data, nullptr) << c.name;
    EXPECT_EQ(out.colourSpace, 5) << c.name;
    EXPECT_EQ(Vexel_get_schedule(), 50) << c.name;  // not a run: a running export does not look failed
  }
  Vexel_Img_resizeTo(Vexel_Img{1, 1, pixel, 0, 3}, nullptr, _Size_int{2, 2}, _Rect_int{});
}

// A handle without an image, null arguments and missing files: failure values. Runs refused
// before their turn read progress 0; the other calls leave progress alone.
TEST_F(VexelExports, HandleFunctionsFailCleanly) {
  auto* handle = new Vexel_Handle;
  Vexel_Img out{};
  _ExportSettings request{};
  request.sourcePath = "/nonexistent/in.jpg";
  request.targetPath = "/nonexistent/out.jpg";
  struct Case {
    const char* name;
    bool (*call)(ProcessorHandle, Vexel_Img*, const _ExportSettings*);
    bool run = false;
  };
  const Case cases[] = {
      {"open_handle", [](ProcessorHandle, Vexel_Img*, const _ExportSettings*) {
         return Vexel_open_handle("/nonexistent/in.jpg") == nullptr && Vexel_open_handle(nullptr) == nullptr;
       }},
      {"get_original_size", [](ProcessorHandle h, Vexel_Img*, const _ExportSettings*) {
         const _Size_int a = Vexel_get_original_size(h), b = Vexel_get_original_size(nullptr);
         return a.width == 0 && a.height == 0 && b.width == 0 && b.height == 0;
       }},
      {"get_original_img", [](ProcessorHandle h, Vexel_Img* o, const _ExportSettings*) {
         return !Vexel_get_original_img(h, o, _Size_int{0, 0}) && !Vexel_get_original_img(nullptr, o, _Size_int{0, 0});
       }},
      {"get_processed_img", [](ProcessorHandle h, Vexel_Img* o, const _ExportSettings*) {
         return !Vexel_get_processed_img(h, o, _Size_int{1080, 720}) && !Vexel_get_processed_img(h, nullptr, {});
       }, true},
      {"img_export", [](ProcessorHandle h, Vexel_Img*, const _ExportSettings* r) {
         return !Vexel_img_export(h, r) && !Vexel_img_export(h, nullptr);
       }, true},
      {"thread_img_export", [](ProcessorHandle h, Vexel_Img*, const _ExportSettings* r) {
         Vexel_thread_img_export(h, r);
         return true;
       }, true},
      {"get_Thumbnail", [](ProcessorHandle, Vexel_Img*, const _ExportSettings*) {
         const Vexel_Img t = Vexel_get_Thumbnail("/nonexistent/in.jpg");
         const Vexel_Img u = Vexel_get_Thumbnail(nullptr);
         // A missing file has no readable metadata: the width-1000000 mark without pixels.
         return t.width == 1000000 && t.height == 0 && t.data == nullptr && u.width == 0 && u.data == nullptr;
       }},
      {"test", [](ProcessorHandle h, Vexel_Img*, const _ExportSettings*) {
         Vexel_test(h);
         Vexel_test(nullptr);
         return true;
       }},
  };
  for (const auto& c : cases) {
    xkral::setEngineProgress(50);
    EXPECT_TRUE(c.call(handle, &out, &request)) << c.name;
    EXPECT_EQ(Vexel_get_schedule(), c.run ? 0 : 50) << c.name;
    EXPECT_EQ(out.data, nullptr) << c.name;
    EXPECT_EQ(out.width, 0) << c.name;
  }
  Vexel_close_handle(nullptr);
  Vexel_close_handle(handle);  // never opened: ignored
  delete handle;
}

TEST(VexelRecords, LayoutCrossingTheInterface) {
  EXPECT_EQ(sizeof(Vexel_Img), 24u);
  EXPECT_EQ(offsetof(Vexel_Img, data), 8u);
  EXPECT_EQ(offsetof(Vexel_Img, colourSpace), 16u);
  EXPECT_EQ(offsetof(Vexel_Img, stage), 20u);
  EXPECT_EQ(sizeof(_ExportSettings), 64u);
  EXPECT_EQ(offsetof(_ExportSettings, targetPath), 8u);
  EXPECT_EQ(offsetof(_ExportSettings, width), 16u);
  EXPECT_EQ(offsetof(_ExportSettings, colourSpace), 24u);
  EXPECT_EQ(offsetof(_ExportSettings, format), 28u);
  EXPECT_EQ(offsetof(_ExportSettings, quality), 32u);
  EXPECT_EQ(offsetof(_ExportSettings, tiffCompression), 36u);
  EXPECT_EQ(offsetof(_ExportSettings, bitsPerChannel), 40u);
  EXPECT_EQ(offsetof(_ExportSettings, reserved), 48u);
  EXPECT_EQ(sizeof(_Size_int), 8u);
  EXPECT_EQ(sizeof(ProcessorHandle), 8u);
}

}  // namespace
