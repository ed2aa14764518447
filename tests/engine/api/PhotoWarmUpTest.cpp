// The first photo opened starts reading the landmark model: a photo with faces found later
// does not wait half a second for it after its detection.
#include <gtest/gtest.h>

#include <Magick++.h>

#include <filesystem>
#include <string>

#include "engine/api/Runs.h"
#include "engine/face/FaceModel.h"
#include "support/TestData.h"

namespace {

const std::string kModel = LUMARIS_PROGRAM_DIR "/data/face_model_68.dat";

TEST(PhotoWarmUp, OpeningAFacelessPhotoReadsTheNamedLandmarkModel) {
  if (!std::filesystem::exists(kModel)) GTEST_SKIP() << "no " << kModel;
  Magick::InitializeMagick(nullptr);
  xkral::useFaceModelFile(kModel);
  EXPECT_EQ(xkral::faceShapePredictor().num_parts(), 0u);  // named, not read

  testsupport::ScratchDir dir("warmup");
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
