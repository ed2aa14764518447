#include "support/TestData.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

namespace testsupport {

std::string testDataDir() {
  if (const char* env = std::getenv("VEXEL_TESTDATA_DIR"); env && *env) return env;
  return VEXEL_TESTDATA_DIR;
}

std::string testDataPath(const std::string& relative) { return testDataDir() + "/" + relative; }

bool haveTestData() { return std::filesystem::is_directory(testDataDir()); }

ScratchDir::ScratchDir(const std::string& tag) {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto p = base / ("vexel-" + tag + "-" + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) {
      path_ = p.string();
      return;
    }
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace testsupport
