// Registration: OpenCL processors come first where a device exists (GPUs, or CPU devices with
// the internal switch), the contexts stay for every other user, and a denoise run goes to the
// device; without a device only the processor instance is registered.
#include <gtest/gtest.h>

#include <vector>

#include "engine/filters/HIFilter.h"
#include "engine/opencl/OpenCLDevices.h"

namespace {

bool haveCpuDevice() {
  return xkral::loadOpenCLRuntime() && !xkral::findOpenCLDevices(CL_DEVICE_TYPE_CPU).empty();
}

class Registration : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Registration, DevicesComeFirstAndTakeTheRun) {
  if (!haveCpuDevice()) GTEST_SKIP() << "no OpenCL CPU device";
  EXPECT_EXIT(
      {
        xkral::setOpenCLAllowCpuDevicesForTesting(true);
        hcim::registerTiledProcessors();
        hcim::registerTiledProcessors();  // once per process
        bool ok = xkral::CLContextsManager::instance().hasContext();
        for (const char* name : {"HIFilterDenoise", "HIFilterDenoiseFast", "HIFilterGrain", "HIFilterGrainApply"}) {
          const auto list = hcim::tiledProcessorRegistry().processors(name);
          ok = ok && list.size() >= 2 && !list.front()->isCPU() && list.back()->isCPU();
          for (std::size_t i = 0; i + 1 < list.size(); ++i) ok = ok && !list[i]->isCPU();
        }
        const auto device = hcim::tiledProcessorRegistry().processors("HIFilterDenoise").front();
        std::vector<float> plane(120 * 80, 0.5f);
        float* p[1] = {plane.data()};
        hcim::denoiseImage(p, plane.data(), p, 1, 120, 80, 0.1f, false);
        ok = ok && device->speed != 1.0;  // measured on its band
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Registration, WithoutADeviceOnlyTheProcessorInstance) {
  EXPECT_EXIT(
      {
        xkral::loadOpenCLRuntime();
        // GPUs only (the product's rule); this machine's run time may offer none.
        const bool gpu = !xkral::enumerateOpenCLDevices().empty();
        hcim::registerTiledProcessors();
        const auto list = hcim::tiledProcessorRegistry().processors("HIFilterDenoise");
        std::exit(gpu || (list.size() == 1 && list[0]->isCPU()) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
