#pragma once
// A small little-endian TIFF writer for test DNG files: IFD 0 and optionally one
// sub-directory (the raw image), each a sorted set of tags. No image data is written.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tifftest {

struct Field {
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> bytes;
};

class Ifd {
public:
  Ifd& raw(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> bytes) {
    fields[tag] = Field{type, count, std::move(bytes)};
    return *this;
  }
  Ifd& bytes(uint16_t tag, std::vector<uint8_t> v) { return raw(tag, 1, uint32_t(v.size()), v); }
  Ifd& shorts(uint16_t tag, std::vector<uint16_t> v) {
    std::vector<uint8_t> b;
    for (uint16_t x : v) put(b, x, 2);
    return raw(tag, 3, uint32_t(v.size()), b);
  }
  Ifd& longs(uint16_t tag, std::vector<uint32_t> v) {
    std::vector<uint8_t> b;
    for (uint32_t x : v) put(b, x, 4);
    return raw(tag, 4, uint32_t(v.size()), b);
  }
  Ifd& rationals(uint16_t tag, std::vector<std::pair<uint32_t, uint32_t>> v) {
    std::vector<uint8_t> b;
    for (auto [n, d] : v) { put(b, n, 4); put(b, d, 4); }
    return raw(tag, 5, uint32_t(v.size()), b);
  }
  Ifd& srationals(uint16_t tag, std::vector<std::pair<int32_t, int32_t>> v) {
    std::vector<uint8_t> b;
    for (auto [n, d] : v) { put(b, uint32_t(n), 4); put(b, uint32_t(d), 4); }
    return raw(tag, 10, uint32_t(v.size()), b);
  }
  // Values as signed rationals over 10000 (matrix entries).
  Ifd& matrix(uint16_t tag, std::vector<double> v) {
    std::vector<std::pair<int32_t, int32_t>> r;
    for (double x : v) r.emplace_back(int32_t(std::lround(x * 10000)), 10000);
    return srationals(tag, r);
  }
  Ifd& floats(uint16_t tag, std::vector<float> v) {
    std::vector<uint8_t> b;
    for (float f : v) { uint32_t bits; std::memcpy(&bits, &f, 4); put(b, bits, 4); }
    return raw(tag, 11, uint32_t(v.size()), b);
  }
  Ifd& erase(uint16_t tag) { fields.erase(tag); return *this; }

  std::map<uint16_t, Field> fields;

  static void put(std::vector<uint8_t>& b, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
};

// Header, IFD 0 with its data, then the sub-directory (pointed to by tag 330) with its data.
inline std::vector<uint8_t> writeTiff(Ifd ifd0, const Ifd* sub = nullptr) {
  auto ifdSize = [](const Ifd& d) {
    size_t n = 2 + 12 * d.fields.size() + 4;
    for (const auto& [tag, f] : d.fields)
      if (f.bytes.size() > 4) n += (f.bytes.size() + 1) & ~size_t(1);
    return n;
  };
  if (sub) ifd0.longs(330, {0});  // placeholder, sized now, filled below
  const uint32_t subOffset = uint32_t(8 + ifdSize(ifd0));
  if (sub) ifd0.longs(330, {subOffset});

  std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto emit = [&out](const Ifd& d, uint32_t at) {
    std::vector<uint8_t> data;
    uint32_t dataAt = uint32_t(at + 2 + 12 * d.fields.size() + 4);
    Ifd::put(out, d.fields.size(), 2);
    for (const auto& [tag, f] : d.fields) {
      Ifd::put(out, tag, 2);
      Ifd::put(out, f.type, 2);
      Ifd::put(out, f.count, 4);
      if (f.bytes.size() <= 4) {
        std::vector<uint8_t> v = f.bytes;
        v.resize(4, 0);
        out.insert(out.end(), v.begin(), v.end());
      } else {
        Ifd::put(out, dataAt + data.size(), 4);
        data.insert(data.end(), f.bytes.begin(), f.bytes.end());
        if (data.size() % 2) data.push_back(0);
      }
    }
    Ifd::put(out, 0, 4);  // no next directory
    out.insert(out.end(), data.begin(), data.end());
  };
  emit(ifd0, 8);
  if (sub) emit(*sub, subOffset);
  return out;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace tifftest
