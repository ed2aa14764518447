// The first photo opened starts reading the landmark model: a photo with faces found later
// does not wait half a second for it after its detection.
#include <gtest/gtest.h>

#include <Magick++.h>

#include <filesystem>
#include <string>

#include "engine/api/Runs.h"
#include "engine/api/Vexel.h"
#include "engine/face/FaceModel.h"
#include "support/TestData.h"

namespace {

const std::string kData = LUMARIS_PROGRAM_DIR "/data";

TEST(PhotoWarmUp, OpeningAFacelessPhotoReadsTheNamedLandmarkModel) {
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
  // No detection asked for faces and none would be found: the read was started by the open.
  xkral::waitForFaceModels();
  EXPECT_EQ(xkral::faceShapePredictor().num_parts(), 68u);
  delete handle;
}

}  // namespace
