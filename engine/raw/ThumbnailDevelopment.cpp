// RAW thumbnails developed from half-size sensor data.
#include "engine/raw/ThumbnailDevelopment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <future>
#include <memory>
#include <vector>

#include <libraw/libraw.h>

#include "engine/camera/DngDefaultCrop.h"
#include "engine/camera/DngFileInfo.h"
#include "engine/camera/profile/CameraToneCurves.h"
#include "engine/filters/ToneCurve.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/Log.h"
#include "engine/core/EngineError.h"
#include "engine/raw/LibRawCopy.h"
#include "engine/raw/ParallelLibRaw.h"
#include "engine/raw/RawColor.h"
#include "engine/raw/RawImage.h"
#include "engine/raw/SensorCrop.h"

namespace xkral {

namespace {

constexpr int64_t kLibRawBufferLimit = 262144000;
constexpr float kInv65535 = 1.52590219e-05f;
// The share of a channel's brightest value from which its samples count as clipped, as in
// the full development's highlight mask.
constexpr float kClipFactor = 0.95f;

void noteDataError(void* data, const char*, const int) {
  if (data) *static_cast<bool*>(data) = true;
}

// The picture rectangle of the upright W x H frame: the DNG default crop, else the camera's
// sensor crop, else the whole frame.
_Rect_int pictureRect(const std::string& path, LibRaw& raw, int32_t W, int32_t H) {
  const int flip = raw.imgdata.sizes.flip;
  if (isDngFile(path)) {
    try {
      _Rect_int crop{0, 0, 0, 0};
      readDngDefaultCrop(crop, path);
      const _Rect_int turned = flipSwapsSides(flip) ? turnedCrop(crop, flip, H, W) : turnedCrop(crop, flip, W, H);
      if (!isEmptyRect(turned)) return turned;
    } catch (...) {
    }
  }
  const _Rect_int crop = findSensorCrop(raw.imgdata.idata.make, raw.imgdata.idata.model, sensorAreaOf(raw),
                                        uint64_t(W), uint64_t(H), flipSwapsSides(flip));
  return isEmptyRect(crop) ? _Rect_int{0, 0, W, H} : crop;
}

// Whether the unpacked sensor data can be binned into 2 x 2 cells straight away: a Bayer
// pattern with one red, two greens and one blue in every cell and one black level for all
// samples. Other sensors go through LibRaw's half-size processing.
bool cellsBinDirectly(LibRaw& raw, std::array<std::array<uint8_t, 16>, 16>& colours) {
  const auto& idata = raw.imgdata.idata;
  const auto& color = raw.imgdata.color;
  if (!raw.imgdata.rawdata.raw_image || idata.filters <= 1000 || idata.colors != 3) return false;
  for (int c = 0; c < 4; ++c)
    if (color.cblack[c] != 0) return false;
  const unsigned repeat = color.cblack[4] * color.cblack[5];
  for (unsigned i = 0; i < repeat && 6 + i < LIBRAW_CBLACK_SIZE; ++i)
    if (color.cblack[6 + i] != 0) return false;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) {
      const int code = raw.fcol(r, c) & 3;
      colours[std::size_t(r)][std::size_t(c)] = uint8_t(code == 3 ? 1 : code);
    }
  for (int r = 0; r < 16; r += 2)
    for (int c = 0; c < 16; c += 2) {
      int count[3] = {0, 0, 0};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) ++count[colours[std::size_t(r + dy)][std::size_t(c + dx)]];
      if (count[0] != 1 || count[1] != 2 || count[2] != 1) return false;
    }
  return true;
}

// What the binning saw over the whole frame: the largest sample above black and each
// channel's largest cell.
struct CellBinning {
  int top = 0;
  std::array<float, 3> maxima{0, 0, 0};
};

// The upright position of stored cell (row, col) of a w x h frame turned by flip (as
// flippedIndex places it).
inline void uprightCell(int flip, int32_t w, int32_t h, int32_t row, int32_t col, int32_t& x, int32_t& y) {
  switch (flip) {
    case 3: x = w - 1 - col, y = h - 1 - row; break;
    case 5: x = row, y = w - 1 - col; break;
    case 6: x = h - 1 - row, y = col; break;
    default: x = col, y = row; break;
  }
}

