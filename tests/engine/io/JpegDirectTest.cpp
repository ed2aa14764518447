// The direct JPEG decode gives the general decoder's pixels bit for bit, or leaves the file to
// it: every orientation, progressive and subsampled files, profiles, real photos.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include <Magick++.h>

#include "engine/raw/RawTestSupport.h"
#include "engine/image/ColourManagement.h"
#include "engine/io/ImageStatus.h"
#include "engine/io/JpegDirect.h"
#include "engine/io/MagickSetup.h"
#include "JpegTestSupport.h"
#include "support/TestData.h"

namespace xkral {
namespace {

using jpegtest::opened;

// Writes JPEG files into a scratch folder, opens each with the direct path off and then on, and
// compares the two results. opened() sets a process-wide switch for one call and turns the direct
// path back on afterwards. decodeJpegDirect is also called by itself, because equal pictures from
// the reader do not tell which decoder made them. Pixels are compared as raw bytes, so a
// difference in the last bit of one float is a mismatch.
bool samePixels(const ImageRGB& a, const ImageRGB& b) {
  return a.width == b.width && a.height == b.height && a.colourSpace == b.colourSpace &&
         std::memcmp(a.data, b.data, std::size_t(a.pixelCount()) * sizeof(PixelRGB<float>)) == 0;
}

// Noise, so that a pixel in the wrong place or a different rounding shows.
void writeNoiseJpeg(const std::string& path, int w, int h, const std::string& sampling, bool progressive,
                    const std::string& profile = {}, bool cmyk = false) {
  ensureMagick();
  // The fixed seed gives the same noise on every run, so a failing case can be repeated.
  std::mt19937 rng(11);
  std::vector<uint8_t> px(std::size_t(w) * std::size_t(h) * 3);
  for (auto& v : px) v = uint8_t(rng() & 0xFF);
  Magick::Image image(std::size_t(w), std::size_t(h), "RGB", Magick::CharPixel, px.data());
  image.quality(90);
  // 2x2 halves the chroma in both directions, 2x1 only across, and 1x1 keeps it full.
  image.defineValue("jpeg", "sampling-factor", sampling);
  // A plane interlace is how ImageMagick's JPEG writer is asked for a progressive file.
  if (progressive) image.interlaceType(Magick::PlaneInterlace);
  if (!profile.empty()) image.iccColorProfile(Magick::Blob(profile.data(), profile.size()));
  if (cmyk) image.colorSpace(Magick::CMYKColorspace);
  image.magick("JPEG");
  image.write(path);
}

// Smooth shades: far fewer colours than pixels, as in a photo, with a few sharp edges.
void writeSmoothJpeg(const std::string& path, int w, int h) {
  ensureMagick();
  std::vector<uint8_t> px(std::size_t(w) * std::size_t(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
      // Stays below 255: with w at 300, the last column 299 gives 254.
      p[0] = uint8_t(x * 255 / w);
      p[1] = uint8_t(y * 255 / h);
      // Cells of 40 by 30 pixels alternate: x 45, y 10 gives 1 + 0, odd, so 200; x 45, y 35 gives
      // 1 + 1, even, so 40.
      p[2] = uint8_t((x / 40 + y / 30) % 2 ? 200 : 40);
    }
  Magick::Image image(std::size_t(w), std::size_t(h), "RGB", Magick::CharPixel, px.data());
  image.quality(90);
  image.magick("JPEG");
  image.write(path);
}

std::string builtinProfile(int32_t id) {
  const IccProfileBytes p = builtinProfileForColorSpace(id);
  return std::string(reinterpret_cast<const char*>(p.data), p.size);
}

TEST(JpegDirect, SamePixelsAsTheGeneralDecoderOrLeftToIt) {
  testsupport::ScratchDir dir("jpegdirect");
  struct Case {
    std::string name;
    // Whether decodeJpegDirect must return a picture itself rather than null.
    bool taken;
  };
  std::vector<Case> cases;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const std::string path = dir.file("o" + std::to_string(orientation) + ".jpg");
    // Neither side is a multiple of the 16-pixel blocks of 2x2 sampling: 61 leaves 13 columns and
    // 37 leaves 5 rows, so the right and bottom blocks are partly filled.
    writeNoiseJpeg(path, 61, 37, "2x2", false);
    rawtest::setExifTag(path, "Orientation", std::to_string(orientation));
    cases.push_back({path, true});
    // Larger than one tile of 64 rows by 256 columns either way up, with partial tiles.
    const std::string large = dir.file("large" + std::to_string(orientation) + ".jpg");
    // Upright, the tiles at the edges hold 44 columns and 34 rows; on its side (orientations 5 to
    // 8) they hold 34 columns and 44 rows.
    writeNoiseJpeg(large, 300, 290, "2x2", false);
    rawtest::setExifTag(large, "Orientation", std::to_string(orientation));
    cases.push_back({large, true});
    const std::string smooth = dir.file("smooth" + std::to_string(orientation) + ".jpg");
    writeSmoothJpeg(smooth, 300, 290);
    rawtest::setExifTag(smooth, "Orientation", std::to_string(orientation));
    cases.push_back({smooth, true});
  }
  writeNoiseJpeg(dir.file("progressive.jpg"), 53, 29, "2x1", true);
  cases.push_back({dir.file("progressive.jpg"), true});
  writeNoiseJpeg(dir.file("full-chroma.jpg"), 40, 40, "1x1", false);
  cases.push_back({dir.file("full-chroma.jpg"), true});
  writeNoiseJpeg(dir.file("adobe.jpg"), 33, 21, "2x2", false, builtinProfile(kColourSpaceAdobeRGB1998));
  cases.push_back({dir.file("adobe.jpg"), true});
  // Four-channel files are the case the direct decoder declines; the reader must still give the
  // same pixels with the switch on.
  writeNoiseJpeg(dir.file("cmyk.jpg"), 24, 16, "1x1", false, {}, true);
  cases.push_back({dir.file("cmyk.jpg"), false});
  if (testsupport::haveTestData())
    for (const char* name : {"nofaces/exiv2-bug2565.jpg", "nofaces/exiv2-bug922.jpg", "nofaces/opencv_building.jpg",
                             "faces/fr_obama.jpg", "faces/dlib_2008_002506.jpg"})
      cases.push_back({testsupport::testDataPath(name), true});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t status = 0;
    const ImageRGBPtr general = opened(c.name, false, &status);
    const ImageRGBPtr direct = opened(c.name, true);
    // A file the general path cannot open must give no picture on the direct path either, and
    // there is nothing further to compare.
    if (!general) {
      EXPECT_EQ(direct, nullptr);
      continue;
    }
    ASSERT_NE(direct, nullptr);
    EXPECT_TRUE(samePixels(*general, *direct));
    // Orientation 1 is passed whatever the file's tag says, since only null or not null counts
    // here; the pixels were compared above.
    const bool taken = decodeJpegDirect(rawtest::fileBytes(c.name), 1, true, kColourSpaceSRGB) != nullptr;
    EXPECT_EQ(taken, c.taken);
  }
}

TEST(JpegDirect, DamagedFilesAreLeftToTheGeneralDecoder) {
  testsupport::ScratchDir dir("jpegdamaged");
  const std::string whole = dir.file("whole.jpg");
  writeNoiseJpeg(whole, 64, 64, "2x2", false);
  const std::string bytes = rawtest::fileBytes(whole);
  // Cuts in the middle of the picture data, near the start, and one byte after the start-of-image
  // marker.
  for (const std::size_t keep : {bytes.size() / 2, std::size_t(200), std::size_t(3)}) {
    SCOPED_TRACE(keep);
    const std::string cut = bytes.substr(0, keep);
    EXPECT_EQ(decodeJpegDirect(cut, 1, true, kColourSpaceSRGB), nullptr);
    const std::string path = dir.file("cut.jpg");
    rawtest::writeBytes(path, cut);
    int64_t general = 0, direct = 0;
    opened(path, false, &general);
    opened(path, true, &direct);
    // The reader must report the same failure whichever path it tried first.
    EXPECT_EQ(direct, general);
    EXPECT_NE(direct, kImageOk);
  }
  // Exif the metadata reader could not read might turn the picture: not taken.
  rawtest::setExifTag(whole, "Orientation", "6");
  EXPECT_EQ(decodeJpegDirect(rawtest::fileBytes(whole), 1, false, kColourSpaceSRGB), nullptr);
  // The same bytes are taken once the orientation is given and the flag says the metadata was
  // read.
  EXPECT_NE(decodeJpegDirect(rawtest::fileBytes(whole), 6, true, kColourSpaceSRGB), nullptr);
}

}  // namespace
}  // namespace xkral
