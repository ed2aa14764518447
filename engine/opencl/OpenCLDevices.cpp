// engine/opencl/OpenCLDevices.cpp: device enumeration, contexts and kernels.
#include "engine/opencl/OpenCLDevices.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "engine/opencl/OpenCLVendors.h"

namespace xkral {

namespace {

// Sizes the id array that findOpenCLDevices keeps on the stack for each platform, and caps the
// device count taken from it.
constexpr cl_uint kMaxDevicesPerPlatform = 100;
constexpr std::size_t kShortTextBytes = 128;

// The entry points are function pointers that can be null, so each one enumeration can't do
// without is tested. clGetPlatformInfo is left out because platformText checks it itself and
// returns an empty text.
bool canEnumerate() {
  return isOpenCLRuntimeLoaded() && ocl::clGetPlatformIDs && ocl::clGetDeviceIDs && ocl::clGetDeviceInfo;
}

// A text property read whole: its size first, then the text.
template <class Query>
std::string readText(Query query) {
  std::size_t size = 0;
  if (query(0, nullptr, &size) != CL_SUCCESS || size == 0) return {};
  std::string text(size, '\0');
  if (query(size, text.data(), nullptr) != CL_SUCCESS) return {};
  // The reported size counts the terminator: "GPU" gives size 4, and the cut at the first NUL
  // leaves 3 characters. Without it the stray NUL would break comparisons and joins.
  text.resize(text.find('\0') == std::string::npos ? size : text.find('\0'));
  return text;
}

std::string deviceText(cl_device_id id, cl_device_info what) {
  return readText([&](std::size_t n, void* out, std::size_t* got) { return ocl::clGetDeviceInfo(id, what, n, out, got); });
}

std::string platformText(cl_platform_id id, cl_platform_info what) {
  if (!ocl::clGetPlatformInfo) return {};
  return readText([&](std::size_t n, void* out, std::size_t* got) { return ocl::clGetPlatformInfo(id, what, n, out, got); });
}

// Name and vendor as enumeration reads them: into 128 bytes, so at most 127 characters.
std::string shortDeviceText(cl_device_id id, cl_device_info what) {
  char buffer[kShortTextBytes] = {};
  // Offering 127 of the 128 zeroed bytes keeps the last one zero, so the buffer always ends in a
  // NUL. The terminator needs room too: 126 characters fit here, while 127 or more make the call
  // fail and go through the fallback.
  if (ocl::clGetDeviceInfo(id, what, sizeof buffer - 1, buffer, nullptr) != CL_SUCCESS) {
    // A longer text does not fit: take its first 127 characters.
    std::string whole = deviceText(id, what);
    return whole.substr(0, kShortTextBytes - 1);
  }
  return std::string(buffer);
}

std::mutex& folderMutex() {
  // A function-local static is built on first use, so the folder can be set even from another
  // file's static initialisation.
  static std::mutex m;
  return m;
}
std::string& folderValue() {
  static std::string folder;
  return folder;
}

}  // namespace

// --- Devices

CLDevice::CLDevice(cl_device_id deviceId, std::string deviceNameText, std::string vendorText)
    : name(std::move(deviceNameText)), vendor(std::move(vendorText)), id(deviceId) {
  // Runs in the body because it needs id already set. name and vendor hold the texts passed in,
  // while deviceName and deviceVendor are read again here at full length.
  queryInfo();
}

void CLDevice::queryInfo() {
  deviceName = deviceText(id, CL_DEVICE_NAME);
  deviceVendor = deviceText(id, CL_DEVICE_VENDOR);
  deviceVersion = deviceText(id, CL_DEVICE_VERSION);
  driverVersion = deviceText(id, CL_DRIVER_VERSION);
  openclCVersion = deviceText(id, CL_DEVICE_OPENCL_C_VERSION);
  extensions = deviceText(id, CL_DEVICE_EXTENSIONS);
  // The result is not checked; the test of platform below decides whether there is a platform to
  // ask.
  ocl::clGetDeviceInfo(id, CL_DEVICE_PLATFORM, sizeof platform, &platform, nullptr);
  if (platform) {
    platformName = platformText(platform, CL_PLATFORM_NAME);
    platformVendor = platformText(platform, CL_PLATFORM_VENDOR);
    platformProfile = platformText(platform, CL_PLATFORM_PROFILE);
    platformVersion = platformText(platform, CL_PLATFORM_VERSION);
    platformExtensions = platformText(platform, CL_PLATFORM_EXTENSIONS);
  }
  ocl::clGetDeviceInfo(id, CL_DEVICE_IMAGE_SUPPORT, sizeof imageSupport, &imageSupport, nullptr);
  ocl::clGetDeviceInfo(id, CL_DEVICE_LOCAL_MEM_TYPE, sizeof localMemType, &localMemType, nullptr);
}

// Devices come out platform by platform, in the order the run time reports them. Every failure
// shortens the list or leaves it empty instead of throwing, and one failing platform does not stop
// the others.
std::vector<CLDevicePtr> findOpenCLDevices(cl_device_type types) {
  std::vector<CLDevicePtr> devices;
  if (!canEnumerate()) return devices;
  // A GPU-only search among CPU-only run times finds nothing: skip loading them.
  if ((types & ~cl_device_type(CL_DEVICE_TYPE_GPU)) == 0 && !installedVendorsMayOfferGpu()) return devices;
  // Counts start at 0: a failing call (no platform, no device of the type) adds nothing.
  cl_uint platformCount = 0;
  if (ocl::clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS || platformCount == 0) return devices;
  std::vector<cl_platform_id> platforms(platformCount);
  cl_uint got = 0;
  if (ocl::clGetPlatformIDs(platformCount, platforms.data(), &got) != CL_SUCCESS) return devices;
  // The second call may report fewer platforms than the first, and the entries it did not fill
  // must not be queried.
  platforms.resize(std::min(got, platformCount));
  for (cl_platform_id platform : platforms) {
    cl_device_id ids[kMaxDevicesPerPlatform] = {};
    cl_uint count = 0;
    if (ocl::clGetDeviceIDs(platform, types, kMaxDevicesPerPlatform, ids, &count) != CL_SUCCESS) continue;
    // The call reports how many devices exist, not how many it stored: with 120 devices, count is
    // 120 but only ids[0] to ids[99] are filled.
    count = std::min(count, kMaxDevicesPerPlatform);
    for (cl_uint i = 0; i < count; ++i) {
      devices.push_back(std::make_shared<const CLDevice>(ids[i], shortDeviceText(ids[i], CL_DEVICE_NAME),
                                                         shortDeviceText(ids[i], CL_DEVICE_VENDOR)));
    }
  }
  return devices;
}

// The search runs once, on the first call, and the CPU switch is read only then; changing it later
// has no effect on the list.
const std::vector<CLDevicePtr>& enumerateOpenCLDevices() {
  // Kept until the process ends and never destroyed: the run time may be gone by then.
  static const auto* devices = new std::vector<CLDevicePtr>(findOpenCLDevices(
      openCLAllowCpuDevicesForTesting() ? (CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_CPU) : CL_DEVICE_TYPE_GPU));
  return *devices;
}

// --- Kernels

CLKernel::State::~State() {
  if (kernel && ocl::clReleaseKernel) ocl::clReleaseKernel(kernel);
}

// Sets an argument by explicit index and leaves the running index used by setArg alone.
void CLKernel::setArgAt(cl_uint index, std::size_t size, const void* value) {
  if (!state_ || !ocl::clSetKernelArg || ocl::clSetKernelArg(state_->kernel, index, size, value) != CL_SUCCESS)
    throw CLError("__clSetKernelArg error");
}

void CLKernel::setArg(std::size_t size, const void* value) {
  if (!state_ || !ocl::clSetKernelArg || ocl::clSetKernelArg(state_->kernel, state_->nextArg, size, value) != CL_SUCCESS)
    throw CLError("__clSetKernelArg error");
  // Advances only after success, so a failed argument can be set again at the same index. The
  // index lives in the shared state, not in the handle.
  ++state_->nextArg;
}

// --- Contexts

CLContext::CLContext(CLDevicePtr device, std::int32_t index) : device_(std::move(device)), index_(index) {
  if (!device_ || !ocl::clCreateContext) throw CLError("__clCreateContext failure");
  cl_int err = CL_SUCCESS;
  cl_device_id id = device_->id;
  context_ = ocl::clCreateContext(nullptr, 1, &id, nullptr, nullptr, &err);
  if (err != CL_SUCCESS || !context_) throw CLError("__clCreateContext failure");
  err = CL_SUCCESS;
  // Properties of 0 ask for an in-order queue without profiling.
  if (ocl::clCreateCommandQueue) queue_ = ocl::clCreateCommandQueue(context_, id, 0, &err);
  if (err != CL_SUCCESS || !queue_) {
    // The destructor does not run for an object whose constructor throws, so the context has to be
    // released here.
    if (ocl::clReleaseContext) ocl::clReleaseContext(context_);
    throw CLError("__clCreateCommandQueue failure");
  }
}

CLContext::~CLContext() {
  // Programs, then the queue, then the context. Kernels handed out keep their own references.
  if (ocl::clReleaseProgram)
    for (auto& entry : programs_) ocl::clReleaseProgram(entry.second);
  if (queue_ && ocl::clReleaseCommandQueue) ocl::clReleaseCommandQueue(queue_);
  if (context_ && ocl::clReleaseContext) ocl::clReleaseContext(context_);
}

// Affects only program texts not yet read: each context keeps the texts and programs it already
// has.
void CLContext::setKernelFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(folderMutex());
  folderValue() = folder;
}

