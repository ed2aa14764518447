// LibRaw data into the rasters.
#include "engine/raw/LibRawCopy.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/camera/profile/CameraToneCurves.h"
#include "engine/camera/tiff/TiffReader.h"
#include "engine/filters/ToneCurve.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/Log.h"
#include "engine/raw/PixelLimit.h"

namespace xkral {

namespace {
constexpr float kInv65535 = 1.52590219e-05f;

template <class Write>
void forEachSource(int flip, int32_t W, int32_t H, const Write& write) {
  parallelFor(H, [&](int64_t r) {
    const int32_t row = int32_t(r);
    for (int32_t col = 0; col < W; ++col) write(std::size_t(row) * W + col, flippedIndex(flip, W, H, row, col), row, col);
  });
}

inline int mod(int64_t a, int m) { return int(((a % m) + m) % m); }
}  // namespace

std::size_t flippedIndex(int flip, int32_t W, int32_t H, int32_t row, int32_t col) {
  switch (flip) {
    case 3: return std::size_t(H - 1 - row) * W + std::size_t(W - 1 - col);
    case 5: return std::size_t(W - 1 - col) * H + std::size_t(row);
    case 6: return std::size_t(col) * H + std::size_t(H - 1 - row);
    default: return std::size_t(row) * W + std::size_t(col);
  }
}

void copyCfaPlane(int flip, int32_t W, int32_t H, LibRaw& raw, uint16_t* destination) {
  const auto* image = raw.imgdata.image;
  forEachSource(flip, W, H, [&](std::size_t source, std::size_t target, int32_t row, int32_t col) {
    destination[target] = image[source][raw.fcol(row, col) & 3];
  });
}

void copyRgbPlane(int flip, int32_t W, int32_t H, const LibRaw& raw, PixelRGB<float>* destination) {
  const auto* image = raw.imgdata.image;
  forEachSource(flip, W, H, [&](std::size_t source, std::size_t target, int32_t, int32_t) {
    destination[target] = {image[source][0] * kInv65535, image[source][1] * kInv65535, image[source][2] * kInv65535};
  });
}

void copyProcessedRgb(int flip, int32_t W, int32_t H, const LibRaw& raw, PixelRGB<float>* destination) {
  const auto* image = raw.imgdata.image;
  const grfx::curve_ext_t& encode = linearToSrgbCurve();
  defaultToneCurveAt(0.5f);  // built before the loop: its first use builds under a lock
  forEachSource(flip, W, H, [&](std::size_t source, std::size_t target, int32_t, int32_t) {
    auto channel = [&](int c) { return encode.evaluate(defaultToneCurveAt(image[source][c] / 65535.0f)); };
    destination[target] = {channel(0), channel(1), channel(2)};
  });
}

void copyProcessedGrey(int flip, int32_t W, int32_t H, const LibRaw& raw, PixelRGB<float>* destination) {
  const auto* image = raw.imgdata.image;
  const grfx::curve_ext_t& encode = linearToSrgbCurve();
  forEachSource(flip, W, H, [&](std::size_t source, std::size_t target, int32_t, int32_t) {
    const float x = encode.evaluate(image[source][0] / 65535.0f);
    destination[target] = {x, x, x};
  });
}

void rotateBayerPattern(int flip, int32_t W, int32_t H, const std::array<int, 4>& in, std::array<int, 4>& out) {
  auto at = [&](int r, int c) { return in[std::size_t(r * 2 + c)]; };
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      int v;
      switch (flip) {
        case 3: v = at(mod(H - 1 - y, 2), mod(W - 1 - x, 2)); break;
        case 5: v = at(x, mod(W - 1 - y, 2)); break;
        case 6: v = at(mod(H - 1 - x, 2), y); break;
        default: v = at(y, x); break;
      }
      out[std::size_t(y * 2 + x)] = v;
    }
}

void rotateXTransPattern(int flip, int32_t W, int32_t H, std::array<uint8_t, 36>& out, const LibRaw& raw) {
  const auto& xtrans = raw.imgdata.idata.xtrans;
  auto at = [&](int r, int c) { return uint8_t(xtrans[r][c] & 3); };
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      uint8_t v;
      switch (flip) {
        case 3: v = at(mod(H - 1 - y, 6), mod(W - 1 - x, 6)); break;
        case 5: v = at(x, mod(W - 1 - y, 6)); break;
        case 6: v = at(mod(H - 1 - x, 6), y); break;
        default: v = at(y, x); break;
      }
      out[std::size_t(y * 6 + x)] = v;
    }
}

void readCameraMultipliers(std::array<float, 4>& out, const LibRaw& raw) {
  for (int i = 0; i < 4; ++i) out[std::size_t(i)] = raw.imgdata.color.cam_mul[i];
  if (out[0] <= kInv65535 || out[1] <= kInv65535 || out[2] <= kInv65535)
    for (int i = 0; i < 4; ++i) out[std::size_t(i)] = raw.imgdata.color.pre_mul[i];
  float m = out[0];
  for (int i = 1; i < 4; ++i) m = std::max(m, out[std::size_t(i)]);
  if (!(m > 0)) {
    out = {{1.0f, 1.0f, 1.0f, 1.0f}};
    return;
  }
  for (float& v : out) v *= 1.0f / m;
  // A camera that records no second green (0) keeps it equal to the first.
  if (!(out[3] > 0)) out[3] = out[1];
}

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

int librawProgressCallback(void* userData, enum LibRaw_progress, int, int) {
  return userData ? *static_cast<const unsigned char*>(userData) : 0;
}

void floatRgbTo16(const float* in, uint16_t* out, std::size_t n) {
  const std::size_t count = n * 3;
  for (std::size_t i = 0; i < count; ++i) out[i] = uint16_t(int64_t(in[i] * 65535.0f));
}

}  // namespace xkral
