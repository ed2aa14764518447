// The quick pictures of a RAW file, each timed apart from process start-up: the first picture
// of the open (the sensor data binned into its 2 x 2 cells, developed at half size, after the
// unpack) and the list thumbnail developed from the sensor data (open, unpack and all).
// Wall and process CPU seconds, the fastest of the repetitions, on all workers or on one.
//   bench_raw_first [raw, default the Blackmagic DNG of the test data] [repetitions] [workers]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include <tbb/global_control.h>

#include "bench/BenchTiming.h"
#include "engine/raw/RawImage.h"
#include "engine/raw/Thumbnail.h"
#include "engine/raw/ThumbnailDevelopment.h"

namespace {

using Times = benchtiming::BestTimes;

template <class F>
void timeOnce(Times& best, F&& run) {
  best.add(benchtiming::timeRun(run));
}

}  // namespace

int main(int argc, char** argv) {
  const char* data = std::getenv("VEXEL_TESTDATA_DIR");
  const std::string path = argc > 1 && *argv[1] ? argv[1]
                                               : std::string(data ? data : "/work/shared/testdata") + "/raw/imageio_Blackmagic.dng";
  const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int workers = argc > 3 ? std::max(1, std::atoi(argv[3])) : 0;
  std::unique_ptr<tbb::global_control> limit;
  if (workers > 0) limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, workers);

  Times first, thumbnail;
  _Size_int firstSize{0, 0}, thumbnailSize{0, 0};
  xkral::RawImageLibRaw raw(nullptr);
  raw.onUnpacked = [&](LibRaw& unpacked, _Rect_int development) {
    const _Size_int size{development.width / 2, development.height / 2};
    for (int i = 0; i < repetitions; ++i)
      timeOnce(first, [&] {
        const xkral::ImageRGBPtr picture = xkral::developBinnedSensorData(unpacked, raw.colour, raw.channelMultipliers,
                                                                          raw.whitePoint, development, size);
        if (picture) firstSize = picture->size();
      });
    throw "measured";  // the rest of the open is not what this measures
  };
  try {
    raw.open(path, false, true);
  } catch (const char*) {
  }
  for (int i = 0; i < repetitions; ++i)
    timeOnce(thumbnail, [&] {
      const xkral::ImageRGBPtr picture = xkral::developThumbnailRaw(path, xkral::kInterfaceThumbnailBox);
      if (picture) thumbnailSize = picture->size();
    });
  std::printf("%s, %s, best of %d\n", path.c_str(), workers > 0 ? (std::to_string(workers) + " workers").c_str() : "all workers",
              repetitions);
  std::printf("first picture %5d x %-5d wall %.4f s  cpu %.4f s\n", firstSize.width, firstSize.height, first.wall, first.cpu);
  std::printf("thumbnail     %5d x %-5d wall %.4f s  cpu %.4f s\n", thumbnailSize.width, thumbnailSize.height,
              thumbnail.wall, thumbnail.cpu);
  return firstSize.width > 0 && thumbnailSize.width > 0 ? 0 : 1;
}
