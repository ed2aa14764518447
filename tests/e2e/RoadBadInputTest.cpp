// Bad input through the C interface: every case gives the function's failure value, no crash.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/RoadSupport.h"

namespace road {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A copy of a good fixture with part of it cut off or overwritten.
std::string damaged(const std::string& name, const std::string& good, double keep, std::size_t garbleFrom,
                    std::size_t garbleLength) {
  const std::string path = scratch().file(name);
  std::string bytes = readAll(good);
  bytes.resize(std::size_t(double(bytes.size()) * keep));
  std::mt19937 random(7);
  for (std::size_t i = garbleFrom; i < garbleFrom + garbleLength && i < bytes.size(); ++i)
    bytes[i] = char(random() & 0xff);
  writeAll(path, bytes);
  return path;
}

struct BadCase {
  const char* name;
  std::function<std::string()> make;
};

std::ostream& operator<<(std::ostream& os, const BadCase& c) { return os << c.name; }

std::string jpeg() { return fixture("p.jpg", "JPEG"); }
std::string png() { return fixture("p.png", "PNG"); }
std::string tiff() { return fixture("p.tif", "TIFF"); }

const BadCase kBad[] = {
    {"missing", [] { return scratch().file("none.jpg"); }},
    {"missing_with_spaces_and_non_ascii", [] { return scratch().file("nicht da ü 写真 (2).jpg"); }},
    {"zero_bytes", [] {
       writeAll(scratch().file("empty.jpg"), "");
       return scratch().file("empty.jpg");
     }},
    {"directory", [] {
       std::filesystem::create_directories(scratch().file("folder.jpg"));
       return scratch().file("folder.jpg");
     }},
    {"text_named_jpeg", [] {
       writeAll(scratch().file("text.jpg"), "this is no picture\n");
       return scratch().file("text.jpg");
     }},
    {"unsupported_binary", [] {
       std::string bytes(4096, '\0');
       std::mt19937 random(3);
       for (char& b : bytes) b = char(random() & 0xff);
       writeAll(scratch().file("noise.xyz"), bytes);
       return scratch().file("noise.xyz");
     }},
    {"magick_command_in_name", [] { return scratch().file("rose:"); }},
    {"truncated_jpeg", [] { return damaged("cut.jpg", jpeg(), 0.4, 0, 0); }},
    {"corrupt_jpeg_header", [] { return damaged("badhead.jpg", jpeg(), 1.0, 2, 400); }},
    {"corrupt_jpeg_scan", [] { return damaged("badscan.jpg", jpeg(), 1.0, 20000, 4000); }},
    {"truncated_png", [] { return damaged("cut.png", png(), 0.5, 0, 0); }},
    {"corrupt_png_data", [] { return damaged("bad.png", png(), 1.0, 5000, 2000); }},
    {"truncated_tiff", [] { return damaged("cut.tif", tiff(), 0.5, 0, 0); }},
    {"corrupt_tiff_header", [] { return damaged("badhead.tif", tiff(), 1.0, 4, 8); }},
    {"truncated_raw", [] { return testsupport::testDataPath("raw_truncated/filetype_fixture-Leica-M10.dng"); }},
};

class RoadBadInput : public Road, public ::testing::WithParamInterface<BadCase> {};

TEST_P(RoadBadInput, FailureValuesWithoutACrash) {
  const std::string path = GetParam().make();
  if (path.find("raw_truncated") != std::string::npos && !testsupport::haveTestData()) GTEST_SKIP();
  ProcessorHandle handle = Vexel_open_handle(path.c_str());
  EXPECT_EQ(handle, nullptr) << path;
  Vexel_close_handle(handle);

  // No thumbnail: the zero record, or the width-1000000 mark of unreadable metadata.
  OwnedImg thumb;
  thumb.img = Vexel_get_Thumbnail(path.c_str());
  EXPECT_EQ(thumb.img.data, nullptr);
  EXPECT_TRUE(thumb.img.width == 0 || thumb.img.width == 1000000) << thumb.img.width;
  EXPECT_EQ(thumb.img.height, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, RoadBadInput, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadTarget {
  const char* name;
  std::function<std::string()> make;  // the target path
  bool exists;                        // the target is there before (and must stay as it was)
};

std::ostream& operator<<(std::ostream& os, const BadTarget& c) { return os << c.name; }

const BadTarget kBadTargets[] = {
    {"missing_folder", [] { return scratch().file("no/such/folder/out.jpg"); }, false},
    {"target_is_a_folder", [] {
       std::filesystem::create_directories(scratch().file("taken.png"));
       return scratch().file("taken.png");
     }, true},
    {"unknown_suffix_keeps_existing_file", [] {
       writeAll(scratch().file("keep.xyz"), "old content");
       return scratch().file("keep.xyz");
     }, true},
    {"empty_path", [] { return std::string(); }, false},
};

class RoadBadTarget : public Road, public ::testing::WithParamInterface<BadTarget> {};

TEST_P(RoadBadTarget, ExportFailsAndLeavesNoFile) {
  const std::string source = fixture("p.png", "PNG");
  OwnedHandle handle(source);
  ASSERT_NE(handle.h, nullptr);
  const std::string target = GetParam().make();
  const bool wasFile = std::filesystem::is_regular_file(target);
  const std::string before = wasFile ? readAll(target) : std::string();
  const auto entriesBefore = std::distance(std::filesystem::directory_iterator(scratch().path()), {});

  const _ExportSettings r = request(source, target, 5, 8, 640, 480);
  EXPECT_FALSE(Vexel_img_export(handle.h, &r));
  EXPECT_EQ(Vexel_get_schedule(), 0);

  EXPECT_EQ(std::filesystem::exists(target), GetParam().exists);
  if (wasFile) {
    EXPECT_EQ(readAll(target), before);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch().path()), {}), entriesBefore)
      << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Targets, RoadBadTarget, ::testing::ValuesIn(kBadTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// Null handles, records and requests: failure values and progress 0, nothing touched.
TEST_F(Road, NullArgumentsGiveFailureValues) {
  const std::string source = fixture("p.png", "PNG");
  OwnedHandle handle(source);
  ASSERT_NE(handle.h, nullptr);
  Vexel_Img out{};
  const std::string target = scratch().file("null.png");
  _ExportSettings noTarget = request(source, target, 5, 8, 640, 480);
  noTarget.targetPath = nullptr;

  const std::pair<const char*, std::function<bool()>> calls[] = {
      {"open null", [] { return Vexel_open_handle(nullptr) == nullptr; }},
      {"original null handle", [&] { return !Vexel_get_original_img(nullptr, &out, _Size_int{0, 0}); }},
      {"original null record", [&] { return !Vexel_get_original_img(handle.h, nullptr, _Size_int{0, 0}); }},
      {"preview null handle", [&] { return !Vexel_get_processed_img(nullptr, &out, _Size_int{1080, 720}); }},
      {"preview null record", [&] { return !Vexel_get_processed_img(handle.h, nullptr, _Size_int{1080, 720}); }},
      {"export null handle", [&] { return !Vexel_img_export(nullptr, &noTarget); }},
      {"export null request", [&] { return !Vexel_img_export(handle.h, nullptr); }},
      {"export null target", [&] { return !Vexel_img_export(handle.h, &noTarget); }},
      {"thread export null request", [&] {
         Vexel_thread_img_export(handle.h, nullptr);
         return true;
       }},
      {"thread export null target", [&] {
         Vexel_thread_img_export(handle.h, &noTarget);
         return true;
       }},
      {"preview negative size", [&] { return !Vexel_get_processed_img(handle.h, &out, _Size_int{-1080, 720}); }},
      {"original negative size", [&] { return !Vexel_get_original_img(handle.h, &out, _Size_int{-5, 10}); }},
      {"thumbnail null", [] {
         const Vexel_Img t = Vexel_get_Thumbnail(nullptr);
         return t.width == 0 && t.height == 0 && t.data == nullptr;
       }},
      {"size null", [] {
         const _Size_int s = Vexel_get_original_size(nullptr);
         return s.width == 0 && s.height == 0;
       }},
      {"self-check null", [] {
         Vexel_test(nullptr);
         return true;
       }},
  };
  for (const auto& [name, call] : calls) {
    EXPECT_TRUE(call()) << name;
    EXPECT_EQ(out.data, nullptr) << name;
    EXPECT_EQ(out.width, 0) << name;
  }
  EXPECT_EQ(Vexel_get_schedule(), 0);
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A threaded export whose writer fails ends with progress 0 on its own thread; nothing is
// thrown out of it (that would end the program).
TEST_F(Road, FailingThreadExportEndsAtZero) {
  const std::string source = fixture("p.png", "PNG");
  OwnedHandle handle(source);
  ASSERT_NE(handle.h, nullptr);
  const std::string target = scratch().file("no/such/folder/out.png");
  const _ExportSettings r = request(source, target, 5, 8, 640, 480);
  Vexel_thread_img_export(handle.h, &r);
  EXPECT_TRUE(waitFor([] { return Vexel_get_schedule() == 0; }));
  EXPECT_FALSE(std::filesystem::exists(target));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the thread release its job
}

// Named pipes (whatever their suffix) and devices are refused before anything opens them: an
// open of a pipe would wait for a writer for ever. A call that hangs anyway is released by
// opening the pipe for writing, and fails the test.
TEST_F(Road, PipesAndDevicesAreRefusedAtOnce) {
  std::vector<std::string> paths{"/dev/null"};
  for (const char* name : {"pipe.tif", "pipe.jpg", "pipe.nef", "pipe"}) {
    const std::string path = scratch().file(name);
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    paths.push_back(path);
  }
  for (const std::string& path : paths) {
    const auto call = [&](const char* what, std::function<void()> body) {
      std::atomic<bool> done{false};
      std::thread worker([&] {
        body();
        done = true;
      });
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!done.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const bool hung = !done.load();
      while (!done.load()) {  // give the blocked reader a writer and an end of file
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      worker.join();
      EXPECT_FALSE(hung) << what << " " << path;
    };
    call("open", [&] {
      ProcessorHandle h = Vexel_open_handle(path.c_str());
      EXPECT_EQ(h, nullptr) << path;
      Vexel_close_handle(h);
    });
    call("thumbnail", [&] {
      OwnedImg thumb;
      thumb.img = Vexel_get_Thumbnail(path.c_str());
      EXPECT_EQ(thumb.img.width, 1000000) << path;
      EXPECT_EQ(thumb.img.data, nullptr) << path;
    });
  }
  for (std::size_t i = 1; i < paths.size(); ++i) std::filesystem::remove(paths[i]);
}

}  // namespace
}  // namespace road
