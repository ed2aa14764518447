#pragma once
// Small text and file helpers shared by the engine: the 64-bit name hash that names packed
// camera-profile files, UTF-8 checks and conversion, file existence and the lower-case suffix.
#include <cstdint>
#include <string>

namespace xkral {

/** The first state word of the Tiger compression function run over text in 64-byte blocks,
 *  the last block filled with zero bytes only (no Tiger padding, no length block). The empty
 *  text gives the starting word 0x0123456789ABCDEF. Any thread may call it; it allocates
 *  nothing. */
uint64_t profileNameHash(const std::string& text);

/** Unsigned decimal text of value ("%llu"): 81985529216486895 for 0x0123456789ABCDEF. */
std::string hashToDecimal(uint64_t value);

/** True when the bytes up to the first NUL are lead and continuation bytes in the right
 *  counts (leads 0xC0-0xDF owe 1, 0xE0-0xEF 2, 0xF0-0xF7 3, 0xF8-0xFB and 0xFE-0xFF 4,
 *  0xFC-0xFD 5); no other rule of UTF-8 is tested. An empty text is UTF-8. */
bool isUtf8Text(const std::string& text);

/** UTF-16 of text up to its first NUL. Text that passes isUtf8Text is decoded as UTF-8
 *  (a sequence that is no code point gives U+FFFD); other text is read byte by byte in
 *  Windows-1252, the code page the engine's callers wrote such text in. */
std::u16string utf8ToWide(const std::string& text);

/** True when path (UTF-8) names something that opens for reading and is not a folder.
 *  Empty path, missing file, folder, unreadable file: false. */
bool fileExists(const std::string& path);

/** ASCII-lower-cased text after the last "." of path, searched from the end without stopping
 *  at separators ("a.dir/IMG" gives "dir/img"); no "." gives the whole path lower-cased. */
std::string fileExtensionLower(const std::string& path);

namespace detail {
/** One run of the Tiger compression function over a 64-byte block (eight little-endian
 *  words), updating state (a, b, c) with the feed-forward. Exposed for tests. */
void tigerCompress(const unsigned char block[64], uint64_t state[3]);
}  // namespace detail

}  // namespace xkral
