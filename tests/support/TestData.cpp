/*
 * Finds the outside test data and makes scratch folders, with the environment read afresh at each
 * call, so a test can change it and see the effect at once.
 */
#include "support/TestData.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace testsupport {

std::string testDataDir() {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("VEXEL_TESTDATA_DIR"); env && *env) return env;
  return VEXEL_TESTDATA_DIR;
}

std::string testDataPath(const std::string& relative) { return testDataDir() + "/" + relative; }

bool underCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

bool haveTestData() {
  if (std::filesystem::is_directory(testDataDir())) return true;
  // A test that skips for want of the data would pass without having run.
  if (underCi()) ADD_FAILURE() << "CI=true and the test data folder " << testDataDir() << " is missing";
  return false;
}

ScratchDir::ScratchDir(const std::string& tag) {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto p = base / ("vexel-" + tag + "-" + std::to_string(rd()));
    std::error_code ec;
    // create_directory gives false for a folder that already exists, so another run's folder is
    // not adopted and a new number is drawn.
    if (std::filesystem::create_directory(p, ec)) {
      path_ = p.string();
      return;
    }
  }
}

ScratchDir::~ScratchDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace testsupport
