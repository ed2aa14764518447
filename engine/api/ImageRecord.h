#pragma once
// Copies between engine images and the interface's Vexel_Img records.
#include <cstddef>

#include "engine/api/Vexel.h"
#include "engine/image/ImageData.h"
#include "engine/image/MallocBlock.h"

namespace xkral::api {

/** A block of `bytes` for a record's pixels, advised onto huge pages; null for no bytes.
 *  Throws std::bad_alloc when the heap refuses. */
MallocBlock<float> newRecordBlock(std::size_t bytes);

/** Writes image's colour space, stage, size and a malloc'd copy of its pixels into out,
 *  without colour conversion. out's former block is not freed. */
void copyToRecord(const ImageRGB& image, Vexel_Img* out);

/** Vexel_Img_resizeTo: out = source resampled to size through the 8-bit path, in the
 *  source's colour space and stage. Throws EngineError (out untouched) for a source without
 *  pixels, a size that is not positive, or a resize that cannot run. */
void resizeRecord(const Vexel_Img& source, Vexel_Img* out, _Size_int size);

/** The file patterns of Vexel_get_support_format, built on first use. */
const std::string& supportFormatPatterns();

}  // namespace xkral::api
