// The checks of a camera file before LibRaw decodes it.
#include "engine/io/RawFileChecks.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/camera/DngFileInfo.h"
#include "engine/camera/tiff/TiffReader.h"
#include "engine/core/Log.h"
#include "engine/io/PixelLimit.h"

namespace xkral {

namespace {

constexpr int kMaxDirectories = 64;  // of a file's chain and sub-directories together

// True when a strip or tile of the directory whose data (or whose offset table) starts at
// dataOffset runs past the end of the file.
bool directoryDataPastEnd(const tiff::Reader& reader, const tiff::Directory& d, uint64_t dataOffset,
                          uint64_t fileSize) {
  for (const auto& [offsetsTag, countsTag] : {std::pair<uint16_t, uint16_t>{273, 279}, {324, 325}}) {
    const tiff::Entry* offsets = d.find(offsetsTag);
    const tiff::Entry* counts = d.find(countsTag);
    if (!offsets || !counts || offsets->count == 0 || !tiff::Reader::isInteger(offsets->type) ||
        !tiff::Reader::isInteger(counts->type))
      continue;
    if (offsets->valueOffset != dataOffset && reader.unsignedAt(*offsets, 0) != dataOffset) continue;
    // Both counts are bounded by the file: the reader checked the values lie inside it.
    const uint32_t n = std::min(offsets->count, counts->count);
    for (uint32_t i = 0; i < n; ++i)
      if (uint64_t(reader.unsignedAt(*offsets, i)) + reader.unsignedAt(*counts, i) > fileSize) return true;
  }
  return false;
}

// The TIFF directories of a file (the chain and its sub-directories): does the one LibRaw
// reads the sensor data of run past the end? False for files that are no TIFF.
bool tiffSensorDataPastEnd(const std::string& path, uint64_t dataOffset, uint64_t fileSize) {
  try {
    const tiff::FileSource source(path);
    const tiff::Reader reader(source);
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
      if (directoryDataPastEnd(reader, d, dataOffset, fileSize)) return true;
      pending.push_back(d.next);
      if (const tiff::Entry* sub = d.find(330); sub && tiff::Reader::isInteger(sub->type))
        for (uint32_t i = 0; i < sub->count && i < uint32_t(kMaxDirectories); ++i)
          pending.push_back(reader.unsignedAt(*sub, i));
    }
  } catch (...) {
  }
  return false;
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
                       (offset > 0 && tiffSensorDataPastEnd(path, uint64_t(offset), bytes));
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

}  // namespace xkral
