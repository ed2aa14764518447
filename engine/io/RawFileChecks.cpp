// The checks of a camera file before LibRaw decodes it.
#include "engine/io/RawFileChecks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/camera/DngFileInfo.h"
#include "engine/camera/tiff/TiffReader.h"
#include "engine/core/Log.h"
#include "engine/io/PixelLimit.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

constexpr int kMaxDirectories = 64;  // of a file's chain and sub-directories together
constexpr uint64_t kMostCheckedTiles = 65536;  // a frame in more tiles is left to LibRaw's loader

// True when the strips or the tiles of d (tags offsetsTag, countsTag) start at dataOffset,
// or their table of offsets does (LibRaw's data offset of a tiled frame).
bool dataStartsAt(const tiff::Reader& reader, const tiff::Directory& d, uint16_t offsetsTag, uint16_t countsTag,
                  uint64_t dataOffset) {
  const tiff::Entry* offsets = d.find(offsetsTag);
  const tiff::Entry* counts = d.find(countsTag);
  if (!offsets || !counts || offsets->count == 0 || !tiff::Reader::isInteger(offsets->type) ||
      !tiff::Reader::isInteger(counts->type))
    return false;
  return offsets->valueOffset == dataOffset || reader.unsignedAt(*offsets, 0) == dataOffset;
}

// True when a strip or tile of the directory whose data (or whose offset table) starts at
// dataOffset runs past the end of the file.
bool directoryDataPastEnd(const tiff::Reader& reader, const tiff::Directory& d, uint64_t dataOffset,
                          uint64_t fileSize) {
  for (const auto& [offsetsTag, countsTag] : {std::pair<uint16_t, uint16_t>{273, 279}, {324, 325}}) {
    if (!dataStartsAt(reader, d, offsetsTag, countsTag, dataOffset)) continue;
    const tiff::Entry* offsets = d.find(offsetsTag);
    const tiff::Entry* counts = d.find(countsTag);
    // Both counts are bounded by the file: the reader checked the values lie inside it.
    const uint32_t n = std::min(offsets->count, counts->count);
    for (uint32_t i = 0; i < n; ++i)
      if (uint64_t(reader.unsignedAt(*offsets, i)) + reader.unsignedAt(*counts, i) > fileSize) return true;
  }
  return false;
}

// The directories of a file (the chain and its sub-directories) in turn, until visit says
// it has found what it looks for. Unreadable directories are passed over.
template <class Visit>
void forEachDirectory(const tiff::Reader& reader, const Visit& visit) {
  std::vector<uint64_t> pending{reader.firstDirectory()};
  std::vector<uint64_t> seen;
  while (!pending.empty() && int(seen.size()) < kMaxDirectories) {
    const uint64_t at = pending.back();
    pending.pop_back();
    if (at == 0 || std::find(seen.begin(), seen.end(), at) != seen.end()) continue;
    seen.push_back(at);
    tiff::Directory d;
    try {
      d = reader.directory(at);
    } catch (...) {
      continue;  // a directory past the end holds nothing of the data
    }
    if (visit(d)) return;
    pending.push_back(d.next);
    if (const tiff::Entry* sub = d.find(330); sub && tiff::Reader::isInteger(sub->type))
      for (uint32_t i = 0; i < sub->count && i < uint32_t(kMaxDirectories); ++i)
        pending.push_back(reader.unsignedAt(*sub, i));
  }
}

// The TIFF directories of a file (the chain and its sub-directories): does the one LibRaw
// reads the sensor data of run past the end? False for files that are no TIFF.
bool tiffSensorDataPastEnd(const std::string& path, uint64_t dataOffset, uint64_t fileSize) {
  bool pastEnd = false;
  try {
    const tiff::FileSource source(path);
    const tiff::Reader reader(source);
    forEachDirectory(reader, [&](const tiff::Directory& d) {
      pastEnd = directoryDataPastEnd(reader, d, dataOffset, fileSize);
      return pastEnd;
    });
  } catch (...) {
  }
  return pastEnd;
}

