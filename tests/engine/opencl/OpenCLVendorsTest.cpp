// Skipping the platform listing when every installed run time is CPU-only: the decision from
// the vendor files, and that a GPU-only enumeration then leaves PoCL unloaded.
#include "engine/opencl/OpenCLVendors.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/opencl/OpenCLDevices.h"
#include "engine/opencl/OpenCLRuntime.h"

namespace {

namespace fs = std::filesystem;
using namespace xkral;

// The folder is named after the process id, so test processes running side by side do not share
// it. It is cleared on both ends, so that a case sees only its own files even after an aborted
// run. Two objects in one process would share the path, so keep one alive at a time.
struct Scratch {
  fs::path root = fs::temp_directory_path() / ("vexel_vendors_" + std::to_string(::getpid()));
  Scratch() { fs::remove_all(root); }
  ~Scratch() { fs::remove_all(root); }
  void write(const fs::path& file, const std::string& text) const {
    // The stream does not create folders, so the parents must exist first. It is a temporary and
    // closes at the end of the statement, so the text is written before the tested function looks
    // for it.
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  }
};

TEST(OpenCLVendors, OnlyCpuOnlyPoclSkipsTheListing) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files;  // path under the scratch folder, text
    bool mayOfferGpu;
  };
  // The driver modules are empty files, so the expected answers rest on their names and places
  // alone.
  const std::vector<Case> cases = {
      {"PoCL by bare name, CPU drivers", {{"vendors/pocl.icd", "libpocl.so.2.10.0\n"},
                                          {"lib/pocl/libpocl-devices-basic.so", ""},
                                          {"lib/pocl/libpocl-devices-pthread.so", ""}}, false},
      {"PoCL by full path", {{"vendors/pocl.icd", "@ROOT@/other/libpocl.so.2\n"},
                             {"other/pocl/libpocl-devices-cpu.so", ""}}, false},
      {"PoCL with its CUDA driver", {{"vendors/pocl.icd", "libpocl.so.2\n"},
                                     {"lib/pocl/libpocl-devices-pthread.so", ""},
                                     {"lib/pocl/libpocl-devices-cuda.so", ""}}, true},
      {"PoCL without module folder", {{"vendors/pocl.icd", "libpocl.so.2\n"}}, true},
      {"a GPU vendor beside PoCL", {{"vendors/pocl.icd", "libpocl.so.2\n"},
                                    {"vendors/nvidia.icd", "libnvidia-opencl.so.1\n"},
                                    {"lib/pocl/libpocl-devices-pthread.so", ""}}, true},
      {"an empty vendor file", {{"vendors/odd.icd", ""}}, true},
      {"files without .icd are not vendors", {{"vendors/README", "libnvidia-opencl.so.1\n"}}, false},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    fs::create_directories(scratch.root / "vendors");
    for (const auto& [path, text] : c.files) {
      std::string body = text;
      // The absolute path is known only at run time, so the six characters of the mark are swapped
      // for it here. The full-path case then has its modules beside the named library, in
      // other/pocl, not under lib.
      if (const auto at = body.find("@ROOT@"); at != std::string::npos) body.replace(at, 6, scratch.root.string());
      scratch.write(path, body);
    }
    EXPECT_EQ(vendorsMayOfferGpu((scratch.root / "vendors").string(), (scratch.root / "lib").string()), c.mayOfferGpu)
        << c.what;
  }
  EXPECT_TRUE(vendorsMayOfferGpu("/nonexistent/vendors", "/nonexistent/lib")) << "unknown: list as usual";
}

// A fresh process: the device list is built once, and the libraries a process loaded stay.
TEST(OpenCLVendors, GpuOnlyEnumerationLeavesCpuOnlyRunTimesUnloaded) {
  // This style runs the test binary again for the child, which then starts without the device list
  // and libraries of this process. A plain fork would inherit both.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(loadOpenCLRuntime());
  if (installedVendorsMayOfferGpu()) GTEST_SKIP() << "a run time here may offer a GPU";
  // The child reports through its exit code, since its failed expectations would not reach the
  // parent. The order matters: RTLD_NOLOAD only finds a library that is already loaded, so it must
  // run before the processor listing brings PoCL in.
  EXPECT_EXIT(
      {
        bool ok = enumerateOpenCLDevices().empty() && CLContextsManager::instance().contexts.empty();
        ok = ok && dlopen("libpocl.so.2", RTLD_NOW | RTLD_NOLOAD) == nullptr;
        // The test switch still lists every platform and finds PoCL's processor device.
        ok = ok && !findOpenCLDevices(CL_DEVICE_TYPE_CPU).empty();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
