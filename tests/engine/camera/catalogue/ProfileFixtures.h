#pragma once
// Packed camera-profile files for the catalogue tests: unpacked data "PCDM" with a few
// records, packed with a literal-only stream (flag bit, then the byte's 8 bits).
#include "engine/core/TextHelpers.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace profiletest {

class BitWriter {
public:
  void bits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (used_ == 0) out_.push_back(0);
      if (value >> i & 1) out_.back() |= uint8_t(0x80 >> used_);
      used_ = (used_ + 1) % 8;
    }
  }
  std::vector<uint8_t> take() { return out_; }

private:
  std::vector<uint8_t> out_;
  int used_ = 0;
};

inline std::vector<uint8_t> pack(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> file;
  for (int i = 0; i < 4; ++i) file.push_back(uint8_t(data.size() >> (8 * i)));
  file.push_back(0x00);  // flags: no literal table, default parameters
  BitWriter w;
  for (uint8_t b : data) {
    w.bits(1, 1);
    w.bits(b, 8);
  }
  const std::vector<uint8_t> stream = w.take();
  file.insert(file.end(), stream.begin(), stream.end());
  return file;
}

// Unpacked data with one temperature1 record (tag 10), which tells the files apart.
inline std::vector<uint8_t> profileData(double temperature1) {
  std::vector<uint8_t> d = {'P', 'C', 'D', 'M', 0, 0, 0, 0};
  const uint32_t next = uint32_t(d.size() + 4 + 1 + 8);
  for (int i = 0; i < 4; ++i) d.push_back(uint8_t(next >> (8 * i)));
  d.push_back(10);
  uint8_t bits[8];
  std::memcpy(bits, &temperature1, 8);
  d.insert(d.end(), bits, bits + 8);
  return d;
}

// A matrix record with 5 rows: the reader refuses it with the kit's matrix-size error.
inline std::vector<uint8_t> badMatrixData() {
  std::vector<uint8_t> d = {'P', 'C', 'D', 'M', 0, 0, 0, 0};
  const uint32_t next = uint32_t(d.size() + 4 + 1 + 8);
  for (int i = 0; i < 4; ++i) d.push_back(uint8_t(next >> (8 * i)));
  d.push_back(12);
  const uint32_t cols = 3, rows = 5;
  for (int i = 0; i < 4; ++i) d.push_back(uint8_t(cols >> (8 * i)));
  for (int i = 0; i < 4; ++i) d.push_back(uint8_t(rows >> (8 * i)));
  d.resize(d.size() + 15 * 8, 0);
  return d;
}

// The file name of a camera name: decimal name hash of its normalised form + ".fpmcp".
inline std::string fileNameFor(const std::string& normalisedName) {
  return xkral::hashToDecimal(xkral::profileNameHash(normalisedName)) + ".fpmcp";
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace profiletest
