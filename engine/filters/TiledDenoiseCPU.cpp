// engine/filters/TiledDenoiseCPU.cpp: the block-matching denoiser on the processor.
#include <algorithm>
#include <cstdint>

#include "engine/filters/BlockMatchKernels.h"
#include "engine/filters/TiledDenoise.h"
#include "engine/parallel/Parallel.h"

namespace hcim {

TiledProcessorDenoiseCPU::TiledProcessorDenoiseCPU() {
  name = "DenoiseCPU";
  border = 32;
  tileWidth = 1024;
  tileHeight = 1024;
  channels = 1;
  speed = 0.25;
  matchCount = xkral::bm::kDepth;
}

std::shared_ptr<TiledProcessor> TiledProcessorDenoiseCPU::makeTwin() const {
  auto twin = std::make_shared<TiledProcessorDenoiseCPU>();
  setUpTwin(*twin);
  return twin;
}

void TiledProcessorDenoiseCPU::setUpTwin(TiledProcessor& other) const {
  auto* twin = dynamic_cast<TiledProcessorDenoiseCPU*>(&other);
  if (!twin) return;
  twin->border = border;
  twin->tileWidth = tileWidth;
  twin->tileHeight = tileHeight;
  twin->speed = speed;
  twin->matchCount = matchCount;
  twin->stepwise = stepwise;
  twin->thresholdScale = thresholdScale;
  twin->blockSize = blockSize;
  twin->step = step;
}

void TiledProcessorDenoiseCPU::bindTile(const Tile& t) {
  TiledProcessor::bindTile(t);
  refColumns = xkral::bm::referencePositions(t.extWidth);
  refRows = xkral::bm::referencePositions(t.extHeight);
  // The matching writes every entry before the filter reads it.
  matches.resize(refColumns.size() * refRows.size() * static_cast<std::size_t>(matchCount));
  weightsSummed = false;
}

namespace {
// Floats of the fast form's sums for a tile extWidth wide and extHeight high, with the slack
// that puts the numerators on a 64-byte boundary.
constexpr std::size_t kSumsAlign = 64 / sizeof(float);
std::size_t sumsFloats(int32_t extWidth, int32_t extHeight) {
  return 2 * static_cast<std::size_t>(xkral::bm::sumsStride(extWidth)) * static_cast<std::size_t>(extHeight) + kSumsAlign;
}
}  // namespace

namespace {
// Room for n values; a smaller block goes, its values unkept, before the larger one is taken.
template <class T>
void makeRoom(std::vector<T>& v, std::size_t n) {
  if (v.capacity() >= n) return;
  std::vector<T>().swap(v);
  v.reserve(n);
}
}  // namespace

void TiledProcessorDenoiseCPU::reserveFor(const std::vector<Tile>& tiles) {
  int32_t W = 0, H = 0;
  for (const Tile& t : tiles) W = std::max(W, t.extWidth), H = std::max(H, t.extHeight);
  if (W <= 0 || H <= 0) return;
  // Taken only, not touched: a smaller picture's tiles fault in only what they use.
  bufferFloats_ = std::max(bufferFloats_, static_cast<std::size_t>(channels) * std::size_t(W) * std::size_t(H));
  makeRoom(buffer, bufferFloats_);
  const std::size_t refs = xkral::bm::referencePositions(W).size() * xkral::bm::referencePositions(H).size();
  makeRoom(matches, refs * static_cast<std::size_t>(matchCount));
  sumsFloats_ = std::max(sumsFloats_, sumsFloats(W, H));
  sums_.atLeast(sumsFloats_);
}

void TiledProcessorDenoiseCPU::sizeSparePlanes() {
  for (auto& plane : spare) {
    makeRoom(plane, bufferFloats_);
    plane.resize(buffer.size());
  }
}

void TiledProcessorDenoiseCPU::releaseWorkspace() {
  TiledProcessor::releaseWorkspace();
  std::vector<uint32_t>().swap(matches);
  for (auto& plane : spare) std::vector<float>().swap(plane);
  sums_ = {};
  sumsFloats_ = bufferFloats_ = 0;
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
  if (stepwise && matchCount == xkral::bm::kDepth) {
    filterPlaneStepwise(scale, sigma);
    return;
  }
  const int32_t W = tile->extWidth, H = tile->extHeight;
  // Rows of S floats from a 64-byte boundary, the numerators and then the weights.
  const int32_t S = xkral::bm::sumsStride(W);
  const std::size_t n = static_cast<std::size_t>(S) * static_cast<std::size_t>(H);
  constexpr std::size_t kAlign = kSumsAlign;
  float* const sums = sums_.atLeast(std::max(sumsFloats_, sumsFloats(W, H)));
  float* const num = sums + (kAlign - reinterpret_cast<std::uintptr_t>(sums) / sizeof(float) % kAlign) % kAlign;
  float* const den = num + n;
  // The weights depend on the matches alone: the first plane sums them, the others reuse them.
  const bool sumWeights = !weightsSummed;
  xkral::parallelFor((sumWeights ? 2 : 1) * int64_t(H), [&](int64_t row) { std::fill_n(num + row * S, S, 0.f); });
  const float T = xkral::bm::stackThreshold(scale, sigma, matchCount);
  const auto nrows = static_cast<int32_t>(refRows.size());
  // Five runs of whole rows rather than 25 phases: a worker keeps a row's windows in its cache
  // from column to column, and each run has a fifth of the rows to share out.
  const auto ncols = static_cast<int32_t>(refColumns.size());
  const bool appended = xkral::bm::lastPositionAppended(refRows);
  for (int32_t pr = 0; pr < xkral::bm::kStep; ++pr) {
    const xkral::bm::filterStackPhase phase{
        nrows, ncols, pr, matches.data(), buffer.data(), W, num, sumWeights ? den : nullptr, T, matchCount, appended, S};
    xkral::parallelFor(xkral::bm::filterStackPhase::count(nrows, pr, appended), phase);
  }
  weightsSummed = true;
  // A pixel no block covers keeps its value.
  float* plane = buffer.data();
  xkral::parallelFor(H, [&](int64_t y) { xkral::bm::divideSums(num + y * S, den + y * S, plane + y * W, W); });
}

void TiledProcessorDenoiseCPU::filterPlaneStepwise(float scale, float sigma) {
  namespace bm = xkral::bm;
  const int32_t W = tile->extWidth, H = tile->extHeight;
  const auto nrows = static_cast<int32_t>(refRows.size()), ncols = static_cast<int32_t>(refColumns.size());
  const std::size_t n = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  const std::size_t references = static_cast<std::size_t>(nrows) * static_cast<std::size_t>(ncols);
  // Every value of the spectra that a stack reads and every value of the stacks is written
  // before it is read; only the sums start at 0.
  float* spectra = spectra_.atLeast(n * bm::kSpectrum);
  float* stacks = stacks_.atLeast(references * bm::kStackFloats);
  float* numDenom = numDenom_.atLeast(2 * n);
  xkral::parallelFor(H, [&](int64_t y) { std::fill_n(numDenom + 2 * y * W, 2 * W, 0.f); });
  xkral::parallelFor(H - 8, bm::patchDctRows{W - 8, buffer.data(), W, spectra});
  xkral::parallelFor(nrows, bm::stackShrinkRows{ncols, matches.data(), stacks, scale, sigma, spectra});
  xkral::parallelFor(nrows, bm::patchIdctRows{ncols * bm::kDepth, stacks, ncols * bm::kDepth});
  // An appended last row overlaps the row five before it, in the same phase: its phase row
  // goes after the others.
  const bool appended = bm::lastPositionAppended(refRows);
  for (int32_t pr = 0; pr < bm::kStep; ++pr)
    for (int32_t pc = 0; pc < bm::kStep; ++pc) {
      const int32_t phaseRows = nrows > pr ? (nrows - pr + bm::kStep - 1) / bm::kStep : 0;
      const int32_t blocks = ncols > pc ? (ncols - pc + bm::kStep - 1) / bm::kStep : 0;
      const bm::aggregateBlocksRows phase{blocks, pc, pr, matches.data(), ncols, W, numDenom, stacks};
      const bool alone = appended && phaseRows >= 2 && bm::kStep * (phaseRows - 1) + pr == nrows - 1;
      xkral::parallelFor(phaseRows - (alone ? 1 : 0), phase);
      if (alone) xkral::parallelFor(phaseRows - 1, phaseRows, phase);
    }
  weightsSummed = false;  // the sums of the fast form are not kept
  float* plane = buffer.data();
  const float* nd = numDenom;
  xkral::parallelFor(H, [&](int64_t y) {
    for (int64_t i = y * W; i < (y + 1) * W; ++i)
      if (nd[2 * i + 1] > 0.f) plane[i] = nd[2 * i] / nd[2 * i + 1];
  });
}

float* TiledProcessorDenoiseCPU::Floats::atLeast(std::size_t n) {
  if (size < n) {
    data.reset();  // the old block goes before the new one comes
    data.reset(new float[n]);
    size = n;
  }
  return data.get();
}

void TiledProcessorDenoiseCPU::finishRun(double seconds) {
  TiledProcessor::finishRun(seconds);
  spectra_ = {};
  stacks_ = {};
  numDenom_ = {};
}

}  // namespace hcim
