// libVexel.so as programs see it: exactly the seventeen exports, and a working load by name.
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/TestData.h"

namespace {

const std::string kLibrary = LUMARIS_PROGRAM_DIR "/libVexel.so";

const std::set<std::string> kExports = {
    "Vexel_init",          "Vexel_open_handle",       "Vexel_close_handle",     "Vexel_get_original_size",
    "Vexel_get_original_img", "Vexel_update_settings", "Vexel_get_processed_img", "Vexel_get_slide_img",
    "Vexel_get_Thumbnail", "Vexel_img_export",        "Vexel_thread_img_export", "Vexel_get_schedule",
    "Vexel_stop",          "Vexel_Img_free",          "Vexel_Img_resizeTo",     "Vexel_get_support_format",
    "Vexel_test"};

extern "C" int vexelHeaderRecordSizes(void);

TEST(VexelSharedLibrary, HeaderCompilesAsCWithTheSameRecords) { EXPECT_EQ(vexelHeaderRecordSizes(), 24 * 1000 + 64); }

bool haveNm() { return std::system("command -v nm >/dev/null 2>&1") == 0; }

TEST(VexelSharedLibrary, ExportsExactlyTheSeventeenFunctions) {
  if (!haveNm()) GTEST_SKIP() << "nm is not installed";
  const std::string command = "nm -D --defined-only '" + kLibrary + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  std::set<std::string> names;
  std::array<char, 1024> line{};
  while (std::fgets(line.data(), int(line.size()), pipe.get())) {
    std::istringstream fields(line.data());
    std::string address, type, name;
    fields >> address >> type >> name;
    if (name.empty()) continue;
    names.insert(name);
    EXPECT_EQ(type, "T") << name;
  }
  EXPECT_EQ(names, kExports);
}

std::string engineLogFile() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[16384];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found) return {};
  return std::string(found->pw_dir) + "/.local/share/Norvale/Lumaris/log/vexel.log";
}

TEST(VexelSharedLibrary, LoadsByNameAndInitialises) {
  void* library = ::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  using InitFn = bool (*)(const char*, const char*, const char*, const char*, const char*);
  using ScheduleFn = int32_t (*)();
  auto init = reinterpret_cast<InitFn>(::dlsym(library, "Vexel_init"));
  auto schedule = reinterpret_cast<ScheduleFn>(::dlsym(library, "Vexel_get_schedule"));
  ASSERT_NE(init, nullptr);
  ASSERT_NE(schedule, nullptr);
  EXPECT_EQ(::dlsym(library, "_ZN5xkral15profileNameHashERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"),
            nullptr);

  EXPECT_EQ(schedule(), 1);
  testsupport::ScratchDir dir("shared");
  const std::string data = LUMARIS_PROGRAM_DIR "/data";
  EXPECT_TRUE(init(dir.path().c_str(), data.c_str(), dir.file("missing.plist").c_str(), "", dir.path().c_str()));

  // Loading opened the user's engine log; Vexel_init wrote its record there.
  const std::string logPath = engineLogFile();
  std::ifstream in(logPath, std::ios::binary);
  ASSERT_TRUE(in) << logPath;
  const std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  // Other test processes share this log and may have opened it after us: any record of ours
  // lies after some begin line, not necessarily the last one.
  const std::size_t begin = text.find("******************** LOG INFO BEGIN ********************\r\n");
  ASSERT_NE(begin, std::string::npos);
  EXPECT_NE(text.find("] Vexel init\r\n", begin), std::string::npos);
  // The library stays loaded: the engine keeps statics and threads for the process's life.
}

}  // namespace
