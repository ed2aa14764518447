// RAW metadata extras: LibRaw's shooting and lens values, a walk over the Exif data, and the
// lens details found through Exiv2's lookups.
#include "engine/camera/metadata/RawMetadata.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <exiv2/exiv2.hpp>

#include "engine/camera/dng/DngColor.h"
#include "engine/camera/metadata/CanonCropFactors.h"
#include "engine/core/TextHelpers.h"
#include "engine/core/EngineError.h"

namespace xkral {

namespace {

constexpr double kMaxFocusDistance = 10000.0;  // metres

bool finiteFloat(double v, float& out) {
  if (!std::isfinite(v) || std::fabs(v) > 3.4e38) return false;
  out = static_cast<float>(v);
  return true;
}

bool componentFloat(const Exiv2::Metadatum& datum, long n, float& out) {
  if (datum.count() <= n) return false;
  const Exiv2::Value& value = datum.value();
  const float v = value.toFloat(n);
  return value.ok() && finiteFloat(v, out);
}

bool componentInt(const Exiv2::Metadatum& datum, long n, int32_t& out) {
  if (datum.count() <= n) return false;
  const Exiv2::Value& value = datum.value();
  const long v = value.toLong(n);
  if (!value.ok()) return false;
  out = static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
  return true;
}

bool isRational(const Exiv2::Metadatum& datum) {
  return datum.typeId() == Exiv2::unsignedRational || datum.typeId() == Exiv2::signedRational;
}

// A whole number at text, as "%d" reads it: blanks, a sign, digits. Advances text.
bool scanInt(const char*& text, long& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  text = end;
  out = v;
  return true;
}

enum class Fraction { None, Read, ZeroDenominator };

// "%d/%d": two whole numbers joined by a slash.
Fraction scanFraction(const std::string& text, float& out) {
  const char* p = text.c_str();
  long num, den;
  if (!scanInt(p, num) || *p != '/') return Fraction::None;
  ++p;
  if (!scanInt(p, den)) return Fraction::None;
  if (den == 0 || !finiteFloat(static_cast<float>(num) / static_cast<float>(den), out))
    return Fraction::ZeroDenominator;
  return Fraction::Read;
}

// "%f": a leading decimal number; texts such as "inf" or "nan" are no distance.
bool scanFloat(const std::string& text, float& out) {
  const char* p = text.c_str();
  char* end = nullptr;
  const double v = std::strtod(p, &end);
  return end != p && finiteFloat(v, out);
}

std::string fixedText(const char* text, std::size_t capacity) { return std::string(text, strnlen(text, capacity)); }

}  // namespace

bool readExifLensDetails(const Exiv2::ExifData* exif, const std::string& make, const std::string& model,
                         std::string& lensName, float& focalLength, float& focalLength35mm, float& focusDistance,
                         float& fNumber, int32_t& lensNumber, bool focusInMetres) {
  if (!exif) return false;
  const auto end = exif->end();
  float v;

  if (const auto lens = Exiv2::lensName(*exif); lens != end) {
    lensName = lens->print(exif);
    if (lens->typeId() != Exiv2::asciiString) componentInt(*lens, 0, lensNumber);
  }
  if (const auto focal = Exiv2::focalLength(*exif);
      focal != end && focal->key() != "Exif.Canon.FocalLength" && componentFloat(*focal, 0, v))
    focalLength = v;
  if (const auto distance = Exiv2::subjectDistance(*exif); distance != end && componentFloat(*distance, 0, v)) {
    focusDistance = v;
    focusInMetres = isRational(*distance);
  }

  // Lens data store the distance as a byte on a logarithmic scale; metres stay as they are.
  double metres = std::isfinite(focusDistance) ? static_cast<double>(focusDistance) : 0.0;
  if (!focusInMetres) metres = std::pow(10.0, metres * 0.025) * 0.01;
  focusDistance = static_cast<float>(std::min(metres, kMaxFocusDistance));

  if (const auto fn = Exiv2::fNumber(*exif); fn != end && componentFloat(*fn, 0, v)) fNumber = v;

  if (focalLength35mm < 0.0f) {
    float factor = canonCropFactor(make, model);
    if (factor < 0.0f) factor = 1.0f;
    focalLength35mm = factor * focalLength;
  }
  return true;
}

void readRawMetadata(ImageMetadata& metadata, const RawMetadataSource& source, const libraw_data_t& raw,
                     const std::string& path, std::shared_ptr<Exiv2::ExifData> exif) {
  const dng_temperature white(dng_xy_coord(source.whitePointX, source.whitePointY));

  metadata.make = source.make;
  metadata.model = source.model;
  metadata.fNumber = raw.other.aperture;
  metadata.aperture = raw.other.aperture;
  metadata.exposureTime = raw.other.shutter;
  metadata.iso = raw.other.iso_speed;
  metadata.focalLength = raw.other.focal_len;
  metadata.cameraRaw = metadata.cameraProfile != nullptr;
  metadata.extension = fileExtensionLower(path);
  metadata.lensSpec[0] = raw.lens.MinFocal;
  metadata.lensSpec[1] = raw.lens.MaxFocal;
  if (std::isfinite(white.Temperature()) && std::isfinite(white.Tint())) {
    metadata.tint = static_cast<float>(white.Tint());
    metadata.temperature = static_cast<float>(white.Temperature());
  }
  metadata.wbMultipliers = source.multipliers;
  metadata.imageWidth = raw.sizes.raw_width;
  metadata.imageHeight = raw.sizes.raw_height;
  if (raw.sizes.flip == 5 || raw.sizes.flip == 6) std::swap(metadata.imageWidth, metadata.imageHeight);
  metadata.lensMake = fixedText(raw.lens.LensMake, sizeof raw.lens.LensMake);
  metadata.lensModel = fixedText(raw.lens.Lens, sizeof raw.lens.Lens);

  metadata.exifData = exif ? std::move(exif) : std::make_shared<Exiv2::ExifData>();

  bool focusInMetres = false;
  for (const Exiv2::Exifdatum& datum : *metadata.exifData) {
    if (source.cancel && *source.cancel) throw EngineError(kRawStopDomain, "cancel");
    const std::string key = datum.key();
    float v;
    if (key.find("FocusDistance") != std::string::npos) {
      const std::string text = datum.toString();
      const Fraction fraction = scanFraction(text, v);
      if (fraction == Fraction::Read) {
        metadata.focusDistance = v;  // a fraction is a distance in metres
        focusInMetres = true;
      } else if (fraction == Fraction::None && scanFloat(text, v)) {
        metadata.focusDistance = v;
        focusInMetres = false;
      }
    }
    if (key.find("35mm") != std::string::npos && scanFloat(datum.toString(), v)) metadata.focalLength35mm = v;
    if (key == "Exif.Image.BitsPerSample") componentInt(datum, 0, metadata.bitsPerSample);
    if (key == "Exif.Photo.FocalPlaneXResolution" && componentFloat(datum, 0, v)) metadata.focalPlaneXResolution = v;
    if (key == "Exif.Photo.FocalPlaneYResolution" && componentFloat(datum, 0, v)) metadata.focalPlaneYResolution = v;
  }

  readExifLensDetails(metadata.exifData.get(), metadata.make, metadata.model, metadata.lensName,
                      metadata.focalLength, metadata.focalLength35mm, metadata.focusDistance, metadata.fNumber,
                      metadata.lensNumber, focusInMetres);
}

}  // namespace xkral
