#include "RawTestSupport.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <Magick++.h>
#include <exiv2/exiv2.hpp>

#include "engine/image/ColourManagement.h"
#include "engine/core/Log.h"
#include "engine/io/MagickSetup.h"

namespace rawtest {

const std::array<std::array<uint8_t, 3>, 4> kQuadrants = {{{200, 40, 40}, {40, 180, 60}, {50, 70, 210}, {230, 220, 90}}};

std::vector<uint8_t> quadrantPixels(int width, int height) {
  std::vector<uint8_t> pixels(std::size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int q = (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
      for (int c = 0; c < 3; ++c) pixels[(std::size_t(y) * width + x) * 3 + c] = kQuadrants[q][c];
    }
  }
  return pixels;
}

void writeQuadrantFile(const std::string& path, const std::string& magick, int width, int height,
                       const WriteOptions& options) {
  xkral::ensureMagick();
  const std::vector<uint8_t> rgb = quadrantPixels(width, height);
  Magick::Image image;
  if (options.alpha) {
    std::vector<uint8_t> rgba;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
      rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], uint8_t(i / 3 % 2 ? 255 : 128)});
    }
    image.read(std::size_t(width), std::size_t(height), "RGBA", Magick::CharPixel, rgba.data());
  } else if (options.depth == 16) {
    // Samples that do not fit 8 bits, so that no encoder stores them in 8.
    std::vector<uint16_t> words(rgb.size());
    for (std::size_t i = 0; i < rgb.size(); ++i) words[i] = uint16_t(rgb[i] * 257 + (rgb[i] < 128 ? 77 : -77));
    image.read(std::size_t(width), std::size_t(height), "RGB", Magick::ShortPixel, words.data());
  } else {
    image.read(std::size_t(width), std::size_t(height), "RGB", Magick::CharPixel, rgb.data());
  }
  if (options.grey) image.type(Magick::GrayscaleType);
  image.depth(std::size_t(options.depth));
  image.quality(std::size_t(options.quality));
  if (!options.iccProfile.empty())
    image.iccColorProfile(Magick::Blob(options.iccProfile.data(), options.iccProfile.size()));
  image.magick(magick);
  Magick::Blob blob;
  image.write(&blob);
  writeBytes(path, std::string(static_cast<const char*>(blob.data()), blob.length()));
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void setExifTag(const std::string& path, const std::string& key, const std::string& value) {
  auto image = Exiv2::ImageFactory::open(path);
  image->readMetadata();
  Exiv2::ExifData& exif = image->exifData();
  if (key == "Orientation") {
    exif["Exif.Image.Orientation"] = uint16_t(std::stoi(value));
  } else {
    exif["Exif.Image." + key] = value;
  }
  image->writeMetadata();
}

xkral::PixelRGB<float> srgbPixel(const xkral::ImageRGB& image, int x, int y) {
  const xkral::PixelRGB<float> p = image.at(x, y);
  xkral::PixelRGB<float> out{};
  if (image.colourSpace == xkral::kColourSpaceSRGB) return p;
  if (!xkral::convertColorSpace(&p.r, &out.r, image.colourSpace, xkral::kColourSpaceSRGB, _Size_int{1, 1}))
    throw std::runtime_error("no conversion to sRGB");
  return out;
}

std::array<float, 3> quadrantCentre(const xkral::ImageRGB& image, int q) {
  const int x = (q % 2 ? 3 : 1) * image.width / 4;
  const int y = (q / 2 ? 3 : 1) * image.height / 4;
  const xkral::PixelRGB<float> p = srgbPixel(image, x, y);
  return {p.r * 255.0f, p.g * 255.0f, p.b * 255.0f};
}

LogCapture::LogCapture(const std::string& path) : path_(path) { xkral::log::open(path); }

LogCapture::~LogCapture() { xkral::log::close(); }

std::string LogCapture::text() const { return fileBytes(path_); }

std::string LogCapture::takeNew() {
  const std::string all = text();
  const std::string fresh = all.size() > seen_ ? all.substr(seen_) : std::string();
  seen_ = all.size();
  return fresh;
}

}  // namespace rawtest