// The w x h cells of the visible frame, each colour's mean with the black level subtracted
// (0..65535 units), upright by flip; the cells inside window (upright cells) are written into
// out, window.width cells a row. Every cell counts for what the binning saw.
CellBinning binCells(const LibRaw& raw, const std::array<std::array<uint8_t, 16>, 16>& colours, int flip, int32_t w,
                     int32_t h, _Rect_int window, PixelRGB<float>* out) {
  const auto& sizes = raw.imgdata.sizes;
  const uint16_t* data = raw.imgdata.rawdata.raw_image;
  const std::size_t pitch = sizes.raw_pitch / 2;
  const int black = int(raw.imgdata.color.black);
  std::vector<CellBinning> rows(static_cast<std::size_t>(h));
  parallelFor(h, [&](int64_t r) {
    CellBinning seen;
    for (int32_t c = 0; c < w; ++c) {
      float sum[3] = {0, 0, 0};
      for (int dy = 0; dy < 2; ++dy) {
        const int32_t row = int32_t(r) * 2 + dy;
        const uint16_t* line = data + std::size_t(row + sizes.top_margin) * pitch + sizes.left_margin;
        const auto& codes = colours[std::size_t(row & 15)];
        for (int dx = 0; dx < 2; ++dx) {
          const int32_t col = c * 2 + dx;
          const int v = std::max(0, int(line[col]) - black);
          seen.top = std::max(seen.top, v);
          sum[codes[std::size_t(col & 15)]] += float(v);
        }
      }
      const PixelRGB<float> cell{sum[0], sum[1] * 0.5f, sum[2]};
      seen.maxima = {std::max(seen.maxima[0], cell.r), std::max(seen.maxima[1], cell.g), std::max(seen.maxima[2], cell.b)};
      int32_t x = 0, y = 0;
      uprightCell(flip, w, h, int32_t(r), c, x, y);
      x -= window.x;
      y -= window.y;
      if (x >= 0 && y >= 0 && x < window.width && y < window.height) out[std::size_t(y) * window.width + x] = cell;
    }
    rows[std::size_t(r)] = seen;
  });
  CellBinning all;
  for (const CellBinning& row : rows) {
    all.top = std::max(all.top, row.top);
    for (std::size_t c = 0; c < 3; ++c) all.maxima[c] = std::max(all.maxima[c], row.maxima[c]);
  }
  return all;
}

// The cells of a sensor whose cells bin directly, upright, in 0..65535 units: the window of
// upright cells given, or all of them (the half-size picture) without one; the scale that
// makes white 1 and each channel's largest cell of the whole frame. False when the cells do
// not bin directly; cells stays null when the data holds no picture.
bool binSensorCells(LibRaw& raw, ImageRGBPtr& cells, float& scale, std::array<float, 3>& maxima,
                    const _Rect_int* window = nullptr) {
  std::array<std::array<uint8_t, 16>, 16> colours{};
  if (!cellsBinDirectly(raw, colours)) return false;
  const int32_t w0 = raw.imgdata.sizes.width / 2, h0 = raw.imgdata.sizes.height / 2;
  const int flip = raw.imgdata.sizes.flip;
  const bool turned = flipSwapsSides(flip);
  const _Rect_int frame{0, 0, turned ? h0 : w0, turned ? w0 : h0};
  const _Rect_int area = window ? *window : frame;
  auto binned = ImageRGB::create(_Size_int{area.width, area.height}, kColourSpaceWorking);
  const CellBinning seen = binCells(raw, colours, flip, w0, h0, area, binned->data);
  // White as LibRaw's processing sets it: the white level above black, or the largest
  // sample when that comes near it.
  const auto& color = raw.imgdata.color;
  float white = float(int(color.maximum) - int(color.black));
  const float threshold = raw.imgdata.params.adjust_maximum_thr;
  if (threshold > 0 && float(seen.top) > white * threshold) white = float(seen.top);
  // Sensor data cut away decodes to black or a few stray values: no picture.
  if (!(white > 0) || float(seen.top) <= white / 256) return true;
  scale = 1.0f / white;
  maxima = seen.maxima;
  cells = std::move(binned);
  return true;
}

