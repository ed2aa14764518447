// The export writer on Magick++.
#include "engine/io/ExportWriter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Magick++.h>

#include "engine/image/ColourManagement.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/EngineError.h"
#include "engine/core/TextHelpers.h"
#include "engine/io/ExportTarget.h"
#include "engine/io/JpegDirect.h"
#include "engine/io/MagickFiles.h"
#include "engine/io/MagickSetup.h"

namespace xkral {

namespace {

constexpr const char* kDomain = "raw/export";

float unitSample(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN gives 0

// Packs clamped float samples as trunc(v × scale) into target.
template <class T>
void packSamples(const float* source, T* target, int64_t sampleCount, float scale) {
  parallelForRange(sampleCount, [=](int64_t b, int64_t e) {
    for (int64_t i = b; i < e; ++i) target[i] = static_cast<T>(unitSample(source[i]) * scale);
  });
}

// The image library's progress hook during an encode: false (which ends the encode) once a
// stop is asked.
MagickCore::MagickBooleanType encodeGoesOn(const char*, const MagickCore::MagickOffsetType,
                                           const MagickCore::MagickSizeType, void* stopCheck) {
  const auto& stopped = *static_cast<const std::function<bool()>*>(stopCheck);
  return stopped() ? MagickCore::MagickFalse : MagickCore::MagickTrue;
}

std::size_t clampedQuality(double quality) {
  return static_cast<std::size_t>(std::isfinite(quality) ? std::min(std::max(quality, 0.0), 100.0) : 0.0);
}

Magick::Blob profileBlob(const IccProfileBytes& bytes) { return Magick::Blob(bytes.data, bytes.size); }

}  // namespace

void setExportDensity(Magick::Image& image, const ExportParameters& parameters) {
  if (formatTakesQuality(parameters.format)) {
    image.quality(clampedQuality(parameters.quality));
  } else if (isTiffFormat(parameters.format)) {
    image.compressType(parameters.tiffCompression == 1   ? Magick::RLECompression
                       : parameters.tiffCompression == 2 ? Magick::LZWCompression
                                                         : Magick::NoCompression);
    image.density(Magick::Geometry(parameters.density, parameters.density));
    image.resolutionUnits(parameters.densityUnit != 0 ? Magick::PixelsPerCentimeterResolution
                                                      : Magick::PixelsPerInchResolution);
  }
}

bool exportImage(const ImageRGBPtr& image, const ExportParametersPtr& parameters, const ExportStopCheck& stopped) {
  const auto stop = [&stopped] { return stopped && stopped(); };
  if (!image || image->empty()) throw EngineError(kDomain, "no image to write");
  if (!parameters) throw EngineError(kDomain, "no export parameters");
  const ExportParameters& p = *parameters;
  // Only the formats the engine writes: the image library's other coders, which a suffix would
  // choose, write no picture, write gigabytes of text, or crash.
  const std::string format = exportFormatOfPath(p.outputPath);
  ensureMagick();

  const IccProfileBytes sourceProfile = builtinProfileForColorSpace(image->colourSpace);
  if (!sourceProfile.data) throw EngineError(kDomain, "the image has no colour space to convert from");

  // The target profile: the source file's own, else the built-in one of the output space.
  Magick::Blob targetProfile;
  bool builtinTarget = true;
  if (p.keepSourceProfile) {
    Magick::Image source;
    pingMagickFile(p.sourcePath, source);
    targetProfile = source.iccColorProfile();
    builtinTarget = targetProfile.length() == 0;
    if (builtinTarget) targetProfile = profileBlob(builtinProfileForColorSpace(kColourSpaceWorking));
  } else {
    const IccProfileBytes output = builtinProfileForColorSpace(p.outputColourSpace);
    if (!output.data) throw EngineError(kDomain, "unknown output colour space " + std::to_string(p.outputColourSpace));
    targetProfile = profileBlob(output);
  }

  if (stop()) return false;
  const bool sixteen = p.bitsPerChannel == 16;
  // The fast path writes sRGB straight from the working space, the general one goes through
  // Little CMS; both clamp before packing.
  const bool fast = builtinTarget && !p.keepSourceProfile && image->colourSpace == kColourSpaceWorking &&
                    p.outputColourSpace == kColourSpaceSRGB;
  // An 8-bit JPEG is encoded by libjpeg from the packed samples, as the image library would
  // encode them, without its 16-bit copy of the picture.
  const bool directJpeg =
      !sixteen && directJpegUsed() && format == "JPEG" && p.rotation == 0.0f && !p.flop && !p.flip;
  const int jpegQuality = formatTakesQuality(p.format) ? int(clampedQuality(p.quality)) : 0;

  if (fast && directJpeg) {
    // Each band of rows is packed on the worker that encodes it. Bands start on a multiple of
    // 64 rows, so on a multiple of 16 pixels: the conversion's groups of 16 are those of the
    // whole picture's, and so are the bytes.
    const auto* floats = reinterpret_cast<const float*>(image->data);
    const int32_t w = image->width;
    const JpegRows rows = [floats, w](int32_t y0, int32_t n, uint8_t* out) {
      if (!melissaToSrgb8(floats + std::size_t(y0) * std::size_t(w) * 3, out, _Size_int{w, n}))
        throw EngineError(kDomain, "cannot convert the picture to sRGB");
    };
    std::string encoded = encodeJpegDirect(rows, image->size(), jpegQuality, targetProfile.data(), targetProfile.length());
    if (stop()) return false;
    writeFileAtomically(p.outputPath, encoded.data(), encoded.size());
    return true;
  }

  const std::size_t width = std::size_t(image->width);
  const std::size_t height = std::size_t(image->height);
  const int64_t samples = image->pixelCount() * 3;
  const auto* floats = reinterpret_cast<const float*>(image->data);
  // Every sample is written by the conversion below: no fill, and the pages are first touched
  // by its parallel passes.
  std::unique_ptr<uint16_t[]> words;
  std::unique_ptr<uint8_t[]> bytes;
  if (sixteen) {
    words.reset(new uint16_t[std::size_t(samples)]);
  } else {
    bytes.reset(new uint8_t[std::size_t(samples)]);
  }

  if (fast) {
    const bool ok = sixteen ? melissaToSrgb16(floats, words.get(), image->size())
                            : melissaToSrgb8(floats, bytes.get(), image->size());
    if (!ok) throw EngineError(kDomain, "cannot convert the picture to sRGB");
  } else {
    std::vector<float> converted(static_cast<std::size_t>(samples));
    if (!convertWithIccProfiles(floats, converted.data(), sourceProfile.data, sourceProfile.size,
                                targetProfile.data(), targetProfile.length(), image->size()))
      throw EngineError(kDomain, "cannot convert the picture into the output profile");
    if (sixteen) {
      packSamples(converted.data(), words.get(), samples, 65535.0f);
    } else {
      packSamples(converted.data(), bytes.get(), samples, 255.0f);
    }
  }

  if (stop()) return false;
  if (directJpeg) {
    std::string encoded =
        encodeJpegDirect(bytes.get(), image->size(), jpegQuality, targetProfile.data(), targetProfile.length());
    bytes.reset();
    if (stop()) return false;
    writeFileAtomically(p.outputPath, encoded.data(), encoded.size());
    return true;
  }

  Magick::Image out;
  if (sixteen) {
    out.read(width, height, "RGB", Magick::ShortPixel, words.get());
    out.depth(16);
  } else {
    out.read(width, height, "RGB", Magick::CharPixel, bytes.get());
    out.depth(8);
  }
  words.reset();
  bytes.reset();
  if (stop()) return false;

  setExportDensity(out, p);
  out.type(Magick::TrueColorType);
  // The PNG encoder picks a smaller grey, palette or 8-bit form when the pixels allow it;
  // an export keeps the RGB form and depth it was asked for (and its RGB profile valid).
  out.defineValue("png", "color-type", "2");
  out.defineValue("png", "bit-depth", sixteen ? "16" : "8");
  out.iccColorProfile(targetProfile);
  if (p.rotation != 0.0f) out.rotate(p.rotation);
  if (p.flop) out.flop();
  if (p.flip) out.flip();

  // Encoded in memory and written by the engine: the target path is never parsed by the image
  // library, and a failed write leaves no partial file.
  // Warnings of the encoder (a tag it cannot represent) do not stop a write; errors do.
  out.quiet(true);
  out.magick(format);
  if (stop()) return false;
  Magick::Blob encoded;
  // A large PNG or TIFF takes seconds to encode: a stop ends it row by row.
  const std::function<bool()> stopCheck = stop;
  MagickCore::SetImageProgressMonitor(out.image(), &encodeGoesOn, const_cast<std::function<bool()>*>(&stopCheck));
  try {
    out.write(&encoded);
  } catch (const Magick::Exception&) {
    if (stop()) return false;
    throw;
  }
  if (stop()) return false;
  if (encoded.length() == 0) throw EngineError(kDomain, "the image library wrote nothing for " + format);
  writeFileAtomically(p.outputPath, encoded.data(), encoded.length());
  return true;
}

}  // namespace xkral
