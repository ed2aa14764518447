// engine/filters/TiledDenoiseCPU.cpp: the block-matching denoiser on the processor.
#include <algorithm>

#include "engine/filters/BlockMatchKernels.h"
#include "engine/filters/TiledDenoise.h"
#include "engine/parallel/Parallel.h"

namespace hcim {

namespace {

// The references along one side without those past the tile's own pixels [inner, inner +
// size): a reference at p adds to the pixels [p - 8, p + 16) only, so those would add only to
// the border, which is not kept. The filter's phases follow the references' places in the
// list, so the list keeps its beginning (there at most one or two references reach no pixel).
std::vector<int32_t> referencesReaching(int32_t extent, int32_t origin, int32_t inner, int32_t size) {
  std::vector<int32_t> positions = xkral::bm::referencePositions(extent, origin);
  while (!positions.empty() && positions.back() - 8 >= inner + size) positions.pop_back();
  return positions;
}

}  // namespace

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
  refColumns = referencesReaching(t.extWidth, t.extX, t.x - t.extX, t.width);
  refRows = referencesReaching(t.extHeight, t.extY, t.y - t.extY, t.height);
  matches.assign(refColumns.size() * refRows.size() * static_cast<std::size_t>(matchCount), 0u);
  weightsSummed = false;
}

void TiledProcessorDenoiseCPU::matchBlocks(float /*threshold*/) {
  if (!tile) return;
  const xkral::bm::denoiseStackRowsVec rows{refRows,       static_cast<int32_t>(refColumns.size()),
                                            refColumns,    buffer.data(),
                                            tile->extWidth, matches.data(),
                                            matchCount};
  xkral::parallelFor(static_cast<int64_t>(refRows.size()), rows);
  weightsSummed = false;
}

void TiledProcessorDenoiseCPU::filterPlane(float scale, float sigma) {
  if (!tile || refRows.empty() || refColumns.empty()) return;
  const int32_t W = tile->extWidth, H = tile->extHeight;
  const std::size_t n = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  sums.resize(2 * n);
  // The weights depend on the matches alone: the first plane sums them, the others reuse them.
  const bool sumWeights = !weightsSummed;
  float* zero = sums.data();
  xkral::parallelFor((sumWeights ? 2 : 1) * int64_t(H), [&](int64_t row) { std::fill_n(zero + row * W, W, 0.f); });
  const float T = xkral::bm::stackThreshold(scale, sigma, matchCount);
  const auto nrows = static_cast<int32_t>(refRows.size());
  // Row by row of references rather than phase by phase: a worker keeps the rows of its
  // references in its cache instead of coming back to them for each of the 25 phases.
  const auto ncols = static_cast<int32_t>(refColumns.size());
  for (int32_t step = 0; step < xkral::bm::filterStackWave::stepCount(nrows); ++step) {
    const xkral::bm::filterStackWave wave{nrows, ncols, step, matches.data(), buffer.data(), W, sums.data(),
                                          sumWeights ? sums.data() + n : nullptr, T, matchCount};
    xkral::parallelFor(xkral::bm::kStep, wave);
  }
  weightsSummed = true;
  // A pixel no block covers keeps its value.
  float* plane = buffer.data();
  const float* num = sums.data();
  const float* den = sums.data() + n;
  xkral::parallelFor(H, [&](int64_t y) { xkral::bm::divideSums(num + y * W, den + y * W, plane + y * W, W); });
}

}  // namespace hcim
