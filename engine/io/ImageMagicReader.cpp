// The ordinary decoder on Magick++ (and LibRaw's own development for RAW files that reach it).
#include "engine/io/ImageMagicReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <Magick++.h>
#include <exiv2/exiv2.hpp>
#include <libraw/libraw.h>

#include "engine/camera/metadata/ImageMetadata.h"
#include "engine/image/ColourManagement.h"
#include "engine/image/ImageSource.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/Log.h"
#include "engine/core/TextHelpers.h"
#include "engine/io/ClearingLibRaw.h"
#include "engine/io/FileKinds.h"
#include "engine/io/FileMetadata.h"
#include "engine/io/ImageStatus.h"
#include "engine/io/JpegDirect.h"
#include "engine/io/MagickFiles.h"
#include "engine/io/MagickSetup.h"
#include "engine/io/PixelLimit.h"
#include "engine/io/PngChunks.h"
#include "engine/io/RawFileChecks.h"

namespace xkral {

namespace {

constexpr int64_t kLibRawBufferLimit = 262144000;
constexpr std::size_t kMaxRawPathUnits = 259;  // the longest path the RAW branch takes

// 16-bit RGB into a new working-space image; the built-in sRGB profile stands in for a source
// profile that Little CMS cannot use. Empty when no conversion works.
ImageRGBPtr toWorkingSpace(const uint16_t* pixels, _Size_int size, const void* profile, std::size_t profileSize) {
  auto image = ImageRGB::create(size, kColourSpaceWorking);
  const IccProfileBytes working = builtinProfileForColorSpace(kColourSpaceWorking);
  auto* target = reinterpret_cast<float*>(image->data);
  if (convertRgb16WithProfile(target, pixels, profile, profileSize, working.data, working.size, size)) return image;
  if (profile) {
    const IccProfileBytes srgb = builtinProfileForColorSpace(kColourSpaceSRGB);
    if (convertRgb16WithProfile(target, pixels, srgb.data, srgb.size, working.data, working.size, size))
      return image;
  }
  return nullptr;
}

ImagePtr wrap(ImageRGBPtr pixels, ImageMetadataPtr metadata = std::make_shared<ImageMetadata>()) {
  auto source = std::make_shared<ImageSource>(std::move(pixels), std::move(metadata));
  return std::make_shared<Image>(source);
}

// A warning that says the pixel data ended early or is corrupt: what is decoded is only part of
// the picture. Extraneous bytes between JPEG markers, and warnings about tags and profiles, are
// harmless and common in camera files.
bool reportsDamagedPixels(const Magick::Warning& warning) {
  const std::string text = warning.what();
  auto has = [&text](const char* part) { return text.find(part) != std::string::npos; };
  if (has("Premature end") || has("premature end") || has("truncated") || has("Truncated") ||
      has("unexpected end"))
    return true;
  return has("Corrupt JPEG data") && !has("extraneous bytes");
}

// The Exif orientation (1 to 8) of an opened file; 1 without one.
int exifOrientation(const ImageMetadata& metadata) {
  if (!metadata.exifData) return 1;
  try {
    const auto it = metadata.exifData->findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == metadata.exifData->end() || it->count() == 0) return 1;
    return int(it->toLong());
  } catch (const std::exception&) {
    return 1;
  }
}

// True when no sample of LibRaw's developed picture reaches 1/128 of full scale.
bool developedBlack(const unsigned char* data, int64_t samples, bool sixteenBit) {
  std::atomic<bool> lit{false};
  parallelForRange(samples, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end && !lit.load(std::memory_order_relaxed); ++i) {
      unsigned v = data[i];
      if (sixteenBit) {
        uint16_t wide;
        std::memcpy(&wide, data + 2 * i, sizeof wide);
        v = wide >> 8;
      }
      if (v > 2) lit = true;
    }
  });
  return !lit;
}

struct LibRawMemImage {
  libraw_processed_image_t* image = nullptr;
  ~LibRawMemImage() {
    if (image) LibRaw::dcraw_clear_mem(image);
  }
};

}  // namespace

int32_t defaultSourceColorSpace(const std::string& path) {
  const std::string ext = fileExtensionLower(path);
  return ext == "exr" || ext == "hdr" ? kColourSpaceSRGBLinear : kColourSpaceSRGB;
}

