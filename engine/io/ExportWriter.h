#pragma once
// The export writer: a processed float RGB image to a JPEG, PNG or TIFF file through Magick++,
// in the output colour space (or the source file's own ICC profile), 8 or 16 bits a channel,
// with quality, TIFF compression, resolution, the embedded profile, rotation and mirrors.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/image/ImageData.h"

namespace Magick {
class Image;
}

namespace xkral {

/** Formats of the request that take a quality, and the TIFF formats. */
constexpr bool formatTakesQuality(int32_t format) { return format >= 1 && format <= 3; }
constexpr bool isTiffFormat(int32_t format) { return format == 7 || format == 8; }

struct ExportParameters {
  std::string outputPath;       // the file written; its suffix chooses JPEG, PNG or TIFF
  std::string sourcePath;       // the photo (read only when keepSourceProfile is set)
  int32_t format = 0;           // 1-3 take quality (2 JPEG), 5 PNG, 7-8 TIFF
  int32_t bitsPerChannel = 8;   // 16 writes 16-bit samples, any other value 8-bit samples
  double quality = 0;           // JPEG quality 1 to 100
  uint32_t density = 0;         // the same for x and y
  int32_t densityUnit = 0;      // 0 pixels per inch, any other value pixels per centimetre
  int32_t tiffCompression = 0;  // 1 PackBits, 2 LZW, any other value none
  int32_t outputColourSpace = kColourSpaceSRGB;  // 0 to 6
  bool keepSourceProfile = false;  // embed (and convert into) the source file's ICC profile
  float rotation = 0;              // degrees clockwise
  bool flop = false;               // left-right mirror
  bool flip = false;               // top-bottom mirror
};

using ExportParametersPtr = std::shared_ptr<ExportParameters>;

/** Asked between the steps of a write; true ends it without a file. */
using ExportStopCheck = std::function<bool()>;

/** Writes image as parameters say and returns true, or false when stopped (asked before the
 *  pixels are packed, before they are encoded and before the file is written; the target is
 *  then left as it was). The file appears complete or not at all:
 *  it is written under a temporary name in the target's folder and renamed over the target.
 *  Samples are clamped to [0, 1] (NaN to 0) before they are packed, 16-bit exports are packed
 *  from the floats directly. Throws (EngineError, or Magick++'s exception) when the image,
 *  the parameters or the colour conversion are unusable, the target's suffix names no format
 *  of exportFormatOfPath, or the file cannot be encoded or written; the target is then left
 *  as it was. */
bool exportImage(const ImageRGBPtr& image, const ExportParametersPtr& parameters,
                 const ExportStopCheck& stopped = {});

/** Quality for formats 1 to 3; compression, density and resolution unit for formats 7 and 8;
 *  nothing for other formats (PNG). */
void setExportDensity(Magick::Image& image, const ExportParameters& parameters);

}  // namespace xkral
