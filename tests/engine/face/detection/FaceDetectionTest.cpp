// Face-landmark detection on real photos as the engine opens them: no model, no faces; with
// the model, each face of 68 points in the picture's pixels, and none in photos
// without people.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <gtest/gtest.h>

#include "engine/face/FaceDetection.h"
#include "engine/face/FaceModel.h"
#include "engine/parallel/Parallel.h"
#include "engine/raw/ImageReader.h"
#include "support/FreshProcess.h"
#include "support/TestData.h"

namespace xkral {
namespace {

const std::string kModel = LUMARIS_PROGRAM_DIR "/data/face_model_68.dat";

ImagePtr open(const std::string& relative) {
  OpenResult r = ImageReader::instance().read(testsupport::testDataPath(relative), {0, 0}, 0, nullptr);
  EXPECT_EQ(r.status, kImageOk) << relative;
  return r.image;
}

// The landmark groups lie where a face has them: eyebrows above the eyes, the nose between
// them, the mouth below, the jaw around; the first eye left of the second.
void expectPlausible(const FaceLandmarks& f, _Size_int size) {
  for (const _Point_int& p : f) {
    EXPECT_GE(p.x, -size.width / 10);
    EXPECT_LT(p.x, size.width + size.width / 10);
    EXPECT_GE(p.y, -size.height / 10);
    EXPECT_LT(p.y, size.height + size.height / 10);
  }
  auto meanY = [&](int first, int last) {
    long sum = 0;
    for (int i = first; i <= last; ++i) sum += f[std::size_t(i)].y;
    return double(sum) / (last - first + 1);
  };
  EXPECT_LT(meanY(17, 26), meanY(36, 47));  // eyebrows above the eyes
  EXPECT_LT(meanY(36, 47), meanY(48, 67));  // eyes above the mouth
  EXPECT_LT(meanY(48, 67), f[8].y + 1);     // the chin below the mouth
  EXPECT_LT(f[36].x, f[45].x);              // outer corners of the two eyes
  EXPECT_LT(f[0].x, f[16].x);               // the jaw from one side to the other
}

TEST(FaceDetection, NoModelNoFacesThenTheFacesOfRealPhotos) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  installFaceDetection();
  const ImagePtr obama = open("faces/fr_obama.jpg");
  ASSERT_TRUE(obama);
  ASSERT_FALSE(faceModelsLoaded());
  // The future runs once and keeps its result, so a fresh detection is asked directly.
  EXPECT_TRUE(detectFaceLandmarks(obama->source()->getFullImage()).empty());

  ASSERT_NO_THROW(loadFaceModels(kModel));
  struct Case {
    const char* photo;
    std::size_t faces;
  };
  for (const Case& c : {Case{"faces/fr_obama.jpg", 1}, Case{"faces/fr_obama_and_biden.jpg", 3},
                        Case{"faces/fr_two_people.jpg", 2}, Case{"faces/dlib_2008_002506.jpg", 3},
                        Case{"nofaces/skimage_coffee.png", 0},
                        Case{"nofaces/opencv_building.jpg", 0}}) {
    SCOPED_TRACE(c.photo);
    const ImagePtr image = open(c.photo);
    ASSERT_TRUE(image);
    const FaceLandmarkResult result = image->faceLandmarks();
    EXPECT_EQ(result.imageSize.width, image->width());
    EXPECT_EQ(result.imageSize.height, image->height());
    ASSERT_EQ(result.faces.size(), c.faces);
    EXPECT_EQ(image->hasFaces(), c.faces > 0);
    for (const FaceLandmarks& face : result.faces) expectPlausible(face, result.imageSize);
    // Asked again, the same faces (kept, not detected anew).
    const FaceList again = image->faceLandmarks().faces;
    ASSERT_EQ(again.size(), result.faces.size());
    for (std::size_t i = 0; i < again.size(); ++i)
      for (int k = 0; k < kFaceLandmarkCount; ++k) {
        EXPECT_EQ(again[i][std::size_t(k)].x, result.faces[i][std::size_t(k)].x);
        EXPECT_EQ(again[i][std::size_t(k)].y, result.faces[i][std::size_t(k)].y);
      }
  }
}

// Two photos waited on from two threads at once (a preview and an export) share the models.
TEST(FaceDetection, TwoThreadsAtOnceFindWhatEachFindsAlone) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  if (!faceModelsLoaded()) {
    ASSERT_NO_THROW(loadFaceModels(kModel));
  }
  const ImagePtr one = open("faces/fr_two_people.jpg"), other = open("faces/dlib_2008_002506.jpg");
  ASSERT_TRUE(one && other);
  const ImageRGBPtr a = one->source()->getFullImage(), b = other->source()->getFullImage();
  const std::size_t aloneA = detectFaceLandmarks(a).size(), aloneB = detectFaceLandmarks(b).size();
  for (int round = 0; round < 3; ++round) {
    std::size_t foundA = 0, foundB = 0;
    std::thread t([&] { foundA = detectFaceLandmarks(a).size(); });
    foundB = detectFaceLandmarks(b).size();
    t.join();
    EXPECT_EQ(foundA, aloneA);
    EXPECT_EQ(foundB, aloneB);
  }
}