// The samples a lossless JPEG holds by its frame header (as LibRaw's loader counts them: the
// components of a mosaic lie side by side in a row), or nothing when no frame header comes
// before the scan within the bytes given.
std::optional<uint64_t> losslessJpegSamples(const tiff::Source& file, uint64_t at, uint64_t bytes, bool mosaic) {
  constexpr int kMostMarkers = 32;
  const uint64_t end = at + bytes;
  uint8_t head[4];
  if (bytes < 4) return std::nullopt;
  file.read(at, head, 2);
  if (head[0] != 0xFF || head[1] != 0xD8) return std::nullopt;
  at += 2;
  for (int marker = 0; marker < kMostMarkers && at + 4 <= end; ++marker) {
    file.read(at, head, 4);
    const unsigned tag = unsigned(head[0]) << 8 | head[1];
    const unsigned length = unsigned(head[2]) << 8 | head[3];
    if (head[0] != 0xFF || length < 2 || tag == 0xFFDA) return std::nullopt;
    if (tag == 0xFFC0 || tag == 0xFFC1 || tag == 0xFFC3) {
      uint8_t frame[8];
      if (length < 8 || at + 4 + 8 > end) return std::nullopt;
      file.read(at + 4, frame, 8);
      const uint64_t high = uint64_t(frame[1]) << 8 | frame[2], wide = uint64_t(frame[3]) << 8 | frame[4];
      // LibRaw reads subsampled first components as more colours a row.
      const unsigned sraw = tag == 0xFFC3 ? ((frame[7] >> 4) * (frame[7] & 15) - 1) & 3 : 0;
      const uint64_t colours = uint64_t(frame[5]) + sraw;
      return high * wide * (mosaic ? colours : 1);
    }
    at += 2 + length;
  }
  return std::nullopt;
}

// Every opcode of a DNG opcode list takes at least its id, version, flags and size.
constexpr uint64_t kOpcodeHeaderBytes = 16;
constexpr uint16_t kOpcodeListTags[] = {51008, 51009, 51022};

bool opcodeListsFit(const tiff::Reader& reader, const tiff::Directory& directory) {
  for (const uint16_t tag : kOpcodeListTags) {
    const tiff::Entry* list = directory.find(tag);
    if (!list) continue;
    const uint64_t bytes = uint64_t(list->count) * tiff::typeSize(list->type);
    if (bytes < 4) return false;
    // The count is big-endian whatever the file's byte order.
    tiff::Entry head = *list;
    head.type = tiff::BYTE;
    head.count = 4;
    const std::vector<uint8_t> count = reader.bytes(head);
    const uint64_t opcodes = uint64_t(count[0]) << 24 | uint64_t(count[1]) << 16 | uint64_t(count[2]) << 8 | count[3];
    if (opcodes * kOpcodeHeaderBytes > bytes - 4) return false;
  }
  return true;
}

// The curve LibRaw makes of each MapPolynomial of an opcode list (stored big-endian), in
// 256 steps of 0 … 1 as its lossy DNG loader samples it, must stay within 16 bits. Like
// LibRaw, the walk stops at a plane beyond the third or a degree beyond 8.
bool polynomialsInRange(const tiff::Reader& reader, const tiff::Entry& list) {
  tiff::Entry whole = list;
  whole.type = tiff::BYTE;
  whole.count = uint32_t(std::min<uint64_t>(uint64_t(list.count) * tiff::typeSize(list.type), UINT32_MAX));
  const std::vector<uint8_t> bytes = reader.bytes(whole);
  auto be32 = [&](std::size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
  };
  if (bytes.size() < 4) return true;
  const uint32_t opcodes = be32(0);
  std::size_t at = 4;
  for (uint32_t k = 0; k < opcodes && at + 16 <= bytes.size(); ++k) {
    const uint32_t id = be32(at), size = be32(at + 12);
    const std::size_t params = at + 16;
    if (size > bytes.size() - params) return true;  // the opcode list check refuses it
    at = params + size;
    if (id != 8) continue;
    if (size < 36) return false;
    if (be32(params + 16) > 2) return true;
    const uint32_t degree = be32(params + 32);
    if (degree > 8) return true;
    if (size < 36 + 8 * (uint64_t(degree) + 1)) return false;
    double coefficients[9];
    for (uint32_t i = 0; i <= degree; ++i) {
      uint64_t word = 0;
      for (int b = 0; b < 8; ++b) word = word << 8 | bytes[params + 36 + 8 * i + std::size_t(b)];
      std::memcpy(&coefficients[i], &word, 8);
    }
    for (int step = 0; step < 256; ++step) {
      double total = 0;
      for (uint32_t j = 0; j <= degree; ++j) total += coefficients[j] * std::pow(step / 255.0, double(j));
      const double value = total * 0xffff;
      if (!(value > -1.0 && value < 65536.0)) return false;
    }
  }
  return true;
}

