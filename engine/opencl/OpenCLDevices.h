// engine/opencl/OpenCLDevices.h: OpenCL devices, one context per device, and kernels built
// from the engine's programs.
//
// Only GPU devices count (a CPU run time would compete with the engine's own worker pool);
// an internal test switch admits CPU devices. Without a loaded run time there is no device,
// no context, and every effect takes its processor path. OpenCL failures throw CLError with
// the exact text of the failing step.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/opencl/OpenCLRuntime.h"
#include "engine/core/EngineError.h"

namespace xkral {

/** An OpenCL failure; message() is the step's own text (e.g. "__clCreateContext failure"). */
class CLError : public EngineError {
public:
  explicit CLError(const std::string& message) : EngineError("opencl", message) {}
};

/** One device, read once during enumeration and never changed afterwards. */
struct CLDevice {
  /** Stores the three values, then reads every other property from the run time. */
  CLDevice(cl_device_id id, std::string name, std::string vendor);

  /** True when the vendor text contains "NVIDIA" (exact case). */
  bool isNvidia() const { return vendor.find("NVIDIA") != std::string::npos; }

  std::string name;    // at most 127 characters, as read during enumeration
  std::string vendor;  // likewise
  cl_device_id id = nullptr;
  cl_uint imageSupport = 0;
  cl_uint localMemType = 0;
  cl_platform_id platform = nullptr;
  std::string deviceName, deviceVendor, deviceVersion, driverVersion, openclCVersion, extensions;
  std::string platformName, platformVendor, platformProfile, platformVersion, platformExtensions;

private:
  void queryInfo();
};
using CLDevicePtr = std::shared_ptr<const CLDevice>;

/** The process-wide device list, built on the first call: the GPU devices of every platform
 *  (at most 100 a platform), in platform order then device order; CPU devices too when the
 *  test switch was on at that call. Empty when no run time is loaded. */
const std::vector<CLDevicePtr>& enumerateOpenCLDevices();

/** A fresh enumeration of the devices of the given types, for tests (not cached). */
std::vector<CLDevicePtr> findOpenCLDevices(cl_device_type types);

/** A shared kernel handle with an argument cursor; copies share both. */
class CLKernel {
public:
  CLKernel() = default;
  cl_kernel get() const { return state_ ? state_->kernel : nullptr; }
  explicit operator bool() const { return get() != nullptr; }

  /** The index the next argument takes; reset to 0 before each launch. */
  cl_uint nextArg() const { return state_ ? state_->nextArg : 0; }
  void resetArgs() {
    if (state_) state_->nextArg = 0;
  }
  /** resetArgs() with the kernel held: the copies of a cached kernel share its arguments, so
   *  whoever launches it holds the lock from its first argument until it is enqueued (the
   *  launch takes the arguments as they are then). */
  [[nodiscard]] std::unique_lock<std::mutex> prepare() {
    std::unique_lock<std::mutex> held;
    if (state_) {
      held = std::unique_lock<std::mutex>(state_->launch);
      state_->nextArg = 0;
    }
    return held;
  }
  /** Sets the next argument; "__clSetKernelArg error" on failure. */
  void setArg(std::size_t size, const void* value);
  /** Sets argument `index` without moving the cursor. */
  void setArgAt(cl_uint index, std::size_t size, const void* value);
  template <class T>
  CLKernel& arg(const T& value) {
    setArg(sizeof(T), &value);
    return *this;
  }

private:
  friend class CLContext;
  struct State {
    cl_kernel kernel = nullptr;
    cl_uint nextArg = 0;
    std::mutex launch;
    ~State();
  };
  std::shared_ptr<State> state_;
};

/** The OpenCL context and command queue of one device, with the programs built on it. */
class CLContext {
public:
  /** Throws "__clCreateContext failure" or "__clCreateCommandQueue failure". */
  CLContext(CLDevicePtr device, std::int32_t index);
  ~CLContext();
  CLContext(const CLContext&) = delete;
  CLContext& operator=(const CLContext&) = delete;

  /** A new kernel `kernelName` of program `programKey`, building the program on first use.
   *  The text is the file <kernel folder>/<programKey> when a kernel folder is set and the
   *  file opens, else the built-in program of that key ("CLContext::kernelFromSource error :
   *  Cannot find" when there is none). A failed build prints its log and throws "Failed to
   *  build program executable"; an unknown kernel throws "__clCreateKernel error". */
  void kernelFromSource(CLKernel& out, const std::string& programKey, const std::string& kernelName);
  /** The context's kernel `kernelName` of program `programKey`, made by kernelFromSource on
   *  the first request and cached: later requests, from any processor, share the one kernel
   *  (launch it through CLKernel::prepare()). Failures throw as kernelFromSource does and
   *  cache nothing. */
  void getKernel(CLKernel& out, const std::string& programKey, const std::string& kernelName);

  /** Enqueues a blocking read of bytes from offset 0 of buffer into host, after the events
   *  of waitFor; returns the read's event, which the caller releases. Throws
   *  "__clEnqueueReadBuffer error". */
  cl_event readBuffer(void* host, std::size_t bytes, cl_mem buffer, const std::vector<cl_event>& waitFor);

  /** Folder of program files that take the place of the built-in texts (empty: none). */
  static void setKernelFolder(const std::string& folder);
  static std::string kernelFolder();

  const CLDevicePtr& device() const { return device_; }
  cl_context context() const { return context_; }
  cl_command_queue queue() const { return queue_; }
  std::int32_t index() const { return index_; }

private:
  std::string programText(const std::string& programKey);
  void buildKernel(CLKernel& out, const std::string& programKey, const std::string& kernelName);

  CLDevicePtr device_;
  cl_context context_ = nullptr;
  cl_command_queue queue_ = nullptr;
  std::int32_t index_ = 0;
  std::mutex cacheMutex_;  // processors and effects build kernels from several threads
  std::map<std::string, cl_program> programs_;
  std::map<std::string, std::string> sources_;
  std::map<std::string, std::map<std::string, CLKernel>> kernels_;
};
using CLContextPtr = std::shared_ptr<CLContext>;

/** Releases every event of the list (clReleaseEvent) and empties it. */
void releaseEvents(std::vector<cl_event>& events);

/** The process-wide contexts, one per device of the device list, built on first use. */
class CLContextsManager {
public:
  /** Builds the manager on the first call; a construction that throws leaves none behind and
   *  the next call tries again. The manager lives until the process ends. */
  static CLContextsManager& instance();

  /** The contexts in turn; throws "CLContextsManager::getNextContext(): No context" when
   *  there is none. Called only under the processors' registration lock. */
  CLContextPtr getNextContext();

  bool hasContext() const { return !contexts.empty(); }

  std::int32_t next = 0;
  std::vector<CLContextPtr> contexts;

private:
  CLContextsManager();
};

}  // namespace xkral
