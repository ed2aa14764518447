// Mutated RAW files through every way the engine has into LibRaw: the fast RAW open (with a
// binned development of what it unpacked), the ordinary reader's LibRaw branch, the thumbnail
// development of the sensor data and the whole thumbnail road (the embedded preview). No
// crash, no hang. The complete development of the sensor data runs in fuzz_road. Its seeds come
// from tests/fuzz/make_raw_seeds.py, its dictionary is dng_tiff.dict.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <tbb/global_control.h>
#include <unistd.h>

#include "engine/io/FileKinds.h"
#include "engine/io/ImageMagicReader.h"
#include "engine/raw/RawImage.h"
#include "engine/raw/Thumbnail.h"
#include "engine/raw/ThumbnailDevelopment.h"

namespace {

// Two workers keep the engine's parallel loops parallel; waking every core of the machine
// costs more than a seed's 96 x 64 frame takes to develop.
constexpr std::size_t kWorkers = 2;

void touch(const xkral::ImageRGBPtr& image) {
  if (!image || image->pixelCount() == 0) return;
  volatile float sink = image->data[0].g + image->data[image->pixelCount() - 1].r;
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tbb::global_control workers(tbb::global_control::max_allowed_parallelism, kWorkers);
  static const std::string path = "/tmp/fuzz_raw_open_" + std::to_string(getpid()) + ".dng";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  touch(xkral::developReducedRaw(path, xkral::kInterfaceThumbnailBox));
  {
    xkral::ImageMagicReader ordinary;
    if (ordinary.openImage(path, xkral::kNativeSize, xkral::FileKind::Raw) == xkral::kImageOk && ordinary.image())
      touch(ordinary.image()->getImage(xkral::kNativeSize, xkral::kWholeImage));
  }
  touch(xkral::developThumbnailRaw(path, xkral::kInterfaceThumbnailBox));
  xkral::ImageReader reader;
  touch(xkral::getThumbnail(reader, path, xkral::kNativeSize, nullptr, xkral::kInterfaceThumbnailBox));
  return 0;
}