// LibRaw's loader of 8-bit film scans reads its rows without noticing where the file ends
// (16-bit rows it reads through a check that does): a frame whose rows need more bytes than
// follow its data reads the rest as whatever the row buffer held.
bool scanRowsPastEnd(const LibRaw& raw, uint64_t dataOffset, uint64_t fileSize) {
  auto& r = const_cast<LibRaw&>(raw);
  libraw_decoder_info_t info{};
  if (r.get_decoder_info(&info) != LIBRAW_SUCCESS || !info.decoder_name ||
      std::strcmp(info.decoder_name, "nikon_coolscan_load_raw()") != 0 ||
      r.get_internal_data_pointer()->unpacker_data.tiff_bps > 8)
    return false;
  const uint64_t rowBytes = uint64_t(raw.imgdata.sizes.width) * 3;
  return dataOffset > fileSize || uint64_t(raw.imgdata.sizes.raw_height) * rowBytes > fileSize - dataOffset;
}

// True when the directory names some of the tile tags (width, length, offsets, byte counts)
// but not all four with integer values inside the file.
bool tilesIncomplete(const tiff::Reader& reader, const tiff::Directory& d) {
  int named = 0, readable = 0;
  for (const uint16_t tag : {322, 323, 324, 325}) {
    const tiff::Entry* e = d.find(tag);
    if (!e) continue;
    ++named;
    try {
      // The last value read checks that all of them lie inside the file.
      if (e->count > 0 && tiff::Reader::isInteger(e->type)) {
        reader.unsignedAt(*e, e->count - 1);
        ++readable;
      }
    } catch (...) {
    }
  }
  return named > 0 && readable < 4;
}

// True when LibRaw maps every colour of a CFAPattern of up to 16 sites (a longer one is a 6 x 6
// pattern, read as codes of 0 to 3): the colours 0 … n-1 of a pattern of n <= 4 colours, CMY or
// CMYG. Any other colour it reads from a table it never filled, another pattern at each open.
bool patternColoursMapped(const tiff::Reader& reader, const tiff::Entry& pattern) {
  if (pattern.count > 16) return true;
  std::vector<uint8_t> codes;
  try {
    codes = reader.bytes(pattern);
  } catch (...) {
    return true;  // a pattern the file cannot hold is LibRaw's to refuse
  }
  unsigned colours = 0;
  for (std::size_t i = 0; i < codes.size() && i < pattern.count; ++i) {
    if (codes[i] > 31) return false;
    colours |= 1u << codes[i];
  }
  return colours == 0 || colours == 070 || colours == 072 || (colours <= 017 && (colours & (colours + 1)) == 0);
}

}  // namespace

bool fileTooSmallForFrame(const std::string& path, const LibRaw& raw) {
  std::error_code error;
  const uint64_t bytes = std::filesystem::file_size(path, error);
  if (error) return false;
  const double pixels = double(raw.imgdata.sizes.raw_width) * double(raw.imgdata.sizes.raw_height);
  if (pixels > 0 && double(bytes) * 8.0 / pixels < 0.25) return true;
  // Where the data lies: LibRaw reads what is not there as whatever its buffer held.
  const int64_t offset = const_cast<LibRaw&>(raw).get_internal_data_pointer()->unpacker_data.data_offset;
  const bool pastEnd = (offset > 0 && uint64_t(offset) >= bytes) ||
                       (offset > 0 && tiffSensorDataPastEnd(path, uint64_t(offset), bytes)) ||
                       (offset > 0 && scanRowsPastEnd(raw, uint64_t(offset), bytes));
  if (pastEnd) log::infof("the sensor data of {} lies past the end of the file ({} bytes): the file is cut", path, bytes);
  return pastEnd;
}

bool rawFrameTooLarge(const std::string& path, const LibRaw& raw) {
  return pictureTooLarge(raw.imgdata.sizes.raw_width, raw.imgdata.sizes.raw_height, path);
}

bool dngOpcodeListsFit(const std::string& path) {
  if (!isDngFile(path)) return true;
  try {
    const tiff::FileSource file(path);
    const tiff::Reader reader(file);
    const DngFileInfo info = parseDngFileInfo(reader);
    return opcodeListsFit(reader, info.ifd0) && (!info.main || opcodeListsFit(reader, *info.main));
  } catch (...) {
    // Directories the tag reader cannot read are LibRaw's to refuse.
    return true;
  }
}


