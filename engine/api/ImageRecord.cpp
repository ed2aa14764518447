// Image records of the C interface: copy-out, resize and the supported-format text.
#include "engine/api/ImageRecord.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/api/RequestBounds.h"
#include "engine/image/HugePages.h"
#include "engine/image/Resize.h"
#include "engine/core/EngineError.h"

namespace xkral::api {

MallocBlock<float> newRecordBlock(std::size_t bytes) {
  if (bytes == 0) return {};
  MallocBlock<float> block(static_cast<float*>(std::malloc(bytes)));
  if (!block) throw std::bad_alloc();
  adviseHugePages(block.get(), bytes);
  return block;
}

void copyToRecord(const ImageRGB& image, Vexel_Img* out) {
  const std::size_t bytes = std::size_t(image.pixelCount()) * sizeof(PixelRGB<float>);
  MallocBlock<float> block = newRecordBlock(bytes);
  if (block) std::memcpy(block.get(), image.data, bytes);
  out->colourSpace = image.colourSpace;
  out->stage = image.stage;
  out->height = image.height;
  out->width = image.width;
  out->data = block.release();
}

void resizeRecord(const Vexel_Img& source, Vexel_Img* out, _Size_int size) {
  if (!out) throw EngineError("api/resize", "no target record");
  if (!source.data || source.width <= 0 || source.height <= 0)
    throw EngineError("api/resize", "source record has no pixels");
  if (size.width <= 0 || size.height <= 0)
    throw EngineError("api/resize", "target size " + std::to_string(size.width) + " x " +
                                        std::to_string(size.height) + " is not positive");
  requireRoomFor(SizedJob::Resize, size, _Size_int{source.width, source.height});
  // Resized straight into the record's block.
  const std::size_t bytes = std::size_t(size.width) * std::size_t(size.height) * 3 * sizeof(float);
  // Held until the record takes it: a stop can end the resize.
  MallocBlock<float> block = newRecordBlock(bytes);
  if (!resizeRgbFloatSws(source.data, _Size_int{source.width, source.height}, block.get(), size))
    throw EngineError("api/resize", "the 8-bit resizer could not run");
  out->colourSpace = source.colourSpace;
  out->stage = source.stage;
  out->height = size.height;
  out->width = size.width;
  out->data = block.release();
}

const std::string& supportFormatPatterns() {
  static const std::string patterns = [] {
    std::string text;
    for (const char* part : {"*.bmp;*.dib", ";*.jpg;*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi",
                             ";*.jp2;*.j2k;*.jpf;*.jpx;*.jpm", ";*.png", ";*.psd", ";*.tiff;*.tif"})
      text += part;
    for (const char* suffix : {"3fr", "arw", "srf", "sr2", "crw", "cr2", "dcr", "kdc", "dng", "erf",
                               "mrw", "nef", "nrw", "orf", "pef", "raf", "raw", "rw2", "x3f", "mef",
                               "iiq", "exr", "heic", "fff", "mos", "ptx", "rwl", "srw", "dxo"}) {
      text += ";*.";
      text += suffix;
    }
    return text;
  }();
  return patterns;
}

}  // namespace xkral::api
