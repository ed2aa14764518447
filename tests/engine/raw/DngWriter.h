#pragma once
// A minimal DNG writer for synthetic RAW files: an RGGB mosaic of 16-bit samples stored
// uncompressed, a colour matrix for D65, the camera neutral, white level, and optionally an
// embedded JPEG preview (the first directory, the raw data in a sub-directory).
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace rawtest {

struct DngContent {
  int width = 0;
  int height = 0;
  std::vector<uint16_t> mosaic;  // RGGB, row-major
  double colorMatrix[9] = {0.75, -0.15, -0.10, -0.35, 1.20, 0.15, -0.05, 0.15, 0.60};  // XYZ to camera
  double neutral[3] = {0.5, 1.0, 0.7};  // camera response to white
  int whiteLevel = 65535;
  std::string make = "Lumaris";
  std::string model = "Synthetic";
  std::string previewJpeg;  // empty: no preview
  int previewWidth = 0;
  int previewHeight = 0;
  int orientation = 1;  // the TIFF orientation of the picture
  std::vector<uint16_t> blackLevel;  // none, one for all samples, or four for the 2 x 2 cell
  std::vector<uint16_t> linearization;  // none, or the table stored samples are looked up in
};

namespace dngdetail {
struct Entry {
  uint16_t tag, type;
  uint32_t count;
  std::string data;  // the value bytes
};
inline std::string u16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
inline std::string u32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline Entry shorts(uint16_t tag, std::vector<uint16_t> v) {
  std::string d;
  for (uint16_t x : v) d += u16(x);
  return {tag, 3, uint32_t(v.size()), d};
}
inline Entry longs(uint16_t tag, std::vector<uint32_t> v) {
  std::string d;
  for (uint32_t x : v) d += u32(x);
  return {tag, 4, uint32_t(v.size()), d};
}
inline Entry bytes(uint16_t tag, std::vector<uint8_t> v) { return {tag, 1, uint32_t(v.size()), std::string(v.begin(), v.end())}; }
inline Entry text(uint16_t tag, const std::string& s) { return {tag, 2, uint32_t(s.size() + 1), s + '\0'}; }
inline Entry rationals(uint16_t tag, const double* v, int n, bool isSigned) {
  std::string d;
  for (int i = 0; i < n; ++i) {
    const int32_t num = int32_t(v[i] * 10000.0);
    d += u32(uint32_t(num)) + u32(10000);
  }
  return {tag, uint16_t(isSigned ? 10 : 5), uint32_t(n), d};
}
// Writes one directory at the end of file (word aligned); returns its offset. Values over 4
// bytes follow the directory. nextOffset is written as given.
inline uint32_t writeIfd(std::string& file, std::vector<Entry> entries, uint32_t nextOffset) {
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  if (file.size() % 2) file += '\0';
  const uint32_t at = uint32_t(file.size());
  uint32_t extra = at + 2 + uint32_t(entries.size()) * 12 + 4;
  std::string dir = u16(uint16_t(entries.size())), tail;
  for (const Entry& e : entries) {
    dir += u16(e.tag) + u16(e.type) + u32(e.count);
    if (e.data.size() <= 4) {
      dir += e.data + std::string(4 - e.data.size(), '\0');
    } else {
      dir += u32(extra + uint32_t(tail.size()));
      tail += e.data;
      if (tail.size() % 2) tail += '\0';
    }
  }
  dir += u32(nextOffset);
  file += dir + tail;
  return at;
}
}  // namespace dngdetail

/** Writes content as a DNG file at path. */
inline void writeDng(const std::string& path, const DngContent& c) {
  using namespace dngdetail;
  std::string file = "II" + u16(42) + u32(0);
  const uint32_t rawData = uint32_t(file.size());
  file.append(reinterpret_cast<const char*>(c.mosaic.data()), c.mosaic.size() * 2);
  uint32_t previewData = 0;
  if (!c.previewJpeg.empty()) {
    if (file.size() % 2) file += '\0';
    previewData = uint32_t(file.size());
    file += c.previewJpeg;
  }
  std::vector<Entry> raw = {
      longs(254, {0}), longs(256, {uint32_t(c.width)}), longs(257, {uint32_t(c.height)}), shorts(258, {16}),
      shorts(259, {1}), shorts(262, {32803}), longs(273, {rawData}), shorts(277, {1}),
      longs(278, {uint32_t(c.height)}), longs(279, {uint32_t(c.mosaic.size() * 2)}), shorts(284, {1}),
      shorts(33421, {2, 2}), bytes(33422, {0, 1, 1, 2}), longs(50717, {uint32_t(c.whiteLevel)}),
  };
  if (c.blackLevel.size() == 4) raw.push_back(shorts(50713, {2, 2}));
  if (!c.blackLevel.empty()) raw.push_back(shorts(50714, c.blackLevel));
  if (!c.linearization.empty()) raw.push_back(shorts(50712, c.linearization));
  std::vector<Entry> main = {
      text(271, c.make), text(272, c.model), bytes(50706, {1, 4, 0, 0}), text(50708, c.make + " " + c.model),
      rationals(50721, c.colorMatrix, 9, true), rationals(50728, c.neutral, 3, false), shorts(50778, {21}),
  };
  if (c.orientation != 1) main.push_back(shorts(274, {uint16_t(c.orientation)}));
  if (c.previewJpeg.empty()) {
    for (Entry& e : raw) main.push_back(e);
    const uint32_t at = writeIfd(file, main, 0);
    std::memcpy(&file[4], &at, 4);
  } else {
    const uint32_t sub = writeIfd(file, raw, 0);
    std::vector<Entry> preview = {
        longs(254, {1}), longs(256, {uint32_t(c.previewWidth)}), longs(257, {uint32_t(c.previewHeight)}),
        shorts(258, {8, 8, 8}), shorts(259, {7}), shorts(262, {6}), longs(273, {previewData}), shorts(277, {3}),
        longs(278, {uint32_t(c.previewHeight)}), longs(279, {uint32_t(c.previewJpeg.size())}), longs(330, {sub}),
    };
    for (Entry& e : preview) main.push_back(e);
    const uint32_t at = writeIfd(file, main, 0);
    std::memcpy(&file[4], &at, 4);
  }
  std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
}

}  // namespace rawtest
