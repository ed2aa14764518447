// A look at a PNG file's chunk lengths before any decoder sees it.
#include "engine/io/PngChunks.h"

#include <cstddef>
#include <cstdint>

namespace xkral {

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kSignatureSize = 8;
constexpr std::size_t kChunkFrame = 12;  // length, type and CRC around the data
constexpr uint32_t kLongestChunk = 0x7FFFFFFFu;

uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

}  // namespace

bool pngChunksFitFile(const std::string& bytes) {
  if (bytes.size() < kSignatureSize || bytes.compare(0, kSignatureSize, kSignature, kSignatureSize) != 0) return true;
  std::size_t at = kSignatureSize;
  // A few bytes past the last whole chunk are left to the decoder: they cost nothing.
  while (bytes.size() - at >= 8) {
    if (bytes.compare(at + 4, 4, "IEND") == 0) return true;
    const uint32_t length = bigEndian32(bytes, at);
    const std::size_t left = bytes.size() - at - 8;  // past the length and the type
    if (length > kLongestChunk || length > left || left - length < 4) return false;
    at += kChunkFrame + length;
  }
  return true;
}

}  // namespace xkral