// Each channel's largest cell.
std::array<float, 3> cellMaxima(const ImageRGB& half) {
  std::vector<std::array<float, 3>> rowMaxima(std::size_t(half.height), {0, 0, 0});
  parallelFor(half.height, [&](int64_t y) {
    std::array<float, 3>& m = rowMaxima[std::size_t(y)];
    const PixelRGB<float>* p = half.row(int32_t(y));
    for (int32_t x = 0; x < half.width; ++x) m = {std::max(m[0], p[x].r), std::max(m[1], p[x].g), std::max(m[2], p[x].b)};
  });
  std::array<float, 3> clip{0, 0, 0};
  for (const auto& m : rowMaxima)
    for (std::size_t c = 0; c < 3; ++c) clip[c] = std::max(clip[c], m[c]);
  return clip;
}

// Scales the cells to 1 = white, a cell with two or more clipped samples made white, by the
// largest cells of the frame they come from (maxima); false when nothing in that frame is
// brighter than black (no picture).
bool normaliseCells(ImageRGB& half, float scale, const std::array<float, 4>& mul, std::array<float, 3> clip) {
  if (std::max({clip[0], clip[1], clip[2]}) * scale <= 1.0f / 256) return false;
  for (float& c : clip) c *= kClipFactor;
  parallelFor(half.height, [&](int64_t y) {
    PixelRGB<float>* p = half.row(int32_t(y));
    for (int32_t x = 0; x < half.width; ++x) {
      // A cell of four samples of which at least two are clipped is white, not the colour
      // of the channels that happened to clip last.
      const int clipped = (p[x].r >= clip[0]) + 2 * (p[x].g >= clip[1]) + (p[x].b >= clip[2]);
      PixelRGB<float> v{std::min(p[x].r * scale, 1.0f), std::min(p[x].g * scale, 1.0f), std::min(p[x].b * scale, 1.0f)};
      if (clipped >= 2) {
        const float top = std::max({v.r * mul[0], v.g * mul[1], v.b * mul[2]});
        v = {top / mul[0], top / mul[1], top / mul[2]};
      }
      p[x] = v;
    }
  });
  return true;
}

// The cells of the half-size picture (half x cells) that the picture rectangle of the upright
// W x H frame covers.
_Rect_int halfRectOf(_Size_int half, _Rect_int rect, int32_t W, int32_t H) {
  const double sx = double(half.width) / W, sy = double(half.height) / H;
  const int32_t hx = std::min(half.width - 1, int32_t(rect.x * sx));
  const int32_t hy = std::min(half.height - 1, int32_t(rect.y * sy));
  return _Rect_int{hx, hy, std::clamp(int32_t(std::lround(rect.width * sx)), 1, half.width - hx),
                   std::clamp(int32_t(std::lround(rect.height * sy)), 1, half.height - hy)};
}

// The picture rectangle of the upright W x H frame cut from the half-size picture and
// resampled to size.
ImageRGBPtr reduceToPicture(const ImageRGB& half, _Rect_int rect, int32_t W, int32_t H, _Size_int size) {
  ImageRGBPtr reduced = half.resized(size, halfRectOf(half.size(), rect, W, H), true);
  if (reduced) reduced->colourSpace = kColourSpaceWorking;
  return reduced;
}

// The camera's colour, its white balance from the white point the profile gave.
void developCellColour(ImageRGB& picture, const std::shared_ptr<DCPData>& colour, const std::array<float, 2>& whitePoint) {
  HighlightsBase state;
  const dng_temperature white(dng_xy_coord(whitePoint[0], whitePoint[1]));
  if (std::isfinite(white.Temperature()) && std::isfinite(white.Tint())) {
    state.temperature = float(white.Temperature());
    state.tint = float(white.Tint());
  }
  developRawColor(state, picture, colour, nullptr);
}

}  // namespace