TEST(FaceDetection, EmptyAndTinyPicturesHaveNoFaces) {
  EXPECT_TRUE(detectFaceLandmarks(nullptr).empty());
  EXPECT_TRUE(detectFaceLandmarks(ImageRGB::create({0, 0}, kColourSpaceWorking)).empty());
  EXPECT_TRUE(detectFaceLandmarks(ImageRGB::create({1, 1}, PixelRGB<float>{0.5f, 0.5f, 0.5f}, kColourSpaceWorking)).empty());
  // Values outside 0 to 1 and NaN are clamped, not wrapped.
  EXPECT_TRUE(detectFaceLandmarks(ImageRGB::create({40, 30}, PixelRGB<float>{-3.f, 7.f, NAN}, kColourSpaceWorking)).empty());
}

// The landmark model read from a pipe that the test fills only later: the rectangles are
// searched with the detector alone, so a photo without faces is answered while the model is
// still being read, and a photo with faces waits for it and gets its landmarks.
TEST(FaceDetection, APhotoWithoutFacesDoesNotWaitForTheLandmarkModel) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const ImagePtr building = open("nofaces/opencv_building.jpg"), obama = open("faces/fr_obama.jpg");
  ASSERT_TRUE(building && obama);
  // Run whole, the program's earlier tests have read a model: the photo with faces then
  // needs no wait, and only the photo without faces is looked at.
  bool unread = false;
  {
    std::lock_guard<std::mutex> lock(faceModelMutex());
    unread = faceShapePredictor().num_parts() == 0;
  }
  testsupport::ScratchDir dir("face");
  const std::string pipe = dir.file("model.fifo");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  loadFaceModelsInBackground(pipe);  // its reader opens the pipe once a writer does
  std::ofstream writer(pipe, std::ios::binary);
  ASSERT_TRUE(writer);
  auto noFaces = std::async(std::launch::async, [&] { return detectFaceLandmarks(building->source()->getFullImage()); });
  auto withFaces = std::async(std::launch::async, [&] { return detectFaceLandmarks(obama->source()->getFullImage()); });
  const bool answered = noFaces.wait_for(std::chrono::minutes(3)) == std::future_status::ready;
  EXPECT_TRUE(answered) << "waited for the landmark model";
  if (unread) {
    EXPECT_NE(withFaces.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  }

  std::ifstream model(kModel, std::ios::binary);
  writer << model.rdbuf();
  writer.close();
  waitForFaceModels();
  EXPECT_TRUE(faceModelsLoaded());
  EXPECT_TRUE(noFaces.get().empty());
  EXPECT_EQ(withFaces.get().size(), 1u);
}

