// The direct JPEG decode: libjpeg's scanlines, then one parallel pass that turns, widens and
// converts them through Little CMS, chunk by chunk.
#include "engine/io/JpegDirect.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <emmintrin.h>
#include <jpeglib.h>
#include <lcms2.h>

#include "engine/image/ColourManagement.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/EngineError.h"
#include "engine/core/Log.h"
#include "engine/io/ColourSet.h"
#include "engine/io/JpegErrors.h"
#include "engine/io/PixelLimit.h"

namespace xkral {

namespace {

using namespace jpegerrors;

std::atomic<bool>& directSwitch() {
  static std::atomic<bool> on{true};
  return on;
}


struct Decoded {
  std::unique_ptr<uint8_t[]> pixels;  // stored orientation, RGB; every byte decoded, none filled
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> profile;
  bool exif = false;
};

bool isExifMarker(const jpeg_saved_marker_ptr m) {
  return m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0;
}

// libjpeg with the settings the general decoder uses (integer DCT, fancy upsampling). No
// object with a destructor is made between setjmp and the last libjpeg call.
bool decodeScanlines(const std::string& bytes, Decoded& out) {
  jpeg_decompress_struct d;
  ErrorTrap trap;
  d.err = armDecompressTrap(trap);
  if (setjmp(trap.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&d, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&d, JPEG_APP0 + 2, 0xFFFF);
  if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK || d.num_components != 3 || d.data_precision != 8 ||
      (d.jpeg_color_space != JCS_YCbCr && d.jpeg_color_space != JCS_RGB) || trap.warned ||
      pictureTooLarge(d.image_width, d.image_height, "a JPEG picture")) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next)
    if (isExifMarker(m)) out.exif = true;
  JOCTET* icc = nullptr;
  unsigned int iccLength = 0;
  if (jpeg_read_icc_profile(&d, &icc, &iccLength) && icc) {
    out.profile.assign(icc, icc + iccLength);
    std::free(icc);
  }
  d.out_color_space = JCS_RGB;
  d.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&d);
  out.width = int32_t(d.output_width);
  out.height = int32_t(d.output_height);
  const std::size_t stride = std::size_t(d.output_width) * 3;
  out.pixels.reset(new (std::nothrow) uint8_t[stride * d.output_height]);
  if (!out.pixels) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  while (d.output_scanline < d.output_height && !trap.warned) {
    JSAMPROW rows[8];
    const JDIMENSION at = d.output_scanline;
    const JDIMENSION n = std::min<JDIMENSION>(8, d.output_height - at);
    for (JDIMENSION k = 0; k < n; ++k) rows[k] = out.pixels.get() + (at + k) * stride;
    jpeg_read_scanlines(&d, rows, n);
  }
  if (!trap.warned) jpeg_finish_decompress(&d);
  const bool clean = !trap.warned;
  jpeg_destroy_decompress(&d);
  return clean && out.width > 0 && out.height > 0;
}

// Where output pixel (x, y) of the upright picture lies in the stored one (w × h stored):
// pixel index origin + x × stepX + y × stepY.
struct Orientation {
  int code = 1;
  int32_t w = 0, h = 0;
  bool turned() const { return code >= 5 && code <= 8; }
  _Size_int uprightSize() const { return turned() ? _Size_int{h, w} : _Size_int{w, h}; }
  std::ptrdiff_t origin = 0, stepX = 1, stepY = 0;
  void prepare() {
    const std::ptrdiff_t W = w, H = h;
    switch (code) {
      case 2: origin = W - 1; stepX = -1; stepY = W; break;
      case 3: origin = (H - 1) * W + W - 1; stepX = -1; stepY = -W; break;
      case 4: origin = (H - 1) * W; stepX = 1; stepY = -W; break;
      case 5: origin = 0; stepX = W; stepY = 1; break;
      case 6: origin = (H - 1) * W; stepX = -W; stepY = 1; break;
      case 7: origin = (H - 1) * W + W - 1; stepX = -W; stepY = -1; break;
      case 8: origin = W - 1; stepX = W; stepY = -1; break;
      default: origin = 0; stepX = 1; stepY = W; break;
    }
  }
};

// The turn of Exif code orientation (anything but 1 to 8 counts as 1) for the decoded picture.
Orientation turnOf(const Decoded& decoded, int orientation) {
  Orientation turn;
  turn.code = orientation >= 1 && orientation <= 8 ? orientation : 1;
  turn.w = decoded.width;
  turn.h = decoded.height;
  turn.prepare();
  return turn;
}

