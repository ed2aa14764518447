// What LibRaw reports of a file's embedded preview, checked before it unpacks it.
#include <algorithm>
#include <cstdint>

#include "engine/io/PixelLimit.h"
#include "engine/raw/ParallelLibRaw.h"

namespace xkral {

namespace {
// LibRaw's own floor for a preview: fewer bytes or sites than this are no preview.
constexpr uint64_t kFewestPreviewBytes = 64;
}  // namespace

bool ParallelLibRaw::previewUnpacks(const char*& why) {
  const auto& thumb = imgdata.thumbnail;
  const auto& internal = libraw_internal_data.internal_data;
  const int64_t offset = internal.toffset;
  const int64_t size = internal.input ? internal.input->size() : 0;
  if (offset <= 0 || offset >= size) {
    why = nullptr;  // no preview at all
    return false;
  }
  if (thumb_load_raw) {
    // Kodak's loaders decode the preview into a buffer sized by other tags than its own.
    why = "its coding is not read";
    return false;
  }
  // What LibRaw will read from the offset, and what it allocates for it, both by the tags.
  const uint64_t left = uint64_t(size - offset);
  const uint64_t length = thumb.tlength;
  if (write_thumb == &ParallelLibRaw::jpeg_thumb) {
    if (length < kFewestPreviewBytes || length > left) {
      why = "its JPEG runs past the end of the file";
      return false;
    }
    return true;
  }
  const unsigned misc = libraw_internal_data.unpacker_data.thumb_misc;
  const int colours = int(misc >> 5 & 7), bytesPerSample = int((misc & 31) / 8);
  const uint64_t sites = uint64_t(thumb.twidth) * thumb.theight;
  if (sites < kFewestPreviewBytes || sites > kMaxPicturePixels) {
    why = "its bitmap size is out of range";
    return false;
  }
  // Only three-colour bitmaps are read as pictures.
  bool fits = false;
  if (write_thumb == &ParallelLibRaw::ppm_thumb) {
    // With a length below the picture's, LibRaw gathers the strips of a directory it looks up.
    fits = bytesPerSample <= 1 && colours == 3 && (length == 0 || length >= sites * 3) &&
           std::max(length, sites * 3) <= left;
  } else if (write_thumb == &ParallelLibRaw::ppm16_thumb) {
    fits = bytesPerSample <= 2 && colours == 3 && sites * 6 <= left;
  } else if (write_thumb == &ParallelLibRaw::layer_thumb) {
    // Each plane is read at the stated length into a plane of the picture's size.
    fits = colours == 3 && length == sites && sites * 3 <= left;
  } else if (write_thumb == &ParallelLibRaw::rollei_thumb) {
    fits = sites * 2 <= left;
  } else {
    why = "its coding is not read";
    return false;
  }
  if (!fits) why = "its tags disagree with its bytes";
  return fits;
}

}  // namespace xkral