// A model file named at start-up is read only once a detection finds a face: photos without
// faces never open it. Here it is a named pipe, which has a reader only while it is read. The
// tests before this one load the model, so the look is taken in a fresh run of the program.
std::string theModelIsReadForAFaceOnly() {
  std::string wrong;
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) wrong += (wrong.empty() ? "" : "; ") + what;
  };
  const ImagePtr building = open("nofaces/opencv_building.jpg"), obama = open("faces/fr_obama.jpg");
  if (!building || !obama) return "the photos do not open";
  testsupport::ScratchDir dir("face");
  const std::string pipe = dir.file("model.fifo");
  if (mkfifo(pipe.c_str(), 0600) != 0) return "no pipe";
  useFaceModelFile(pipe);
  auto hasReader = [&] {
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);  // ENXIO while nobody reads
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  };
  expect(detectFaceLandmarks(building->source()->getFullImage()).empty(), "faces in a photo without any");
  expect(!hasReader(), "a photo without faces opened the landmark model");

  auto withFaces = std::async(std::launch::async, [&] { return detectFaceLandmarks(obama->source()->getFullImage()); });
  {
    std::ofstream writer(pipe, std::ios::binary);  // opens once the detection reads the model
    std::ifstream model(kModel, std::ios::binary);
    writer << model.rdbuf();
  }
  expect(withFaces.get().size() == 1u, "the portrait's face was not found");
  expect(faceModelsLoaded(), "the model is not loaded");
  // Read once: another photo with faces finds the model loaded without opening the file again.
  expect(detectFaceLandmarks(obama->source()->getFullImage()).size() == 1u, "the portrait's face was not found again");
  expect(!hasReader(), "the model file was opened again");
  return wrong;
}

TEST(FaceDetection, TheLandmarkModelIsReadOnlyWhenAFaceIsFound) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  testsupport::expectInFreshProcess(theModelIsReadForAFaceOnly);
}

// The background face thread is no pool worker: while it waits for its loops it takes none of
// the pool's other work (a preview's render that waits for this very detection would then wait
// lower on the same stack for ever). Work is offered all the while from another thread.
TEST(FaceDetection, AWaitingDetectionTakesNoneOfThePoolsOtherWork) {
  if (!faceModelsLoaded()) {
    ASSERT_NO_THROW(loadFaceModels(kModel));
  }
  const ImageRGBPtr picture = ImageRGB::create({4000, 3000}, PixelRGB<float>{0.45f, 0.5f, 0.55f}, kColourSpaceWorking);
  std::atomic<bool> detecting{true};
  std::atomic<int> taken{0}, offered{0};
  // A small pool, as on a two-core machine: the detection's loops and the other work meet.
  tbb::task_arena pool(3, 2);
  std::thread detection([&] {
    pool.execute([&] {
      for (int round = 0; round < 4; ++round) (void)detectFaceLandmarks(picture);
    });
    detecting = false;
  });
  const std::thread::id detector = detection.get_id();
  std::thread offer([&] {
    pool.execute([&] {
    tbb::task_group group;
    while (detecting.load()) {
      // Each a millisecond long: the workers stay busy, and work waits in the pool.
      for (int i = 0; i < 512; ++i)
        group.run([&] {
          ++offered;
          if (std::this_thread::get_id() == detector) ++taken;
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
          while (std::chrono::steady_clock::now() < until) {
          }
        });
      group.wait();
    }
    });
  });
  detection.join();
  offer.join();
  EXPECT_GT(offered.load(), 0);
  EXPECT_EQ(taken.load(), 0) << "tasks of other work run by the detection's thread";
}

// A detection of `picture` in a task group of `work`, on a thread of its own: `outcome` tells
// whether a cancel of `work` cut it short; `entered`, when given, is set as it begins.
std::thread startStoppableDetection(tbb::task_group_context& work, const ImageRGBPtr& picture,
                                    std::shared_ptr<std::promise<bool>> outcome,
                                    std::atomic<bool>* entered = nullptr) {
  return std::thread([&work, picture, outcome, entered] {
    bool cut = false;
    tbb::task_group group(work);
    try {
      group.run_and_wait([&] {
        if (entered) *entered = true;
        try {
          (void)detectFaceLandmarks(picture);
        } catch (const WorkCancelled&) {
          cut = true;
        }
      });
    } catch (const WorkCancelled&) {
      cut = true;
    }
    outcome->set_value(cut);
  });
}

