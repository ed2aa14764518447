#pragma once
// A minimal DNG writer for synthetic RAW files: a mosaic (RGGB, or any 2 x 2 or 6 x 6
// pattern) of 16-bit samples stored uncompressed, a colour matrix for D65, the camera
// neutral, white level, and optionally an embedded JPEG preview (the first directory, the raw
// data in a sub-directory).
#include <cstdint>
#include <algorithm>
#include <cmath>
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
  // The colour filter pattern, row-major (0 red, 1 green, 2 blue): 2 x 2 or 6 x 6.
  int cfaSide = 2;
  std::vector<uint8_t> cfaPattern = {0, 1, 1, 2};
  /** The colour of the filter over sensor site (x, y). */
  int colourAt(int x, int y) const { return cfaPattern[std::size_t((y % cfaSide) * cfaSide + x % cfaSide)]; }
};

/** An X-Trans pattern of 6 x 6 filters, as Fujifilm's sensors lay them out. */
inline std::vector<uint8_t> xtransPattern() {
  return {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
          1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};
}

/** The sensor data of a photo (sRGB floats 0 … 1, row-major RGB, w x h) under c's filter
 *  pattern and colour matrix: each site takes its filter's channel of the camera's response to
 *  the colour, white at 0.9 of full scale; sets c's size, neutral and mosaic. */
inline void mosaicOf(const std::vector<float>& srgb, int w, int h, DngContent& c) {
  c.width = w;
  c.height = h;
  const double toXyz[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
  const auto camera = [&](const double* xyz, double* out) {
    for (int i = 0; i < 3; ++i)
      out[i] = c.colorMatrix[3 * i] * xyz[0] + c.colorMatrix[3 * i + 1] * xyz[1] + c.colorMatrix[3 * i + 2] * xyz[2];
  };
  const double white[3] = {0.9505, 1.0, 1.089};
  double neutral[3];
  camera(white, neutral);
  const double top = std::max({neutral[0], neutral[1], neutral[2]});
  for (int i = 0; i < 3; ++i) c.neutral[i] = neutral[i] / top;
  c.mosaic.resize(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float* p = &srgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
      double linear[3], xyz[3], cam[3];
      for (int i = 0; i < 3; ++i)
        linear[i] = p[i] <= 0.04045f ? p[i] / 12.92 : std::pow((double(p[i]) + 0.055) / 1.055, 2.4);
      for (int i = 0; i < 3; ++i) xyz[i] = toXyz[3 * i] * linear[0] + toXyz[3 * i + 1] * linear[1] + toXyz[3 * i + 2] * linear[2];
      camera(xyz, cam);
      const double v = cam[c.colourAt(x, y)] / top;
      c.mosaic[std::size_t(y) * std::size_t(w) + std::size_t(x)] = uint16_t(std::clamp(v * 0.9, 0.0, 1.0) * 65535.0);
    }
}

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
      shorts(33421, {uint16_t(c.cfaSide), uint16_t(c.cfaSide)}), bytes(33422, c.cfaPattern),
      longs(50717, {uint32_t(c.whiteLevel)}),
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
