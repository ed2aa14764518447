// engine/opencl/OpenCLVendors.cpp: reading the ICD loader's vendor files.
#include "engine/opencl/OpenCLVendors.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/opencl/OpenCLRuntime.h"

namespace xkral {

namespace {

namespace fs = std::filesystem;

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool isPocl(const fs::path& library) { return library.filename().string().rfind("libpocl", 0) == 0; }

// PoCL's drivers are modules "libpocl-devices-<driver>.so"; these drive the processor only.
bool isCpuDriverModule(const std::string& fileName) {
  static const char* const kCpuDrivers[] = {"basic", "pthread", "tbb", "cpu", "cpu-minimal"};
  const std::string prefix = "libpocl-devices-", suffix = ".so";
  if (fileName.rfind(prefix, 0) != 0 || fileName.size() < prefix.size() + suffix.size() ||
      fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0)
    return true;  // not a driver module
  const std::string driver = fileName.substr(prefix.size(), fileName.size() - prefix.size() - suffix.size());
  for (const char* cpu : kCpuDrivers)
    if (driver == cpu) return true;
  return false;
}

bool poclOffersCpuOnly(const fs::path& moduleFolder) {
  std::error_code error;
  if (!fs::is_directory(moduleFolder, error)) return false;
  bool anyModule = false;
  for (fs::directory_iterator it(moduleFolder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!isCpuDriverModule(name)) return false;
    anyModule = anyModule || name.rfind("libpocl-devices-", 0) == 0;
  }
  return !error && anyModule;
}

}  // namespace

bool vendorsMayOfferGpu(const std::string& vendorFolder, const std::string& libraryFolder) {
  std::error_code error;
  if (!fs::is_directory(vendorFolder, error)) return true;
  for (fs::directory_iterator it(vendorFolder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".icd") continue;
    std::ifstream in(it->path());
    std::string line;
    if (!in || !std::getline(in, line)) return true;
    const fs::path library = trimmed(line);
    if (!isPocl(library)) return true;
    const fs::path folder = library.has_parent_path() ? library.parent_path() : fs::path(libraryFolder);
    if (!poclOffersCpuOnly(folder / "pocl")) return true;
  }
  return bool(error);
}

bool installedVendorsMayOfferGpu() {
  // Variables that point the loader at other vendor files or libraries.
  for (const char* name : {"OCL_ICD_VENDORS", "OPENCL_VENDOR_PATH", "OCL_ICD_FILENAMES"})
    if (const char* value = std::getenv(name); value && *value) return true;
  std::string libraryFolder;
  Dl_info info{};
  if (ocl::clGetPlatformIDs && dladdr(reinterpret_cast<void*>(ocl::clGetPlatformIDs), &info) && info.dli_fname)
    libraryFolder = fs::path(info.dli_fname).parent_path().string();
  return vendorsMayOfferGpu("/etc/OpenCL/vendors", libraryFolder);
}

}  // namespace xkral
