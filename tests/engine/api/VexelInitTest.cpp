// Vexel_init with good, missing and damaged files: it always returns true, logs what failed
// and still runs the later steps.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include "engine/api/Vexel.h"
#include "engine/camera/CamerasProfiles.h"
#include "engine/face/FaceModel.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/Log.h"
#include "support/TestData.h"

namespace {

const std::string kRealModel = LUMARIS_PROGRAM_DIR "/data/face_model_68.dat";
const char* kGoodPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Cameras</key><dict><key>Test Camera</key><string>x</string></dict></dict></plist>
)";

enum class Model { None, Garbage, Real };
enum class Plist { Missing, Good, Damaged };

struct InitCase {
  const char* name;
  const char* settingsJson;  // null: no settings.json
  Model model;
  Plist plist;
  bool fastOpening;  // expected after the call
  float green;
  std::vector<const char*> logged;     // failures that must be in the log
  std::vector<const char*> notLogged;  // steps that must not have failed
};

std::ostream& operator<<(std::ostream& os, const InitCase& c) { return os << c.name; }

const char* kSettingsFailed = "reading settings.json failed";
const char* kModelFailed = "loading the face model failed";
const char* kPlistFailed = "loading the camera property list failed";

const InitCase kCases[] = {
    {"nothing_there", nullptr, Model::None, Plist::Missing, true, 2.0f, {kPlistFailed},
     {kSettingsFailed, kModelFailed}},
    {"good_files", R"({"RAW": {"fastOpening": false, "greenEquilibrate": 1.5}})", Model::None, Plist::Good,
     false, 1.5f, {}, {kSettingsFailed, kModelFailed, kPlistFailed}},
    {"damaged_settings_later_steps_still_run", R"({"RAW": {"fastOpening": fal)", Model::Garbage, Plist::Good,
     true, 2.0f, {kSettingsFailed, kModelFailed}, {kPlistFailed}},
    {"damaged_model", "{}", Model::Garbage, Plist::Good, true, 2.0f, {kModelFailed},
     {kSettingsFailed, kPlistFailed}},
    {"damaged_plist", "{}", Model::None, Plist::Damaged, true, 2.0f, {kPlistFailed},
     {kSettingsFailed, kModelFailed}},
    {"real_model", nullptr, Model::Real, Plist::Good, true, 2.0f, {}, {kModelFailed, kPlistFailed}},
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class VexelInit : public ::testing::TestWithParam<InitCase> {
protected:
  void SetUp() override {
    ASSERT_TRUE(xkral::log::open(dir_.file("vexel.log")));
    xkral::engineSettings().clear();
  }
  void TearDown() override {
    xkral::log::close();
    xkral::engineSettings().clear();
  }
  std::string logText() const { return readAll(dir_.file("vexel.log")); }
  testsupport::ScratchDir dir_{"init"};
};

TEST_P(VexelInit, ReturnsTrueAndLogsWhatFailed) {
  const InitCase& c = GetParam();
  if (c.model == Model::Real && !std::filesystem::exists(kRealModel)) GTEST_SKIP() << "no " << kRealModel;
  const std::string settingsDir = dir_.file("settings");
  std::string dataDir = dir_.file("data");
  std::filesystem::create_directories(settingsDir);
  std::filesystem::create_directories(dataDir);
  if (c.settingsJson) std::ofstream(settingsDir + "/settings.json") << c.settingsJson;
  if (c.model == Model::Garbage) std::ofstream(dataDir + "/face_model_68.dat") << std::string(4096, 'Z');
  if (c.model == Model::Real) dataDir = LUMARIS_PROGRAM_DIR "/data";
  const std::string plist = dir_.file("CamerasProfiles.plist");
  if (c.plist == Plist::Good) std::ofstream(plist) << kGoodPlist;
  if (c.plist == Plist::Damaged) std::ofstream(plist) << "<?xml version=\"1.0\"?><plist><dict><key>Cam";
  const bool loadedBefore = xkral::faceModelsLoaded();

  EXPECT_TRUE(Vexel_init(settingsDir.c_str(), dataDir.c_str(), plist.c_str(), "", dir_.file("CameraProfiles").c_str()));

  EXPECT_EQ(xkral::rawFastOpening(), c.fastOpening);
  EXPECT_FLOAT_EQ(xkral::rawGreenEquilibrate(), c.green);
  if (c.model == Model::Real)
    EXPECT_TRUE(xkral::faceModelsLoaded());
  else
    EXPECT_EQ(xkral::faceModelsLoaded(), loadedBefore);
  if (c.plist == Plist::Good) {
    const auto root = xkral::CamerasProfiles::instance().rootDictionary();
    EXPECT_EQ(root.count("Cameras"), 1u);
  }
  EXPECT_EQ(xkral::CamerasProfiles::instance().profilesDir(), dir_.file("CameraProfiles"));
  ASSERT_TRUE(xkral::engineContext());
  EXPECT_EQ(xkral::engineContext()->dataDir, dataDir);
  EXPECT_EQ(xkral::engineContext()->cameraProfilePaths.plistPath, plist);
  EXPECT_EQ(xkral::dataFilePath("data.mlcdb"), dataDir + "/data.mlcdb");

  const std::string log = logText();
  EXPECT_NE(log.find("] Vexel init\r\n"), std::string::npos) << log;
  for (const char* text : c.logged) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
  for (const char* text : c.notLogged) EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Files, VexelInit, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The GUI passes an empty settings folder: that means no settings file, not "/settings.json"
// and not one in the current folder.
TEST(VexelInitPaths, EmptySettingsFolderReadsNoFile) {
  testsupport::ScratchDir dir("init");
  std::ofstream(dir.file("settings.json")) << R"({"RAW": {"fastOpening": false}})";
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  xkral::engineSettings().clear();
  EXPECT_TRUE(Vexel_init("", dir.path().c_str(), "", "", ""));
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(xkral::rawFastOpening());
  EXPECT_TRUE(xkral::engineSettings().empty());
}

TEST(VexelInitPaths, NullArgumentsCountAsEmpty) {
  EXPECT_TRUE(Vexel_init(nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(xkral::engineContext());
  EXPECT_EQ(xkral::engineContext()->settingsDir, "");
  EXPECT_EQ(xkral::dataFilePath("0.dat"), "/0.dat");
}

TEST(VexelInitPaths, SecondCallKeepsSettingsWhenTheFileIsGone) {
  testsupport::ScratchDir dir("init");
  std::ofstream(dir.file("settings.json")) << R"({"RAW": {"fastOpening": false}})";
  xkral::engineSettings().clear();
  EXPECT_TRUE(Vexel_init(dir.path().c_str(), dir.path().c_str(), "", "", ""));
  EXPECT_FALSE(xkral::rawFastOpening());
  std::filesystem::remove(dir.file("settings.json"));
  std::filesystem::create_directory(dir.file("settings.json"));  // a folder of that name is no file
  EXPECT_TRUE(Vexel_init(dir.path().c_str(), dir.path().c_str(), "", "", ""));
  EXPECT_FALSE(xkral::rawFastOpening());
  xkral::engineSettings().clear();
}

// Vexel_init does not read the landmark model: here the model is a named pipe that the test
// fills only after Vexel_init has returned (a start-up that read it first would wait for ever).
// The first asker then reads it and finds it loaded.
TEST(VexelInitPaths, ReturnsBeforeTheFaceModelIsRead) {
  if (!std::filesystem::exists(kRealModel)) GTEST_SKIP() << "no " << kRealModel;
  testsupport::ScratchDir dir("init");
  const std::string pipe = dir.file("face_model_68.dat");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  std::atomic<bool> returned{false};
  std::thread init([&] {
    EXPECT_TRUE(Vexel_init("", dir.path().c_str(), "", "", ""));
    returned = true;
  });
  // A ceiling only: the model is held until the test hands it over, so a start-up that read
  // it would never return before this.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!returned.load() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool returnedFirst = returned.load();

  // Hand the model over to its reader (this also frees a start-up that waits for it).
  std::thread writer([&] {
    std::ofstream out(pipe, std::ios::binary);
    std::ifstream in(kRealModel, std::ios::binary);
    out << in.rdbuf();
  });
  init.join();
  EXPECT_TRUE(returnedFirst) << "Vexel_init waited for the model";
  EXPECT_TRUE(xkral::faceModelsLoaded());
  writer.join();
  EXPECT_EQ(xkral::faceShapePredictor().num_parts(), 68u);
}

}  // namespace
