// Strength-step images: the BMP encoder and the bookkeeping of slideImageMap.
#include "engine/processing/render/StepImages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/image/ByteConversion.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/EngineError.h"

namespace xkral {

namespace {

void put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

constexpr int64_t kBmpHeaderSize = 54;

}  // namespace

int32_t clampStrengthTenths(int32_t tenths) {
  return std::clamp(tenths, kMinStrengthTenths, kMaxStrengthTenths);
}

int32_t strengthKeyFor(int32_t tenths) { return clampStrengthTenths(tenths) + kStrengthKeyOffset; }

float strengthFromMap(const SlideImageMap& map, float fallback) {
  const auto it = map.lower_bound(kStrengthKeyOffset + kMinStrengthTenths);
  if (it == map.end() || it->first > kStrengthKeyOffset + kMaxStrengthTenths) return fallback;
  return static_cast<float>(it->first - kStrengthKeyOffset) / 10.0f;
}

bool allStepKeysPresent(const SlideImageMap& map) {
  for (int32_t key = 0; key <= kLastStepKey; ++key)
    if (map.find(key) == map.end()) return false;
  return true;
}

void replaceStrengthKey(SlideImageMap& map, int32_t key) {
  for (auto it = map.begin(); it != map.end();) {
    if (isStepKey(it->first)) {
      ++it;
      continue;
    }
    std::free(it->second);
    it = map.erase(it);
  }
  map.emplace(key, nullptr);
}

void eraseStepImages(SlideImageMap& map) {
  for (int32_t key = 0; key <= kLastStepKey; ++key) {
    const auto it = map.find(key);
    if (it == map.end()) continue;
    std::free(it->second);
    map.erase(it);
  }
}

void reserveStepKeys(SlideImageMap& map) {
  for (int32_t key = 0; key <= kLastStepKey; ++key) map.emplace(key, nullptr);
}

int64_t bmpRowStride(int32_t width) { return (int64_t(width) * 3 + 3) / 4 * 4; }

int64_t bmpFileSize(int32_t width, int32_t height) {
  return kBmpHeaderSize + bmpRowStride(width) * int64_t(height);
}

unsigned char* makeBmpImage(const PixelRGB<float>* pixels, int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0)
    throw EngineError("render/bmp", "no pixels for a " + std::to_string(width) + " x " +
                                        std::to_string(height) + " step image");
  const int64_t stride = bmpRowStride(width);
  const int64_t imageBytes = stride * height;
  const int64_t fileBytes = kBmpHeaderSize + imageBytes;
  if (fileBytes > int64_t(UINT32_MAX)) throw EngineError("render/bmp", "step image too large for a BMP file");

  auto* bmp = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(fileBytes)));
  if (!bmp) throw std::bad_alloc();
  std::memset(bmp, 0, kBmpHeaderSize);
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(bmp + 2, static_cast<uint32_t>(fileBytes));
  put32(bmp + 10, static_cast<uint32_t>(kBmpHeaderSize));
  put32(bmp + 14, 40);
  put32(bmp + 18, static_cast<uint32_t>(width));
  put32(bmp + 22, static_cast<uint32_t>(height));  // positive: rows bottom-up
  put16(bmp + 26, 1);
  put16(bmp + 28, 24);
  put32(bmp + 34, static_cast<uint32_t>(imageBytes));

  unsigned char* rows = bmp + kBmpHeaderSize;
  parallelFor(height, [&](int64_t y) {
    const PixelRGB<float>* src = pixels + y * width;
    unsigned char* dst = rows + (int64_t(height) - 1 - y) * stride;
    for (int32_t x = 0; x < width; ++x) {
      dst[3 * x + 0] = unitToByte(src[x].b);
      dst[3 * x + 1] = unitToByte(src[x].g);
      dst[3 * x + 2] = unitToByte(src[x].r);
    }
    std::memset(dst + 3 * int64_t(width), 0, static_cast<std::size_t>(stride - 3 * int64_t(width)));
  });
  return bmp;
}

}  // namespace xkral