// The first photo with faces waits for the landmark model while it is read: a stop of the work
// the detection runs in ends that wait. The read goes on, for the next detection. The model
// must be unread when it begins, so this too runs in a fresh run of the program.
std::string aStopEndsTheWaitForTheModel() {
  {
    std::lock_guard<std::mutex> lock(faceModelMutex());
    if (faceShapePredictor().num_parts() > 0) return "the landmark model was read before the test";
  }
  const ImagePtr obama = open("faces/fr_obama.jpg");
  if (!obama) return "the portrait does not open";
  const ImageRGBPtr picture = obama->source()->getFullImage();
  testsupport::ScratchDir dir("facestop");
  const std::string pipe = dir.file("model.fifo");
  if (mkfifo(pipe.c_str(), 0600) != 0) return "no pipe";
  useFaceModelFile(pipe);  // read when a photo with faces first needs it
  tbb::task_group_context work;
  auto outcome = std::make_shared<std::promise<bool>>();  // true: cut short
  std::future<bool> ended = outcome->get_future();
  std::thread detection = startStoppableDetection(work, picture, outcome);
  // The model's reader opens the pipe once the detection has found the face and waits for it.
  int fd = -1;
  const auto ceiling = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while ((fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
         std::chrono::steady_clock::now() < ceiling)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  work.cancel_group_execution();
  const bool returned = ended.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  if (fd >= 0) {
    ::fcntl(fd, F_SETFL, 0);
    std::ifstream model(kModel, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(model)), std::istreambuf_iterator<char>());
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += std::size_t(n);
    }
    ::close(fd);
  }
  detection.join();
  if (fd < 0) return "the landmark model was never read";
  if (!returned) return "the stopped detection waited for the landmark model";
  if (!ended.get()) return "the detection was not cut short";
  waitForFaceModels();
  if (detectFaceLandmarks(picture).size() != 1u) return "the portrait's face was not found after the read";
  return std::string();
}

TEST(FaceDetection, AStopEndsTheWaitForTheLandmarkModel) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  testsupport::expectInFreshProcess(aStopEndsTheWaitForTheModel);
}

// A detection asked before the detector's own read has begun waits for it: a stop of the work
// the detection runs in ends that wait. The read goes on, for the next detection. Here the
// read waits in the open of a named pipe until the test writes to it.
TEST(FaceDetection, AStopEndsTheWaitForTheDetector) {
  {
    std::lock_guard<std::mutex> lock(faceModelMutex());
    if (faceDetector().num_detectors() > 0) GTEST_SKIP() << "the detector was read earlier in this process";
  }
  const ImageRGBPtr picture = ImageRGB::create(_Size_int{64, 48}, PixelRGB<float>{0.5f, 0.5f, 0.5f}, kColourSpaceSRGB);
  testsupport::ScratchDir dir("facedetectorstop");
  const std::string pipe = dir.file("model.fifo");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  loadFaceModelsInBackground(pipe);  // no detector until a writer opens the pipe
  tbb::task_group_context work;
  std::atomic<bool> entered{false};
  auto outcome = std::make_shared<std::promise<bool>>();  // true: cut short
  std::future<bool> ended = outcome->get_future();
  std::thread detection = startStoppableDetection(work, picture, outcome, &entered);
  const auto ceiling = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!entered.load() && std::chrono::steady_clock::now() < ceiling)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  work.cancel_group_execution();
  const bool returned = ended.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  {
    // An empty model: the read fails once the detector is in place.
    std::ofstream writer(pipe, std::ios::binary);
  }
  detection.join();
  ASSERT_TRUE(entered.load()) << "the detection never began";
  EXPECT_TRUE(returned) << "the stopped detection waited for the detector";
  if (returned) {
    EXPECT_TRUE(ended.get()) << "the detection was not cut short";
  }
  waitForFaceModels();
  std::lock_guard<std::mutex> lock(faceModelMutex());
  EXPECT_GT(faceDetector().num_detectors(), 0u);
}

