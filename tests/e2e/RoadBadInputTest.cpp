// Bad input through the C interface: every case gives the function's failure value, no crash.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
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

extern char** environ;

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
  const StartedThread exporter([&] { Vexel_thread_img_export(handle.h, &r); });
  EXPECT_TRUE(waitFor([] { return Vexel_get_schedule() == 0; }));
  EXPECT_FALSE(std::filesystem::exists(target));
  // The thread releases its job after the last progress store: it ends before the handle goes.
  EXPECT_TRUE(waitFor([&] { return exporter.ended(); })) << "the export's thread never ended";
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


// --- cases run in a child process of this program: a case that hangs is killed at a ceiling
// far above any run, instead of hanging the suite, and its peak memory is its own.

constexpr int kChildExported = 0, kChildOpenRefused = 10, kChildExportFailed = 11;

struct ChildOutcome {
  bool finished = false;  // false: still running at the ceiling (or past killAboveKiB), and killed
  int exitCode = -1;
  long peakKiB = 0;       // the child's peak resident memory
  bool tooLarge = false;  // killed for its memory
};

// Resident memory of a process in KiB; 0 when it cannot be read.
long residentKiB(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The child opens source and, when target is not empty, exports it there as a JPEG of at most
// 800 x 600. A child whose memory passes killAboveKiB (0: no bound) is killed before it can
// take the machine's memory.
ChildOutcome runInChild(const std::string& source, const std::string& target, long killAboveKiB = 0) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ROAD_CHILD_", 11) != 0) env.emplace_back(*e);
  env.push_back("ROAD_CHILD_SOURCE=" + source);
  env.push_back("ROAD_CHILD_TARGET=" + target);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", filter = "--gtest_filter=RoadChild.DISABLED_OpenAndExport",
              disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ChildOutcome outcome;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start a child: " << std::strerror(spawned);
    return outcome;
  }
  // A ceiling for a run that takes about a second alone (ten sanitized): what is still
  // running then hangs.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  int status = 0;
  rusage usage{};
  pid_t done = 0;
  while ((done = ::wait4(pid, &status, WNOHANG, &usage)) == 0 && std::chrono::steady_clock::now() < limit) {
    if (killAboveKiB > 0 && residentKiB(pid) > killAboveKiB) {
      outcome.tooLarge = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::wait4(pid, &status, 0, &usage);
    outcome.peakKiB = usage.ru_maxrss;
    return outcome;
  }
  outcome.finished = true;
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.peakKiB = usage.ru_maxrss;
  return outcome;
}

// The child's side of runInChild (skipped in ordinary runs).
TEST(RoadChild, DISABLED_OpenAndExport) {
  const char* sourceValue = std::getenv("ROAD_CHILD_SOURCE");
  const char* targetValue = std::getenv("ROAD_CHILD_TARGET");
  if (!sourceValue || !targetValue) GTEST_SKIP();
  const std::string source = sourceValue, target = targetValue;  // the request keeps pointers
  initEngineOnce();
  ProcessorHandle h = Vexel_open_handle(source.c_str());
  int code = kChildOpenRefused;
  if (h) {
    code = kChildExported;
    if (!target.empty()) {
      const _ExportSettings r = request(source, target, 2, 8, 800, 600);
      if (!Vexel_img_export(h, &r)) code = kChildExportFailed;
    }
    Vexel_close_handle(h);
  }
  std::fflush(nullptr);
  std::_Exit(code);
}

// The mean of every sample of an exported picture, 0 to 1.
double meanLevel(const std::string& path) {
  const ReadBack back = readBack(path, true);
  if (!back.ok || back.samples.empty()) return 0.0;
  double sum = 0;
  for (uint16_t v : back.samples) sum += v;
  return sum / double(back.samples.size()) / 65535.0;
}