const char* dngTagsFault(const std::string& path) {
  const bool dng = isDngFile(path);
  const char* fault = nullptr;
  try {
    const tiff::FileSource file(path);
    const tiff::Reader reader(file);
    forEachDirectory(reader, [&](const tiff::Directory& d) {
      const tiff::Entry* dims = d.find(33421);
      const tiff::Entry* pattern = d.find(33422);
      if (pattern && !patternColoursMapped(reader, *pattern))
        fault = "its colour filter pattern holds colours the decoder cannot map";
      else if (!dng)
        return false;
      else if (dims && pattern && dims->count >= 2 && tiff::Reader::isInteger(dims->type) &&
          reader.unsignedAt(*dims, 0) == 6 && reader.unsignedAt(*dims, 1) == 6 &&
          uint64_t(pattern->count) * tiff::typeSize(pattern->type) < 36)
        fault = "its 6 x 6 colour filter pattern is stored in fewer than 36 bytes";
      else if (tilesIncomplete(reader, d))
        fault = "its tile tags are incomplete";
      else if (const tiff::Entry* list = d.find(51009); list && !polynomialsInRange(reader, *list))
        fault = "a MapPolynomial of its opcode list leaves the range of the samples";
      return fault != nullptr;
    });
  } catch (...) {
    // Directories the tag reader cannot read are LibRaw's to refuse.
  }
  return fault;
}

bool tilesMatchGrid(const std::string& path, const TileGrid& grid) {
  if (grid.tileWidth == 0 || grid.tileLength == 0 || grid.frameWidth == 0 || grid.frameHeight == 0) return false;
  const uint64_t across = (uint64_t(grid.frameWidth) + grid.tileWidth - 1) / grid.tileWidth;
  const uint64_t down = (uint64_t(grid.frameHeight) + grid.tileLength - 1) / grid.tileLength;
  const uint64_t tileSamples = uint64_t(grid.tileWidth) * grid.tileLength;
  if (across * down > kMostCheckedTiles) return false;
  bool matches = false;
  try {
    const tiff::FileSource file(path);
    const tiff::Reader reader(file);
    forEachDirectory(reader, [&](const tiff::Directory& d) {
      if (!dataStartsAt(reader, d, 324, 325, grid.tableOffset)) return false;
      const tiff::Entry& offsets = *d.find(324);
      const tiff::Entry& counts = *d.find(325);
      if (offsets.count != across * down || counts.count != offsets.count) return true;
      for (uint32_t i = 0; i < offsets.count; ++i) {
        const uint64_t at = reader.unsignedAt(offsets, i), bytes = reader.unsignedAt(counts, i);
        // A tile cut off by the end of the file is the loader's to report as damaged.
        if (at == 0 || bytes == 0 || at >= file.size()) return true;
        const std::optional<uint64_t> samples =
            losslessJpegSamples(file, at, std::min<uint64_t>(bytes, file.size() - at), grid.mosaic);
        if (!samples || *samples != tileSamples) return true;
      }
      matches = true;
      return true;
    });
  } catch (...) {
    return false;
  }
  return matches;
}

