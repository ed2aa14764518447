// A photo's name over bytes Exiv2 takes for a QuickTime video, whose reader loops for ever on
// them: every metadata read of the readers passes the file by and returns.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <exiv2/exiv2.hpp>

#include "RawTestSupport.h"
#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/io/FileKinds.h"
#include "engine/io/ImageMagicReader.h"
#include "engine/raw/ImageReader.h"
#include "engine/io/ImageStatus.h"
#include "engine/raw/Thumbnail.h"
#include "support/TestData.h"

namespace xkral {
namespace {

// 135 bytes found by fuzzing: "ftyp" at offset 4 makes them a QuickTime file to Exiv2.
std::string quickTimeLookalike() {
  const std::string head("\xff\xff\xd8\xff" "ftypmif1" "\xe0\x00\xff\xd8\x04\x00JFIF\x02\xe0\xd8\x00", 24);
  const std::string tail("\xff\x09\x04\x00JFK]:\x00\xe0", 11);
  return head + std::string(100, '\0') + tail;
}

// work on a thread of its own; one still busy after a minute has hung, and since a stuck
// thread cannot be stopped, the test fails by ending the process.
void returnsOrEnds(const char* what, const std::function<void()>& work) {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread worker([&] {
    work();
    const std::lock_guard<std::mutex> lock(mutex);
    finished = true;
    done.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex);
  if (!done.wait_for(lock, std::chrono::minutes(1), [&] { return finished; })) {
    std::fprintf(stderr, "%s has not returned after a minute\n", what);
    std::_Exit(1);
  }
  lock.unlock();
  worker.join();
}

TEST(VideoLookalike, MetadataReadsPassItBy) {
  testsupport::ScratchDir dir("video");
  const std::string bytes = quickTimeLookalike();
  ASSERT_EQ(bytes.size(), 135u);
  for (const char* name : {"photo.jpg", "scan.tif"}) {
    const std::string path = dir.file(name);
    rawtest::writeBytes(path, bytes);
    EXPECT_TRUE(readsAsVideo(path)) << name;
    EXPECT_TRUE(bytesReadAsVideo(bytes));
    returnsOrEnds("the Exif read", [&] { EXPECT_TRUE(readExifData(path)->empty()) << name; });
    returnsOrEnds("the RAW test", [&] { EXPECT_FALSE(isRawFile(path)) << name; });
    returnsOrEnds("the metadata record", [&] {
      bool error = false;
      const ImageMetadataPtr record = readFileMetadata(path, error);
      EXPECT_FALSE(error) << name;
      ASSERT_NE(record, nullptr) << name;
      EXPECT_FALSE(record->exifData) << name;
    });
    returnsOrEnds("the decoder", [&] {
      ImageMagicReader reader;
      EXPECT_NE(reader.openImage(path, kNativeSize), kImageOk) << name;
    });
    returnsOrEnds("the thumbnail", [&] {
      ImageReader reader;
      EXPECT_TRUE(isThumbnailFailureMark(getThumbnail(reader, path, kNativeSize))) << name;
    });
  }
}

TEST(VideoLookalike, PhotosAreNoVideos) {
  testsupport::ScratchDir dir("video");
  for (const char* magick : {"JPEG", "PNG", "TIFF"}) {
    const std::string path = dir.file(std::string("picture.") + magick);
    rawtest::writeQuadrantFile(path, magick, 16, 12);
    EXPECT_FALSE(readsAsVideo(path)) << magick;
    EXPECT_FALSE(bytesReadAsVideo(rawtest::fileBytes(path))) << magick;
  }
  EXPECT_FALSE(readsAsVideo(dir.file("missing.jpg")));
  EXPECT_FALSE(bytesReadAsVideo(""));
}

}  // namespace
}  // namespace xkral
