// RAW thumbnails developed from half-size sensor data.
#include "engine/raw/ThumbnailDevelopment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include <libraw/libraw.h>

#include "engine/camera/DngDefaultCrop.h"
#include "engine/camera/DngFileInfo.h"
#include "engine/camera/profile/CameraToneCurves.h"
#include "engine/filters/ToneCurve.h"
#include "engine/parallel/Parallel.h"
#include "engine/processing/core/Log.h"
#include "engine/raw/LibRawCopy.h"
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

// The largest value of each of the three colours in LibRaw's half-size image.
std::array<int, 3> channelMaxima(const LibRaw& raw, int32_t w, int32_t h) {
  std::vector<std::array<int, 3>> rows(std::size_t(h), {0, 0, 0});
  const auto* image = raw.imgdata.image;
  parallelFor(h, [&](int64_t y) {
    std::array<int, 3>& m = rows[std::size_t(y)];
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) m[std::size_t(c)] = std::max<int>(m[std::size_t(c)], image[std::size_t(y) * w + x][c]);
  });
  std::array<int, 3> maxima{0, 0, 0};
  for (const auto& m : rows)
    for (std::size_t c = 0; c < 3; ++c) maxima[c] = std::max(maxima[c], m[c]);
  return maxima;
}

}  // namespace

ImageRGBPtr developThumbnailRaw(const std::string& path, _Size_int box) {
  try {
    auto raw = std::make_unique<LibRaw>(0);
    if (raw->open_file(path.c_str(), kLibRawBufferLimit) != LIBRAW_SUCCESS) return nullptr;
    if (fileTooSmallForFrame(path, *raw)) return nullptr;
    const auto& idata = raw->imgdata.idata;
    // X-Trans cells are 6 x 6 and a rotated Fuji sensor is diagonal: no 2 x 2 binning there.
    if (idata.filters == 9 || raw->is_fuji_rotated()) return developReducedRaw(path, box);

    RawImageLibRaw camera(nullptr);
    camera.make = idata.make;
    camera.model = idata.model;
    readCameraMultipliers(camera.channelMultipliers, *raw);
    // As in the full development: a three-colour sensor with a profile is developed by the
    // engine, anything else by LibRaw.
    std::shared_ptr<DCPData> colour;
    if ((idata.filters > 1000 || idata.filters == 0) && idata.colors == 3)
      colour = camera.findCameraProfile(path, raw->imgdata.color.dng_levels.analogbalance);

    bool damaged = false;
    raw->set_dataerror_handler(noteDataError, &damaged);
    if (raw->unpack() < -100000 || damaged || raw->error_count() > 0) return nullptr;
    // The full frame, before the half-size processing halves LibRaw's sizes.
    const int32_t fullWidth = raw->imgdata.sizes.width, fullHeight = raw->imgdata.sizes.height;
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

    const auto& sizes = raw->imgdata.sizes;
    const int flip = sizes.flip;
    const bool turned = flipSwapsSides(flip);
    const int32_t w0 = sizes.iwidth, h0 = sizes.iheight;
    if (w0 <= 0 || h0 <= 0 || fullWidth <= 0 || fullHeight <= 0) return nullptr;
    const int32_t W = turned ? fullHeight : fullWidth, H = turned ? fullWidth : fullHeight;
    const _Size_int halfSize{turned ? h0 : w0, turned ? w0 : h0};
    const _Rect_int rect = pictureRect(path, *raw, W, H);

    auto half = ImageRGB::create(halfSize, kColourSpaceWorking);
    PixelRGB<float>* pixels = half->data;
    const auto* image = raw->imgdata.image;
    if (colour) {
      const std::array<int, 3> maxima = channelMaxima(*raw, w0, h0);
      std::array<int, 3> clip{};
      for (std::size_t c = 0; c < 3; ++c) clip[c] = int(float(maxima[c]) * kClipFactor);
      const std::array<float, 4>& mul = camera.channelMultipliers;
      parallelFor(h0, [&](int64_t r) {
        for (int32_t col = 0; col < w0; ++col) {
          const auto& p = image[std::size_t(r) * w0 + col];
          PixelRGB<float> v{p[0] * kInv65535, p[1] * kInv65535, p[2] * kInv65535};
          // A cell of four samples of which at least two are clipped is white, not the colour
          // of the channels that happened to clip last.
          const int clipped = (p[0] >= clip[0]) + 2 * (p[1] >= clip[1]) + (p[2] >= clip[2]);
          if (clipped >= 2) {
            const float top = std::max({v.r * mul[0], v.g * mul[1], v.b * mul[2]});
            v = {top / mul[0], top / mul[1], top / mul[2]};
          }
          pixels[flippedIndex(flip, w0, h0, int32_t(r), col)] = v;
        }
      });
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
    const int32_t k = std::max({2, (rect.width + box.width - 1) / std::max(1, box.width),
                                (rect.height + box.height - 1) / std::max(1, box.height)});
    const _Size_int size{std::max(1, rect.width / k), std::max(1, rect.height / k)};
    const double sx = double(halfSize.width) / W, sy = double(halfSize.height) / H;
    const int32_t hx = std::min(halfSize.width - 1, int32_t(rect.x * sx));
    const int32_t hy = std::min(halfSize.height - 1, int32_t(rect.y * sy));
    const _Rect_int halfRect{hx, hy, std::clamp(int32_t(std::lround(rect.width * sx)), 1, halfSize.width - hx),
                             std::clamp(int32_t(std::lround(rect.height * sy)), 1, halfSize.height - hy)};
    ImageRGBPtr reduced = half->resized(size, halfRect, true);
    half.reset();
    if (!reduced) return nullptr;
    reduced->colourSpace = kColourSpaceWorking;
    if (colour) {
      HighlightsBase state;
      const dng_temperature white(dng_xy_coord(camera.whitePoint[0], camera.whitePoint[1]));
      if (std::isfinite(white.Temperature()) && std::isfinite(white.Tint())) {
        state.temperature = float(white.Temperature());
        state.tint = float(white.Tint());
      }
      developRawColor(state, *reduced, colour, nullptr);
    }
    auto srgb = ImageRGB::create(size, kColourSpaceSRGB);
    if (!reduced->convertTo(srgb)) return nullptr;
    return srgb;
  } catch (const char* text) {
    log::info(std::string("no RAW thumbnail development: ") + text);
  } catch (const std::exception& e) {
    log::info(std::string("no RAW thumbnail development: ") + e.what());
  }
  return nullptr;
}

}  // namespace xkral
