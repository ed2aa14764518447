// engine/filters/TiledDenoiseCPU.cpp: the block-matching denoiser on the processor.
#include <algorithm>

#include "engine/filters/BlockMatchKernels.h"
#include "engine/filters/TiledDenoise.h"
#include "engine/parallel/Parallel.h"

namespace hcim {

TiledProcessorDenoiseCPU::TiledProcessorDenoiseCPU(bool fast) {
  name = fast ? "DenoiseFastCPU" : "DenoiseCPU";
  border = 32;
  tileWidth = 1024;
  tileHeight = 1024;
  channels = 1;
  speed = 0.25;
  matchCount = fast ? xkral::bm::kFastDepth : xkral::bm::kDepth;
}

std::shared_ptr<TiledProcessor> TiledProcessorDenoiseCPU::makeTwin() const {
  auto twin = std::make_shared<TiledProcessorDenoiseCPU>(matchCount == xkral::bm::kFastDepth);
  twin->border = border;
  twin->tileWidth = tileWidth;
  twin->tileHeight = tileHeight;
  twin->speed = speed;
  return twin;
}

void TiledProcessorDenoiseCPU::bindTile(const Tile& t) {
  TiledProcessor::bindTile(t);
  refColumns = xkral::bm::referencePositions(t.extWidth, t.extX);
  refRows = xkral::bm::referencePositions(t.extHeight, t.extY);
  matches.assign(refColumns.size() * refRows.size() * static_cast<std::size_t>(matchCount), 0u);
}

void TiledProcessorDenoiseCPU::matchBlocks(float /*threshold*/) {
  if (!tile) return;
  const xkral::bm::denoiseStackRowsVec rows{refRows,       static_cast<int32_t>(refColumns.size()),
                                            refColumns,    buffer.data(),
                                            tile->extWidth, matches.data(),
                                            matchCount};
  xkral::parallelFor(static_cast<int64_t>(refRows.size()), rows);
}

void TiledProcessorDenoiseCPU::filterPlane(float scale, float sigma) {
  if (!tile || refRows.empty() || refColumns.empty()) return;
  const int32_t W = tile->extWidth, H = tile->extHeight;
  const std::size_t n = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  sums.resize(2 * n);
  float* zero = sums.data();
  xkral::parallelFor(2 * int64_t(H), [&](int64_t row) { std::fill_n(zero + row * W, W, 0.f); });
  const float T = xkral::bm::stackThreshold(scale, sigma, matchCount);
  const auto nrows = static_cast<int32_t>(refRows.size());
  for (int32_t pr = 0; pr < 5; ++pr)
    for (int32_t pc = 0; pc < 5; ++pc) {
      const xkral::bm::filterStackRowsVec phase{static_cast<int32_t>(refColumns.size()),
                                                pc,
                                                pr,
                                                matches.data(),
                                                buffer.data(),
                                                W,
                                                sums.data(),
                                                sums.data() + n,
                                                T,
                                                matchCount};
      xkral::parallelFor(nrows > pr ? (nrows - pr + 4) / 5 : 0, phase);
    }
  // A pixel no block covers keeps its value.
  float* plane = buffer.data();
  const float* num = sums.data();
  const float* den = sums.data() + n;
  xkral::parallelFor(H, [&](int64_t y) {
    for (int64_t i = y * W, end = i + W; i < end; ++i)
      if (den[i] > 0.f) plane[i] = num[i] / den[i];
  });
}

}  // namespace hcim
