// A 32 x 32 DNG whose one strip is DCT-compressed, decoded once for LibRaw's table.
#include "engine/raw/DctTables.h"

#include <libraw/libraw.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace xkral {

namespace {

constexpr uint16_t kSide = 32;  // LibRaw refuses frames under 22 pixels a side

// The strip: one Huffman table whose one code (a single 0 bit) means "nothing", so each of
// the 16 blocks is a zero DC difference and an end of block.
std::vector<uint8_t> dctStrip() {
  std::vector<uint8_t> s = {0xFF, 0xD8};
  const uint8_t frame[] = {0xFF, 0xC1, 0x00, 11, 8, 0x00, kSide, 0x00, kSide, 1, 1, 0x11, 0};
  s.insert(s.end(), frame, frame + sizeof frame);
  const uint8_t table[] = {0xFF, 0xC4, 0x00, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
  s.insert(s.end(), table, table + sizeof table);
  const uint8_t scan[] = {0xFF, 0xDA, 0x00, 8, 1, 1, 0x00, 0, 63, 0};
  s.insert(s.end(), scan, scan + sizeof scan);
  s.insert(s.end(), 16, 0x00);
  s.push_back(0xFF);
  s.push_back(0xD9);
  return s;
}

void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, uint16_t(v));
  put16(b, uint16_t(v >> 16));
}

// A little-endian DNG: header, one IFD, the make and model, the strip.
std::vector<uint8_t> tinyDctDng() {
  const std::vector<uint8_t> strip = dctStrip();
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  const char make[] = "Vexel\0\0", model[] = "DCT tables\0";  // whole words, NUL-ended
  constexpr uint16_t kEntries = 17;
  const uint32_t ifdEnd = 8 + 2 + kEntries * 12 + 4;
  const uint32_t makeAt = ifdEnd, modelAt = makeAt + sizeof make - 1, stripAt = modelAt + sizeof model - 1;
  const Entry entries[kEntries] = {
      {254, 4, 1, 0},                                        // NewSubFileType: the main image
      {256, 4, 1, kSide},                                    // ImageWidth
      {257, 4, 1, kSide},                                    // ImageLength
      {258, 3, 1, 16},                                       // BitsPerSample
      {259, 3, 1, 7},                                        // Compression: JPEG
      {262, 3, 1, 32803},                                    // PhotometricInterpretation: CFA
      {271, 2, uint32_t(sizeof make - 1), makeAt},           // Make
      {272, 2, uint32_t(sizeof model - 1), modelAt},         // Model
      {277, 3, 1, 1},                                        // SamplesPerPixel
      {284, 3, 1, 1},                                        // PlanarConfiguration
      {322, 4, 1, kSide},                                    // TileWidth
      {323, 4, 1, kSide},                                    // TileLength
      {324, 4, 1, stripAt},                                  // TileOffsets
      {325, 4, 1, uint32_t(strip.size())},                   // TileByteCounts
      {33421, 3, 2, 2u | (2u << 16)},                        // CFARepeatPatternDim
      {33422, 1, 4, 0u | (1u << 8) | (1u << 16) | (2u << 24)},  // CFAPattern: RGGB
      {50706, 1, 4, 1u | (4u << 8)},                         // DNGVersion 1.4
  };
  std::vector<uint8_t> b = {'I', 'I', 42, 0};
  put32(b, 8);
  put16(b, kEntries);
  for (const Entry& e : entries) {
    put16(b, e.tag);
    put16(b, e.type);
    put32(b, e.count);
    if (e.type == 3 && e.count == 1) {
      put16(b, uint16_t(e.value));
      put16(b, 0);
    } else {
      put32(b, e.value);
    }
  }
  put32(b, 0);
  b.insert(b.end(), make, make + sizeof make - 1);
  b.insert(b.end(), model, model + sizeof model - 1);
  b.insert(b.end(), strip.begin(), strip.end());
  return b;
}

}  // namespace

bool makeLibRawDctTables() noexcept {
  try {
    std::vector<uint8_t> dng = tinyDctDng();
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);  // large: not on the stack
    if (raw->open_buffer(dng.data(), dng.size()) != LIBRAW_SUCCESS) return false;
    if (raw->unpack() != LIBRAW_SUCCESS || !raw->imgdata.rawdata.raw_image) return false;
    // Each block decodes to LibRaw's DC offset alone: a first sample of 0 means LibRaw read
    // the file some other way and made no table.
    return raw->imgdata.rawdata.raw_image[0] != 0;
  } catch (...) {
    return false;
  }
}

}  // namespace xkral