std::string CLContext::kernelFolder() {
  std::lock_guard<std::mutex> lock(folderMutex());
  return folderValue();
}

// Returns the text for a key, from the cache, then the kernel folder, then the built-in sources.
// It touches sources_ without locking and relies on kernelFromSource or getKernel holding
// cacheMutex_.
std::string CLContext::programText(const std::string& programKey) {
  const auto cached = sources_.find(programKey);
  if (cached != sources_.end()) return cached->second;
  std::string text;
  bool found = false;
  // Takes the folder mutex while cacheMutex_ is held. The folder functions never take cacheMutex_,
  // so the two locks can't deadlock.
  const std::string folder = kernelFolder();
  if (!folder.empty()) {
    std::ifstream in(std::filesystem::path(folder) / programKey, std::ios::binary);
    if (in) {
      std::ostringstream all;
      all << in.rdbuf();
      text = all.str();
      // Being able to open the file is what counts: even an empty one replaces the built-in
      // source.
      found = true;
    }
  }
  if (!found) {
    std::size_t length = 0;
    const char* builtin = findKernelSource(programKey.c_str(), &length);
    if (!builtin) throw CLError("CLContext::kernelFromSource error : Cannot find");
    text.assign(builtin, length);
  }
  // Stored before any build, so a retry after a failed build uses this same text and does not
  // reread the file.
  sources_[programKey] = text;
  return text;
}

