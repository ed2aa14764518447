// Settings keys and defaults, damaged settings files, the engine context and data-file paths.
#include "engine/core/EngineSettings.h"

#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/EngineError.h"
#include "support/TestData.h"

namespace {

// Checks the settings readers against small JSON files written on the spot, then the engine
// context and the paths built from it. The settings sit in one shared tree behind
// engineSettings(), so the fixture clears it before and after its tests and no value carries over.
// A test that needs a file writes it with write(), loads it with readSettingsFile and looks at the
// result through the getters. The context test has no fixture: it swaps the shared context itself
// and sets it back to null at the end.
class EngineSettingsFile : public ::testing::Test {
protected:
  void SetUp() override { xkral::engineSettings().clear(); }
  void TearDown() override { xkral::engineSettings().clear(); }
  std::string write(const std::string& json) {
    const std::string path = dir_.file("settings.json");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // caller opens the path. Truncating lets one test reuse the file for case after case.
    std::ofstream(path, std::ios::trunc) << json;
    return path;
  }
  testsupport::ScratchDir dir_{"settings"};
};

TEST_F(EngineSettingsFile, DefaultsWithoutAFile) {
  EXPECT_FALSE(xkral::openCLProcessingEnabled());
  EXPECT_TRUE(xkral::rawFastOpening());
  EXPECT_FLOAT_EQ(xkral::rawGreenEquilibrate(), 2.0f);
}

TEST_F(EngineSettingsFile, DebugKeysAlwaysGiveTheirDefaults) {
  EXPECT_TRUE(xkral::defaultLutInterpolate());
  EXPECT_EQ(xkral::defaultLutSize(), 4096u);
  // Both values differ from the defaults, so a getter that did look at the file would fail below.
  xkral::readSettingsFile(write(R"({"default_lut_size": 16, "default_lut_interpolate": false})"));
  EXPECT_TRUE(xkral::defaultLutInterpolate());
  EXPECT_EQ(xkral::defaultLutSize(), 4096u);
}

TEST_F(EngineSettingsFile, FileValuesAndUnconvertibleValues) {
  struct Case {
    const char* json;
    bool openCL;
    bool fastOpening;
    float green;
  };
  const Case cases[] = {
      {R"({})", false, true, 2.0f},
      {R"({"RAW": {"fastOpening": false}})", false, false, 2.0f},
      {R"({"RAW": {"fastOpening": true, "greenEquilibrate": 0.5}})", false, true, 0.5f},
      {R"({"RAW": {"greenEquilibrate": -1}})", false, true, -1.0f},
      {R"({"OpenCLprocessing": {"enable": true}})", true, true, 2.0f},
      {R"({"OpenCLprocessing": {"enable": 1}})", true, true, 2.0f},
      // Text that does not convert reads as the default.
      {R"({"RAW": {"fastOpening": "maybe", "greenEquilibrate": "lots"}})", false, true, 2.0f},
      {R"({"OpenCLprocessing": {"enable": "yes"}})", false, true, 2.0f},
      // A dotted member name is not a path.
      {R"({"RAW.fastOpening": false})", false, true, 2.0f},
  };
  // The tree is not cleared between cases, so a read has to replace it, not merge into it: the
  // fifth case expects green 2.0 right after the fourth loaded -1.
  for (const auto& c : cases) {
    xkral::readSettingsFile(write(c.json));
    EXPECT_EQ(xkral::openCLProcessingEnabled(), c.openCL) << c.json;
    EXPECT_EQ(xkral::rawFastOpening(), c.fastOpening) << c.json;
    EXPECT_FLOAT_EQ(xkral::rawGreenEquilibrate(), c.green) << c.json;
  }
}

TEST_F(EngineSettingsFile, DamagedFileThrowsAndKeepsTheTree) {
  // False is the opposite of the default, so a failed read that emptied the tree would show as
  // true.
  xkral::readSettingsFile(write(R"({"RAW": {"fastOpening": false}})"));
  for (const char* damaged : {"{\"RAW\": {\"fastOpening\": fal", "", "[1, 2", "not json"}) {
    EXPECT_ANY_THROW(xkral::readSettingsFile(write(damaged))) << '"' << damaged << '"';
    EXPECT_FALSE(xkral::rawFastOpening()) << '"' << damaged << '"';
  }
  EXPECT_ANY_THROW(xkral::readSettingsFile(dir_.file("missing.json")));
  EXPECT_FALSE(xkral::rawFastOpening());
}

TEST(EngineContext, ReplacedContextLivesOnWithItsHolders) {
  xkral::setEngineContext(nullptr);
  EXPECT_FALSE(xkral::engineContext());
  EXPECT_THROW(xkral::dataFilePath("data.mlcdb"), xkral::EngineError);

  xkral::SKralContext value;
  value.dataDir = "/opt/app/profiles";
  value.cameraProfilePaths.plistPath = "/opt/app/profiles/CamerasProfiles.plist";
  xkral::setEngineContext(xkral::makeEngineContext(value));
  // Keeps the first context alive past its replacement. The later edit of value must not reach it.
  const auto held = xkral::engineContext();
  EXPECT_EQ(xkral::dataFilePath("data.mlcdb"), "/opt/app/profiles/data.mlcdb");
  EXPECT_EQ(xkral::dataFilePath("0.dat"), "/opt/app/profiles/0.dat");

  value.dataDir = "/other";
  xkral::setEngineContext(xkral::makeEngineContext(value));
  EXPECT_EQ(xkral::dataFilePath("5.dat"), "/other/5.dat");
  EXPECT_EQ(held->dataDir, "/opt/app/profiles");
  EXPECT_EQ(held->cameraProfilePaths.plistPath, "/opt/app/profiles/CamerasProfiles.plist");
  xkral::setEngineContext(nullptr);
}

TEST(CoreJoinPath, Separator) {
  EXPECT_EQ(xkral::joinPath("/a/b", "settings.json"), "/a/b/settings.json");
  // An empty folder still gets the separator, which makes the result an absolute path.
  EXPECT_EQ(xkral::joinPath("", "settings.json"), "/settings.json");
}

}  // namespace
