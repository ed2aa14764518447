// Bounds of the sizes that calls ask for.
#include "engine/api/RequestBounds.h"

#include <cstdint>
#include <string>

#include "engine/core/EngineError.h"
#include "engine/io/MemoryBudget.h"
#include "engine/io/PixelLimit.h"

namespace xkral::api {

namespace {

uint64_t pixelsOf(_Size_int size) {
  return size.width > 0 && size.height > 0 ? uint64_t(size.width) * uint64_t(size.height) : 0;
}

struct JobCost {
  const char* name;
  uint64_t perMadePixel;
  uint64_t perSourcePixel;
};

JobCost costOf(SizedJob job) {
  switch (job) {
    case SizedJob::Preview: return {"a preview", kPreviewBytesPerPixel, kRunSourceBytesPerPixel};
    case SizedJob::Export: return {"an export", kExportBytesPerPixel, kRunSourceBytesPerPixel};
    case SizedJob::Original: return {"the unprocessed picture", kOriginalBytesPerPixel, kRunSourceBytesPerPixel};
    case SizedJob::Resize: return {"a resized picture", kResizeBytesPerPixel, kResizeSourceBytesPerPixel};
  }
  return {"a picture", kPreviewBytesPerPixel, kRunSourceBytesPerPixel};
}

std::string sizeText(_Size_int size) { return std::to_string(size.width) + " x " + std::to_string(size.height); }

}  // namespace

void requireRoomFor(SizedJob job, _Size_int made, _Size_int from) {
  const JobCost cost = costOf(job);
  const uint64_t madePixels = pixelsOf(made);
  const uint64_t sourcePixels = pixelsOf(from);
  if (madePixels > kMaxPicturePixels)
    throw EngineError("api", "cannot make " + std::string(cost.name) + " at " + sizeText(made) +
                                 ": the size is too large (at most " + std::to_string(kMaxPicturePixels) + " pixels)");
  // The made pixels are below 2^28 here; a resize's source is the caller's record, of any
  // size its 32-bit sides allow, and a product beyond 2^40 pixels needs more than any machine.
  const uint64_t need = sourcePixels > (uint64_t(1) << 40)
                            ? UINT64_MAX
                            : madePixels * cost.perMadePixel + sourcePixels * cost.perSourcePixel;
  const uint64_t budget = pictureMemoryBudget();
  if (need > budget)
    throw EngineError("api", "cannot make " + std::string(cost.name) + " at " + sizeText(made) +
                                 ": the size is too large (it needs about " + std::to_string(megabytes(need)) +
                                 " MB, more than the " + std::to_string(megabytes(budget)) +
                                 " MB the engine's pictures may take on this machine)");
}

}  // namespace xkral::api