_Size_int fitWithin(_Size_int picture, _Size_int box) {
  if (picture.width <= 0 || picture.height <= 0) return _Size_int{0, 0};
  if (picture.width <= box.width && picture.height <= box.height) return picture;
  const double scale = std::min(double(box.width) / picture.width, double(box.height) / picture.height);
  return _Size_int{std::max(1, int32_t(std::lround(picture.width * scale))),
                   std::max(1, int32_t(std::lround(picture.height * scale)))};
}

int64_t ImageMagicReader::openImage(const std::string& path, _Size_int requestedSize) {
  return openImage(path, requestedSize, fileKindOf(path));
}

int64_t ImageMagicReader::openImage(const std::string& path, _Size_int requestedSize, FileKind kind) {
  return open(path, kind, requestedSize, kNativeSize);
}

int64_t ImageMagicReader::openReduced(const std::string& path, _Size_int box) {
  return openReduced(path, box, fileKindOf(path));
}

int64_t ImageMagicReader::openReduced(const std::string& path, _Size_int box, FileKind kind) {
  return open(path, kind, kNativeSize, box);
}

int64_t ImageMagicReader::open(const std::string& path, FileKind kind, _Size_int requestedSize, _Size_int box) {
  image_.reset();
  pictureSize_ = kNativeSize;
  try {
    const int64_t status = kind == FileKind::Raw ? openRaw(path) : openOrdinary(path, requestedSize, box);
    if (status == kImageOk && image_ && isNativeSize(pictureSize_)) pictureSize_ = image_->size();
    if (status != kImageOk) pictureSize_ = kNativeSize;
    return status;
  } catch (const std::exception& e) {
    log::info(std::string("cannot decode image: ") + e.what());
  } catch (...) {
    log::info("cannot decode image: unknown failure");
  }
  image_.reset();
  pictureSize_ = kNativeSize;
  return kImageError;
}

int64_t ImageMagicReader::openRaw(const std::string& path) {
  if (utf8ToWide(path).size() > kMaxRawPathUnits) {
    log::info("cannot open raw picture");
    return kImageError;
  }
  auto raw = std::make_unique<ClearingLibRaw>();
  raw->imgdata.params.use_camera_wb = 1;
  bool damaged = false;
  raw->set_dataerror_handler([](void* data, const char*, const int) { *static_cast<bool*>(data) = true; }, &damaged);
  int rc = raw->open_file(path.c_str(), kLibRawBufferLimit);
  if (rc == LIBRAW_SUCCESS && (fileTooSmallForFrame(path, *raw) || rawFrameTooLarge(path, *raw)))
    rc = LIBRAW_DATA_ERROR;
  // LibRaw's loaders read as many opcodes as a list claims, whatever its bytes hold.
  if (rc == LIBRAW_SUCCESS && !dngOpcodeListsFit(path)) rc = LIBRAW_DATA_ERROR;
  if (rc == LIBRAW_SUCCESS) {
    if (const char* fault = dngTagsFault(path)) {
      log::info(std::string("cannot open raw picture: ") + fault);
      return kImageError;
    }
  }
  if (rc == LIBRAW_SUCCESS) rc = raw->unpack();
  if (rc == LIBRAW_SUCCESS && !damaged) {
    if (const char* fault = sensorDataFault(*raw)) {
      log::info(std::string("cannot open raw picture: the sensor data holds no picture: ") + fault);
      return kImageError;
    }
    if (colourMatrixBroken(*raw)) {
      log::info("cannot open raw picture: its colour matrix is out of range");
      return kImageError;
    }
  }
  if (rc == LIBRAW_SUCCESS) rc = raw->dcraw_process();
  // Damaged or cut sensor data gives a partial picture, never one to show.
  if (rc == LIBRAW_SUCCESS && (damaged || raw->error_count() > 0)) rc = LIBRAW_DATA_ERROR;
  if (rc != LIBRAW_SUCCESS) {
    log::infof("cannot open raw picture ({})", libraw_strerror(rc));
    return kImageError;
  }
  LibRawMemImage mem;
  int error = 0;
  mem.image = raw->dcraw_make_mem_image(&error);
  const libraw_processed_image_t* out = mem.image;
  if (!out || out->type != LIBRAW_IMAGE_BITMAP || out->width == 0 || out->height == 0 ||
      (out->colors != 1 && out->colors != 3) || (out->bits != 8 && out->bits != 16)) {
    log::info("cannot open raw picture");
    return kImageError;
  }
  const _Size_int size{int32_t(out->width), int32_t(out->height)};
  const int64_t count = int64_t(out->width) * out->height;
  // LibRaw's development of sensor data that passed the checks can still come out black
  // (levels or curves that take every sample to nothing): no picture to show.
  if (developedBlack(out->data, count * out->colors, out->bits == 16)) {
    log::info("cannot open raw picture: its development is black");
    return kImageError;
  }
  std::vector<uint16_t> wide;
  try {
    wide.resize(std::size_t(count) * 3);
  } catch (const std::bad_alloc&) {
    log::info("cannot open raw picture");
    return kImageError;
  }
  // 8-bit samples widen exactly: v / 255 × 65535 = v × 257.
  const int colors = out->colors;
  const bool eightBit = out->bits == 8;
  const unsigned char* bytes = out->data;
  uint16_t* target = wide.data();
  parallelForRange(count, [=](int64_t b, int64_t e) {
    for (int64_t i = b; i < e; ++i) {
      for (int c = 0; c < 3; ++c) {
        const int64_t s = i * colors + (colors == 3 ? c : 0);
        uint16_t v;
        if (eightBit) {
          v = uint16_t(bytes[s] * 257u);
        } else {
          std::memcpy(&v, bytes + 2 * s, sizeof v);
        }
        target[3 * i + c] = v;
      }
    }
  });
  const int32_t sourceId = defaultSourceColorSpace(path);
  log::infof("no source color profile got, use colorspace: {} as default", sourceId);
  const IccProfileBytes source = builtinProfileForColorSpace(sourceId);
  auto pixels = toWorkingSpace(wide.data(), size, source.data, source.size);
  if (!pixels) {
    log::info("cannot convert the picture's colours into the working space");
    return kImageError;
  }
  image_ = wrap(std::move(pixels));
  return image_ ? kImageOk : kImageError;
}

