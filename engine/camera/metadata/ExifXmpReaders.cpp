// Exif and XMP readers of the camera metadata record: a fixed list of tags, each looked up
// under two key prefixes, then a few tags by full key.
#include "engine/camera/metadata/ExifXmpReaders.h"
#include "engine/core/EngineError.h"

#include <cmath>
#include <string>

#include <exiv2/exiv2.hpp>

namespace xkral {

namespace {

constexpr double kSqrt2 = 1.414213562373095;

enum class Reader { Exif, Xmp };

// Where a tag's number goes; Av is the reader's local APEX aperture value.
enum class Target { Iso, ExposureTime, FocalLength, ExposureBias, FocalLength35mm, Aperture };

struct TagTarget {
  const char* tag;
  Target target;
  bool exif;  // the Exif reader reads FocalLengthIn35mmFilm by full key instead
};

const TagTarget kTags[] = {
    {"ISOSpeedRatings", Target::Iso, true},
    {"ExposureTime", Target::ExposureTime, true},
    {"FocalLength", Target::FocalLength, true},
    {"ExposureBiasValue", Target::ExposureBias, true},
    {"FocalLengthIn35mmFilm", Target::FocalLength35mm, false},
    {"ApertureValue", Target::Aperture, true},
};

float* targetField(DorvaneExifData& record, Target target, float& av) {
  switch (target) {
    case Target::Iso: return &record.iso;
    case Target::ExposureTime: return &record.exposureTime;
    case Target::FocalLength: return &record.focalLength;
    case Target::ExposureBias: return &record.exposureBias;
    case Target::FocalLength35mm: return &record.focalLength35mm;
    case Target::Aperture: return &av;
  }
  return &av;
}

bool finiteFloat(double v, float& out) {
  if (!std::isfinite(v) || std::fabs(v) > 3.4e38) return false;
  out = static_cast<float>(v);
  return true;
}

// Exiv2's float conversion of component n; false when the value has no such component or
// the conversion fails (a rational with denominator 0, text that is no number).
bool componentFloat(const Exiv2::Metadatum& datum, long n, float& out) {
  if (n < 0 || datum.count() <= n) return false;
  const Exiv2::Value& value = datum.value();
  const float v = value.toFloat(n);
  return value.ok() && finiteFloat(v, out);
}

bool componentLong(const Exiv2::Metadatum& datum, long n, long& out) {
  if (n < 0 || datum.count() <= n) return false;
  const Exiv2::Value& value = datum.value();
  const long v = value.toLong(n);
  if (!value.ok()) return false;
  out = v;
  return true;
}

// The number a found datum stands for. Unsigned rationals are divided as reals; a zero
// denominator gives no number, so the field keeps its value.
bool datumNumber(const Exiv2::Metadatum& datum, Reader reader, float& out) {
  if (datum.typeId() == Exiv2::unsignedRational) {
    // Read as unsigned: toRational would turn numerators above 2^31 negative.
    const auto* value = dynamic_cast<const Exiv2::URationalValue*>(&datum.value());
    if (!value || value->value_.empty()) return false;
    const Exiv2::URational r = value->value_.front();
    if (r.second == 0) return false;
    return finiteFloat(static_cast<double>(r.first) / static_cast<double>(r.second), out);
  }
  if (reader == Reader::Xmp && datum.toString().empty())
    throw EngineError("camera/metadata", "Cannot parse Exiv2::XmpData:");
  return componentFloat(datum, 0, out);
}

float fNumberFromApex(float av) {
  if (av == 0.0f) return -1.0f;
  float f;
  return finiteFloat(std::pow(kSqrt2, static_cast<double>(av)), f) ? f : -1.0f;
}

const Exiv2::Exifdatum* findExif(const Exiv2::ExifData& exif, const std::string& key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  return it == exif.end() ? nullptr : &*it;
}

const Exiv2::Xmpdatum* findXmp(const Exiv2::XmpData& xmp, const std::string& key) {
  const auto it = xmp.findKey(Exiv2::XmpKey(key));
  return it == xmp.end() ? nullptr : &*it;
}

void readLensSpec(DorvaneExifData& record, const Exiv2::Metadatum* lensInfo) {
  if (!lensInfo) {
    record.lensSpec[0] = 0.0f;
    record.lensSpec[2] = 0.0f;
    return;
  }
  for (long i = 0; i < 4; ++i) {
    float v;
    if (componentFloat(*lensInfo, i, v)) record.lensSpec[static_cast<std::size_t>(i)] = v;
  }
}

}  // namespace

void readExifMetadata(DorvaneExifData& record, const Exiv2::ExifData& exif) {
  float av = 0.0f;
  for (const TagTarget& t : kTags) {
    if (!t.exif) continue;
    const Exiv2::Exifdatum* datum = findExif(exif, std::string("Exif.Photo.") + t.tag);
    if (!datum) datum = findExif(exif, std::string("Exif.Image.") + t.tag);
    float v;
    if (datum && datumNumber(*datum, Reader::Exif, v)) *targetField(record, t.target, av) = v;
  }
  record.fNumber = fNumberFromApex(av);

  float v;
  if (const auto* d = findExif(exif, "Exif.Photo.FocalLengthIn35mmFilm"); d && componentFloat(*d, 0, v))
    record.focalLength35mm = v;
  if (const auto* d = findExif(exif, "Exif.Image.Make")) record.make = d->toString();
  if (const auto* d = findExif(exif, "Exif.Image.UniqueCameraModel")) record.model = d->toString();
  readLensSpec(record, findExif(exif, "Exif.Photo.LensSpecification"));
  long bits;
  if (const auto* d = findExif(exif, "Exif.Image.BitsPerSample"); d && componentLong(*d, 0, bits))
    record.bitsPerSample = static_cast<int32_t>(bits);
}

void readXmpMetadata(DorvaneExifData& record, const Exiv2::XmpData& xmp) {
  float av = 0.0f;
  for (const TagTarget& t : kTags) {
    const Exiv2::Xmpdatum* datum = findXmp(xmp, std::string("Xmp.exif.") + t.tag);
    if (!datum) datum = findXmp(xmp, std::string("Xmp.exifEX.") + t.tag);
    float v;
    if (datum && datumNumber(*datum, Reader::Xmp, v)) *targetField(record, t.target, av) = v;
  }
  record.fNumber = fNumberFromApex(av);

  readLensSpec(record, findXmp(xmp, "Xmp.exifEX.LensSpecification"));
  if (const auto* d = findXmp(xmp, "Xmp.exifEX.LensMake")) record.lensMake = d->toString();
  if (const auto* d = findXmp(xmp, "Xmp.exifEX.LensModel")) record.lensModel = d->toString();
}

void readExifOrXmpMetadata(DorvaneExifData& record, const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp) {
  if (exif.count() > 0)
    readExifMetadata(record, exif);
  else
    readXmpMetadata(record, xmp);
}

}  // namespace xkral
