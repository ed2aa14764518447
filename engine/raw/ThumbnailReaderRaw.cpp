// Embedded RAW previews.
#include "engine/raw/ThumbnailReaderRaw.h"

#include <Magick++.h>
#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/image/Resize.h"
#include "engine/core/Log.h"
#include "engine/io/JpegDirect.h"
#include "engine/io/MagickSetup.h"
#include "engine/raw/ParallelLibRaw.h"
#include "engine/io/PixelLimit.h"

namespace xkral {

namespace {
constexpr int64_t kLibRawBufferLimit = 262144000;

int previewProgress(void* data, enum LibRaw_progress, int, int) {
  return data && *static_cast<const bool*>(data) ? -1 : 0;
}
}  // namespace

_Size_int fitThumbnailSize(_Size_int size, int32_t t) {
  if (t <= 0 || size.width <= 0 || size.height <= 0) return size;
  const int32_t longer = std::max(size.width, size.height);
  if (double(longer) < 1.25 * t) return size;
  if (size.width > size.height) return _Size_int{t, int32_t(std::lround(double(size.height) * t / size.width))};
  if (size.height > size.width) return _Size_int{int32_t(std::lround(double(size.width) * t / size.height)), t};
  return _Size_int{t, t};
}

ThumbnailReaderRaw::ThumbnailReaderRaw(std::string path, _Size_int requestedSize)
    : path_(std::move(path)), size_(requestedSize) {}

ThumbnailReaderRaw::~ThumbnailReaderRaw() = default;

bool ThumbnailReaderRaw::unpackPreview() {
  if (!raw_) {
    auto raw = std::make_unique<ParallelLibRaw>();
    raw->set_progress_handler(previewProgress, cancel.get());
    if (raw->open_file(path_.c_str(), kLibRawBufferLimit) != LIBRAW_SUCCESS) return false;
    raw_ = std::move(raw);
    rawFrame_ = _Size_int{raw_->imgdata.sizes.raw_width, raw_->imgdata.sizes.raw_height};
    orientation_ = raw_->imgdata.sizes.flip;
  }
  const char* why = nullptr;
  if (!raw_->previewUnpacks(why)) {
    if (why) log::info("embedded preview of " + path_ + " not read: " + why);
    return false;
  }
  if (raw_->unpack_thumb() != LIBRAW_SUCCESS) return false;
  const libraw_thumbnail_t& thumb = raw_->imgdata.thumbnail;
  return thumb.thumb && thumb.tlength != 0;
}

std::unique_ptr<ParallelLibRaw> ThumbnailReaderRaw::takeOpened() {
  // The handler points at this reader's flag.
  if (raw_) raw_->set_progress_handler(nullptr, nullptr);
  return std::move(raw_);
}

bool ThumbnailReaderRaw::readPreview(Magick::Image& image) {
  const libraw_thumbnail_t& thumb = raw_->imgdata.thumbnail;
  const _Size_int preview{int32_t(thumb.twidth), int32_t(thumb.theight)};
  try {
    if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
      const _Size_int stated = jpegPictureSize(thumb.thumb, thumb.tlength);
      if (pictureTooLarge(uint64_t(stated.width), uint64_t(stated.height), "the embedded preview of " + path_))
        return false;
      Magick::Blob blob(thumb.thumb, thumb.tlength);
      image.read(blob);
    } else if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP && preview.width > 0 && preview.height > 0 &&
               std::size_t(preview.width) * preview.height * 3 <= thumb.tlength) {
      image.read(std::size_t(preview.width), std::size_t(preview.height), "RGB", Magick::CharPixel, thumb.thumb);
    } else {
      return false;
    }
  } catch (const std::exception& e) {
    log::info(std::string("embedded preview unreadable: ") + e.what());
    return false;
  }
  // The decoded size counts: the header's size may be missing or wrong.
  const _Size_int decoded{int32_t(image.columns()), int32_t(image.rows())};
  if (decoded.width <= 0 || decoded.height <= 0) return false;
  if (decoded.width < size_.width || decoded.height < size_.height) return false;
  const _Size_int target = fitThumbnailSize(decoded, std::max(size_.width, size_.height));
  size_ = target;
  if (target.width != decoded.width || target.height != decoded.height) {
    Magick::Geometry geometry(std::size_t(target.width), std::size_t(target.height));
    geometry.aspect(true);
    image.scale(geometry);
  }
  return true;
}

void ThumbnailReaderRaw::applyOrientation(Magick::Image& image, int o) {
  switch (o) {
    case 2:
    case 3: image.rotate(180); break;
    case 4: image.flip(); break;
    case 5: image.rotate(270); break;
    case 6:
    case 7: image.rotate(90); break;
    case 8: image.flip(); image.rotate(90); break;
    default: break;
  }
}

namespace {

// The Exif code of the turn applyOrientation gives for LibRaw's flip.
int exifOrientationOfFlip(int o) {
  switch (o) {
    case 2:
    case 3: return 3;
    case 4: return 4;
    case 5: return 8;
    case 6:
    case 7: return 6;
    case 8: return 5;
    default: return 1;
  }
}

}  // namespace

ImageRGBPtr ThumbnailReaderRaw::readJpegPreviewDirect() {
  const libraw_thumbnail_t& thumb = raw_->imgdata.thumbnail;
  if (thumb.tformat != LIBRAW_THUMBNAIL_JPEG) return nullptr;
  const int turn = exifOrientationOfFlip(orientation_);
  ImageRGBPtr upright = decodeJpegAsStored(std::string(thumb.thumb, thumb.tlength), turn);
  if (!upright) return nullptr;
  // The request is in the stored orientation, as for the general decoder.
  const bool turned = turn >= 5;
  const _Size_int stored = turned ? _Size_int{upright->height, upright->width} : upright->size();
  if (stored.width < size_.width || stored.height < size_.height) return nullptr;
  const _Size_int fitted = fitThumbnailSize(stored, std::max(size_.width, size_.height));
  size_ = turned ? _Size_int{fitted.height, fitted.width} : fitted;
  if (size_.width == upright->width && size_.height == upright->height) return upright;
  auto out = ImageRGB::create(size_, kColourSpaceSRGB);
  resampleImage(&upright->data[0].r, upright->size(), &out->data[0].r, size_, 3, true, kWholeImage);
  return out;
}

ImageRGBPtr ThumbnailReaderRaw::getImage() {
  if (!unpackPreview()) return nullptr;
  // libjpeg straight into floats; the general decoder for whatever it refuses.
  if (ImageRGBPtr direct = readJpegPreviewDirect()) return direct;
  // ImageMagick starts only for a preview to decode: most files without one never need it.
  ensureMagick();
  Magick::Image image;
  if (!readPreview(image)) return nullptr;
  applyOrientation(image, orientation_);
  const int32_t w = int32_t(image.columns()), h = int32_t(image.rows());
  size_ = _Size_int{w, h};
  auto out = ImageRGB::create(size_, kColourSpaceSRGB);
  image.write(0, 0, std::size_t(w), std::size_t(h), "RGB", Magick::FloatPixel, &out->data[0].r);
  return out;
}

}  // namespace xkral