int64_t ImageMagicReader::openOrdinary(const std::string& path, _Size_int requestedSize, _Size_int box) {
  ensureMagick();
  std::string bytes;
  std::string why;
  if (!readFileBytes(path, bytes, why)) {
    log::info("cannot open " + path + ": " + why);
    return kImageError;
  }
  // Cut short, it would decode to nothing, but only after libpng cleared what a chunk claims.
  if (!pngChunksFitFile(bytes)) {
    log::info("uncorrect size: a PNG chunk runs past the end of the file");
    return kImageNoPixels;
  }
  // A picture past the pixel limit is refused from its header, before any decoder allocates.
  if (looksLikeJpeg(bytes)) {
    const _Size_int stated = jpegPictureSize(bytes);
    if (pictureTooLarge(uint64_t(stated.width), uint64_t(stated.height), path)) return kImageError;
  }
  const ImageMetadataPtr metadata = readMetadataOfBytes(bytes, path);
  // The common photo takes the direct decode; anything it does not take goes on below.
  if (isNativeSize(requestedSize) && isNativeSize(box) && looksLikeJpeg(bytes)) {
    if (ImageRGBPtr direct = decodeJpegDirect(bytes, exifOrientation(*metadata), metadata->exifData != nullptr,
                                              defaultSourceColorSpace(path))) {
      image_ = wrap(std::move(direct), metadata);
      return kImageOk;
    }
  }

  Magick::Image image;
  bool damaged = false;
  std::size_t ownColumns = 0, ownRows = 0;
  try {
    Magick::Blob blob(bytes.data(), bytes.size());
    bytes = std::string();
    // The picture's own size from the header alone: a picture past the pixel limit is
    // refused before the decoder allocates for it.
    Magick::Image header;
    header.quiet(true);
    try {
      header.ping(blob);
    } catch (const Magick::Warning&) {
    } catch (const Magick::Exception&) {
      // The read below says what is wrong with the file.
    }
    if (pictureTooLarge(header.columns(), header.rows(), path)) return kImageError;
    if (!isNativeSize(box)) {
      // The reduced decode: the JPEG decoder takes the largest of 1/2, 1/4 and 1/8 that still
      // covers what fits in the box (it would enlarge a picture smaller than that, so it is
      // asked only to reduce).
      ownColumns = header.columns();
      ownRows = header.rows();
      const bool turned = header.orientation() >= Magick::LeftTopOrientation;
      const _Size_int upright = turned ? _Size_int{int32_t(ownRows), int32_t(ownColumns)}
                                       : _Size_int{int32_t(ownColumns), int32_t(ownRows)};
      const _Size_int fitted = fitWithin(upright, box);
      if (fitted.width < upright.width || fitted.height < upright.height) {
        const _Size_int stored = turned ? _Size_int{fitted.height, fitted.width} : fitted;
        image.defineValue("jpeg", "size", std::to_string(stored.width) + "x" + std::to_string(stored.height));
      }
    }
    image.read(blob);
  } catch (const Magick::Warning& warning) {
    log::info(std::string("image read warning: ") + warning.what());
    damaged = reportsDamagedPixels(warning);
  } catch (const Magick::Exception& error) {
    log::info(std::string("image read error: ") + error.what());
    damaged = true;
  }
  if (image.columns() == 0 || image.rows() == 0) {
    log::info("uncorrect size");
    return kImageNoPixels;
  }
  if (damaged) {
    // Only part of the picture could be decoded; a photo is not opened half-grey.
    log::info("damaged or truncated image data");
    return kImageError;
  }

  // Warnings past the read are about attributes, not pixels.
  image.quiet(true);
  const Magick::OrientationType orientation = image.orientation();
  image.autoOrient();
  if (ownColumns > 0 && ownRows > 0) {
    const bool turned = orientation >= Magick::LeftTopOrientation;  // 5 to 8: a quarter turn
    pictureSize_ = turned ? _Size_int{int32_t(ownRows), int32_t(ownColumns)}
                          : _Size_int{int32_t(ownColumns), int32_t(ownRows)};
  }
  // Pixels the decoder gives as linear light stay linear where the file kind is taken as
  // linear sRGB (Radiance, OpenEXR); converting them here as well would encode them twice.
  const int32_t defaultId = defaultSourceColorSpace(path);
  if (!(defaultId == kColourSpaceSRGBLinear && image.colorSpace() == Magick::RGBColorspace))
    image.colorSpace(Magick::sRGBColorspace);
  std::size_t columns = image.columns();
  std::size_t rows = image.rows();
  if (columns == 0 || rows == 0) {
    log::info("uncorrect size");
    return kImageNoPixels;
  }
  // Both dimensions -1 has no meaning; it keeps the decoded size.
  if (!isNativeSize(requestedSize) && !(requestedSize.width == -1 && requestedSize.height == -1)) {
    const int64_t width = requestedSize.width == -1 ? int64_t(columns) * requestedSize.height / int64_t(rows)
                                                    : int64_t(requestedSize.width);
    const int64_t height = requestedSize.height == -1 ? int64_t(rows) * width / int64_t(columns)
                                                      : int64_t(requestedSize.height);
    if (width <= 0 || height <= 0) {
      log::info("uncorrect size");
      return kImageNoPixels;
    }
    Magick::Geometry geometry{std::size_t(width), std::size_t(height)};
    geometry.aspect(true);
    image.scale(geometry);
    columns = image.columns();
    rows = image.rows();
  }

  image.alphaChannel(Magick::RemoveAlphaChannel);
  // Anything else becomes true colour; linear RGB kept above must not be re-encoded by it.
  if (image.colorSpace() != Magick::sRGBColorspace && image.colorSpace() != Magick::RGBColorspace)
    image.type(Magick::TrueColorType);
  const Magick::ColorspaceType space = image.colorSpace();
  if (space == Magick::GRAYColorspace || space == MagickCore::LinearGRAYColorspace) {
    log::info("single channel color");
    return kImageNoPixels;
  }

  const _Size_int size{int32_t(columns), int32_t(rows)};
  std::vector<uint16_t> pixels(columns * rows * 3);
  image.write(0, 0, columns, rows, "RGB", Magick::ShortPixel, pixels.data());

  const Magick::Blob icc = image.iccColorProfile();
  const void* profile = icc.length() > 0 ? icc.data() : nullptr;
  std::size_t profileSize = icc.length();
  if (!profile) {
    log::infof("no source color profile got, use colorspace: {} as default", defaultId);
    const IccProfileBytes builtin = builtinProfileForColorSpace(defaultId);
    profile = builtin.data;
    profileSize = builtin.size;
  }
  auto working = toWorkingSpace(pixels.data(), size, profile, profileSize);
  if (!working) {
    log::info("cannot convert the picture's colours into the working space");
    return kImageError;
  }
  image_ = wrap(std::move(working), metadata);
  return image_ ? kImageOk : kImageError;
}

}  // namespace xkral