ImageRGBPtr developBinnedSensorData(LibRaw& raw, const std::shared_ptr<DCPData>& colour,
                                    const std::array<float, 4>& multipliers, const std::array<float, 2>& whitePoint,
                                    _Rect_int rect, _Size_int size, bool intoPicture) {
  if (!colour || raw.is_fuji_rotated()) return nullptr;
  const bool turned = flipSwapsSides(raw.imgdata.sizes.flip);
  const int32_t W = turned ? raw.imgdata.sizes.height : raw.imgdata.sizes.width;
  const int32_t H = turned ? raw.imgdata.sizes.width : raw.imgdata.sizes.height;
  const int32_t w0 = raw.imgdata.sizes.width / 2, h0 = raw.imgdata.sizes.height / 2;
  const _Size_int halfSize{turned ? h0 : w0, turned ? w0 : h0};
  const _Rect_int cells = halfRectOf(halfSize, rect, W, H);
  float scale = kInv65535;
  std::array<float, 3> maxima{0, 0, 0};
  ImageRGBPtr picture;
  if (intoPicture && w0 > 0 && h0 > 0 && size.width == cells.width && size.height == cells.height) {
    // A cell a pixel: the cells of the picture rectangle are the picture, binned straight into it.
    if (!binSensorCells(raw, picture, scale, maxima, &cells) || !picture ||
        !normaliseCells(*picture, scale, multipliers, maxima))
      return nullptr;
  } else {
    ImageRGBPtr half;
    if (!binSensorCells(raw, half, scale, maxima) || !half || !normaliseCells(*half, scale, multipliers, maxima))
      return nullptr;
    picture = reduceToPicture(*half, rect, W, H, size);
    half.reset();
  }
  if (!picture) return nullptr;
  developCellColour(*picture, colour, whitePoint);
  return picture;
}