// v / 65535 of every 16-bit sample, four at a time (the same quotients as one at a time).
void samplesToUnitFloats(const uint16_t* v, float* out, std::size_t n) {
  const __m128 scale = _mm_set1_ps(65535.0f);
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
    _mm_storeu_ps(out + i, _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(s, zero)), scale));
    _mm_storeu_ps(out + i + 4, _mm_div_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(s, zero)), scale));
  }
  for (; i < n; ++i) out[i] = float(v[i]) / 65535.0f;
}

// 8-bit samples widened exactly (v × 257) as the general decoder's 16-bit step does, then the
// same 16-bit transform: the floats match bit for bit.
cmsHTRANSFORM transformToWorking(const void* profile, std::size_t profileSize) {
  const IccProfileBytes working = builtinProfileForColorSpace(kColourSpaceWorking);
  return static_cast<cmsHTRANSFORM>(
      createIccTransform(profile, profileSize, kBuffer16, working.data, working.size, kBuffer16));
}

// Tiles of 64 rows by 256 columns of the upright picture: a turned picture's tile is gathered
// column by column, so that the stored pixels are read in runs of 64 along their own rows
// (192 bytes, where runs of 16 read part of a cache line and crossed a page for every 48
// bytes). visit(y0, rows, x0, columns) is called on the workers.
template <class Visit>
void forEachTile(int32_t W, int32_t H, const Visit& visit) {
  constexpr int32_t kBand = 64;
  constexpr int32_t kBlock = 256;
  parallelFor((H + kBand - 1) / kBand, [&](std::int64_t band) {
    const int32_t y0 = int32_t(band) * kBand;
    const int32_t rows = std::min(kBand, H - y0);
    for (int32_t x0 = 0; x0 < W; x0 += kBlock) visit(y0, rows, x0, std::min(kBlock, W - x0));
  });
}
constexpr std::size_t kTileSamples = std::size_t(64) * 256 * 3;

// Every pixel through the transform, tile by tile; the tile's samples stay in the cache from
// the gather through the transform to the floats.
void convertEachPixel(const Decoded& in, const Orientation& turn, ImageRGB& target, cmsHTRANSFORM transform) {
  const int32_t W = target.width;
  const uint8_t* px = in.pixels.get();
  float* out = reinterpret_cast<float*>(target.data);
  forEachTile(W, target.height, [&](int32_t y0, int32_t rows, int32_t x0, int32_t columns) {
    // Kept by each thread from tile to tile: no fresh blocks to map and fault in.
    thread_local std::vector<uint16_t> wideBuffer, convertedBuffer;
    if (wideBuffer.size() < kTileSamples) wideBuffer.resize(kTileSamples);
    if (convertedBuffer.size() < kTileSamples) convertedBuffer.resize(kTileSamples);
    uint16_t* wide = wideBuffer.data();
    uint16_t* converted = convertedBuffer.data();
    const std::size_t rowSamples = std::size_t(columns) * 3;
    if (turn.code == 1) {
      for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* s = px + (std::size_t(y0 + r) * std::size_t(W) + std::size_t(x0)) * 3;
        uint16_t* d = wide + std::size_t(r) * rowSamples;
        for (std::size_t i = 0; i < rowSamples; ++i) d[i] = uint16_t(s[i] * 257u);
      }
    } else {
      for (int32_t x = 0; x < columns; ++x) {
        const uint8_t* s = px + 3 * (turn.origin + std::ptrdiff_t(x0 + x) * turn.stepX + std::ptrdiff_t(y0) * turn.stepY);
        uint16_t* d = wide + 3 * std::size_t(x);
        for (int32_t r = 0; r < rows; ++r, s += 3 * turn.stepY, d += rowSamples)
          for (int c = 0; c < 3; ++c) d[c] = uint16_t(s[c] * 257u);
      }
    }
    cmsDoTransform(transform, wide, converted, cmsUInt32Number(std::size_t(rows) * std::size_t(columns)));
    for (int32_t r = 0; r < rows; ++r)
      samplesToUnitFloats(converted + std::size_t(r) * rowSamples,
                          out + (std::size_t(y0 + r) * std::size_t(W) + std::size_t(x0)) * 3, rowSamples);
  });
}

// The floats of each pixel's colour, copied from the table of converted colours in rank order.
struct ColourCopy {
  const ColourSet* set;
  const float* colours;
  const uint8_t* px;
  const Orientation* turn;
  float* out;
  int32_t W;
};