uint32_t le32At(const std::string& bytes, std::size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
         uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// Where the FLOAT values of tag in the first directory of a little-endian TIFF lie, and how many.
std::pair<std::size_t, std::size_t> floatTagOf(const std::string& bytes, uint16_t tag) {
  const std::size_t ifd = le32At(bytes, 4);
  const std::size_t n = uint8_t(bytes[ifd]) | uint8_t(bytes[ifd + 1]) << 8;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    if ((uint8_t(bytes[e]) | uint8_t(bytes[e + 1]) << 8) == tag) return {le32At(bytes, e + 8), le32At(bytes, e + 4)};
  }
  return {0, 0};
}

struct ProfileDamage {
  const char* name;
  uint16_t tag;  // 50938 hue/saturation map 1, 50982 look table
  float value;   // written into every hue shift (every float for NaN)
};

std::ostream& operator<<(std::ostream& os, const ProfileDamage& c) { return os << c.name; }

const ProfileDamage kProfileDamage[] = {
    {"hue_map_huge_shift", 50938, 1e12f},
    {"hue_map_infinite_shift", 50938, std::numeric_limits<float>::infinity()},
    {"hue_map_nan", 50938, std::numeric_limits<float>::quiet_NaN()},
    {"look_table_huge_shift", 50982, 1e12f},
    {"look_table_infinite_shift", 50982, -std::numeric_limits<float>::infinity()},
    {"look_table_nan", 50982, std::numeric_limits<float>::quiet_NaN()},
};

class RoadDamagedProfile : public Road, public ::testing::WithParamInterface<ProfileDamage> {};

// The lossy DNG of a Canon 6D carries a hue/saturation map (90 x 30) and a look table
// (36 x 8 x 16); a copy with one of them damaged finishes in a child, and its export is as
// bright as the sound file's, not black.
TEST_P(RoadDamagedProfile, FinishesAndIsNoBlackPicture) {
  if (!testsupport::haveTestData()) GTEST_SKIP();
  const ProfileDamage& c = GetParam();
  const std::string good = testsupport::testDataPath("raw/photoprism_canon_eos_6d.dng");
  std::string bytes = readAll(good);
  const auto [at, count] = floatTagOf(bytes, c.tag);
  ASSERT_GT(count, 0u) << "the test DNG no longer carries tag " << c.tag;
  const bool everyFloat = std::isnan(c.value);
  for (std::size_t i = 0; i < count; ++i)
    if (everyFloat || i % 3 == 0) std::memcpy(&bytes[at + 4 * i], &c.value, 4);
  const std::string damagedPath = scratch().file(std::string(c.name) + ".dng");
  writeAll(damagedPath, bytes);

  const std::string soundOut = scratch().file("profile_sound.jpg");
  if (!std::filesystem::exists(soundOut)) {
    const ChildOutcome sound = runInChild(good, soundOut);
    ASSERT_TRUE(sound.finished && sound.exitCode == kChildExported) << sound.exitCode;
  }
  const std::string out = scratch().file(std::string(c.name) + ".jpg");
  const std::uintmax_t logAt = engineLogLength();
  const ChildOutcome damaged = runInChild(damagedPath, out);
  ASSERT_TRUE(damaged.finished) << "the open and export of a damaged profile did not end";
  ASSERT_TRUE(damaged.exitCode == kChildExported || damaged.exitCode == kChildOpenRefused) << damaged.exitCode;
  if (damaged.exitCode == kChildExported) {
    const double soundLevel = meanLevel(soundOut), level = meanLevel(out);
    EXPECT_GT(soundLevel, 0.02);
    EXPECT_GT(level, 0.5 * soundLevel) << "a black or nearly black export";
    EXPECT_LT(level, 2.0 * soundLevel);
  }
  EXPECT_NE(engineLogSince(logAt).find("left out"), std::string::npos) << "the log does not say a table was left out";
}

INSTANTIATE_TEST_SUITE_P(Tables, RoadDamagedProfile, ::testing::ValuesIn(kProfileDamage),
                         [](const auto& info) { return std::string(info.param.name); });