ImageRGBPtr developThumbnailRaw(const std::string& path, _Size_int box, std::unique_ptr<ParallelLibRaw> opened) {
  try {
    std::unique_ptr<ParallelLibRaw> raw = std::move(opened);
    if (!raw) {
      raw = std::make_unique<ParallelLibRaw>();
      if (raw->open_file(path.c_str(), kLibRawBufferLimit) != LIBRAW_SUCCESS) return nullptr;
    }
    if (fileTooSmallForFrame(path, *raw) || rawFrameTooLarge(path, *raw) || !dngOpcodeListsFit(path)) return nullptr;
    if (const char* fault = dngTagsFault(path)) {
      log::info("no RAW thumbnail development of " + path + ": " + fault);
      return nullptr;
    }
    const auto& idata = raw->imgdata.idata;
    // X-Trans cells are 6 x 6 and a rotated Fuji sensor is diagonal: no 2 x 2 binning there.
    if (idata.filters == 9 || raw->is_fuji_rotated()) return developReducedRaw(path, box);

    RawImageLibRaw camera(nullptr);
    camera.make = idata.make;
    camera.model = idata.model;
    readCameraMultipliers(camera.channelMultipliers, *raw);
    // As in the full development: a three-colour sensor with a profile is developed by the
    // engine, anything else by LibRaw. The profile is read from the file while it unpacks.
    std::future<std::shared_ptr<DCPData>> profile;
    if ((idata.filters > 1000 || idata.filters == 0) && idata.colors == 3) {
      std::array<float, 4> balance{};
      std::copy_n(raw->imgdata.color.dng_levels.analogbalance, 4, balance.begin());
      profile = std::async(std::launch::async,
                           [&camera, &path, balance] { return camera.findCameraProfile(path, balance.data()); });
    }

    bool damaged = false;
    raw->set_dataerror_handler(noteDataError, &damaged);
    const bool unpacked = raw->unpack() >= -100000 && !damaged && raw->error_count() == 0;
    const std::shared_ptr<DCPData> colour = profile.valid() ? profile.get() : nullptr;
    if (!unpacked) return nullptr;
    if (const char* fault = sensorDataFault(*raw)) {
      log::info("no RAW thumbnail development of " + path + ": the sensor data holds no picture: " + fault);
      return nullptr;
    }
    if (!colour && colourMatrixBroken(*raw)) {
      log::info("no RAW thumbnail development of " + path + ": its colour matrix is out of range");
      return nullptr;
    }
    // The full frame, before the half-size processing halves LibRaw's sizes.
    const int32_t fullWidth = raw->imgdata.sizes.width, fullHeight = raw->imgdata.sizes.height;
    const int flip = raw->imgdata.sizes.flip;
    const bool turned = flipSwapsSides(flip);
    if (fullWidth < 2 || fullHeight < 2) return nullptr;
    const int32_t W = turned ? fullHeight : fullWidth, H = turned ? fullWidth : fullHeight;
    const _Rect_int rect = pictureRect(path, *raw, W, H);

    float scale = kInv65535;
    int32_t w0 = fullWidth / 2, h0 = fullHeight / 2;
    ImageRGBPtr half;
    std::array<float, 3> maxima{0, 0, 0};
    const bool direct = colour && binSensorCells(*raw, half, scale, maxima);
    if (direct) {
      if (!half) return nullptr;
    } else {
      auto& params = raw->imgdata.params;
      params.half_size = 1;
      params.output_bps = 16;
      params.gamm[0] = params.gamm[1] = 1.0;
      params.use_auto_wb = 0;
      if (colour) {
        // Sensor values without white balance, 1.0 = sensor white: developRawColor balances.
        params.highlight = 1;
        params.no_auto_bright = 1;
        params.use_camera_wb = 0;
        params.use_camera_matrix = 1;
        for (float& m : params.user_mul) m = 1.0f;
        params.no_interpolation = 1;
        params.output_color = 0;
      } else {
        params.highlight = 0;
        params.no_auto_bright = 0;
        params.use_camera_wb = 1;
        params.output_color = 4;
      }
      if (raw->dcraw_process() < -100000 || !raw->imgdata.image || damaged) return nullptr;
      w0 = raw->imgdata.sizes.iwidth;
      h0 = raw->imgdata.sizes.iheight;
      if (w0 <= 0 || h0 <= 0) return nullptr;
      half = ImageRGB::create(_Size_int{turned ? h0 : w0, turned ? w0 : h0}, kColourSpaceWorking);
    }
    PixelRGB<float>* pixels = half->data;
    const auto* image = raw->imgdata.image;
    if (colour) {
      if (!direct) {
        parallelFor(h0, [&](int64_t r) {
          for (int32_t col = 0; col < w0; ++col) {
            const auto& p = image[std::size_t(r) * w0 + col];
            pixels[flippedIndex(flip, w0, h0, int32_t(r), col)] = {float(p[0]), float(p[1]), float(p[2])};
          }
        });
      }
      if (!direct) maxima = cellMaxima(*half);
      if (!normaliseCells(*half, scale, camera.channelMultipliers, maxima)) return nullptr;  // no picture
    } else {
      // LibRaw's own development in linear ProPhoto, toned as the full development tones it.
      const bool grey = idata.colors == 1;
      const grfx::curve_ext_t& encode = linearToSrgbCurve();
      defaultToneCurveAt(0.5f);  // built before the loop: its first use builds under a lock
      parallelFor(h0, [&](int64_t r) {
        for (int32_t col = 0; col < w0; ++col) {
          const auto& p = image[std::size_t(r) * w0 + col];
          PixelRGB<float>& out = pixels[flippedIndex(flip, w0, h0, int32_t(r), col)];
          if (grey) {
            const float x = encode.evaluate(p[0] * kInv65535);
            out = {x, x, x};
          } else {
            auto channel = [&](int c) { return encode.evaluate(defaultToneCurveAt(p[c] * kInv65535)); };
            out = {channel(0), channel(1), channel(2)};
          }
        }
      });
    }
    raw.reset();

    // The size a binned development of the picture has: at least a whole cell per pixel.
    const int32_t k = binningStep(rect, box);
    const _Size_int size{std::max(1, rect.width / k), std::max(1, rect.height / k)};
    ImageRGBPtr reduced = reduceToPicture(*half, rect, W, H, size);
    half.reset();
    if (!reduced) return nullptr;
    if (colour) developCellColour(*reduced, colour, camera.whitePoint);
    auto srgb = ImageRGB::create(size, kColourSpaceSRGB);
    if (!reduced->convertTo(srgb)) return nullptr;
    return srgb;
  } catch (const std::exception& e) {
    log::info("no RAW thumbnail development: " + reportText(e));
  }
  return nullptr;
}

}  // namespace xkral
