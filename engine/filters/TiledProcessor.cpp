// engine/filters/TiledProcessor.cpp: tiling, OpenCL processor buffers, the registry.
#include "engine/filters/TiledProcessor.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace hcim {

using xkral::CLError;
namespace ocl = xkral::ocl;

namespace {

void defaultTiles(std::vector<Tile>& tiles, int32_t W, int32_t rowBegin, int32_t rowEnd, int32_t tileW, int32_t tileH,
                  int32_t border, bool denoise) {
  tiles.clear();
  const int32_t R = rowEnd - rowBegin;
  if (R <= 0 || W <= 0) return;
  // The denoise rule divides by the largest tile; the default rule by the largest that fits.
  const int32_t stepW = denoise ? std::max(1, tileW) : std::max(1, std::min(W, tileW));
  const int32_t stepH = denoise ? std::max(1, tileH) : std::max(1, std::min(R, tileH));
  const int32_t nc = (W + stepW - 1) / stepW;
  const int32_t nr = (R + stepH - 1) / stepH;
  for (int32_t k = 0; k < nr; ++k) {
    const auto y0 = rowBegin + static_cast<int32_t>(int64_t(k) * R / nr);
    const auto y1 = rowBegin + static_cast<int32_t>(int64_t(k + 1) * R / nr);
    for (int32_t i = 0; i < nc; ++i) {
      const auto x0 = static_cast<int32_t>(int64_t(i) * W / nc);
      const auto x1 = static_cast<int32_t>(int64_t(i + 1) * W / nc);
      Tile t;
      t.x = x0;
      t.y = y0;
      t.width = x1 - x0;
      t.height = y1 - y0;
      t.extX = x0 - border;
      t.extY = y0 - border;
      t.extWidth = denoise ? denoiseExtendedSide(t.width, border) : t.width + 2 * border;
      t.extHeight = denoise ? denoiseExtendedSide(t.height, border) : t.height + 2 * border;
      tiles.push_back(t);
    }
  }
}

}  // namespace

void TiledProcessor::makeTiles(std::vector<Tile>& tiles, int32_t imageWidth, int32_t rowBegin, int32_t rowEnd) {
  defaultTiles(tiles, imageWidth, rowBegin, rowEnd, tileWidth, tileHeight, border, false);
}

void TiledProcessor::bindTile(const Tile& t) {
  tile = t;
  buffer.resize(static_cast<std::size_t>(channels) * static_cast<std::size_t>(std::max(0, t.extWidth)) *
                static_cast<std::size_t>(std::max(0, t.extHeight)));
}

void TiledProcessor::releaseWorkspace() {
  std::vector<float>().swap(buffer);
  twins.clear();
}

namespace {
// Guards the count of KeptTileWorkspaces and every claim's end, so that the last one's end
// either finds a processor free or is seen by the run that holds it.
std::mutex& keptMutex() {
  static std::mutex mutex;
  return mutex;
}
int keptScopes = 0;
}  // namespace

void TiledProcessor::release() {
  const std::lock_guard<std::mutex> lock(keptMutex());
  if (keptScopes == 0) twins.clear();
  busy_.unlock();
}

KeptTileWorkspaces::KeptTileWorkspaces() {
  const std::lock_guard<std::mutex> lock(keptMutex());
  ++keptScopes;
}

KeptTileWorkspaces::~KeptTileWorkspaces() {
  const std::lock_guard<std::mutex> lock(keptMutex());
  if (--keptScopes > 0) return;
  // A processor under a run lets its twins go as that run ends.
  for (const TiledProcessorPtr& p : tiledProcessorRegistry().cpuInstances())
    if (p->busy_.try_lock()) {
      p->releaseWorkspace();
      p->busy_.unlock();
    }
}

int32_t denoiseExtendedSide(int32_t side, int32_t border) {
  const int32_t rest = side + 2 * border - 16;
  const int32_t groups = rest <= 0 ? 0 : (rest + 24) / 25;
  return std::max(64, 16 + 25 * groups);
}

void makeDenoiseTiles(const TiledProcessor& p, std::vector<Tile>& tiles, int32_t imageWidth, int32_t rowBegin,
                      int32_t rowEnd) {
  defaultTiles(tiles, imageWidth, rowBegin, rowEnd, p.tileWidth, p.tileHeight, p.border, true);
}

// --- OpenCL processors

TiledProcessorCL::TiledProcessorCL(xkral::CLContextPtr ctx) : context(std::move(ctx)) {
  if (!context) throw CLError("Cannot init OpenCL device");
}

TiledProcessorCL::~TiledProcessorCL() {
  if (deviceBuffer && ocl::clReleaseMemObject) ocl::clReleaseMemObject(deviceBuffer);
}

void TiledProcessorCL::replaceBuffer(cl_mem& slot, uint64_t& slotSize, uint64_t bytes) {
  releaseBuffer(slot, slotSize);
  cl_int err = CL_SUCCESS;
  cl_mem mem = ocl::clCreateBuffer(context->context(), CL_MEM_READ_WRITE, static_cast<std::size_t>(bytes), nullptr, &err);
  if (err != CL_SUCCESS || !mem) throw CLError("OpenCLError");
  slot = mem;
  slotSize = bytes;
}

