#pragma once
// The switch between the direct JPEG code and the image library's, and a file opened either way,
// for the decoder and encoder tests.
#include <cstdint>
#include <string>

#include "engine/image/ImageData.h"
#include "engine/io/ImageMagicReader.h"
#include "engine/io/JpegDirect.h"

namespace jpegtest {

using xkral::ImageMagicReader;
using xkral::ImageRGBPtr;
using xkral::kNativeSize;
using xkral::kWholeImage;
using xkral::useDirectJpeg;

struct DirectSwitch {
  explicit DirectSwitch(bool on) { useDirectJpeg(on); }
  ~DirectSwitch() { useDirectJpeg(true); }
};

inline ImageRGBPtr opened(const std::string& path, bool direct, int64_t* status = nullptr) {
  const DirectSwitch use(direct);
  ImageMagicReader reader;
  const int64_t s = reader.openImage(path, kNativeSize);
  if (status) *status = s;
  return reader.image() ? reader.image()->getImage(kNativeSize, kWholeImage) : nullptr;
}

}  // namespace jpegtest
