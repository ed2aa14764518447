// The landmark model is read only once a detection finds a face: opening a photo without faces
// leaves it unread (half a CPU-second and a hundred megabytes), a photo with faces reads it.
#include <gtest/gtest.h>

#include <Magick++.h>

#include <filesystem>
#include <string>

#include "engine/api/BackgroundFaces.h"
#include "engine/api/Runs.h"
#include "engine/api/Vexel.h"
#include "engine/face/FaceDetection.h"
#include "engine/face/FaceModel.h"
#include "support/FreshProcess.h"
#include "support/TestData.h"

namespace {

const std::string kData = LUMARIS_PROGRAM_DIR "/data";

// What one open reads of the landmark model, as a program's first opens meet it: the other
// tests of this program load the model, so the look is taken in a fresh run of the program.
std::string firstOpensOfAProgram() {
  std::string wrong;
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) wrong += (wrong.empty() ? "" : "; ") + what;
  };
  Magick::InitializeMagick(nullptr);
  testsupport::ScratchDir dir("warmup");
  if (!Vexel_init(dir.path().c_str(), kData.c_str(), (kData + "/CamerasProfiles.plist").c_str(), "",
                  (kData + "/CameraProfiles").c_str()))
    return "Vexel_init failed";
  const auto parts = [] { return std::to_string(xkral::faceShapePredictor().num_parts()); };
  expect(parts() == "0", "named at start-up, the model was read: " + parts() + " parts");

  const std::string path = dir.file("flat.jpg");
  Magick::Image(Magick::Geometry(64, 40), Magick::ColorRGB(0.6, 0.5, 0.4)).write(path);
  Vexel_Handle* handle = xkral::api::openHandle(path);
  if (!handle) return wrong + "; the flat picture does not open";
  xkral::api::waitForBackgroundFaces();
  xkral::waitForFaceModels();
  expect(parts() == "0", "a photo without faces read the model: " + parts() + " parts");
  delete handle;

  if (!testsupport::haveTestData()) return wrong;
  xkral::installFaceDetection();  // the shared library does this as it loads
  Vexel_Handle* faces = xkral::api::openHandle(testsupport::testDataPath("faces/fr_obama.jpg"));
  if (!faces) return wrong + "; the portrait does not open";
  xkral::api::waitForBackgroundFaces();
  expect(parts() == "68", "a photo with faces left the model unread: " + parts() + " parts");
  delete faces;
  return wrong;
}

TEST(PhotoWarmUp, OnlyAPhotoWithFacesReadsTheNamedLandmarkModel) {
  if (!std::filesystem::exists(kData + "/face_model_68.dat")) GTEST_SKIP() << "no landmark model in " << kData;
  testsupport::expectInFreshProcess(firstOpensOfAProgram);
  testsupport::haveTestData();  // under CI a missing data folder fails here, not only in the fresh run
}

}  // namespace