// A valid baseline JPEG of w x h, 4:2:0, every block flat grey: with one-bit Huffman codes
// (DC difference 0, end of block) its scan is all zero bits, so any size is quick to write.
void writeFlatJpeg(const std::string& path, uint16_t w, uint16_t h) {
  std::string b = "\xFF\xD8";
  auto u16 = [&b](unsigned v) {
    b += char(v >> 8);
    b += char(v & 0xFF);
  };
  b += "\xFF\xDB";
  u16(67);
  b += '\0';
  b += std::string(64, '\x01');
  b += "\xFF\xC0";
  u16(17);
  b += '\x08';
  u16(h);
  u16(w);
  b += '\x03';
  b += std::string("\x01\x22\x00\x02\x11\x00\x03\x11\x00", 9);
  for (const char table : {'\x00', '\x10'}) {  // DC 0, AC 0: one code of one bit, for symbol 0
    b += "\xFF\xC4";
    u16(20);
    b += table;
    b += '\x01';
    b += std::string(15, '\0');
    b += '\0';
  }
  b += "\xFF\xDA";
  u16(12);
  b += std::string("\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00", 10);
  const uint64_t mcus = uint64_t((w + 15) / 16) * uint64_t((h + 15) / 16);
  const uint64_t bits = mcus * 6 * 2;  // six blocks, two bits each
  std::ofstream out(path, std::ios::binary);
  out.write(b.data(), std::streamsize(b.size()));
  const std::string zeros(1 << 20, '\0');
  for (uint64_t left = bits / 8; left > 0;) {
    const std::size_t n = std::size_t(std::min<uint64_t>(left, zeros.size()));
    out.write(zeros.data(), std::streamsize(n));
    left -= n;
  }
  if (bits % 8) out.put(char((1u << (8 - bits % 8)) - 1));  // padded with one bits
  out.write("\xFF\xD9", 2);
}

// A valid 65000 x 65000 JPEG (24.7 MB) is refused from its header: the open fails at once in a
// child that stays within a few hundred MB, where the direct decoder used to map 12.7 GB.
TEST_F(Road, HugeValidJpegIsRefusedWithinLittleMemory) {
  const std::string small = scratch().file("flat_small.jpg");
  writeFlatJpeg(small, 1600, 1200);
  const ChildOutcome reference = runInChild(small, "");
  ASSERT_TRUE(reference.finished);
  ASSERT_EQ(reference.exitCode, kChildExported) << "the generated JPEG does not open at a small size";

  const std::string huge = scratch().file("flat_huge.jpg");
  writeFlatJpeg(huge, 65000, 65000);
  ASSERT_GT(std::filesystem::file_size(huge), 24000000u);
  // The engine alone (its models and tables) takes about what the small photo's run took.
  const long bound = reference.peakKiB + 300 * 1024;
  const std::uintmax_t logAt = engineLogLength();
  const ChildOutcome opened = runInChild(huge, "", bound);
  EXPECT_FALSE(opened.tooLarge) << "the open took more than " << bound / 1024 << " MiB";
  ASSERT_TRUE(opened.finished);
  EXPECT_EQ(opened.exitCode, kChildOpenRefused);
  EXPECT_LT(opened.peakKiB, bound) << "peak " << opened.peakKiB / 1024 << " MiB, the small photo's run "
                                   << reference.peakKiB / 1024 << " MiB";
  EXPECT_NE(engineLogSince(logAt).find("the picture is too large (65000 x 65000 pixels"), std::string::npos);

  // Its thumbnail is refused as well, in this process.
  OwnedImg thumb;
  thumb.img = Vexel_get_Thumbnail(huge.c_str());
  EXPECT_EQ(thumb.img.data, nullptr);
  std::filesystem::remove(huge);
}

