// RAW files a byte edit away from the test data's sound ones, through the C interface as the
// program lists and opens them: the thumbnail call returns, and the open either fails or gives
// a picture and an export that are neither flat, black nor missing a part the sound file has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "RoadSupport.h"
#include "engine/api/Vexel.h"
#include "support/TestData.h"

namespace {

using road::OwnedHandle;

// One edit of a file's bytes: a little- or big-endian value of 1, 2, 4 or 8 bytes at an offset.
struct Edit {
  std::size_t at;
  uint64_t value;
  int bytes;
  bool bigEndian = false;
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint64_t doubleBits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// How a picture looks: flat (one value), its mean, the share of its pixels that are black.
struct Look {
  bool finite = true, flat = true;
  double mean = 0, blackShare = 0;
};

Look lookOf(const float* rgb, std::size_t pixels) {
  Look look;
  float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
  std::size_t black = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    const float* p = rgb + 3 * i;
    for (int c = 0; c < 3; ++c) {
      look.finite = look.finite && std::isfinite(p[c]);
      low = std::min(low, p[c]);
      high = std::max(high, p[c]);
      look.mean += p[c];
    }
    black += std::max({p[0], p[1], p[2]}) < 1.0f / 255;
  }
  look.flat = high - low < 1.0f / 255;
  look.mean /= 3.0 * double(pixels);
  look.blackShare = double(black) / double(pixels);
  return look;
}

// The small picture and the JPEG export of an opened file.
struct Shown {
  Look picture, exported;
};

Shown shownOf(ProcessorHandle handle, const std::string& source, const std::string& name) {
  Shown shown;
  const _Size_int size = Vexel_get_original_size(handle);
  const int width = 320, height = std::max(1, int(320.0 * size.height / std::max(1, size.width) + 0.5));
  Vexel_Img picture{};
  EXPECT_TRUE(Vexel_get_processed_img(handle, &picture, _Size_int{width, height}));
  if (picture.data) shown.picture = lookOf(picture.data, std::size_t(picture.width) * std::size_t(picture.height));
  Vexel_Img_free(&picture);
  const std::string target = road::scratch().file(name + ".jpg");
  const _ExportSettings request = road::request(source, target, 2, 8, width, height, 90, 0);
  EXPECT_TRUE(Vexel_img_export(handle, &request));
  int w = 0, h = 0;
  const std::vector<float> exported = road::decodeReference(target, w, h);
  EXPECT_FALSE(exported.empty()) << target;
  if (!exported.empty()) shown.exported = lookOf(exported.data(), std::size_t(w) * std::size_t(h));
  return shown;
}

void expectSound(const Look& look, const Look& sound, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_TRUE(look.finite);
  EXPECT_FALSE(look.flat);
  EXPECT_GT(look.mean, 2.0 / 255);
  EXPECT_LE(look.blackShare, sound.blackShare + 0.1) << "a part of the picture is missing";
}

// The first three crashed the engine; the others opened with a black or partial picture,
// except the Phase One header, which kept LibRaw seeking for hours.
TEST(RoadDamagedRaw, FixedMutantsEitherFailToOpenOrShowTheirPicture) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  road::initEngineOnce();
  std::vector<Edit> nanPolynomials;
  for (const std::size_t opcode : {134678u, 134762u, 134846u})
    nanPolynomials.push_back({opcode + 52, doubleBits(std::numeric_limits<double>::quiet_NaN()), 8, true});
  const struct {
    const char* name;
    const char* sound;  // the file edited; empty for a file made whole here
    std::vector<Edit> edits;
    bool opens;
  } cases[] = {
      // The thumbnail directory's Compression tag renamed: LibRaw takes the bitmap for planes.
      {"preview_renamed.kdc", "raw/a2tools_DC0008L.KDC", {{59, 0x25, 1}}, true},
      {"preview_renamed.nef", "raw/imageio_Nikon_uncompressed.nef", {{59, 0x25, 1}}, true},
      // A 2 x 2 pattern told it is 6 x 6: its 4 bytes read as 36.
      {"pattern_6x6.dng", "raw/imageio_Blackmagic.dng", {{188, 6, 2}, {190, 6, 2}}, false},
      // Tiles told they are 1088 rows long: a grid of 8 where the file holds 4.
      {"tile_length_1088.dng", "raw/imageio_Blackmagic.dng", {{152, 1088, 4}}, true},
      // DefaultCropOrigin renamed to a second DefaultCropSize: a crop of 16 x 8.
      {"crop_origin_renamed.dng", "raw/imageio_Blackmagic.dng", {{288, 0x20, 1}}, true},
      // A colour matrix that is finite and small but whose camera does not see white: its
      // second one's blue row made to sum below zero, its first one's green row the same. The
      // profile developed every colour black; the other illuminant's matrix stands in.
      {"colour_matrix_2_blind_blue.dng", "raw/imageio_Blackmagic.dng", {{8892, 0xffff1cdc, 4}}, true},
      {"colour_matrix_1_blind_green.dng", "raw/imageio_Blackmagic.dng", {{8780, 0xffc98714, 4}}, true},
      {"tile_offsets_0.dng", "raw/imageio_Blackmagic.dng", {{496, 0, 8}, {504, 0, 8}}, false},
      {"white_below_black.dng", "raw/imageio_Blackmagic.dng", {{284, 511, 2}}, false},
      // BlackLevel told it holds 51200 values: its 1 x 1 pattern is read from elsewhere.
      {"black_level_count.dng", "raw/imageio_Blackmagic.dng", {{268, 51200, 4}}, false},
      {"polynomials_nan.dng", "raw/photoprism_canon_eos_6d.dng", nanPolynomials, false},
      // The colour matrix's twelve signed rationals read as doubles.
      {"colour_matrix_doubles.kdc", "raw/a2tools_DC0008L.KDC", {{856, 12, 2, true}}, false},
      // The CFAPattern G R B G made B R 4 B: a colour LibRaw does not map, and no green site.
      {"pattern_without_green.kdc", "raw/a2tools_DC0008L.KDC", {{826, 0x02000402, 4, true}}, false},
      // The 8-bit film scan told it is twice as wide: half its rows lie past the end.
      {"scan_width_doubled.nef", "raw/imageio_Nikon_uncompressed.nef", {{9116, 1738, 4}}, false},
      // A Phase One header without its calibration directory, made whole.
      {"calibration_missing.iiq", "", {}, false},
  };
  std::map<std::string, Shown> soundShown;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    if (*c.sound) {
      const std::string sound = testsupport::testDataPath(c.sound);
      bytes = readAll(sound);
      ASSERT_FALSE(bytes.empty());
      for (const Edit& e : c.edits)
        for (int i = 0; i < e.bytes; ++i)
          bytes[e.at + std::size_t(i)] = char(e.value >> (8 * (e.bigEndian ? e.bytes - 1 - i : i)));
      if (c.opens && !soundShown.count(c.sound)) {
        OwnedHandle handle(sound);
        ASSERT_NE(handle.h, nullptr);
        soundShown[c.sound] = shownOf(handle.h, sound, std::string("sound_") + c.name);
      }
    } else {
      bytes.assign(128, '\0');
      const char header[] = "II*\0\0\0\0\0IIIICwaR\x0c\0\0\0";
      std::memcpy(&bytes[0], header, sizeof header - 1);
    }
    const std::string path = road::scratch().file(c.name);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

    Vexel_Img thumbnail = Vexel_get_Thumbnail(path.c_str());
    if (thumbnail.data) {
      const Look look = lookOf(thumbnail.data, std::size_t(thumbnail.width) * std::size_t(thumbnail.height));
      EXPECT_TRUE(look.finite);
      EXPECT_FALSE(look.flat);
    }
    Vexel_Img_free(&thumbnail);
    OwnedHandle handle(path);
    EXPECT_EQ(handle.h != nullptr, c.opens);
    if (!handle.h || !c.opens) continue;
    const Shown shown = shownOf(handle.h, path, c.name);
    const Shown& sound = soundShown[c.sound];
    expectSound(shown.picture, sound.picture, "processed picture");
    expectSound(shown.exported, sound.exported, "export");
  }
}

}  // namespace
