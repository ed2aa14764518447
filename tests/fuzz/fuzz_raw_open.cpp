// Mutated RAW files through the fast RAW open and the full development: no crash, no hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/raw/ImageSourceRaw.h"
#include "engine/raw/Thumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz_raw_open_" + std::to_string(getpid()) + ".dng";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  {
    auto source = std::make_shared<xkral::ImageSourceRaw>(
        path, xkral::kOpenFlagsInterface & ~uint32_t(xkral::kOpenAutoDetections), nullptr);
    if (const xkral::ImageRGBPtr full = source->getFullImage()) {
      volatile float sink = full->data[0].g;
      (void)sink;
    }
  }
  xkral::ImageReader reader;
  (void)xkral::getThumbnail(reader, path, xkral::kNativeSize, nullptr, xkral::kInterfaceThumbnailBox);
  return 0;
}
