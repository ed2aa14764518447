// LibRaw data into the rasters.
#include "engine/raw/LibRawCopy.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/camera/profile/CameraToneCurves.h"
#include "engine/camera/tiff/TiffReader.h"
#include "engine/filters/ToneCurve.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/Log.h"
#include "engine/io/PixelLimit.h"

namespace xkral {

namespace {
constexpr float kInv65535 = 1.52590219e-05f;

template <class Write>
void forEachSource(int flip, int32_t W, int32_t H, const Write& write) {
  parallelFor(H, [&](int64_t r) {
    const int32_t row = int32_t(r);
    for (int32_t col = 0; col < W; ++col) write(std::size_t(row) * W + col, flippedIndex(flip, W, H, row, col), row, col);
  });
}

inline int mod(int64_t a, int m) { return int(((a % m) + m) % m); }
}  // namespace

std::size_t flippedIndex(int flip, int32_t W, int32_t H, int32_t row, int32_t col) {
  switch (flip) {
    case 3: return std::size_t(H - 1 - row) * W + std::size_t(W - 1 - col);
    case 5: return std::size_t(W - 1 - col) * H + std::size_t(row);
    case 6: return std::size_t(col) * H + std::size_t(H - 1 - row);
    default: return std::size_t(row) * W + std::size_t(col);
  }
}

void copyCfaPlane(int flip, int32_t W, int32_t H, LibRaw& raw, uint16_t* destination) {
  const auto* image = raw.imgdata.image;
  forEachSource(flip, W, H, [&](std::size_t source, std::size_t target, int32_t row, int32_t col) {
    destination[target] = image[source][raw.fcol(row, col) & 3];
  });
}

void copyRgbPlane(int flip, int32_t W, int32_t H, const LibRaw& raw, PixelRGB<float>* destination) {
  const auto* image = raw.imgdata.image;
  forEachSource(flip, W, H, [&](std::size_t source, std::size_t target, int32_t, int32_t) {
    destination[target] = {image[source][0] * kInv65535, image[source][1] * kInv65535, image[source][2] * kInv65535};
  });
}

void copyProcessedRgb(int flip, int32_t W, int32_t H, const LibRaw& raw, PixelRGB<float>* destination) {
  const auto* image = raw.imgdata.image;
  const grfx::curve_ext_t& encode = linearToSrgbCurve();
  defaultToneCurveAt(0.5f);  // built before the loop: its first use builds under a lock
  forEachSource(flip, W, H, [&](std::size_t source, std::size_t target, int32_t, int32_t) {
    auto channel = [&](int c) { return encode.evaluate(defaultToneCurveAt(image[source][c] / 65535.0f)); };
    destination[target] = {channel(0), channel(1), channel(2)};
  });
}

void copyProcessedGrey(int flip, int32_t W, int32_t H, const LibRaw& raw, PixelRGB<float>* destination) {
  const auto* image = raw.imgdata.image;
  const grfx::curve_ext_t& encode = linearToSrgbCurve();
  forEachSource(flip, W, H, [&](std::size_t source, std::size_t target, int32_t, int32_t) {
    const float x = encode.evaluate(image[source][0] / 65535.0f);
    destination[target] = {x, x, x};
  });
}

void rotateBayerPattern(int flip, int32_t W, int32_t H, const std::array<int, 4>& in, std::array<int, 4>& out) {
  auto at = [&](int r, int c) { return in[std::size_t(r * 2 + c)]; };
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      int v;
      switch (flip) {
        case 3: v = at(mod(H - 1 - y, 2), mod(W - 1 - x, 2)); break;
        case 5: v = at(x, mod(W - 1 - y, 2)); break;
        case 6: v = at(mod(H - 1 - x, 2), y); break;
        default: v = at(y, x); break;
      }
      out[std::size_t(y * 2 + x)] = v;
    }
}

void rotateXTransPattern(int flip, int32_t W, int32_t H, std::array<uint8_t, 36>& out, const LibRaw& raw) {
  const auto& xtrans = raw.imgdata.idata.xtrans;
  // A code of 3 is a second green in LibRaw's numbering, as in the 2 x 2 patterns: the raster
  // knows three colours.
  auto at = [&](int r, int c) {
    const uint8_t code = uint8_t(xtrans[r][c] & 3);
    return code == 3 ? uint8_t(1) : code;
  };
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      uint8_t v;
      switch (flip) {
        case 3: v = at(mod(H - 1 - y, 6), mod(W - 1 - x, 6)); break;
        case 5: v = at(x, mod(W - 1 - y, 6)); break;
        case 6: v = at(mod(H - 1 - x, 6), y); break;
        default: v = at(y, x); break;
      }
      out[std::size_t(y * 6 + x)] = v;
    }
}

void readCameraMultipliers(std::array<float, 4>& out, const LibRaw& raw) {
  for (int i = 0; i < 4; ++i) out[std::size_t(i)] = raw.imgdata.color.cam_mul[i];
  if (out[0] <= kInv65535 || out[1] <= kInv65535 || out[2] <= kInv65535)
    for (int i = 0; i < 4; ++i) out[std::size_t(i)] = raw.imgdata.color.pre_mul[i];
  float m = out[0];
  for (int i = 1; i < 4; ++i) m = std::max(m, out[std::size_t(i)]);
  if (!(m > 0)) {
    out = {{1.0f, 1.0f, 1.0f, 1.0f}};
    return;
  }
  for (float& v : out) v *= 1.0f / m;
  // A camera that records no second green (0) keeps it equal to the first.
  if (!(out[3] > 0)) out[3] = out[1];
}

namespace {


}  // namespace


int librawProgressCallback(void* userData, enum LibRaw_progress, int, int) {
  return userData ? *static_cast<const unsigned char*>(userData) : 0;
}

void floatRgbTo16(const float* in, uint16_t* out, std::size_t n) {
  const std::size_t count = n * 3;
  for (std::size_t i = 0; i < count; ++i) out[i] = uint16_t(int64_t(in[i] * 65535.0f));
}

}  // namespace xkral