// A NEF cut anywhere before the end of its sensor data (which starts at 655,898 and ends at the
// end of the file) is refused, never exported as stripes of whatever LibRaw's buffer held.
TEST_F(Road, TruncatedNefIsRefusedAtEveryCut) {
  if (!testsupport::haveTestData()) GTEST_SKIP();
  const std::string good = testsupport::testDataPath("raw/imageio_Nikon_uncompressed.nef");
  const std::string bytes = readAll(good);
  ASSERT_EQ(bytes.size(), 2201849u);
  {
    OwnedHandle whole(good);
    ASSERT_NE(whole.h, nullptr) << "the whole file must open";
  }
  for (const std::size_t cut : {std::size_t(221268), std::size_t(371010), std::size_t(655898), std::size_t(655899),
                                std::size_t(1000000), std::size_t(2000000), std::size_t(2201848)}) {
    const std::string path = scratch().file("cut_" + std::to_string(cut) + ".nef");
    writeAll(path, bytes.substr(0, cut));
    ProcessorHandle h = Vexel_open_handle(path.c_str());
    EXPECT_EQ(h, nullptr) << "cut at " << cut;
    if (h) {
      const std::string out = scratch().file("cut_" + std::to_string(cut) + ".jpg");
      const _ExportSettings r = request(path, out, 2, 8, 800, 600);
      EXPECT_FALSE(Vexel_img_export(h, &r)) << "cut at " << cut << " exported";
    }
    Vexel_close_handle(h);
  }
}


