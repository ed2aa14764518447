// engine/filters/HIFilter.cpp: bands, tiles, fall-back, the denoise filter and its entry point.
#include "engine/filters/HIFilter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "engine/filters/TiledDenoise.h"
#include "engine/filters/TiledGrain.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/Log.h"
#include "engine/core/EngineError.h"

namespace hcim {

namespace {

// A tile's rows and columns past the picture's edge read it mirrored.
int32_t mirror(int32_t v, int32_t n) {
  v = std::abs(v);
  if (v > n - 1) v = 2 * n - 2 - v;
  return std::clamp(v, 0, n - 1);
}

std::vector<int32_t> mirroredColumns(const Tile& t, int32_t width) {
  std::vector<int32_t> columns(static_cast<std::size_t>(t.extWidth));
  for (int32_t i = 0; i < t.extWidth; ++i) columns[static_cast<std::size_t>(i)] = mirror(t.extX + i, width);
  return columns;
}

struct BandWorker {
  int32_t rowBegin = 0;
  int32_t rowEnd = 0;
  TiledProcessorPtr processor;
  bool done = false;
  std::exception_ptr error;
};

// Releases the claimed processors on every way out.
struct Claimed {
  std::vector<TiledProcessorPtr> list;
  ~Claimed() {
    for (auto& p : list) p->release();
  }
};

std::string messageOf(const std::exception_ptr& e) {
  // A band that never ran (its loop was cancelled from outside) holds no exception.
  if (!e) return "stopped";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return xkral::reportText(x);
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

void HIFilter::runTilesSideBySide(const std::vector<Tile>& tiles, TiledProcessor& first, void* runParameter) {
  // Each lane of tiles takes a free processor: the band's own first, then the twins kept from
  // a run before, then twins made as needed; it keeps it for every tile it takes. A thread
  // waiting inside its tile's loops helps only that tile. (Making all twins and taking their
  // blocks before the loop, one after another, took more processor time and memory in a
  // photo's export than each lane's thread taking its own: 1.06 and 1.04 times.)
  // Half as many lanes as workers, at least two: the tiles' own loops share out among the
  // other workers, and half as many tile workspaces are held at once (in a 9 MP RAW export
  // they were the denoise's largest block after the pictures).
  const auto count = static_cast<int64_t>(tiles.size());
  const int64_t lanes = std::min<int64_t>(count, std::max(2, tbb::this_task_arena::max_concurrency() / 2));
  std::mutex poolMutex;
  std::vector<TiledProcessor*> idle;
  for (const TiledProcessorPtr& twin : first.twins) {
    first.setUpTwin(*twin);
    twin->setRunParameter(runParameter);
    twin->reserveFor(tiles);
    idle.push_back(twin.get());
  }
  idle.push_back(&first);
  // The twins' buffers of one run (the step-by-step form's) go with the run, however it ends.
  struct EndTwinRuns {
    TiledProcessor& first;
    ~EndTwinRuns() {
      for (const TiledProcessorPtr& twin : first.twins) twin->finishRun(0.0);
    }
  } endRuns{first};
  std::atomic<int64_t> next{0};
  xkral::parallelFor(lanes, [&](int64_t) {
    TiledProcessor* p = nullptr;
    {
      const std::lock_guard<std::mutex> lock(poolMutex);
      if (!idle.empty()) {
        p = idle.back();
        idle.pop_back();
      }
    }
    if (!p) {
      TiledProcessorPtr twin = first.makeTwin();
      if (!twin) throw xkral::EngineError("filters/tiles", "a processor for side-by-side tiles cannot be made");
      twin->setRunParameter(runParameter);
      twin->reserveFor(tiles);
      const std::lock_guard<std::mutex> lock(poolMutex);
      first.twins.push_back(twin);
      p = twin.get();
    }
    struct Return {
      TiledProcessor* p;
      std::mutex& m;
      std::vector<TiledProcessor*>& idle;
      ~Return() {
        p->unbindTile();
        const std::lock_guard<std::mutex> lock(m);
        idle.push_back(p);
      }
    } back{p, poolMutex, idle};
    // A lane ends with the run when another tile failed or the run was stopped.
    for (int64_t k = next++; k < count && !tbb::is_current_task_group_canceling(); k = next++) {
      const Tile& t = tiles[static_cast<std::size_t>(k)];
      xkral::isolated([&] {
        p->bindTile(t);
        processTile(t, *p);
      });
      p->unbindTile();
    }
  });
}

bool HIFilter::runOn(const std::vector<TiledProcessorPtr>& processors, void* runParameter, std::string* error) {
  beginRun();
  return runBands(processors, runParameter, error);
}

bool HIFilter::runBands(const std::vector<TiledProcessorPtr>& processors, void* runParameter, std::string* error) {
  std::vector<BandWorker> workers(processors.size());
  double total = 0;
  for (std::size_t k = 0; k < processors.size(); ++k) {
    workers[k].processor = processors[k];
    total += std::max(0.0, processors[k]->speed);
  }
  // Rows in proportion to speed; with no usable speed, equal bands.
  double c = 0;
  for (std::size_t k = 0; k < workers.size(); ++k) {
    const double s = total > 0 ? std::max(0.0, processors[k]->speed) : 1.0;
    const double sum = total > 0 ? total : double(workers.size());
    workers[k].rowBegin = static_cast<int32_t>(c / sum * height);
    c += s;
    workers[k].rowEnd = k + 1 == workers.size() ? height : static_cast<int32_t>(c / sum * height);
  }
  xkral::parallelFor(static_cast<int64_t>(workers.size()), [&](int64_t k) {
    BandWorker& w = workers[static_cast<std::size_t>(k)];
    TiledProcessor& p = *w.processor;
    try {
      prepareProcessor(p);
      p.setRunParameter(runParameter);
      std::vector<Tile> tiles;
      p.makeTiles(tiles, width, w.rowBegin, w.rowEnd);
      const auto start = std::chrono::steady_clock::now();
      double pixels = 0;
      for (const Tile& t : tiles) pixels += double(t.extWidth) * double(t.extHeight);
      p.reserveFor(tiles);
      if (tiles.size() > 1 && tilesIndependent() && p.isCPU()) {
        runTilesSideBySide(tiles, p, runParameter);
      } else {
        for (const Tile& t : tiles) {
          p.bindTile(t);
          processTile(t, p);
          p.unbindTile();
        }
      }
      const double elapsed =
          std::max(1e-5, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (pixels > 0) p.speed = pixels / elapsed;
      p.finishRun(elapsed);
      w.done = true;
    } catch (...) {
      w.error = std::current_exception();
      p.unbindTile();
    }
  });
  for (const BandWorker& w : workers)
    if (!w.done) {
      if (error) *error = messageOf(w.error);
      return false;
    }
  return true;
}

void HIFilter::process(void* runParameter) {
  if (width <= 0 || height <= 0) return;
  const std::string name = getName();
  TiledProcessorRegistry& registry = tiledProcessorRegistry();
  beginRun();
  {
    Claimed devices;
    for (const auto& p : registry.processors(name))
      if (!p->isCPU() && p->tryClaim()) devices.list.push_back(p);
    if (!devices.list.empty()) {
      std::string error;
      if (runBands(devices.list, runParameter, &error)) return;
      // Stopped from outside: the devices did not fail and stay in use.
      if (tbb::is_current_task_group_canceling()) throw xkral::EngineError("filters/denoise", "stopped");
      xkral::log::infof("hcim::HIFilter::process {}: OpenCL failed ({}), the whole run goes to the processor", name,
                        error);
      // Each processor that did not finish its band is not used again.
      for (const auto& p : devices.list) registry.remove(name, p);
    }
  }
  Claimed cpu;
  if (TiledProcessorPtr p = registry.claimProcessorInstance(name)) cpu.list.push_back(p);
  if (cpu.list.empty()) return;
  std::string error;
  if (!runBands(cpu.list, runParameter, &error)) {
    xkral::log::infof("hcim::HIFilter::process {}: failed ({})", name, error);
    throw xkral::EngineError("filters/denoise", error);
  }
}

// --- Denoise filter

HIFilterDenoise::HIFilterDenoise(int32_t w, int32_t h, int32_t b, float* const* inputs, const float* guide,
                                 float* const* outputs, int32_t count, float s)
    : HIFilter(w, h, b), inputPlanes(inputs), guidePlane(guide), outputPlanes(outputs), planeCount(count), strength(s) {}

void HIFilterDenoise::beginRun() {
  // An input that is also an output is read from a copy; tiles and bands then see only
  // unfiltered pixels, and a fall-back run starts from the original.
  const std::size_t n = std::size_t(width) * std::size_t(height);
  auto isOutput = [&](const float* plane) {
    for (int32_t p = 0; p < planeCount; ++p)
      if (outputPlanes[p] == plane) return true;
    return false;
  };
  readPlanes_.assign(static_cast<std::size_t>(std::max(0, planeCount)), nullptr);
  copies_.clear();
  auto readable = [&](const float* plane, std::size_t step) -> const float* {
    if (!plane || !isOutput(plane)) return plane;
    copies_.emplace_back(plane, plane + (n - 1) * step + 1);
    return copies_.back().data();
  };
  const std::size_t step = std::size_t(std::max(1, pixelStep));
  copies_.reserve(static_cast<std::size_t>(std::max(0, planeCount)) + 1);
  for (int32_t p = 0; p < planeCount; ++p) {
    const float* same = nullptr;
    for (int32_t q = 0; q < p; ++q)
      if (inputPlanes[q] == inputPlanes[p]) same = readPlanes_[static_cast<std::size_t>(q)];
    readPlanes_[static_cast<std::size_t>(p)] = same ? same : readable(inputPlanes[p], step);
  }
  readGuide_ = guidePlane;
  for (int32_t p = 0; p < planeCount; ++p)
    if (inputPlanes[p] == guidePlane) readGuide_ = readPlanes_[static_cast<std::size_t>(p)];
  if (readGuide_ == guidePlane) readGuide_ = readable(guidePlane, 1);
}

void HIFilterDenoise::loadTile(const float* plane, const Tile& t, TiledProcessor& p, int32_t step) const {
  const int32_t W = width, H = height, ch = p.channels;
  const std::vector<int32_t> columns = mirroredColumns(t, W);
  float* out = p.buffer.data();
  // Columns [lo, hi) of the tile lie inside the picture: no mirrored ones to look up.
  const int32_t lo = std::clamp(-t.extX, 0, t.extWidth);
  const int32_t hi = std::clamp(W - t.extX, lo, t.extWidth);
  xkral::parallelFor(t.extHeight, [&](int64_t j) {
    const int32_t y = mirror(t.extY + static_cast<int32_t>(j), H);
    const std::size_t s = std::size_t(step);
    const float* row = plane + std::size_t(y) * std::size_t(W) * std::size_t(ch) * s;
    float* dst = out + std::size_t(j) * std::size_t(t.extWidth) * std::size_t(ch);
    if (ch != 1) {
      for (int32_t i = 0; i < t.extWidth; ++i)
        for (int32_t c = 0; c < ch; ++c)
          dst[std::size_t(i) * ch + c] = row[(std::size_t(columns[std::size_t(i)]) * ch + c) * s];
      return;
    }
    for (int32_t i = 0; i < lo; ++i) dst[i] = row[std::size_t(columns[std::size_t(i)]) * s];
    const float* inside = row + std::size_t(t.extX + lo) * s;
    if (s == 1) {
      std::memcpy(dst + lo, inside, std::size_t(hi - lo) * sizeof(float));
    } else {
      for (int32_t i = 0; i < hi - lo; ++i) dst[lo + i] = inside[std::size_t(i) * s];
    }
    for (int32_t i = hi; i < t.extWidth; ++i) dst[i] = row[std::size_t(columns[std::size_t(i)]) * s];
  });
}

void HIFilterDenoise::loadInterleavedTile(const float* rgb, const Tile& t, float* const* planes) const {
  const int32_t W = width, H = height;
  const std::vector<int32_t> columns = mirroredColumns(t, W);
  const int32_t lo = std::clamp(-t.extX, 0, t.extWidth);
  const int32_t hi = std::clamp(W - t.extX, lo, t.extWidth);
  xkral::parallelFor(t.extHeight, [&](int64_t j) {
    const int32_t y = mirror(t.extY + static_cast<int32_t>(j), H);
    const float* row = rgb + std::size_t(y) * std::size_t(W) * 3;
    const std::size_t at = std::size_t(j) * std::size_t(t.extWidth);
    float* a = planes[0] + at;
    float* b = planes[1] + at;
    float* c = planes[2] + at;
    auto take = [&](int32_t i, const float* px) {
      a[i] = px[0];
      b[i] = px[1];
      c[i] = px[2];
    };
    for (int32_t i = 0; i < lo; ++i) take(i, row + std::size_t(columns[std::size_t(i)]) * 3);
    const float* inside = row + std::size_t(t.extX + lo) * 3;
    for (int32_t i = lo; i < hi; ++i) take(i, inside + std::size_t(i - lo) * 3);
    for (int32_t i = hi; i < t.extWidth; ++i) take(i, row + std::size_t(columns[std::size_t(i)]) * 3);
  });
}

bool HIFilterDenoise::interleavedChannels() const {
  if (planeCount != 3 || pixelStep != 3 || readPlanes_.size() != 3) return false;
  for (int32_t c = 1; c < 3; ++c)
    if (readPlanes_[std::size_t(c)] != readPlanes_[0] + c || outputPlanes[c] != outputPlanes[0] + c) return false;
  return true;
}

// The channels of an interleaved picture are read in one pass and written back in one pass,
// instead of one strided pass each; each is filtered in turn in the processor's buffer, the
// others waiting in its spare planes.
void HIFilterDenoise::processInterleavedTile(const Tile& t, TiledProcessorDenoiseCPU& p) {
  const float s = strength * 100.f;
  p.sizeSparePlanes();
  float* planes[3] = {p.buffer.data(), p.spare[0].data(), p.spare[1].data()};
  loadInterleavedTile(readPlanes_[0], t, planes);
  p.filterPlane(p.thresholdScale, s);
  std::swap(p.buffer, p.spare[0]);  // the buffer holds the second channel, spare 0 the first result
  p.filterPlane(p.thresholdScale, s);
  std::swap(p.buffer, p.spare[1]);
  p.filterPlane(p.thresholdScale, s);
  const float* results[3] = {p.spare[0].data(), p.spare[1].data(), p.buffer.data()};
  const float mix = outputMix;
  const float* in = readPlanes_[0];
  float* out = outputPlanes[0];
  xkral::parallelFor(t.height, [&](int64_t j) {
    const std::size_t at = (std::size_t(t.y + j) * std::size_t(width) + std::size_t(t.x)) * 3;
    const std::size_t from = std::size_t(j + p.border) * std::size_t(t.extWidth) + std::size_t(p.border);
    const float* v0 = results[0] + from;
    const float* v1 = results[1] + from;
    const float* v2 = results[2] + from;
    const float* a = in + at;
    float* o = out + at;
    if (mix < 0.f) {
      for (int32_t i = 0; i < t.width; ++i) {
        o[3 * i] = v0[i];
        o[3 * i + 1] = v1[i];
        o[3 * i + 2] = v2[i];
      }
      return;
    }
    for (int32_t i = 0; i < t.width; ++i) {
      o[3 * i] = a[3 * i] + (v0[i] - a[3 * i]) * mix;
      o[3 * i + 1] = a[3 * i + 1] + (v1[i] - a[3 * i + 1]) * mix;
      o[3 * i + 2] = a[3 * i + 2] + (v2[i] - a[3 * i + 2]) * mix;
    }
  });
}

void HIFilterDenoise::processTile(const Tile& t, TiledProcessor& p) {
  auto* denoiser = dynamic_cast<ITiledProcessorDenoise*>(&p);
  if (!denoiser) throw xkral::EngineError("filters/denoise", "not a denoise processor");
  const float s = strength * 100.f;
  loadTile(readGuide_, t, p, 1);
  denoiser->matchBlocks(s >= 35.f ? 0.0768935f : 0.03844675f);
  if (auto* cpu = dynamic_cast<TiledProcessorDenoiseCPU*>(&p); cpu && cpu->channels == 1 && interleavedChannels()) {
    processInterleavedTile(t, *cpu);
    return;
  }
  const int32_t step = std::max(1, pixelStep);
  for (int32_t plane = 0; plane < planeCount; ++plane) {
    const float* in = readPlanes_[static_cast<std::size_t>(plane)];
    loadTile(in, t, p, step);
    denoiser->filterPlane(denoiser->thresholdScale, s);
    float* out = outputPlanes[plane];
    // Held apart from the member, which the output's stores could otherwise be taken to change.
    const float mix = outputMix;
    const std::size_t st = std::size_t(step);
    xkral::parallelFor(t.height, [&](int64_t j) {
      const std::size_t at = std::size_t(t.y + j) * std::size_t(width) + std::size_t(t.x);
      const float* v = p.buffer.data() + std::size_t(j + p.border) * std::size_t(t.extWidth) + std::size_t(p.border);
      if (mix < 0.f) {
        if (st == 1) {
          std::memcpy(out + at, v, std::size_t(t.width) * sizeof(float));
        } else {
          for (int32_t i = 0; i < t.width; ++i) out[(at + std::size_t(i)) * st] = v[i];
        }
        return;
      }
      for (int32_t i = 0; i < t.width; ++i) {
        const std::size_t k = (at + std::size_t(i)) * st;
        out[k] = in[k] + (v[i] - in[k]) * mix;
      }
    });
  }
}

// --- Registration and entry

void registerTiledProcessors() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerTiledProcessor(
        "HIFilterDenoise", [](const xkral::CLContextPtr& c) { return std::make_shared<TiledProcessorDenoiseWHTOCL>(c); },
        [] { return std::make_shared<TiledProcessorDenoiseCPU>(); });
    registerTiledProcessor(
        "HIFilterDenoiseFast",
        [](const xkral::CLContextPtr& c) { return std::make_shared<TiledProcessorDenoiseWHTFastOCL>(c); },
        [] { return std::make_shared<TiledProcessorDenoiseCPU>(); });
    registerTiledProcessor(
        "HIFilterGrain", [](const xkral::CLContextPtr& c) { return std::make_shared<TiledProcessorGrainOCL>(c); },
        [] { return std::make_shared<TiledProcessorGrainCPU>(); });
    registerTiledProcessor(
        "HIFilterGrainApply",
        [](const xkral::CLContextPtr& c) { return std::make_shared<TiledProcessorGrainApplyOCL>(c); },
        [] { return std::make_shared<TiledProcessorGrainApplyCPU>(); });
  });
}

void denoiseImage(float* const* inputs, const float* guide, float* const* outputs, int32_t count, int32_t w, int32_t h,
                  float strength, bool fast) {
  registerTiledProcessors();
  if (fast) {
    HIFilterDenoiseFast filter(w, h, 0, inputs, guide, outputs, count, strength);
    filter.process(nullptr);
  } else {
    HIFilterDenoise filter(w, h, 0, inputs, guide, outputs, count, strength);
    filter.process(nullptr);
  }
}

void denoiseInterleavedRgb(const float* input, const float* guide, float* output, int32_t w, int32_t h, float strength,
                           bool fast, float mix) {
  registerTiledProcessors();
  // Plane pointers into the interleaved pictures; the filter steps 3 floats from pixel to pixel.
  float* in[3] = {const_cast<float*>(input), const_cast<float*>(input) + 1, const_cast<float*>(input) + 2};
  float* out[3] = {output, output + 1, output + 2};
  auto run = [&](HIFilterDenoise& filter) {
    filter.pixelStep = 3;
    filter.outputMix = mix;
    filter.process(nullptr);
  };
  if (fast) {
    HIFilterDenoiseFast filter(w, h, 0, in, guide, out, 3, strength);
    run(filter);
  } else {
    HIFilterDenoise filter(w, h, 0, in, guide, out, 3, strength);
    run(filter);
  }
}

}  // namespace hcim