__attribute__((always_inline)) inline void copyTileBody(const ColourCopy& c, int32_t y0, int32_t rows, int32_t x0,
                                                        int32_t columns) {
  const Orientation& turn = *c.turn;
  const ColourSet& set = *c.set;
  const float* colours = c.colours;
  auto copyColour = [&](const uint8_t* s, float* d) __attribute__((always_inline)) {
    const float* f = colours + std::size_t(set.rankOf(ColourSet::keyOf(s))) * 3;
    d[0] = f[0];
    d[1] = f[1];
    d[2] = f[2];
  };
  const uint8_t* corner = c.px + 3 * (turn.origin + std::ptrdiff_t(x0) * turn.stepX + std::ptrdiff_t(y0) * turn.stepY);
  float* d0 = c.out + (std::size_t(y0) * std::size_t(c.W) + std::size_t(x0)) * 3;
  const std::size_t rowFloats = std::size_t(c.W) * 3;
  if (!turn.turned()) {
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* s = corner + 3 * std::ptrdiff_t(r) * turn.stepY;
      float* d = d0 + std::size_t(r) * rowFloats;
      for (int32_t x = 0; x < columns; ++x, s += 3 * turn.stepX, d += 3) copyColour(s, d);
    }
  } else {
    // Down the tile's columns, along the stored rows.
    for (int32_t x = 0; x < columns; ++x) {
      const uint8_t* s = corner + 3 * std::ptrdiff_t(x) * turn.stepX;
      float* d = d0 + 3 * std::size_t(x);
      for (int32_t r = 0; r < rows; ++r, s += 3 * turn.stepY, d += rowFloats) copyColour(s, d);
    }
  }
}

// A rank is a popcount, without the processor's instruction a library call per pixel: about
// 40 % of this copy's time.
void copyTile(const ColourCopy& c, int32_t y0, int32_t rows, int32_t x0, int32_t columns) {
  copyTileBody(c, y0, rows, x0, columns);
}
__attribute__((target("popcnt"))) void copyTileWithPopcnt(const ColourCopy& c, int32_t y0, int32_t rows, int32_t x0,
                                                          int32_t columns) {
  copyTileBody(c, y0, rows, x0, columns);
}
bool hasPopcnt() {
  static const bool yes = __builtin_cpu_supports("popcnt") != 0;
  return yes;
}

// A photo holds far fewer colours than pixels (a 12 MP phone photo about 90 000): each colour
// goes through the transform once, and the pixels copy its floats. Taken only where that does
// less work than converting each pixel.
bool convertEachColour(const Decoded& in, const Orientation& turn, ImageRGB& target, cmsHTRANSFORM transform) {
  const std::int64_t n = std::int64_t(in.width) * std::int64_t(in.height);
  const uint8_t* px = in.pixels.get();
  ColourSet set;
  parallelForRange(n, [&](std::int64_t b, std::int64_t e) {
    for (std::int64_t i = b; i < e; ++i) set.mark(ColourSet::keyOf(px + 3 * i));
  });
  set.rank();
  if (std::int64_t(set.count) * 2 > n) return false;

  std::vector<float> table(std::size_t(set.count) * 3);
  parallelForRange(std::int64_t(ColourSet::kWords), [&](std::int64_t b, std::int64_t e) {
    // The colours of words b..e in rank order, widened, converted and made floats in runs.
    constexpr std::size_t kRun = 4096;
    uint16_t wide[kRun * 3], converted[kRun * 3];
    std::size_t held = 0;
    uint32_t first = set.words[std::size_t(b)].bits ? set.words[std::size_t(b)].below : 0;
    auto flush = [&] {
      if (!held) return;
      cmsDoTransform(transform, wide, converted, cmsUInt32Number(held));
      samplesToUnitFloats(converted, table.data() + std::size_t(first) * 3, held * 3);
      first += uint32_t(held);
      held = 0;
    };
    for (std::int64_t w = b; w < e; ++w) {
      uint64_t bits = set.words[std::size_t(w)].bits;
      if (bits && !held) first = set.words[std::size_t(w)].below;
      while (bits) {
        const uint32_t key = uint32_t(w) << 6 | uint32_t(__builtin_ctzll(bits));
        bits &= bits - 1;
        wide[3 * held] = uint16_t((key >> 16) * 257u);
        wide[3 * held + 1] = uint16_t(((key >> 8) & 255u) * 257u);
        wide[3 * held + 2] = uint16_t((key & 255u) * 257u);
        if (++held == kRun) flush();
      }
    }
    flush();
  });

  const ColourCopy copy{&set, table.data(), px, &turn, reinterpret_cast<float*>(target.data), target.width};
  const bool popcnt = hasPopcnt();
  forEachTile(target.width, target.height, [&](int32_t y0, int32_t rows, int32_t x0, int32_t columns) {
    if (popcnt)
      copyTileWithPopcnt(copy, y0, rows, x0, columns);
    else
      copyTile(copy, y0, rows, x0, columns);
  });
  return true;
}

