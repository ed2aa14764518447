// Loading the face detector and the 68-point landmark model.
#include "engine/face/FaceModel.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <dlib/serialize.h>

#include <gtest/gtest.h>

#include "engine/core/EngineError.h"
#include "support/TestData.h"

namespace {

const std::string kModel = LUMARIS_PROGRAM_DIR "/data/face_model_68.dat";

TEST(FaceModel, EmptyBeforeLoading) {
  EXPECT_EQ(xkral::faceShapePredictor().num_parts(), 0u);
  EXPECT_FALSE(xkral::faceModelsLoaded());
}

// The detector the build serialized is dlib's own, weight for weight.
TEST(FaceModel, BuiltInDetectorIsDlibsFrontalDetector) {
  std::ostringstream ours, dlibs;
  dlib::serialize(xkral::builtInFaceDetector(), ours);
  dlib::serialize(dlib::get_frontal_face_detector(), dlibs);
  EXPECT_GT(ours.str().size(), 100000u);
  EXPECT_TRUE(ours.str() == dlibs.str());
}

TEST(FaceModel, BadFilesThrowAndChangeNothing) {
  testsupport::ScratchDir dir("face");
  std::ofstream(dir.file("empty.dat"));
  std::ofstream(dir.file("garbage.dat"), std::ios::binary) << std::string(4096, '\x5A');
  // Bytes that dlib reads as a well-formed predictor without landmarks.
  std::ofstream(dir.file("no_parts.dat"), std::ios::binary) << std::string(64, '\x01');
  if (std::filesystem::exists(kModel)) {  // the real model cut short
    std::ifstream in(kModel, std::ios::binary);
    std::string head(100000, '\0');
    in.read(&head[0], std::streamsize(head.size()));
    std::ofstream(dir.file("truncated.dat"), std::ios::binary) << head;
  }
  EXPECT_THROW(xkral::loadFaceModels(dir.file("missing.dat")), xkral::EngineError);
  EXPECT_THROW(xkral::loadFaceModels(dir.path()), std::exception);
  EXPECT_THROW(xkral::loadFaceModels(dir.file("no_parts.dat")), xkral::EngineError);
  for (const char* name : {"empty.dat", "garbage.dat", "truncated.dat"}) {
    if (!std::filesystem::exists(dir.file(name))) continue;
    EXPECT_THROW(xkral::loadFaceModels(dir.file(name)), dlib::serialization_error) << name;
  }
  EXPECT_FALSE(xkral::faceModelsLoaded());
}

// The end of the process stops a load under way this way instead of waiting a second for it.
TEST(FaceModel, AStoppedLoadEndsWithoutAModelAndTheNextLoadReadsIt) {
  if (!std::filesystem::exists(kModel)) GTEST_SKIP() << "no " << kModel;
  xkral::loadFaceModelsInBackground(kModel);
  xkral::waitForFaceDetector();  // the 100 MB landmark model is being read now
  xkral::stopFaceModelLoad();
  EXPECT_FALSE(xkral::faceModelsLoaded());
  EXPECT_EQ(xkral::faceShapePredictor().num_parts(), 0u);
  xkral::loadFaceModelsInBackground(kModel);
  EXPECT_TRUE(xkral::faceModelsLoaded());
  EXPECT_EQ(xkral::faceShapePredictor().num_parts(), 68u);
}

TEST(FaceModel, LoadsTheRealModel) {
  if (!std::filesystem::exists(kModel)) GTEST_SKIP() << "no " << kModel;
  ASSERT_NO_THROW(xkral::loadFaceModels(kModel));
  EXPECT_TRUE(xkral::faceModelsLoaded());
  EXPECT_EQ(xkral::faceShapePredictor().num_parts(), 68u);
  {
    // Read through the engine's own file buffer, the model is the one dlib reads from a plain
    // file stream, value for value.
    dlib::shape_predictor plain;
    std::ifstream file(kModel, std::ios::binary);
    dlib::deserialize(plain, file);
    std::ostringstream ours, dlibs;
    dlib::serialize(xkral::faceShapePredictor(), ours);
    dlib::serialize(plain, dlibs);
    EXPECT_EQ(ours.str().size(), dlibs.str().size());
    EXPECT_TRUE(ours.str() == dlibs.str());
  }
  // A damaged file afterwards keeps the loaded model.
  testsupport::ScratchDir dir("face");
  std::ofstream(dir.file("no_parts.dat"), std::ios::binary) << std::string(64, '\x01');
  std::ofstream(dir.file("garbage.dat"), std::ios::binary) << std::string(4096, '\x5A');
  EXPECT_ANY_THROW(xkral::loadFaceModels(dir.file("no_parts.dat")));
  EXPECT_ANY_THROW(xkral::loadFaceModels(dir.file("garbage.dat")));
  EXPECT_EQ(xkral::faceShapePredictor().num_parts(), 68u);
  // The detector runs on an empty picture and finds nothing.
  dlib::array2d<unsigned char> blank(64, 64);
  dlib::assign_all_pixels(blank, 0);
  std::lock_guard<std::mutex> lock(xkral::faceModelMutex());
  EXPECT_TRUE(xkral::faceDetector()(blank).empty());
}

}  // namespace
