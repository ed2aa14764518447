#pragma once
// Test DNG files: a preview IFD 0 with the camera profile and a CFA raw image in a
// sub-directory, with the knobs the tests turn.
#include "TiffWriter.h"

#include <optional>

namespace dngtest {

using tifftest::Ifd;

// D65-ish and A-ish colour matrices (XYZ to camera) and forward matrices.
inline const std::vector<double> kColorMatrixA = {0.9, -0.3, -0.1, -0.4, 1.3, 0.1, -0.1, 0.2, 0.6};
inline const std::vector<double> kColorMatrixB = {0.7, -0.2, -0.05, -0.5, 1.4, 0.15, -0.1, 0.25, 0.7};
inline const std::vector<double> kForwardA = {0.6, 0.3, 0.1, 0.25, 0.7, 0.05, 0.05, 0.0, 0.75};
inline const std::vector<double> kForwardB = {0.7, 0.2, 0.1, 0.3, 0.65, 0.05, 0.0, 0.1, 0.7};

struct DngSpec {
  uint16_t illuminant1 = 21;
  uint16_t illuminant2 = 17;
  bool colorMatrix2 = true;
  bool forwardMatrices = true;
  bool hueSatMaps = true;  // 6 x 3 x 1 maps: map 1 entries have hue shift mapHue1, map 2 hue shift 2
  float mapHue1 = 1.0f;
  bool withProfile = true; // ColorMatrix1 present
  bool dngVersion = true;
  uint32_t width = 6016, height = 4016;
  std::optional<std::vector<std::pair<uint32_t, uint32_t>>> cropOrigin, cropSize;  // rationals
  std::optional<std::vector<uint32_t>> activeArea;  // top, left, bottom, right
};

inline std::vector<float> mapData(uint32_t entries, float hue) {
  std::vector<float> v;
  for (uint32_t i = 0; i < entries; ++i) { v.push_back(hue); v.push_back(1.0f + 0.01f * i); v.push_back(1.0f); }
  return v;
}

inline std::vector<uint8_t> makeDng(const DngSpec& s) {
  Ifd ifd0;
  ifd0.longs(254, {1}).longs(256, {256}).longs(257, {170}).shorts(262, {2}).shorts(277, {3});
  if (s.dngVersion) ifd0.bytes(50706, {1, 4, 0, 0}).bytes(50707, {1, 1, 0, 0});
  if (s.withProfile) {
    ifd0.matrix(50721, kColorMatrixA).shorts(50778, {s.illuminant1});
    if (s.colorMatrix2) ifd0.matrix(50722, kColorMatrixB).shorts(50779, {s.illuminant2});
    if (s.forwardMatrices) ifd0.matrix(50964, kForwardA).matrix(50965, kForwardB);
    if (s.hueSatMaps)
      ifd0.longs(50937, {6, 3, 1}).floats(50938, mapData(18, s.mapHue1)).floats(50939, mapData(18, 2.0f));
  }
  Ifd raw;
  raw.longs(254, {0}).longs(256, {s.width}).longs(257, {s.height}).shorts(262, {32803}).shorts(277, {1});
  if (s.cropOrigin) raw.rationals(50719, *s.cropOrigin);
  if (s.cropSize) raw.rationals(50720, *s.cropSize);
  if (s.activeArea) raw.longs(50829, *s.activeArea);
  return tifftest::writeTiff(ifd0, &raw);
}

}  // namespace dngtest