// An export over an existing file keeps that file's permissions; a read-only file is not
// replaced, the export fails and says why.
TEST_F(Road, ReplacedFileKeepsItsModeAndReadOnlyIsRefused) {
  const std::string source = fixture("p.png", "PNG");
  OwnedHandle handle(source);
  ASSERT_NE(handle.h, nullptr);
  const std::string folder = scratch().file("modes");
  std::filesystem::create_directories(folder);
  for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604)}) {
    const std::string target = folder + "/private_" + std::to_string(mode) + ".jpg";
    writeAll(target, "old content");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    const _ExportSettings r = request(source, target, 2, 8, 320, 240);
    EXPECT_TRUE(Vexel_img_export(handle.h, &r)) << std::oct << mode;
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode) << std::oct << (st.st_mode & 0777) << " for " << mode;
    EXPECT_TRUE(readAll(target) != "old content") << "not replaced";
  }
  const std::string readOnly = folder + "/locked.jpg";
  writeAll(readOnly, "old content");
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  const auto entriesBefore = std::distance(std::filesystem::directory_iterator(folder), {});
  const std::uintmax_t logAt = engineLogLength();
  const _ExportSettings r = request(source, readOnly, 2, 8, 320, 240);
  EXPECT_FALSE(Vexel_img_export(handle.h, &r));
  EXPECT_TRUE(readAll(readOnly) == "old content") << "the read-only file was replaced";
  struct stat st {};
  ASSERT_EQ(::stat(readOnly.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_NE(engineLogSince(logAt).find("the file is read-only"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), entriesBefore)
      << "a temporary file was left behind";
}

// A name of n bytes: ascii, then CJK characters of three bytes, then the suffix.
std::string nameOfBytes(std::size_t n, const std::string& suffix) {
  std::string name = "long_";
  while (name.size() + 3 + suffix.size() <= n) name += "\xE5\x86\x99";  // 写
  name += std::string(n - name.size() - suffix.size(), 'x');
  return name + suffix;
}

// Names up to the file system's limit of 255 bytes, multi-byte UTF-8 among them: a source of
// such a name opens and exports, and an export to such a name works, leaving nothing behind.
TEST_F(Road, LongNamesOpenAndExport) {
  const std::string folder = scratch().file("long");
  std::filesystem::create_directories(folder);
  for (const std::size_t n : {std::size_t(242), std::size_t(250), std::size_t(255)}) {
    const std::string source = makeFixture(folder + "/" + nameOfBytes(n, ".png"), "PNG", 320, 240);
    ASSERT_EQ(std::filesystem::path(source).filename().string().size(), n);
    OwnedHandle handle(source);
    ASSERT_NE(handle.h, nullptr) << n << "-byte source name";
    const std::string target = folder + "/" + nameOfBytes(n, ".jpg");
    const _ExportSettings r = request(source, target, 2, 8, 320, 240);
    EXPECT_TRUE(Vexel_img_export(handle.h, &r)) << n << "-byte target name";
    EXPECT_TRUE(readBack(target).ok) << n;
    OwnedImg thumb;
    thumb.img = Vexel_get_Thumbnail(source.c_str());
    EXPECT_NE(thumb.img.width, 1000000) << n << "-byte source name: thumbnail failed";
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
}

// Where the count of OpcodeList2 (tag 51009) of the raw directory of a little-endian DNG
// lies: IFD 0's SubIFDs (330), the one whose NewSubFileType (254) is 0. 0 when not found.
std::size_t opcodeList2CountAt(const std::string& b) {
  auto u16 = [&b](std::size_t at) { return at + 2 <= b.size() ? unsigned(uint8_t(b[at])) | unsigned(uint8_t(b[at + 1])) << 8 : 0u; };
  auto u32 = [&b](std::size_t at) { return at + 4 <= b.size() ? le32At(b, at) : 0u; };
  // The value of tag in the directory at ifd (the offset field, for values that do not fit in it).
  auto field = [&](std::size_t ifd, unsigned tag, uint32_t* count) -> std::size_t {
    const unsigned n = u16(ifd);
    for (unsigned i = 0; i < n && i < 1000; ++i) {
      const std::size_t e = ifd + 2 + 12 * std::size_t(i);
      if (u16(e) == tag) {
        if (count) *count = u32(e + 4);
        return e + 8;
      }
    }
    return 0;
  };
  if (b.compare(0, 2, "II") != 0) return 0;
  uint32_t subs = 0;
  const std::size_t subField = field(u32(4), 330, &subs);
  if (!subField) return 0;
  for (uint32_t i = 0; i < subs && i < 16; ++i) {
    const std::size_t sub = subs == 1 ? u32(subField) : u32(u32(subField) + 4 * i);
    const std::size_t kind = field(sub, 254, nullptr);
    const std::size_t list = field(sub, 51009, nullptr);
    if (kind && list && u32(kind) == 0) return u32(list);
  }
  return 0;
}

// The lossy DNG of a Canon 6D whose OpcodeList2 claims 2^32 opcodes: LibRaw's loader would read
// on for as many, so the open never came back. Through the interface it is refused in a child
// that ends; the sound file still opens.
TEST_F(Road, AnOpcodeListClaimingFourBillionOpcodesIsRefused) {
  if (!testsupport::haveTestData()) GTEST_SKIP();
  const std::string good = testsupport::testDataPath("raw/photoprism_canon_eos_6d.dng");
  std::string bytes = readAll(good);
  const std::size_t at = opcodeList2CountAt(bytes);
  ASSERT_GT(at, 0u) << "the test DNG no longer carries an opcode list in its raw directory";
  ASSERT_EQ(bytes.substr(at, 4), std::string("\0\0\0\3", 4)) << "three opcodes in the sound file";
  bytes.replace(at, 4, "\xFF\xFF\xFF\xFF");
  const std::string damaged = scratch().file("opcodes_4g.dng");
  writeAll(damaged, bytes);
  const ChildOutcome outcome = runInChild(damaged, scratch().file("opcodes_4g.jpg"));
  ASSERT_TRUE(outcome.finished) << "the open of a DNG claiming 2^32 opcodes did not end";
  EXPECT_EQ(outcome.exitCode, kChildOpenRefused);
  EXPECT_FALSE(std::filesystem::exists(scratch().file("opcodes_4g.jpg")));
  OwnedHandle sound(good);
  EXPECT_NE(sound.h, nullptr);
}

// A RAW source of a long name opens too.
TEST_F(Road, LongNamedRawOpens) {
  if (!testsupport::haveTestData()) GTEST_SKIP();
  const std::string folder = scratch().file("long_raw");
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/" + nameOfBytes(250, ".dng");
  std::filesystem::copy_file(testsupport::testDataPath("raw/photoprism_canon_eos_6d.dng"), path,
                             std::filesystem::copy_options::overwrite_existing);
  OwnedHandle handle(path);
  EXPECT_NE(handle.h, nullptr);
  OwnedImg thumb;
  thumb.img = Vexel_get_Thumbnail(path.c_str());
  EXPECT_NE(thumb.img.width, 1000000) << "thumbnail failed";
}

}  // namespace
}  // namespace road