bool convertUpright(const Decoded& in, const Orientation& turn, ImageRGB& target, const void* profile,
                    std::size_t profileSize) {
  // Owned: a stop can end the tile loops.
  const OwnedIccTransform owned(transformToWorking(profile, profileSize));
  if (!owned) return false;
  const auto transform = static_cast<cmsHTRANSFORM>(owned.get());
  if (!convertEachColour(in, turn, target, transform)) convertEachPixel(in, turn, target, transform);
  return true;
}

// v / 255 of every sample, gathered into upright order tile by tile.
void copyUpright(const Decoded& in, const Orientation& turn, ImageRGB& target) {
  const uint8_t* source = in.pixels.get();
  forEachTile(target.width, target.height, [&](int32_t y0, int32_t rows, int32_t x0, int32_t columns) {
    for (int32_t y = y0; y < y0 + rows; ++y) {
      PixelRGB<float>* out = target.data + std::size_t(y) * target.width;
      for (int32_t x = x0; x < x0 + columns; ++x) {
        const uint8_t* s = source + 3 * (turn.origin + x * turn.stepX + y * turn.stepY);
        out[x] = PixelRGB<float>{float(s[0]) / 255.f, float(s[1]) / 255.f, float(s[2]) / 255.f};
      }
    }
  });
}

}  // namespace

ImageRGBPtr decodeJpegAsStored(const std::string& bytes, int orientation) {
  if (!directSwitch() || !looksLikeJpeg(bytes)) return nullptr;
  Decoded decoded;
  if (!decodeScanlines(bytes, decoded)) return nullptr;
  const Orientation turn = turnOf(decoded, orientation);
  auto image = ImageRGB::create(turn.uprightSize(), kColourSpaceSRGB);
  copyUpright(decoded, turn, *image);
  return image;
}

_Size_int jpegPictureSize(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) return _Size_int{0, 0};
  jpeg_decompress_struct d;
  ErrorTrap trap;
  d.err = armDecompressTrap(trap);
  if (setjmp(trap.jump)) {
    jpeg_destroy_decompress(&d);
    return _Size_int{0, 0};
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, bytes, static_cast<unsigned long>(size));
  _Size_int stated{0, 0};
  if (jpeg_read_header(&d, TRUE) == JPEG_HEADER_OK && d.image_width <= INT32_MAX && d.image_height <= INT32_MAX)
    stated = _Size_int{int32_t(d.image_width), int32_t(d.image_height)};
  jpeg_destroy_decompress(&d);
  return stated;
}

bool looksLikeJpeg(const std::string& bytes) {
  return bytes.size() > 3 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8 && uint8_t(bytes[2]) == 0xFF;
}

void useDirectJpeg(bool on) { directSwitch() = on; }
bool directJpegUsed() { return directSwitch(); }

ImageRGBPtr decodeJpegDirect(const std::string& bytes, int orientation, bool exifRead, int32_t defaultSpace) {
  if (!directSwitch() || !looksLikeJpeg(bytes)) return nullptr;
  Decoded decoded;
  if (!decodeScanlines(bytes, decoded)) return nullptr;
  // Exif the metadata reader could not read may still turn the picture for the general decoder.
  if (decoded.exif && !exifRead) return nullptr;
  const Orientation turn = turnOf(decoded, orientation);
  auto image = ImageRGB::create(turn.uprightSize(), kColourSpaceWorking);
  if (!decoded.profile.empty() &&
      convertUpright(decoded, turn, *image, decoded.profile.data(), decoded.profile.size()))
    return image;
  if (decoded.profile.empty()) log::infof("no source color profile got, use colorspace: {} as default", defaultSpace);
  // The general decoder falls back on the built-in sRGB profile for a profile it cannot use.
  const IccProfileBytes fallback =
      builtinProfileForColorSpace(decoded.profile.empty() ? defaultSpace : kColourSpaceSRGB);
  if (convertUpright(decoded, turn, *image, fallback.data, fallback.size)) return image;
  return nullptr;
}

}  // namespace xkral