// Makes a new kernel object on every call, with its own arguments, though the compiled program is
// reused.
void CLContext::kernelFromSource(CLKernel& out, const std::string& programKey, const std::string& kernelName) {
  std::lock_guard<std::mutex> lock(cacheMutex_);
  buildKernel(out, programKey, kernelName);
}

// Hands out the cached kernel for this program and name, so repeated requests share one kernel
// object and its arguments. Use kernelFromSource for a separate set.
void CLContext::getKernel(CLKernel& out, const std::string& programKey, const std::string& kernelName) {
  std::lock_guard<std::mutex> lock(cacheMutex_);
  auto program = kernels_.find(programKey);
  if (program != kernels_.end()) {
    const auto cached = program->second.find(kernelName);
    if (cached != program->second.end()) {
      out = cached->second;
      return;
    }
  }
  // Built into a local first: if buildKernel throws, neither the cache nor the caller's handle
  // changes.
  CLKernel made;
  buildKernel(made, programKey, kernelName);
  kernels_[programKey][kernelName] = made;
  out = std::move(made);
}

// CL_TRUE makes the read blocking, so host is filled on return. The caller owns the returned event
// and has to release it, for example through releaseEvents. An empty wait list must be passed as
// null with count 0, or OpenCL rejects the call.
cl_event CLContext::readBuffer(void* host, std::size_t bytes, cl_mem buffer, const std::vector<cl_event>& waitFor) {
  cl_event done = nullptr;
  const cl_int err = ocl::clEnqueueReadBuffer(queue_, buffer, CL_TRUE, 0, bytes, host, cl_uint(waitFor.size()),
                                              waitFor.empty() ? nullptr : waitFor.data(), &done);
  if (err != CL_SUCCESS) throw CLError("__clEnqueueReadBuffer error");
  return done;
}

void releaseEvents(std::vector<cl_event>& events) {
  for (cl_event e : events)
    if (e) ocl::clReleaseEvent(e);
  // Clearing the list keeps released handles from being waited on or released twice.
  events.clear();
}

