#pragma once
// Paths of the outside test data and of per-test scratch folders.
#include <string>

namespace testsupport {

// Folder of the real photos and RAW files (shared/testdata beside the checkout).
std::string testDataDir();
// testDataDir() + "/" + relative.
std::string testDataPath(const std::string& relative);
// True when the outside data folder exists (tests GTEST_SKIP when it does not). Under CI
// (CI=true) a missing folder also fails the calling test.
bool haveTestData();
// CI=true in the environment.
bool underCi();
// A fresh, empty folder for one test, removed by the destructor.
class ScratchDir {
public:
  explicit ScratchDir(const std::string& tag = "t");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
private:
  std::string path_;
};

}  // namespace testsupport
