#include "engine/camera/DngDefaultCrop.h"

#include "engine/camera/DngFileInfo.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace xkral {
namespace {

[[noreturn]] void programError() {
  throw std::runtime_error("dng_exception: Logic or program error or other unclassifiable error");
}

// Integer part of v + 0.5 (v > 0) or of v - 0.5: halves away from zero, checked to 32 bits.
int64_t roundAway(double v) {
  const double r = v > 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
  if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())) programError();
  return int64_t(r);
}

int32_t checked(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) programError();
  return int32_t(v);
}

// Rational pair of a crop tag (SHORT, LONG or RATIONAL, two values), or nothing.
bool cropPair(const tiff::Reader& r, const tiff::Directory& d, uint16_t tag, double& h, double& v) {
  const tiff::Entry* e = d.find(tag);
  if (!e || e->count != 2 || !(e->type == tiff::SHORT || e->type == tiff::LONG || e->type == tiff::RATIONAL))
    return false;
  h = r.urationalAt(*e, 0).value();
  v = r.urationalAt(*e, 1).value();
  return true;
}

_Rect_int defaultCrop(const tiff::Reader& reader) {
  const DngFileInfo info = parseDngFileInfo(reader);
  if (!info.validDng) return _Rect_int{0, 0, 0, 0};
  const tiff::Directory& main = *info.main;

  // The active area defaults to the whole image.
  auto dimension = [&](uint16_t tag) -> double {
    const tiff::Entry* e = main.find(tag);
    return e && e->count >= 1 && tiff::Reader::isInteger(e->type) ? reader.unsignedAt(*e, 0) : 0.0;
  };
  double areaW = dimension(dngtag::ImageWidth), areaH = dimension(dngtag::ImageLength);
  if (const tiff::Entry* a = main.find(dngtag::ActiveArea); a && a->count == 4 && tiff::Reader::isInteger(a->type)) {
    const double top = reader.unsignedAt(*a, 0), left = reader.unsignedAt(*a, 1);
    const double bottom = reader.unsignedAt(*a, 2), right = reader.unsignedAt(*a, 3);
    areaW = right > left ? right - left : 0.0;
    areaH = bottom > top ? bottom - top : 0.0;
  }

  double originH = 0, originV = 0, sizeH = areaW, sizeV = areaH;
  cropPair(reader, main, dngtag::DefaultCropOrigin, originH, originV);
  cropPair(reader, main, dngtag::DefaultCropSize, sizeH, sizeV);
  // A parsed (not developed) image has a raw-to-full scale of 1 in both directions.

  const int64_t left = roundAway(originH), top = roundAway(originV);
  const int32_t right = checked(left + roundAway(sizeH));
  const int32_t bottom = checked(top + roundAway(sizeV));
  _Rect_int out;
  out.x = int32_t(left);
  out.y = int32_t(top);
  out.width = right >= left ? checked(right - left) : 0;
  out.height = bottom >= top ? checked(bottom - top) : 0;
  return out;
}

}  // namespace

_Rect_int readDngDefaultCrop(_Rect_int& rect, std::string path) {
  const tiff::FileSource source(path);
  const tiff::Reader reader(source);
  rect = defaultCrop(reader);
  return rect;
}

_Rect_int readDngDefaultCropFromMemory(_Rect_int& rect, const uint8_t* data, size_t size) {
  const tiff::MemorySource source(data, size);
  const tiff::Reader reader(source);
  rect = defaultCrop(reader);
  return rect;
}

}  // namespace xkral
