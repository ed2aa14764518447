#pragma once
// A look at a PNG file's chunk lengths before any decoder sees it.
#include <string>

namespace xkral {

/** False when bytes are a PNG file one of whose chunks, before the closing IEND, claims more
 *  bytes than the file still holds (or more than the 2^31 - 1 a chunk may have); true for any
 *  other bytes, PNG or not. libpng sets aside and clears the whole claimed length before it
 *  meets the end of the file, so a few hundred bytes could cost gigabytes and seconds. */
bool pngChunksFitFile(const std::string& bytes);

}  // namespace xkral
