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
#include "support/TestData.h"

namespace {

const std::string kData = LUMARIS_PROGRAM_DIR "/data";

TEST(PhotoWarmUp, OnlyAPhotoWithFacesReadsTheNamedLandmarkModel) {
  if (!std::filesystem::exists(kData + "/face_model_68.dat")) GTEST_SKIP() << "no landmark model in " << kData;
  Magick::InitializeMagick(nullptr);
  testsupport::ScratchDir dir("warmup");
  ASSERT_TRUE(Vexel_init(dir.path().c_str(), kData.c_str(), (kData + "/CamerasProfiles.plist").c_str(), "",
                         (kData + "/CameraProfiles").c_str()));
  EXPECT_EQ(xkral::faceShapePredictor().num_parts(), 0u);  // named at start-up, not read

  const std::string path = dir.file("flat.jpg");
  Magick::Image(Magick::Geometry(64, 40), Magick::ColorRGB(0.6, 0.5, 0.4)).write(path);
  Vexel_Handle* handle = xkral::api::openHandle(path);
  ASSERT_NE(handle, nullptr);
  xkral::api::waitForBackgroundFaces();
  xkral::waitForFaceModels();
  EXPECT_EQ(xkral::faceShapePredictor().num_parts(), 0u);
  delete handle;

  if (!testsupport::haveTestData()) return;
  xkral::installFaceDetection();  // the shared library does this as it loads
  Vexel_Handle* faces = xkral::api::openHandle(testsupport::testDataPath("faces/fr_obama.jpg"));
  ASSERT_NE(faces, nullptr);
  xkral::api::waitForBackgroundFaces();
  EXPECT_EQ(xkral::faceShapePredictor().num_parts(), 68u);
  delete faces;
}

}  // namespace