// Compiles the program on first use of its key, then creates a kernel from it. The caller must
// hold cacheMutex_, since programs_ and sources_ are read and changed here.
void CLContext::buildKernel(CLKernel& out, const std::string& programKey, const std::string& kernelName) {
  cl_program program = nullptr;
  const auto built = programs_.find(programKey);
  if (built != programs_.end()) {
    program = built->second;
  } else {
    const std::string text = programText(programKey);
    const char* strings[] = {text.c_str()};
    const std::size_t lengths[] = {text.size()};
    cl_int err = CL_SUCCESS;
    if (ocl::clCreateProgramWithSource) program = ocl::clCreateProgramWithSource(context_, 1, strings, lengths, &err);
    if (err != CL_SUCCESS || !program) throw CLError("clCreateProgramWithSource error");
    const char* options = device_->isNvidia() ? "-D _WIN32" : "";
    cl_device_id id = device_->id;
    const cl_int buildResult =
        ocl::clBuildProgram ? ocl::clBuildProgram(program, 1, &id, options, nullptr, nullptr) : CL_BUILD_PROGRAM_FAILURE;
    // The build result is tested only after this, so the log is printed for failed builds and for
    // successful ones with warnings. A size of 1 is just the terminator, meaning an empty log.
    if (ocl::clGetProgramBuildInfo) {
      std::size_t logSize = 0;
      if (ocl::clGetProgramBuildInfo(program, id, CL_PROGRAM_BUILD_LOG, 0, nullptr, &logSize) == CL_SUCCESS && logSize > 1) {
        std::string log(logSize, '\0');
        if (ocl::clGetProgramBuildInfo(program, id, CL_PROGRAM_BUILD_LOG, logSize, log.data(), nullptr) == CL_SUCCESS &&
            log[0] != '\0')
          std::printf("%s", log.c_str());
      }
    }
    // A failed program is not kept: a later request builds it again.
    if (buildResult != CL_SUCCESS) {
      // The program is not in programs_ yet, so the destructor would never release it.
      if (ocl::clReleaseProgram) ocl::clReleaseProgram(program);
      throw CLError("Failed to build program executable");
    }
    // From here the destructor owns the program. It stays cached even if creating the kernel below
    // fails, so a wrong kernel name costs no rebuild.
    programs_[programKey] = program;
  }
  cl_int err = CL_SUCCESS;
  cl_kernel kernel = ocl::clCreateKernel ? ocl::clCreateKernel(program, kernelName.c_str(), &err) : nullptr;
  if (err != CL_SUCCESS || !kernel) throw CLError("__clCreateKernel error");
  auto state = std::make_shared<CLKernel::State>();
  // Creation gives a reference count of 1, the retain makes it 2, and the release at the end
  // brings it back to 1, which ~State drops. The state receives the kernel only after the retain
  // succeeds, so the release on failure is not repeated by ~State.
  if (!ocl::clRetainKernel || ocl::clRetainKernel(kernel) != CL_SUCCESS) {
    if (ocl::clReleaseKernel) ocl::clReleaseKernel(kernel);
    throw CLError("__clRetainKernel error");
  }
  state->kernel = kernel;
  out.state_ = std::move(state);
  // The handle keeps the only reference.
  if (ocl::clReleaseKernel(kernel) != CL_SUCCESS) throw CLError("__clReleaseKernel error");
}

// --- Manager

CLContextsManager::CLContextsManager() {
  // Creates a context for every device up front; a context's index is its device's position in the
  // enumerated list.
  const auto& devices = enumerateOpenCLDevices();
  for (std::size_t i = 0; i < devices.size(); ++i)
    contexts.push_back(std::make_shared<CLContext>(devices[i], static_cast<std::int32_t>(i)));
}

CLContextsManager& CLContextsManager::instance() {
  // Never destroyed: contexts must not be released after the run time has gone at exit.
  static CLContextsManager* manager = new CLContextsManager();
  return *manager;
}

// Hands out contexts in turn: with 3 contexts, next values 0, 1, 2, 3 pick 0, 1, 2, 0.
CLContextPtr CLContextsManager::getNextContext() {
  if (contexts.empty()) throw CLError("CLContextsManager::getNextContext(): No context");
  const auto n = static_cast<std::uint32_t>(contexts.size());
  // Going through unsigned keeps the index in range once the counter passes the largest int32: a
  // next of -1 becomes 4294967295, which modulo 3 is 0, where a signed remainder could be
  // negative.
  const auto at = static_cast<std::uint32_t>(next) % n;
  next = static_cast<std::int32_t>(static_cast<std::uint32_t>(next) + 1u);
  return contexts[at];
}

}  // namespace xkral
