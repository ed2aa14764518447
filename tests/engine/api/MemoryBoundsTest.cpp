// The engine's memory budget: half of what the machine gives the process, and the requests
// and pictures that would need more, refused before anything is allocated for them. Each
// refusal runs in a fresh run of this program, whose peak memory is its own.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "engine/api/BackgroundFaces.h"
#include "engine/api/EngineInit.h"
#include "engine/api/Vexel.h"
#include "engine/io/MemoryBudget.h"
#include "engine/io/PixelLimit.h"
#include "support/FreshProcess.h"
#include "support/TestData.h"

namespace {

long peakKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

uint64_t memTotalBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  while (meminfo >> key >> kib)
    if (key == "MemTotal:") return kib * 1024;
  return 0;
}

std::string logPath() {
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/share/Norvale/Lumaris/log/vexel.log";
}

// The engine log from offset on (the log is shared, and may be large: read it once measured).
std::string logSince(std::uintmax_t offset) {
  std::ifstream in(logPath(), std::ios::binary);
  in.seekg(std::streamoff(offset));
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uintmax_t logLength() {
  std::error_code ec;
  const std::uintmax_t n = std::filesystem::file_size(logPath(), ec);
  return ec ? 0 : n;
}

// The engine as the shared library starts it, with its log.
void startEngine() {
  xkral::startEngineLibrary();
  const std::string data = std::string(LUMARIS_PROGRAM_DIR) + "/data";
  Vexel_init("", data.c_str(), (data + "/CamerasProfiles.plist").c_str(), "", (data + "/CameraProfiles").c_str());
}

// A flat JPEG of w x h, written a row at a time: the fresh run that makes it again stays small.
std::string flatJpeg(const testsupport::ScratchDir& dir, const std::string& name, int w, int h) {
  const std::string path = dir.file(name);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return path;
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, file);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 80, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(std::size_t(w) * 3, JSAMPLE(120));
  JSAMPROW rows[1] = {row.data()};
  while (c.next_scanline < c.image_height) jpeg_write_scanlines(&c, rows, 1);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(file);
  return path;
}

TEST(MemoryBudget, IsHalfOfWhatTheMachineHas) {
  const uint64_t total = memTotalBytes();
  ASSERT_GT(total, 0u);
  const uint64_t budget = xkral::pictureMemoryBudget();
  EXPECT_GT(budget, 0u);
  EXPECT_LE(budget, total / 2 + 4096);
  // Below the pixel limit where the memory says so: what an export at its own size needs fits.
  EXPECT_LE(xkral::ownSizeExportBytes(xkral::maxPicturePixels()), budget);
  EXPECT_LE(xkral::maxPicturePixels(), xkral::kMaxPicturePixels);
}

TEST(MemoryBudget, FollowsAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory takes more address space than any limit allows";
#endif
  testsupport::expectInFreshProcess([]() -> std::string {
    const rlim_t limit = rlim_t(3) << 30;
    rlimit old{};
    ::getrlimit(RLIMIT_AS, &old);
    const rlimit lower{limit, old.rlim_max};
    if (::setrlimit(RLIMIT_AS, &lower) != 0) return "cannot lower the address-space limit";
    const uint64_t budget = xkral::pictureMemoryBudget();  // its first reading in this run
    return budget <= limit / 2 ? std::string() : "a budget of " + std::to_string(budget) + " under a limit of 3 GiB";
  });
}

