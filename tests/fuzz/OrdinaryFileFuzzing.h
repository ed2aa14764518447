#pragma once
// One mutated ordinary photo (JPEG, PNG, TIFF) through what the engine does with a file the
// user adds: the interface's open and its reduced copy, a reduced-scale open and the
// thumbnail. The file gets the suffix of its kind, since the engine looks at it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <Magick++.h>
#include <unistd.h>

#include "engine/image/ColourManagement.h"
#include "engine/raw/ImageReader.h"
#include "engine/io/ImageStatus.h"
#include "engine/io/MagickSetup.h"
#include "engine/raw/Thumbnail.h"

namespace fuzzing {

// The engine admits 100-megapixel photos; a few hundred bytes of header asking for that many
// would only measure the allocator, so the fuzzed decoders get a smaller budget.
inline void limitDecoders() {
  static const bool done = [] {
    xkral::ensureMagick();
    Magick::ResourceLimits::area(16ull << 20);
    Magick::ResourceLimits::width(16384);
    Magick::ResourceLimits::height(16384);
    Magick::ResourceLimits::memory(256ull << 20);
    Magick::ResourceLimits::map(512ull << 20);
    Magick::ResourceLimits::disk(0);
    return true;
  }();
  (void)done;
}

inline int openOrdinaryFile(const uint8_t* data, size_t size, const char* suffix) {
  limitDecoders();
  // One file per process, removed at its end.
  static const struct Scratch {
    std::string path;
    ~Scratch() { std::remove(path.c_str()); }
  } scratch{"/tmp/fuzz_ordinary_" + std::to_string(getpid()) + suffix};
  const std::string& path = scratch.path;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  const xkral::OpenResult opened =
      xkral::ImageReader::instance().read(path, xkral::kNativeSize, xkral::kOpenFlagsInterface, {});
  if (opened.status == xkral::kImageOk && opened.image) {
    // As the interface hands the original out: a reduced copy, converted to sRGB.
    if (const xkral::ImageRGBPtr small = opened.image->getImage(_Size_int{7, 5}, xkral::kWholeImage)) {
      float out[7 * 5 * 3];
      (void)xkral::convertColorSpace(reinterpret_cast<const float*>(small->data), out, small->colourSpace,
                                     xkral::kColourSpaceSRGB, small->size());
    }
  }
  (void)xkral::ImageReader::instance().readWithin(path, _Size_int{9, 9}, xkral::kOpenFlagsThumbnail, {});
  xkral::ImageReader reader;
  (void)xkral::getThumbnail(reader, path, xkral::kNativeSize, nullptr, xkral::kInterfaceThumbnailBox);
  return 0;
}

}  // namespace fuzzing
