#pragma once
// The checks of a camera file that come before LibRaw decodes it: LibRaw reads as much as a
// file claims, whatever its bytes hold. Both RAW paths ask them: the RAW development and the
// ordinary decoder's LibRaw branch.
#include <string>

#include <libraw/libraw.h>

namespace xkral {

/** True when the file at path is far too small to hold the sensor data of its frame (real
 *  data never packs below a bit for every few pixels), or when that data starts at or past
 *  the end of the file, or (in a TIFF-based file) a strip or tile of it runs past the end:
 *  its pixels were cut away. The second and third say so in the engine log. */
bool fileTooSmallForFrame(const std::string& path, const LibRaw& raw);

/** True, with an engine log record, when the opened file's frame has more pixels than
 *  kMaxPicturePixels. */
bool rawFrameTooLarge(const std::string& path, const LibRaw& raw);

/** False for a DNG whose opcode list claims more opcodes than its bytes can hold (LibRaw
 *  would read on for as many); true for every other file, and for one the tag reader cannot
 *  read. */
bool dngOpcodeListsFit(const std::string& path);

}  // namespace xkral