// While another photo's detection scans (here the test holds the models' lock as that scan
// does), a detection waits for the lock: a stop of the work it runs in ends that wait, the
// lock still held.
TEST(FaceDetection, AStopEndsTheWaitForTheModelsLock) {
  waitForFaceModels();  // no load under way wants the lock meanwhile
  const ImageRGBPtr picture = ImageRGB::create(_Size_int{64, 48}, PixelRGB<float>{0.5f, 0.5f, 0.5f}, kColourSpaceSRGB);
  tbb::task_group_context work;
  std::atomic<bool> entered{false};
  auto outcome = std::make_shared<std::promise<bool>>();  // true: cut short
  std::future<bool> ended = outcome->get_future();
  bool returned = false;
  std::thread detection;
  {
    std::lock_guard<std::mutex> scanning(faceModelMutex());
    detection = startStoppableDetection(work, picture, outcome, &entered);
    const auto ceiling = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!entered.load() && std::chrono::steady_clock::now() < ceiling)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    work.cancel_group_execution();
    returned = ended.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  }
  detection.join();
  ASSERT_TRUE(entered.load()) << "the detection never began";
  EXPECT_TRUE(returned) << "the stopped detection waited for the models' lock";
  if (returned) {
    EXPECT_TRUE(ended.get()) << "the detection was not cut short";
  }
}

// The folder of the pipe the landmark model is read from in the test below: its handler at the
// end still opens the pipe, then removes it.
std::unique_ptr<testsupport::ScratchDir>& endFolder() {
  static auto* folder = new std::unique_ptr<testsupport::ScratchDir>;
  return *folder;
}

std::string endPipe() { return endFolder()->file("model.fifo"); }

// Registered before the engine's face state is made, so run after its statics have gone: lets
// the model's read out of the open of its pipe (no bytes: the read ends at once, after it has
// put its detector in place), then waits for that load to end.
void openTheModelsPipeAtTheEnd() {
  const int fd = ::open(endPipe().c_str(), O_WRONLY | O_NONBLOCK);
  if (fd < 0) {
    std::fprintf(stderr, "at the end nobody was reading the pipe\n");
    std::_Exit(1);
  }
  ::close(fd);
  if (!waitForFaceModelsFor(std::chrono::minutes(1))) {
    std::fprintf(stderr, "the load let out at the end did not end\n");
    std::_Exit(1);
  }
  endFolder().reset();
  std::lock_guard<std::mutex> lock(faceModelMutex());
  if (faceDetector().num_detectors() == 0) {
    std::fprintf(stderr, "the load let out at the end found no detector to put its own in\n");
    std::_Exit(1);
  }
}

// The first photo with faces starts the landmark model's read; its detection is stopped, and
// the process ends while the read is still held in the open of a named pipe. The end neither
// waits for that read for ever nor leaves anything that read, or the stopped detection's wait
// for it, meets destroyed: the read, let out only after the engine's statics have gone, puts its
// detector in place and ends.
std::string theEndWhileTheModelIsRead() {
  if (std::atexit(openTheModelsPipeAtTheEnd) != 0) return "no exit handler";
  {
    std::lock_guard<std::mutex> lock(faceModelMutex());
    if (faceShapePredictor().num_parts() > 0) return "the landmark model was read before the test";
  }
  const ImagePtr obama = open("faces/fr_obama.jpg");
  if (!obama) return "the portrait does not open";
  const ImageRGBPtr picture = obama->source()->getFullImage();
  endFolder() = std::make_unique<testsupport::ScratchDir>("faceend");
  if (mkfifo(endPipe().c_str(), 0600) != 0) return "no pipe";
  useFaceModelFile(endPipe());
  tbb::task_group_context work;
  auto outcome = std::make_shared<std::promise<bool>>();  // true: cut short
  std::future<bool> ended = outcome->get_future();
  std::thread detection = startStoppableDetection(work, picture, outcome);
  // The found face starts the read, which waits in the pipe's open for a writer.
  const auto ceiling = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (waitForFaceDetectorFor(std::chrono::milliseconds(0)) && std::chrono::steady_clock::now() < ceiling)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const bool reading = !waitForFaceDetectorFor(std::chrono::milliseconds(0));
  work.cancel_group_execution();
  detection.join();
  if (!reading) return "the landmark model's read never began";
  if (!ended.get()) return "the detection was not cut short";
  return std::string();
}

TEST(FaceDetection, TheProcessEndsCleanlyWhileTheLandmarkModelIsRead) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  testsupport::expectFreshProcessEndsCleanly(theEndWhileTheModelIsRead);
}

}  // namespace
}  // namespace xkral
