// engine/filters/TiledDenoiseCL.cpp: the block-matching denoiser on one OpenCL context.
#include "engine/filters/BlockMatchKernels.h"
#include "engine/filters/TiledDenoise.h"

namespace hcim {

using xkral::CLError;

namespace {

// Smallest multiple of m that is not below v: 2100 with m = 32 gives 2112. The launches need it
// because a global size has to be a whole number of work-groups.
constexpr std::size_t roundUp(std::size_t v, std::size_t m) { return (v + m - 1) / m * m; }

}  // namespace

TiledProcessorDenoiseWHTOCL::TiledProcessorDenoiseWHTOCL(xkral::CLContextPtr ctx, bool fast)
    : TiledProcessorCL(std::move(ctx)) {
  name = (fast ? "DenoiseWHTFastOCL | " : "DenoiseWHTOCL | ") + context->device()->name;
  border = 32;
  // The depth sizes the match buffer in allocateDeviceBuffers and enters the stack threshold, so
  // it has to agree with the pair of match and stack kernels picked below.
  matchCount = fast ? xkral::bm::kFastDepth : xkral::bm::kDepth;
  zeroKernel_ = kernel("zero_mem.cl_source", "process", 256);
  matchKernel_ = kernel(fast ? "blocks_match_wht_fast8.cl_source" : "blocks_match_wht.cl_source", "process", 64);
  stackKernel_ = kernel(fast ? "denoise_stack_wht_fast.cl_source" : "denoise_stack_wht.cl_source", "process", 64);
  averageKernel_ = kernel("aggregate.cl_source", "process", 256);
}

TiledProcessorDenoiseWHTOCL::~TiledProcessorDenoiseWHTOCL() {
  // An exception must not leave a destructor, as it would end the program.
  try {
    releaseDeviceBuffers();
  } catch (...) {
  }
}

// The device buffers live for one run: taken here, given back by finishRun.
void TiledProcessorDenoiseWHTOCL::setRunParameter(void* parameter) {
  TiledProcessor::setRunParameter(parameter);
  allocateDeviceBuffers();
}

void TiledProcessorDenoiseWHTOCL::finishRun(double) { releaseDeviceBuffers(); }

void TiledProcessorDenoiseWHTOCL::allocateDeviceBuffers() {
  tileWidth = 2048;
  tileHeight = 2048;
  // With the border of 32, L = 16 + 25 × (2120 / 25) = 16 + 25 × 84 = 2116, which holds a 2048
  // tile with both borders (2112). The references per side are then 2100 / 5 = 420.
  const uint64_t L = 16 + 25 * ((2 * uint64_t(border) + 2056) / 25);
  const uint64_t refs = (L - 16) / 5;
  replaceBuffer(deviceBuffer, deviceBufferSize, L * L * 4);
  replaceBuffer(matchBuffer_, matchBufferSize_, refs * refs * uint64_t(matchCount) * 4);
  // Two floats per pixel, the weighted sum and the weight; filterPlane clears them as rows of 2 ×
  // n values.
  replaceBuffer(sumBuffer_, sumBufferSize_, L * L * 8);
}

void TiledProcessorDenoiseWHTOCL::releaseDeviceBuffers() {
  releaseBuffer(deviceBuffer, deviceBufferSize);
  releaseBuffer(matchBuffer_, matchBufferSize_);
  releaseBuffer(sumBuffer_, sumBufferSize_);
}

void TiledProcessorDenoiseWHTOCL::bindTile(const Tile& t) {
  TiledProcessor::bindTile(t);
  // The processor's grid without its appended last position: the launches take references 5
  // apart. The appended one adds only to pixels at least border − 24 beyond the tile's own, so
  // with the border of 24 or more the tile's pixels are the processor's.
  auto regular = [](int32_t extent) {
    std::vector<int32_t> p = xkral::bm::referencePositions(extent);
    if (xkral::bm::lastPositionAppended(p)) p.pop_back();
    return static_cast<int32_t>(p.size());
  };
  refCols_ = regular(t.extWidth);
  refRows_ = regular(t.extHeight);
  firstColumn_ = 8;
  firstRow_ = 8;
}

void TiledProcessorDenoiseWHTOCL::matchBlocks(float threshold) {
  if (!tile || refCols_ == 0 || refRows_ == 0) return;
  const int32_t n = tile->extWidth, m = tile->extHeight;
  const std::size_t bytes = std::size_t(n) * std::size_t(m) * 4;
  // Both sizes are checked before anything is sent, so a tile larger than allocateDeviceBuffers
  // planned for ends in an exception and not in a write past a buffer.
  if (bytes > deviceBufferSize ||
      uint64_t(refCols_) * uint64_t(refRows_) * uint64_t(matchCount) * 4 > matchBufferSize_)
    throw CLError("OpenCLError");
  write(deviceBuffer, buffer.data(), bytes, true);
  const auto held = matchKernel_.prepare();  // shared with this context's other processors
  matchKernel_.arg(deviceBuffer).arg(n).arg(m).arg(threshold * float(blockSize * blockSize)).arg(matchBuffer_).arg(
      firstColumn_).arg(firstRow_).arg(refCols_).arg(refRows_);
  // One 8 × 8 work-group per reference: 420 references across make 3360 work-items.
  launch(matchKernel_, std::size_t(refCols_) * 8, std::size_t(refRows_) * 8, 8, 8);
}

// Needs matchBlocks to have run for the bound tile. The matches stay in their own device buffer,
// while the plane loaded here overwrites the guide in deviceBuffer, so one matching serves several
// planes.
void TiledProcessorDenoiseWHTOCL::filterPlane(float scale, float sigma) {
  if (!tile || refCols_ == 0 || refRows_ == 0) return;
  const int32_t n = tile->extWidth, m = tile->extHeight;
  const std::size_t bytes = std::size_t(n) * std::size_t(m) * 4;
  write(deviceBuffer, buffer.data(), bytes, false);
  // Each kernel is held from its first argument to its launch: another processor of this
  // context may share it.
  {
    const auto held = zeroKernel_.prepare();
    // Numerators and weights both start again at 0 for each plane; unlike the fast form on the
    // processor, no weights are carried over.
    zeroKernel_.arg(2 * n).arg(m).arg(sumBuffer_);
    launch(zeroKernel_, roundUp(std::size_t(2 * n), 32), roundUp(std::size_t(m), 8), 32, 8);
  }
  const float T = xkral::bm::stackThreshold(scale, sigma, matchCount);
  int32_t zero = 0;
  {
    const auto held = stackKernel_.prepare();
    stackKernel_.arg(zero).arg(zero).arg(matchBuffer_).arg(deviceBuffer).arg(sumBuffer_).arg(n).arg(m).arg(T).arg(
        refCols_).arg(refRows_);
    // 25 launches, each taking every fifth reference in both directions. References of one launch
    // are thus 25 pixels apart, which keeps its work-groups from adding to the same pixels at
    // once.
    for (int32_t pr = 0; pr < 5; ++pr)
      for (int32_t pc = 0; pc < 5; ++pc) {
        stackKernel_.setArgAt(0, sizeof pc, &pc);
        stackKernel_.setArgAt(1, sizeof pr, &pr);
        // References left in this phase, rounded up, times the group side. With refCols_ = 12,
        // phase 1 takes columns 1, 6 and 11 (3 groups, 24 items) and phase 3 takes 3 and 8. The
        // test guards grids with fewer columns than the phase number.
        const std::size_t gx = refCols_ > pc ? std::size_t((refCols_ - pc + 4) / 5) * 8 : 0;
        const std::size_t gy = refRows_ > pr ? std::size_t((refRows_ - pr + 4) / 5) * 8 : 0;
        launch(stackKernel_, gx, gy, 8, 8);
      }
  }
  {
    const auto held = averageKernel_.prepare();
    averageKernel_.arg(n).arg(m).arg(sumBuffer_).arg(deviceBuffer);
    launch(averageKernel_, roundUp(std::size_t(n), 32), roundUp(std::size_t(m), 8), 32, 8);
  }
  // The whole extended plane comes back, border included; taking the inner part is left to the
  // caller.
  read(buffer.data(), deviceBuffer, bytes);
}

}  // namespace hcim
