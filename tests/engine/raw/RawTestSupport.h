#pragma once
// Fixtures for the reader and writer tests: small pictures of four flat quadrants written in
// any format Magick++ can write, raw file bytes, and a capture of the engine log.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/image/ImageData.h"

namespace rawtest {

/** sRGB 8-bit colours of the quadrants: top left, top right, bottom left, bottom right. */
extern const std::array<std::array<uint8_t, 3>, 4> kQuadrants;

/** Packed 8-bit RGB of a width × height picture made of the four quadrants. */
std::vector<uint8_t> quadrantPixels(int width, int height);

struct WriteOptions {
  int depth = 8;            // 8 or 16 bits a sample
  bool grey = false;        // written as a greyscale picture
  bool alpha = false;       // with a half-transparent alpha channel
  std::string iccProfile;   // embedded ICC profile bytes, none when empty
  int quality = 95;
};

/** Writes the quadrant picture as magick ("JPEG", "PNG", "TIFF", "BMP", "PSD", "JP2", "J2K",
 *  "HEIC") to path. */
void writeQuadrantFile(const std::string& path, const std::string& magick, int width, int height,
                       const WriteOptions& options = {});

std::string fileBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
/** Sets Exif.Image.<key> of an existing file through Exiv2. */
void setExifTag(const std::string& path, const std::string& key, const std::string& value);

/** An image pixel converted from its colour space to sRGB floats. */
xkral::PixelRGB<float> srgbPixel(const xkral::ImageRGB& image, int x, int y);
/** The centre of quadrant q of image, in sRGB 0 … 255. */
std::array<float, 3> quadrantCentre(const xkral::ImageRGB& image, int q);

/** Opens the engine log in a file of its own for the lifetime of the object. */
class LogCapture {
public:
  explicit LogCapture(const std::string& path);
  ~LogCapture();
  std::string text() const;
  /** The text written since the last call. */
  std::string takeNew();

private:
  std::string path_;
  std::size_t seen_ = 0;
};

}  // namespace rawtest
