// engine/effects/SaturationEffect.cpp: saturation: scales every pixel's distance from its grey
// value.
//
// The grey is the luma 0.299 R + 0.587 G + 0.114 B, so a colour keeps its brightness while
// its saturation moves; channels are clamped to 0 to 1, NaN becoming 0. With
// "OpenCLprocessing.enable" on and an OpenCL context present, the picture goes through the built-in "saturation" program in slices; the device
// computes the processor's formula with the same weights in the same order. Any OpenCL
// failure is logged and the processor path does the work instead.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "engine/filters/EffectRowKernels.h"
#include "engine/opencl/OpenCLDevices.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/Log.h"

namespace xkral {

static const ParameterSpec kParams[] = {
    // name        min     max     def.  flagged
    {"Saturation", -100.f, 100.f,  0.f,   false},
};

namespace {

// Pixels of one device slice: two buffers of 48 MB, well within what any device allocates.
constexpr std::int64_t kSlicePixels = std::int64_t(1) << 22;

void check(cl_int err, const char* step) {
  if (err != CL_SUCCESS) throw CLError(std::string(step) + " error " + std::to_string(err));
}

struct DeviceBuffer {
  cl_mem mem = nullptr;
  DeviceBuffer(cl_context context, cl_mem_flags flags, std::size_t bytes) {
    cl_int err = CL_SUCCESS;
    mem = ocl::clCreateBuffer(context, flags, bytes, nullptr, &err);
    if (err != CL_SUCCESS) mem = nullptr;
    check(err, "__clCreateBuffer");
  }
  ~DeviceBuffer() {
    if (mem) ocl::clReleaseMemObject(mem);
  }
  DeviceBuffer(const DeviceBuffer&) = delete;
  DeviceBuffer& operator=(const DeviceBuffer&) = delete;
};

}  // namespace

/** The OpenCL form of the saturation pass on one context. */
class SaturationPPOCL {
public:
  explicit SaturationPPOCL(CLContextPtr context) : context_(std::move(context)) {}

  const std::string& deviceName() const { return context_->device()->name; }

  /** Writes count pixels of destination from source on the device; throws CLError. */
  void apply(const PixelRGB<float>* source, PixelRGB<float>* destination, std::int64_t count, float factor) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!kernel_) context_->getKernel(kernel_, "saturation.cl_source", "applyRGB");
    cl_ulong maxAlloc = 0;
    ocl::clGetDeviceInfo(context_->device()->id, CL_DEVICE_MAX_MEM_ALLOC_SIZE, sizeof maxAlloc, &maxAlloc, nullptr);
    std::int64_t slice = std::min<std::int64_t>(kSlicePixels, count);
    if (maxAlloc > 0) slice = std::min<std::int64_t>(slice, static_cast<std::int64_t>(maxAlloc / sizeof(PixelRGB<float>)));
    if (slice <= 0) throw CLError("no device memory for a slice");

    const std::size_t sliceBytes = static_cast<std::size_t>(slice) * sizeof(PixelRGB<float>);
    DeviceBuffer in(context_->context(), CL_MEM_READ_ONLY, sliceBytes);
    DeviceBuffer out(context_->context(), CL_MEM_WRITE_ONLY, sliceBytes);
    cl_command_queue queue = context_->queue();
    for (std::int64_t first = 0; first < count; first += slice) {
      const std::size_t n = static_cast<std::size_t>(std::min(slice, count - first));
      const std::size_t bytes = n * sizeof(PixelRGB<float>);
      check(ocl::clEnqueueWriteBuffer(queue, in.mem, CL_TRUE, 0, bytes, source + first, 0, nullptr, nullptr),
            "__clEnqueueWriteBuffer");
      std::vector<cl_event> events(1, nullptr);
      {
        // The context's kernel, shared with every saturation effect on it.
        const auto held = kernel_.prepare();
        kernel_.arg(in.mem).arg(out.mem).arg(factor);
        check(ocl::clEnqueueNDRangeKernel(queue, kernel_.get(), 1, nullptr, &n, nullptr, 0, nullptr, &events[0]),
              "__clEnqueueNDRangeKernel");
      }
      try {
        events.push_back(context_->readBuffer(destination + first, bytes, out.mem, {events[0]}));
      } catch (...) {
        releaseEvents(events);
        throw;
      }
      releaseEvents(events);
    }
  }

private:
  CLContextPtr context_;
  CLKernel kernel_;
  std::mutex mutex_;
};

class SaturationEffect final : public Effect {
public:
  SaturationEffect() {
    finishConstruction("KRALSaturationEffect");
    if (openCLProcessingEnabled()) {
      try {
        CLContextsManager& manager = CLContextsManager::instance();
        if (manager.hasContext()) ocl_ = std::make_unique<SaturationPPOCL>(manager.contexts.front());
      } catch (const std::exception& e) {
        log::infof("xkral::SaturationEffect: no OpenCL ({}), processor path", e.what());
      }
    }
  }

  void defineParameters(ParameterList& list) const override { appendParameters(list, kParams); }

  bool Apply(const EffectRenderRecord& record) override {
    log::info("saturation start");
    requireSameSizeImages(record, "effects/saturation");
    const float factor = mapParameter("Saturation", 0.f, 2.f, 1.f);
    const std::int64_t count = record.input->pixelCount();
    bool done = false;
    if (ocl_ && !oclFailed_ && count > 0) {
      try {
        ocl_->apply(record.input->data, record.output->data, count, factor);
        log::infof("xkral::SaturationEffect::Apply on OpenCL device {}", ocl_->deviceName());
        done = true;
      } catch (const std::exception& e) {
        // This effect stays on the processor path from now on.
        log::infof("xkral::SaturationEffect::Apply OpenCL failed ({}), processor path", e.what());
        oclFailed_ = true;
      }
    }
    if (!done) saturationRows(record.input->data, record.output->data, count, factor);
    record.output->colourSpace = record.input->colourSpace;
    log::info("saturation end");
    return true;
  }

private:
  std::unique_ptr<SaturationPPOCL> ocl_;
  std::atomic<bool> oclFailed_{false};
};

XKRAL_REGISTER_EFFECT("KRALSaturationEffect", SaturationEffect)

}  // namespace xkral