// With a budget of 400 MB: sizes whose job would need twice as much are refused at once,
// within little memory (the sanitizer's own bookkeeping counts too) and with the reason in the
// log; smaller ones still work.
TEST(MemoryBounds, RequestsBeyondTheBudgetAreRefusedBeforeAllocating) {
  testsupport::ScratchDir dir("bounds");
  const std::string source = flatJpeg(dir, "p.jpg", 1200, 900);
  const std::string target = dir.file("out.jpg");
  testsupport::expectInFreshProcess([&]() -> std::string {
    startEngine();
    xkral::setPictureMemoryBudgetForTesting(400000000);
    ProcessorHandle h = Vexel_open_handle(source.c_str());
    if (!h) return "the photo does not open";
    std::vector<float> pixels(2 * 2 * 3, 0.5f);
    struct Case {
      const char* name;
      std::function<bool()> refused;
    };
    const auto exportRefused = [&](int w, int hgt) {
      _ExportSettings r{};
      r.sourcePath = source.c_str();
      r.targetPath = target.c_str();
      r.width = w;
      r.height = hgt;
      r.format = 2;
      r.quality = 90;
      r.bitsPerChannel = 8;
      return !Vexel_img_export(h, &r);
    };
    const Case cases[] = {
        // 12 MP x 72 bytes: 864 MB
        {"preview", [&] {
           Vexel_Img out{};
           return !Vexel_get_processed_img(h, &out, _Size_int{4000, 3000}) && out.data == nullptr;
         }},
        // 20 MP x 48 bytes: 960 MB
        {"export", [&] { return exportRefused(5000, 4000); }},
        // 30 MP x 28 bytes: 840 MB
        {"original", [&] {
           Vexel_Img out{};
           return !Vexel_get_original_img(h, &out, _Size_int{6000, 5000}) && out.data == nullptr;
         }},
        // 56 MP x 16 bytes: 896 MB
        {"resize", [&] {
           Vexel_Img out{};
           Vexel_Img_resizeTo(Vexel_Img{2, 2, pixels.data(), 0, 3}, &out, _Size_int{8000, 7000}, _Rect_int{});
           return out.data == nullptr;
         }},
    };
    std::string wrong;
    xkral::api::waitForBackgroundFaces();
    std::vector<std::uintmax_t> logAt;
    const long before = peakKiB();
    for (const Case& c : cases) {
      logAt.push_back(logLength());
      if (!c.refused()) wrong += std::string(c.name) + " was not refused; ";
    }
    logAt.push_back(logLength());
    const long grown = peakKiB() - before;
    if (grown > 100 * 1024) wrong += "the refusals took " + std::to_string(grown / 1024) + " MiB; ";
    const std::string log = logSince(logAt.front());
    for (std::size_t i = 0; i < std::size(cases); ++i)
      if (log.substr(std::size_t(logAt[i] - logAt.front()), std::size_t(logAt[i + 1] - logAt[i]))
              .find("MB the engine's pictures may take on this machine") == std::string::npos)
        wrong += std::string(cases[i].name) + " does not say why; ";
    // Within the budget the same calls work.
    if (exportRefused(1600, 1200)) wrong += "an export of 1600 x 1200 failed; ";
    Vexel_Img out{};
    if (!Vexel_get_original_img(h, &out, _Size_int{1600, 1200})) wrong += "the picture at 1600 x 1200 failed; ";
    Vexel_Img_free(&out);
    Vexel_close_handle(h);
    return wrong;
  });
}

// With a budget of 400 MB a 27 MP photo (whose export at its own size needs about 2 GB) is
// refused from its header; a 3 MP one opens.
TEST(MemoryBounds, APictureWhoseExportWouldNotFitIsRefusedAtOpen) {
  testsupport::ScratchDir dir("boundsopen");
  const std::string large = flatJpeg(dir, "large.jpg", 6000, 4500);
  const std::string small = flatJpeg(dir, "small.jpg", 2000, 1500);
  testsupport::expectInFreshProcess([&]() -> std::string {
    startEngine();
    xkral::setPictureMemoryBudgetForTesting(400000000);
    std::string wrong;
    const long before = peakKiB();
    const std::uintmax_t logAt = logLength();
    ProcessorHandle refused = Vexel_open_handle(large.c_str());
    if (refused) wrong += "the 27 MP photo opened; ";
    const long grown = peakKiB() - before;
    if (grown > 100 * 1024) wrong += "the refusal took " + std::to_string(grown / 1024) + " MiB; ";
    if (logSince(logAt).find("the picture is too large (6000 x 4500 pixels, at most 5263157 on this machine)") ==
        std::string::npos)
      wrong += "the log does not say why: " + logSince(logAt) + "; ";
    const Vexel_Img thumbnail = Vexel_get_Thumbnail(large.c_str());
    if (thumbnail.data) wrong += "the 27 MP photo has a thumbnail; ";
    ProcessorHandle opened = Vexel_open_handle(small.c_str());
    if (!opened) wrong += "the 3 MP photo does not open; ";
    Vexel_close_handle(refused);
    Vexel_close_handle(opened);
    return wrong;
  });
}

}  // namespace
