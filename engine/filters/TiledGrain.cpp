// engine/filters/TiledGrain.cpp: grain on the processor and on OpenCL.
#include "engine/filters/TiledGrain.h"

#include <algorithm>
#include <cmath>

#include "engine/parallel/Parallel.h"

namespace hcim {

using xkral::CLError;

namespace {

// Rounds up, so a size of 1.2 gives radius 2 and a 5 × 5 window; zero or a negative size gives
// radius 0, a window of one pixel.
int32_t blurRadius(float size) { return std::max(0, static_cast<int32_t>(std::ceil(size))); }

float contrast(float x, float v) {
  const float n = 1.f + std::fabs(v);
  const float e = v > 0.f ? n : 1.f / n;
  if (x < 0.f || x > 1.f) return x;
  return x < 0.5f ? 0.5f * std::pow(2.f * x, e) : 1.f - 0.5f * std::pow(2.f - 2.f * x, e);
}

}  // namespace

float grainNoise(uint32_t seed, int32_t imgWidth, int32_t imgHeight) {
  // The hash relies on unsigned 32-bit arithmetic wrapping round; a signed or wider type would
  // change the grain.
  seed = (seed ^ 61u) ^ (seed >> 16);
  seed *= 9u;
  seed = seed ^ (seed >> 4);
  seed *= 0x27D4EB2Du;
  seed = seed ^ (seed >> 15);
  const auto w = static_cast<uint32_t>(std::max(1, imgWidth));
  // The hash, not the pixel's own place, is split into two coordinates. With w = 4000 and height
  // 3000, a hash of 10001234 gives quotient 2500 and remainder 1234, so u = 0.625 and v ≈ 0.411.
  const float u = static_cast<float>(seed / w) / static_cast<float>(w);
  const float v = static_cast<float>(seed % w) / static_cast<float>(std::max(1, imgHeight));
  const float h = std::sin(12.9898f * u + 78.233f * v) * 43758.5453f;
  // Subtracting the floor also brings negative values up: −0.25 becomes 0.75.
  return h - std::floor(h);
}

float grainValue(const ITiledProcessorGrain& g, int32_t tx, int32_t ty, int32_t i, int32_t j) {
  // The division is done in whole numbers before the cast (6000 / 1500 = 4).
  // TiledProcessorGrainOCL::makeGrain forms its scales in the same way, so the two have to change
  // together.
  const float sx = static_cast<float>(g.sourceWidth / std::max(1, g.processedWidth));
  const float sy = static_cast<float>(g.sourceHeight / std::max(1, g.processedHeight));
  // The index is formed in 64 bits and cut to 32, so it cannot overflow a signed integer; with
  // imgWidth = 6000, pixel (5, 2) has seed 12005.
  const auto seedOf = [&](int64_t x, int64_t y) {
    return static_cast<uint32_t>(static_cast<uint64_t>(y) * static_cast<uint64_t>(g.imgWidth) + static_cast<uint64_t>(x));
  };
  // A reduced picture takes the mean of the full-resolution grain under each pixel. The ranges are
  // half open and one pixel's end is the next one's start, so neighbours share no source pixel and
  // leave none out between them: at scale 4 and offset 100, tile column 10 covers 140 to 143.
  if (g.sourceWidth > g.processedWidth || g.sourceHeight > g.processedHeight) {
    const auto x0 = static_cast<int64_t>(std::floor(float(tx + i) * sx + float(g.processedRectX)));
    const auto x1 = static_cast<int64_t>(std::floor(float(tx + i + 1) * sx + float(g.processedRectX)));
    const auto y0 = static_cast<int64_t>(std::floor(float(ty + j) * sy + float(g.processedRectY)));
    const auto y1 = static_cast<int64_t>(std::floor(float(ty + j + 1) * sy + float(g.processedRectY)));
    float sum = 0.f;
    int32_t count = 0;
    for (int64_t y = y0; y < y1; ++y)
      for (int64_t x = x0; x < x1; ++x, ++count) sum += grainNoise(seedOf(x, y), g.imgWidth, g.imgHeight);
    // An empty range gives 0 instead of dividing by zero.
    return count > 0 ? sum / static_cast<float>(count) : 0.f;
  }
  const auto x = static_cast<int64_t>(std::floor(float(tx + i) * sx + float(g.processedRectX)));
  const auto y = static_cast<int64_t>(std::floor(float(ty + j) * sy + float(g.processedRectY)));
  return grainNoise(seedOf(x, y), g.imgWidth, g.imgHeight);
}

// Soft light: s = 0.5 leaves c as it is, s = 1 lifts 0.5 to 0.75 and s = 0 lowers it to 0.25,
// while black and white stay put. The amount then moves c part of the way: 0.4 of the step from
// 0.5 to 0.75 gives 0.6. The clamp is needed because contrast lets values outside 0 to 1 through.
float grainBlend(float c, float g, float amount, float roughness) {
  const float s = std::clamp(contrast(g, roughness), 0.f, 1.f);
  const float soft = ((1.f - 2.f * s) * c + 2.f * s) * c;
  return c + (soft - c) * amount;
}

// --- Generators

TiledProcessorGrainCPU::TiledProcessorGrainCPU() { name = "GrainCPU"; }

// Writes the tile's own pixels packed at a stride of t.width, without a border. Each value depends
// on its place alone, so the rows may run in any order.
void TiledProcessorGrainCPU::makeGrain() {
  if (!tile) return;
  const Tile t = *tile;
  float* out = buffer.data();
  xkral::parallelFor(t.height, [&](int64_t j) {
    for (int32_t i = 0; i < t.width; ++i)
      out[std::size_t(j) * std::size_t(t.width) + std::size_t(i)] = grainValue(*this, t.x, t.y, i, static_cast<int32_t>(j));
  });
}

TiledProcessorGrainOCL::TiledProcessorGrainOCL(xkral::CLContextPtr ctx) : TiledProcessorCL(std::move(ctx)) {
  name = "GrainOCL | " + context->device()->name + " | " + context->device()->vendor;
  areaKernel_ = kernel("make_grain.cl_source", "processA", 1);
  pointKernel_ = kernel("make_grain.cl_source", "processB", 1);
}

void TiledProcessorGrainOCL::makeGrain() {
  if (!tile || tile->width <= 0 || tile->height <= 0) return;
  const Tile t = *tile;
  cl_mem out = nullptr;
  uint64_t size = 0;
  const std::size_t bytes = std::size_t(t.width) * std::size_t(t.height) * sizeof(float);
  replaceBuffer(out, size, bytes);
  // The output buffer is a raw handle owned by this call, so it has to be released on the failing
  // path as well as at the end.
  try {
    // The same test as in grainValue, so both paths average, or take single pixels, for the same
    // pictures.
    const bool area = sourceWidth > processedWidth || sourceHeight > processedHeight;
    xkral::CLKernel& k = area ? areaKernel_ : pointKernel_;
    const float sx = static_cast<float>(sourceWidth / std::max(1, processedWidth));
    const float sy = static_cast<float>(sourceHeight / std::max(1, processedHeight));
    const auto held = k.prepare();
    k.arg(out).arg(t.x).arg(t.y).arg(t.width).arg(sx).arg(sy).arg(processedRectX).arg(processedRectY).arg(imgWidth).arg(
        imgHeight);
    launch(k, std::size_t(t.width), std::size_t(t.height), 0, 0);
    read(buffer.data(), out, bytes);
  } catch (...) {
    releaseBuffer(out, size);
    throw;
  }
  releaseBuffer(out, size);
}

// --- Appliers

TiledProcessorGrainApplyCPU::TiledProcessorGrainApplyCPU() {
  name = "GrainApplyCPU";
  channels = 3;
}

void TiledProcessorGrainApplyCPU::bindTile(const Tile& t) {
  TiledProcessor::bindTile(t);
  // The grain covers the extended tile, as the blur reads beyond the inner part; it has to be
  // filled between bindTile and applyGrain. A negative extent counts as 0, since it would turn
  // into a huge size.
  grain.resize(std::size_t(std::max(0, t.extWidth)) * std::size_t(std::max(0, t.extHeight)));
}

void TiledProcessorGrainApplyCPU::applyGrain() {
  if (!tile) return;
  const Tile t = *tile;
  const int32_t r = blurRadius(blurSize);
  const int32_t side = 2 * r + 1;
  const float weight = static_cast<float>(side * side);
  const int32_t ew = t.extWidth, eh = t.extHeight;
  const int32_t bx = t.x - t.extX, by = t.y - t.extY;
  // The result is kept apart because neighbouring windows still read the source pixels; writing
  // into buffer at once would blur values already blurred.
  std::vector<float> result(std::size_t(t.width) * std::size_t(t.height) * 3);
  // With too few weights for the window the centre alone counts, so the grain goes in unblurred.
  // Weights that are given are used without normalising: their sum scales the grain.
  const bool haveWeights = gaussKernel.size() >= std::size_t(side) * std::size_t(side);
  xkral::parallelFor(t.height, [&](int64_t jj) {
    const auto j = static_cast<int32_t>(jj);
    for (int32_t i = 0; i < t.width; ++i) {
      float sum[3] = {0.f, 0.f, 0.f};
      float g = 0.f;
      for (int32_t dy = -r; dy <= r; ++dy)
        for (int32_t dx = -r; dx <= r; ++dx) {
          // Windows that reach past the extended tile repeat its edge pixel, so the box always has
          // side × side samples and the fixed divisor holds.
          const int32_t x = std::clamp(bx + i + dx, 0, ew - 1), y = std::clamp(by + j + dy, 0, eh - 1);
          const float* px = buffer.data() + (std::size_t(y) * std::size_t(ew) + std::size_t(x)) * 3;
          for (int c = 0; c < 3; ++c) sum[c] += px[c];
          const float w = haveWeights ? gaussKernel[std::size_t(dy + r) * std::size_t(side) + std::size_t(dx + r)]
                                      : (dx == 0 && dy == 0 ? 1.f : 0.f);
          g += w * grain[std::size_t(y) * std::size_t(ew) + std::size_t(x)];
        }
      float* out = result.data() + (std::size_t(j) * std::size_t(t.width) + std::size_t(i)) * 3;
      for (int c = 0; c < 3; ++c) out[c] = grainBlend(sum[c] / weight, g, amount, roughnessAmount);
    }
  });
  // Only the inner tile is replaced; the border of buffer keeps its input.
  for (int32_t j = 0; j < t.height; ++j)
    std::copy_n(result.data() + std::size_t(j) * std::size_t(t.width) * 3, std::size_t(t.width) * 3,
                buffer.data() + (std::size_t(by + j) * std::size_t(ew) + std::size_t(bx)) * 3);
}

TiledProcessorGrainApplyOCL::TiledProcessorGrainApplyOCL(xkral::CLContextPtr ctx) : TiledProcessorCL(std::move(ctx)) {
  name = "GrainApplyOCL" + context->device()->name + " | " + context->device()->vendor;
  channels = 3;
  // The entry names must match those in the kernel source letter for letter, the single s of
  // gausBlurF included.
  gaussKernelK_ = kernel("apply_grain.cl_source", "gausBlurF", 1);
  boxKernel_ = kernel("apply_grain.cl_source", "boxBlurRGB", 1);
  applyKernel_ = kernel("apply_grain.cl_source", "applyGrain", 1);
}

TiledProcessorGrainApplyOCL::~TiledProcessorGrainApplyOCL() {
  try {
    releaseDeviceBuffers();
  } catch (...) {
  }
}

// blurSize and border must be set before this call, since the buffers are sized from them.
void TiledProcessorGrainApplyOCL::setRunParameter(void* parameter) {
  TiledProcessor::setRunParameter(parameter);
  allocateDeviceBuffers();
}

void TiledProcessorGrainApplyOCL::finishRun(double) { releaseDeviceBuffers(); }

void TiledProcessorGrainApplyOCL::bindTile(const Tile& t) {
  TiledProcessor::bindTile(t);
  grain.resize(std::size_t(std::max(0, t.extWidth)) * std::size_t(std::max(0, t.extHeight)));
}

void TiledProcessorGrainApplyOCL::allocateDeviceBuffers() {
  tileWidth = 2048;
  tileHeight = 2048;
  // E counts the pixels of the extended tile, T those of the inner one. Pictures take 12 bytes a
  // pixel (three floats), grain 4.
  const uint64_t E = uint64_t(tileHeight + 2 * border) * uint64_t(tileWidth + 2 * border);
  const uint64_t T = uint64_t(tileWidth) * uint64_t(tileHeight);
  replaceBuffer(deviceBuffer, deviceBufferSize, E * 12);
  replaceBuffer(grainBuffer_, grainSize_, E * 4);
  replaceBuffer(blurredGrain_, blurredGrainSize_, T * 4);
  replaceBuffer(blurredImage_, blurredImageSize_, T * 12);
  // Sized for the radius at this moment. Going from 1.2 to 1.8 later still fits, both being radius
  // 2; a larger radius can make applyGrain throw.
  const int32_t side = 2 * blurRadius(blurSize) + 1;
  replaceBuffer(weightsBuffer_, weightsSize_, uint64_t(side) * uint64_t(side) * 4);
}

void TiledProcessorGrainApplyOCL::releaseDeviceBuffers() {
  TiledProcessorCL::releaseDeviceBuffers();
  releaseBuffer(grainBuffer_, grainSize_);
  releaseBuffer(blurredGrain_, blurredGrainSize_);
  releaseBuffer(blurredImage_, blurredImageSize_);
  releaseBuffer(weightsBuffer_, weightsSize_);
}

void TiledProcessorGrainApplyOCL::applyGrain() {
  if (!tile || tile->width <= 0 || tile->height <= 0) return;
  const Tile t = *tile;
  const int32_t r = blurRadius(blurSize);
  const int32_t side = 2 * r + 1;
  const std::size_t ext = std::size_t(t.extWidth) * std::size_t(t.extHeight);
  const std::size_t inner = std::size_t(t.width) * std::size_t(t.height);
  // The grain buffers need no test of their own: they are sized from the same pixel counts as the
  // two picture buffers tested here.
  if (ext * 12 > deviceBufferSize || inner * 12 > blurredImageSize_ || std::size_t(side * side) * 4 > weightsSize_)
    throw CLError("OpenCLError");
  // The same fallback as on the processor: a single 1 in the centre when gaussKernel is too short.
  // Surplus values are ignored.
  std::vector<float> weights(std::size_t(side) * std::size_t(side), 0.f);
  if (gaussKernel.size() >= weights.size())
    std::copy_n(gaussKernel.begin(), weights.size(), weights.begin());
  else
    weights[std::size_t(r) * std::size_t(side) + std::size_t(r)] = 1.f;
  write(weightsBuffer_, weights.data(), weights.size() * 4, false);
  write(deviceBuffer, buffer.data(), ext * 12, false);
  write(grainBuffer_, grain.data(), ext * 4, false);
  const int32_t bx = t.x - t.extX, by = t.y - t.extY;
  const int32_t weight = side * side;
  // Each kernel is held from its first argument to its launch: another processor of this
  // context may share it.
  {
    const auto held = boxKernel_.prepare();
    boxKernel_.arg(deviceBuffer).arg(blurredImage_).arg(r).arg(weight).arg(bx).arg(by).arg(t.extWidth).arg(
        t.extHeight).arg(t.width);
    launch(boxKernel_, std::size_t(t.width), std::size_t(t.height), 0, 0);
  }
  {
    const auto held = gaussKernelK_.prepare();
    gaussKernelK_.arg(grainBuffer_).arg(blurredGrain_).arg(weightsBuffer_).arg(r).arg(side).arg(bx).arg(by).arg(
        t.extWidth).arg(t.extHeight).arg(t.width);
    launch(gaussKernelK_, std::size_t(t.width), std::size_t(t.height), 0, 0);
  }
  {
    const auto held = applyKernel_.prepare();
    applyKernel_.arg(blurredGrain_).arg(blurredImage_).arg(amount).arg(roughnessAmount);
    // Runs after both blurs, whose outputs are packed without a border, so one flat index over the
    // inner pixels is enough. The blend's result is read back from blurredImage_, the buffer that
    // also held its input colours.
    launch(applyKernel_, inner, 1, 0, 0);
  }
  std::vector<float> result(inner * 3);
  read(result.data(), blurredImage_, inner * 12);
  // The packed rows go back to their place inside the extended tile, starting at column bx of row
  // by.
  for (int32_t j = 0; j < t.height; ++j)
    std::copy_n(result.data() + std::size_t(j) * std::size_t(t.width) * 3, std::size_t(t.width) * 3,
                buffer.data() + (std::size_t(by + j) * std::size_t(t.extWidth) + std::size_t(bx)) * 3);
}

}  // namespace hcim
