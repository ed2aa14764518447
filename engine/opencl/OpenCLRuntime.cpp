// engine/opencl/OpenCLRuntime.cpp: loading the OpenCL ICD loader by name.
#include "engine/opencl/OpenCLRuntime.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace xkral {

namespace ocl {
#define XKRAL_DEFINE_ENTRY_POINT(name) decltype(&::name) name = nullptr;
XKRAL_OPENCL_ENTRY_POINTS(XKRAL_DEFINE_ENTRY_POINT)
XKRAL_OPENCL_RELEASE_ENTRY_POINTS(XKRAL_DEFINE_ENTRY_POINT)
#undef XKRAL_DEFINE_ENTRY_POINT
}  // namespace ocl

namespace {

std::mutex& loadMutex() {
  static std::mutex m;
  return m;
}

// Written once under loadMutex; read from any thread afterwards.
std::atomic<bool> runtimeLoaded{false};
std::atomic<bool> allowCpuDevices{false};

// The handle stays open for the life of the process.
void* runtimeHandle = nullptr;

void bindEntryPoints(void* handle) {
  // A name the library does not export leaves its pointer empty.
#define XKRAL_BIND_ENTRY_POINT(name) \
  ocl::name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));
  XKRAL_OPENCL_ENTRY_POINTS(XKRAL_BIND_ENTRY_POINT)
  XKRAL_OPENCL_RELEASE_ENTRY_POINTS(XKRAL_BIND_ENTRY_POINT)
#undef XKRAL_BIND_ENTRY_POINT
}

bool loadFromLocked(const char* name) {
  if (runtimeLoaded.load()) return true;
  if (name == nullptr || *name == '\0') return false;
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  runtimeHandle = handle;
  bindEntryPoints(handle);
  runtimeLoaded.store(true);
  return true;
}

}  // namespace

bool loadOpenCLRuntime() {
  std::lock_guard<std::mutex> lock(loadMutex());
  return loadFromLocked("libOpenCL.so.1") || loadFromLocked("libOpenCL.so");
}

bool loadOpenCLRuntimeFrom(const char* libraryName) {
  std::lock_guard<std::mutex> lock(loadMutex());
  return loadFromLocked(libraryName);
}

bool isOpenCLRuntimeLoaded() { return runtimeLoaded.load(); }

void setOpenCLAllowCpuDevicesForTesting(bool allow) { allowCpuDevices.store(allow); }
bool openCLAllowCpuDevicesForTesting() { return allowCpuDevices.load(); }

}  // namespace xkral