const char* sensorDataFault(const LibRaw& raw) {
  const auto& color = raw.imgdata.color;
  const auto& sizes = raw.imgdata.sizes;
  const auto& data = raw.imgdata.rawdata;
  // A mosaic holds red, green and blue sites: a colour missing from its pattern has no site to
  // be interpolated from (LibRaw's 8 x 2 pattern code, or its 6 x 6 one under code 9).
  if (const unsigned filters = raw.imgdata.idata.filters; filters > 1000 || filters == 9) {
    bool seen[4] = {false, false, false, false};
    for (int row = 0; row < (filters == 9 ? 6 : 8); ++row)
      for (int col = 0; col < (filters == 9 ? 6 : 2); ++col)
        seen[filters == 9 ? raw.imgdata.idata.xtrans[row][col] & 3
                          : filters >> (((row << 1 & 14) | (col & 1)) << 1) & 3] = true;
    if (!seen[0] || !seen[2] || !(seen[1] || seen[3])) return "its colour filter pattern lacks red, green or blue";
  }
  unsigned channelBlack = 0;
  for (int c = 0; c < 4; ++c) channelBlack = std::max<unsigned>(channelBlack, color.cblack[c]);
  // LibRaw keeps a DNG's black level pattern (BlackLevelRepeatDim) after the first six
  // entries until it develops: every site's black level holds its entry of the pattern.
  unsigned patternLow = 0, patternHigh = 0;
  const std::size_t patternSites = std::size_t(color.cblack[4]) * color.cblack[5];
  if (patternSites > 0 && patternSites <= sizeof color.cblack / sizeof color.cblack[0] - 6) {
    patternLow = patternHigh = color.cblack[6];
    for (std::size_t i = 1; i < patternSites; ++i) {
      patternLow = std::min<unsigned>(patternLow, color.cblack[6 + i]);
      patternHigh = std::max<unsigned>(patternHigh, color.cblack[6 + i]);
    }
  }
  if (uint64_t(color.maximum) <= uint64_t(color.black) + channelBlack + patternHigh)
    return "its white level is not above its black level";
  const unsigned black = color.black + patternLow;
  int channels = 0;
  const uint16_t* samples = nullptr;
  if (data.raw_image) {
    channels = 1, samples = data.raw_image;
  } else if (data.color4_image) {
    channels = 4, samples = data.color4_image[0];
  } else if (data.color3_image) {
    channels = 3, samples = data.color3_image[0];
  } else if (data.float_image || data.float3_image || data.float4_image) {
    return nullptr;
  } else {
    return "nothing was unpacked";
  }
  // The visible frame; the whole one when the margins say nothing sensible.
  const std::size_t pitch = sizes.raw_pitch / 2;
  int64_t top = sizes.top_margin, left = sizes.left_margin;
  int64_t rows = std::min<int64_t>(sizes.height, int64_t(sizes.raw_height) - top);
  int64_t cols = std::min<int64_t>(sizes.width, int64_t(sizes.raw_width) - left);
  if (rows <= 0 || cols <= 0) top = left = 0, rows = sizes.raw_height, cols = sizes.raw_width;
  if (rows <= 0 || cols <= 0 || pitch < std::size_t(cols) * std::size_t(channels)) return "nothing was unpacked";

  std::mutex merge;
  std::vector<uint8_t> columnHeld(std::size_t(cols), 0);
  int64_t emptyRows = 0;
  unsigned highest = 0;
  const int64_t bands = std::min<int64_t>(rows, 64);
  parallelFor(bands, [&](int64_t band) {
    std::vector<uint8_t> held(std::size_t(cols), 0);
    int64_t empty = 0;
    unsigned high = 0;
    for (int64_t r = band * rows / bands; r < (band + 1) * rows / bands; ++r) {
      const uint16_t* line = samples + std::size_t(r + top) * pitch + std::size_t(left) * std::size_t(channels);
      bool any = false;
      for (int64_t x = 0; x < cols; ++x) {
        unsigned v = line[x * channels];
        for (int c = 1; c < channels && c < 3; ++c) v = std::max<unsigned>(v, line[x * channels + c]);
        high = std::max(high, v);
        if (v > black) any = true, held[std::size_t(x)] = 1;
      }
      if (!any) ++empty;
    }
    std::lock_guard<std::mutex> lock(merge);
    emptyRows += empty;
    highest = std::max(highest, high);
    for (std::size_t x = 0; x < held.size(); ++x) columnHeld[x] |= held[x];
  });
  const int64_t emptyColumns = std::count(columnHeld.begin(), columnHeld.end(), uint8_t(0));
  const unsigned step = (color.maximum - black) / 256;
  if (highest <= black + step) return "every sample lies at the black level";
  if (emptyRows * 4 > rows || emptyColumns * 4 > cols) return "a part of the frame holds nothing";
  return nullptr;
}

bool processedImageBlack(const LibRaw& raw) {
  const auto* image = raw.imgdata.image;
  if (!image) return true;
  const int64_t sites = int64_t(raw.imgdata.sizes.iwidth) * raw.imgdata.sizes.iheight;
  constexpr unsigned kLit = 65535 / 256;
  std::atomic<bool> lit{false};
  parallelForRange(sites, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end && !lit.load(std::memory_order_relaxed); ++i)
      if (image[i][0] > kLit || image[i][1] > kLit || image[i][2] > kLit) lit = true;
  });
  return !lit;
}

bool colourMatrixBroken(LibRaw& raw) {
  constexpr float kLargest = 64.0f;
  if (raw.get_internal_data_pointer()->internal_output_params.raw_color) return false;
  const int colours = std::clamp(raw.imgdata.idata.colors, 1, 4);
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < colours; ++c) {
      const float v = raw.imgdata.color.rgb_cam[i][c];
      if (!(std::fabs(v) <= kLargest)) return true;
    }
  return false;
}

}  // namespace xkral