void TiledProcessorCL::releaseBuffer(cl_mem& slot, uint64_t& slotSize) {
  if (!slot) return;
  if (ocl::clReleaseMemObject(slot) != CL_SUCCESS) throw CLError("OpenCLError");
  slot = nullptr;
  slotSize = 0;
}

void TiledProcessorCL::allocateDeviceBuffers() {
  tileWidth = 2048;
  tileHeight = 2048;
  replaceBuffer(deviceBuffer, deviceBufferSize, 16u << 20);
}

void TiledProcessorCL::releaseDeviceBuffers() { releaseBuffer(deviceBuffer, deviceBufferSize); }

xkral::CLKernel TiledProcessorCL::kernel(const char* program, const char* name, std::size_t groupSize) {
  xkral::CLKernel k;
  context->getKernel(k, program, name);
  std::size_t limit = 0;
  if (ocl::clGetKernelWorkGroupInfo(k.get(), context->device()->id, CL_KERNEL_WORK_GROUP_SIZE, sizeof limit, &limit,
                                    nullptr) != CL_SUCCESS)
    throw CLError("__clGetKernelWorkGroupInfo error");
  if (limit < groupSize) throw CLError("Cannot init OpenCL device");
  return k;
}

void TiledProcessorCL::launch(const xkral::CLKernel& k, std::size_t gx, std::size_t gy, std::size_t lx, std::size_t ly) {
  if (gx == 0 || gy == 0) return;
  const std::size_t global[2] = {gx, gy};
  const std::size_t local[2] = {lx, ly};
  if (ocl::clEnqueueNDRangeKernel(context->queue(), k.get(), 2, nullptr, global, lx ? local : nullptr, 0, nullptr,
                                  nullptr) != CL_SUCCESS)
    throw CLError("__clEnqueueNDRangeKernel error");
}

void TiledProcessorCL::write(cl_mem target, const void* host, std::size_t bytes, bool wait) {
  if (ocl::clEnqueueWriteBuffer(context->queue(), target, wait ? CL_TRUE : CL_FALSE, 0, bytes, host, 0, nullptr,
                                nullptr) != CL_SUCCESS)
    throw CLError("clEnqueueWriteBuffer error");
}

void TiledProcessorCL::read(void* host, cl_mem source, std::size_t bytes) {
  std::vector<cl_event> done{context->readBuffer(host, bytes, source, {})};
  xkral::releaseEvents(done);
}

// --- Registry

std::vector<TiledProcessorPtr> TiledProcessorRegistry::processors(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(name);
  return it == entries_.end() ? std::vector<TiledProcessorPtr>{} : it->second.processors;
}

std::vector<TiledProcessorPtr> TiledProcessorRegistry::cpuInstances() const {
  std::vector<TiledProcessorPtr> list;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : entries_)
    for (const auto& p : entry.second.processors)
      if (p->isCPU()) list.push_back(p);
  return list;
}

TiledProcessorPtr TiledProcessorRegistry::claimProcessorInstance(const std::string& name) {
  ProcessorFactory make;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(name);
    if (it == entries_.end()) return nullptr;
    for (const auto& p : it->second.processors)
      if (p->isCPU() && p->tryClaim()) return p;
    make = it->second.makeProcessor;
  }
  if (!make) return nullptr;
  TiledProcessorPtr p = make();
  if (p && !p->tryClaim()) return nullptr;
  return p;
}

void TiledProcessorRegistry::add(const std::string& name, TiledProcessorPtr p) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_[name].processors.push_back(std::move(p));
}

void TiledProcessorRegistry::setProcessorFactory(const std::string& name, ProcessorFactory f) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_[name].makeProcessor = std::move(f);
}

void TiledProcessorRegistry::remove(const std::string& name, const TiledProcessorPtr& p) {
  if (!p || p->isCPU()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(name);
  if (it == entries_.end()) return;
  auto& list = it->second.processors;
  list.erase(std::remove(list.begin(), list.end(), p), list.end());
}

TiledProcessorRegistry& tiledProcessorRegistry() {
  // Never destroyed: OpenCL processors must not be released after the run time has gone.
  static auto* registry = new TiledProcessorRegistry();
  return *registry;
}

void registerTiledProcessor(const std::string& name, const CLProcessorFactory& clFactory,
                            const ProcessorFactory& factory) {
  TiledProcessorRegistry& registry = tiledProcessorRegistry();
  std::vector<xkral::CLContextPtr> contexts;
  try {
    xkral::CLContextsManager& manager = xkral::CLContextsManager::instance();
    for (std::size_t i = 0; i < manager.contexts.size(); ++i) contexts.push_back(manager.getNextContext());
  } catch (const std::exception& e) {
    xkral::log::infof("hcim::registerTiledProcessor {}: no OpenCL context ({})", name, e.what());
  }
  for (const auto& context : contexts) {
    if (!clFactory) break;
    try {
      registry.add(name, clFactory(context));
    } catch (const std::exception& e) {
      xkral::log::infof("hcim::registerTiledProcessor {}: OpenCL device {} left out ({})", name,
                        context->device()->name, e.what());
    }
  }
  if (factory) {
    registry.add(name, factory());
    registry.setProcessorFactory(name, factory);
  }
}

}  // namespace hcim
