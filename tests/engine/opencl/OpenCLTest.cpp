// OpenCL run time: loading by name (with and without a loader), the GPU-only device rule and
// its test switch, the built-in programs, and one small kernel run on a CPU device.
#include "engine/opencl/OpenCLDevices.h"
#include "engine/opencl/OpenCLRuntime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestData.h"

namespace {

using namespace xkral;

// Checks the loading of OpenCL, the choice of devices and the built-in program texts, then runs
// kernels on a CPU device and compares what they write with values worked out here. The entry
// points are process-wide pointers that stay null until a load binds them, so the device tests
// load first through cpuDevice(). Tests that need an unloaded process or the CPU switch do their
// work in a child process. The others share the loaded state, while CpuContext gives each test its
// own context, from which kernels are made, given their arguments in order, queued and read back.
std::vector<void*> entryPoints() {
  return {
#define XKRAL_ENTRY_ADDRESS(name) reinterpret_cast<void*>(ocl::name),
      XKRAL_OPENCL_ENTRY_POINTS(XKRAL_ENTRY_ADDRESS)
#undef XKRAL_ENTRY_ADDRESS
  };
}

// The type is a bit field, so callers test it with & and not with ==. The run time must be loaded
// before this is called.
cl_device_type typeOf(const CLDevice& d) {
  cl_device_type type = 0;
  ocl::clGetDeviceInfo(d.id, CL_DEVICE_TYPE, sizeof type, &type, nullptr);
  return type;
}

// The first CPU device of the run time (PoCL here), or none.
CLDevicePtr cpuDevice() {
  // Device queries go through the pointers the load binds, so it comes first. Null therefore means
  // either no loader or no CPU device.
  if (!loadOpenCLRuntime()) return nullptr;
  const auto devices = findOpenCLDevices(CL_DEVICE_TYPE_CPU);
  return devices.empty() ? nullptr : devices.front();
}

// Checks that run in a fresh process of their own: the loaded state and the device list are
// process-wide and set once.
class FreshProcess : public ::testing::Test {
protected:
  // In this style the child runs the test program afresh instead of carrying on from a fork, so
  // nothing an earlier test loaded is already there.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// --- Built-in programs

TEST(KernelSources, FifteenKeysInTableOrder) {
  // Alphabetical with case ignored, which puts LUT_mapping between grain_fliter and make_grain.
  // The position counts, because keys are also fetched by index.
  const std::vector<std::string> keys = {
      "aggregate.cl_source",        "apply_grain.cl_source",           "apply_LUT.cl_source",
      "blocks_match_wht.cl_source", "blocks_match_wht_fast.cl_source", "blocks_match_wht_fast8.cl_source",
      "box_blur.cl_source",         "denoise_stack_wht.cl_source",     "denoise_stack_wht_fast.cl_source",
      "grain_fliter.cl_source",     "LUT_mapping.cl_source",           "make_grain.cl_source",
      "make_LUT.cl_source",         "saturation.cl_source",            "zero_mem.cl_source"};
  ASSERT_EQ(builtinKernelSourceCount(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(builtinKernelSourceKey(i), keys[i]);
    // A value no lookup should leave behind, so a length that was not written shows.
    std::size_t length = 99;
    const char* text = findKernelSource(keys[i].c_str(), &length);
    ASSERT_NE(text, nullptr) << keys[i];
    // The length leaves out the closing zero, and the text has no zero byte inside it.
    EXPECT_EQ(length, std::strlen(text)) << keys[i];
  }
  // One index past the last key gives null, not an error.
  EXPECT_EQ(builtinKernelSourceKey(keys.size()), nullptr);
}

TEST(KernelSources, LookupIsExact) {
  std::size_t length = 99;
  ASSERT_NE(findKernelSource("saturation.cl_source", &length), nullptr);
  // Pins the size of this text in bytes; an edit to the program needs a new number here.
  EXPECT_EQ(length, 655u);
  // Near misses: no suffix, a capital, a trailing space, an empty key and a shortened suffix. None
  // may match.
  for (const char* key : {"saturation", "Saturation.cl_source", "saturation.cl_source ", "", "zero_mem.cl"}) {
    // Set again each time, so the zero below must come from this lookup and not from the one
    // before.
    length = 99;
    EXPECT_EQ(findKernelSource(key, &length), nullptr) << key;
    EXPECT_EQ(length, 0u) << key;
  }
  EXPECT_EQ(findKernelSource(nullptr, &length), nullptr);
}

TEST(KernelSources, EveryProgramDeclaresItsKernels) {
  struct Case {
    const char* key;
    std::vector<const char*> kernels;
  };
  const Case cases[] = {
      {"aggregate.cl_source", {"process"}},
      {"apply_grain.cl_source", {"boxBlurRGB", "gausBlurF", "applyGrain"}},
      {"apply_LUT.cl_source", {"apply3D"}},
      {"blocks_match_wht.cl_source", {"process"}},
      {"blocks_match_wht_fast.cl_source", {"process"}},
      {"blocks_match_wht_fast8.cl_source", {"process"}},
      {"box_blur.cl_source", {"process"}},
      {"denoise_stack_wht.cl_source", {"process"}},
      {"denoise_stack_wht_fast.cl_source", {"process"}},
      {"grain_fliter.cl_source",
       {"normalizeGrainBuff", "zeroingBuff", "makeGrainBuffA", "makeGrainBuffB", "boxBlurRGB", "boxBlurF", "applyGrain"}},
      {"LUT_mapping.cl_source", {"makeMelissaLUT", "makeMelissaLUTfrom1D", "applyLUT"}},
      {"make_grain.cl_source", {"processA", "processB"}},
      {"make_LUT.cl_source", {"vibranceLUT"}},
      {"saturation.cl_source", {"applyRGB"}},
      {"zero_mem.cl_source", {"process"}},
  };
  for (const Case& c : cases) {
    std::size_t length = 0;
    const std::string text = findKernelSource(c.key, &length);
    // A plain text search: the name must follow "void " directly and be followed at once by the
    // bracket. It does not show that the program compiles; EveryBuiltInProgramBuilds does that
    // with a device.
    for (const char* k : c.kernels) EXPECT_NE(text.find(std::string("void ") + k + "("), std::string::npos) << c.key << " " << k;
  }
}

// --- Loading

TEST_F(FreshProcess, WithoutALoaderNothingIsBoundAndNoDeviceExists) {
  // The block runs in the child, where a failed EXPECT would not reach the parent as such. Each
  // check is folded into ok instead, and the exit code carries the result back.
  EXPECT_EXIT(
      {
        setOpenCLAllowCpuDevicesForTesting(true);  // even the test switch finds nothing
        bool ok = !loadOpenCLRuntimeFrom("libOpenCL-does-not-exist.so.1") && !loadOpenCLRuntimeFrom("") &&
                  !isOpenCLRuntimeLoaded();
        for (void* p : entryPoints()) ok = ok && p == nullptr;
        ok = ok && enumerateOpenCLDevices().empty() && findOpenCLDevices(CL_DEVICE_TYPE_ALL).empty();
        ok = ok && CLContextsManager::instance().contexts.empty();
        try {
          // Must throw when there are no contexts, so reaching the next line counts as a failure.
          CLContextsManager::instance().getNextContext();
          ok = false;
        } catch (const CLError& e) {
          ok = ok && e.message() == "CLContextsManager::getNextContext(): No context";
        }
        // A later load of a real loader still succeeds: a failed attempt binds nothing.
        ok = ok && loadOpenCLRuntime() && isOpenCLRuntimeLoaded();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(OpenCLRuntime, LoadsTheLoaderAndBindsAll22EntryPoints) {
  ASSERT_TRUE(loadOpenCLRuntime());
  EXPECT_TRUE(isOpenCLRuntimeLoaded());
  const auto points = entryPoints();
  ASSERT_EQ(points.size(), static_cast<std::size_t>(ocl::kEntryPointCount));
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_NE(points[i], nullptr) << "entry point " << i;
  // Loading again changes nothing.
  const auto before = ocl::clGetPlatformIDs;
  // True although no such library exists: once a run time is loaded, a further call keeps it and
  // reports success. The unchanged pointer below confirms that nothing was bound again.
  EXPECT_TRUE(loadOpenCLRuntimeFrom("libOpenCL-does-not-exist.so.1"));
  EXPECT_EQ(ocl::clGetPlatformIDs, before);
}

TEST(OpenCLDevices, GpuOnlyRuleLeavesOutTheCpuDevice) {
  const CLDevicePtr cpu = cpuDevice();
  ASSERT_TRUE(cpu) << "no CPU OpenCL device (is pocl-opencl-icd installed?)";
  // The device list is made once per process, so the CPU switch must be off here. This is why the
  // tests that turn it on do so in a child.
  ASSERT_FALSE(openCLAllowCpuDevicesForTesting());
  // May be empty on a machine without a GPU. The loop then checks nothing, and the manager must
  // have no contexts either.
  const auto& devices = enumerateOpenCLDevices();
  for (const auto& d : devices) {
    EXPECT_NE(typeOf(*d) & CL_DEVICE_TYPE_GPU, 0u) << d->name;
    EXPECT_NE(d->id, cpu->id);
  }
  // The CPU device was found by asking for its type, but a search for GPUs must not return it.
  for (const auto& d : findOpenCLDevices(CL_DEVICE_TYPE_GPU)) EXPECT_NE(d->id, cpu->id);
  EXPECT_EQ(CLContextsManager::instance().contexts.size(), devices.size());
}

// The switch is set before the load and the first listing, as a list already made would not take
// in the CPU device.
TEST_F(FreshProcess, TestSwitchAdmitsTheCpuDevice) {
  EXPECT_EXIT(
      {
        setOpenCLAllowCpuDevicesForTesting(true);
        bool ok = loadOpenCLRuntime();
        const auto& devices = enumerateOpenCLDevices();
        const auto cpu = std::find_if(devices.begin(), devices.end(),
                                      [](const CLDevicePtr& d) { return typeOf(*d) & CL_DEVICE_TYPE_CPU; });
        ok = ok && cpu != devices.end();
        // One context per device, handed out in turn.
        auto& manager = CLContextsManager::instance();
        ok = ok && manager.contexts.size() == devices.size();
        for (std::size_t round = 0; ok && round < 2 * devices.size(); ++round) {
          // Two full rounds show the wrap-around: two devices give indexes 0, 1, 0, 1. The count
          // starts at 0 only because nobody in this process has asked for a context yet.
          const CLContextPtr c = manager.getNextContext();
          ok = c == manager.contexts[round % devices.size()] &&
               c->index() == static_cast<std::int32_t>(round % devices.size());
        }
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(OpenCLDevices, DeviceRecordsItsProperties) {
  const CLDevicePtr cpu = cpuDevice();
  ASSERT_TRUE(cpu);
  EXPECT_FALSE(cpu->name.empty());
  EXPECT_LE(cpu->name.size(), 127u);
  // The short fields are the full strings cut to 127 characters: a name of 200 keeps its first
  // 127, a shorter one stays whole.
  EXPECT_EQ(cpu->name, cpu->deviceName.substr(0, 127));
  EXPECT_EQ(cpu->vendor, cpu->deviceVendor.substr(0, 127));
  EXPECT_NE(cpu->platform, nullptr);
  EXPECT_FALSE(cpu->platformName.empty());
  EXPECT_FALSE(cpu->deviceVersion.empty());
  EXPECT_FALSE(cpu->isNvidia());
}

// --- Contexts and kernels on the CPU device

class CpuContext : public ::testing::Test {
protected:
  // A new context for each test keeps cached kernels from passing between tests. When the
  // assertion fails, GoogleTest skips the test body, so the tests can use context without checking
  // it.
  void SetUp() override {
    const CLDevicePtr cpu = cpuDevice();
    ASSERT_TRUE(cpu) << "no CPU OpenCL device (is pocl-opencl-icd installed?)";
    context = std::make_unique<CLContext>(cpu, 0);
  }
  // The kernel folder is set on the class, not on one context, so it would carry over into later
  // tests. TearDown also runs after a failed test body.
  void TearDown() override { CLContext::setKernelFolder(""); }
  std::unique_ptr<CLContext> context;
};

TEST_F(CpuContext, SaturationKernelRunsOnTheDevice) {
  CLKernel kernel;
  context->kernelFromSource(kernel, "saturation.cl_source", "applyRGB");
  ASSERT_TRUE(kernel);
  // Four pixels of three packed floats, among them a pure red that leaves the range 0 to 1 and a
  // grey that must not change.
  const std::vector<float> in = {0.2f, 0.4f, 0.6f, 1.f, 0.f, 0.f, 0.5f, 0.5f, 0.5f, 0.9f, 0.1f, 0.3f};
  // Results are clamped to 0 to 1, so a -1 left over marks a value the kernel did not write.
  std::vector<float> out(in.size(), -1.f);
  const std::size_t bytes = in.size() * sizeof(float);
  cl_int err = CL_SUCCESS;
  // The flag copies the input while the buffer is made. The cast is needed only because the OpenCL
  // call takes a pointer to non-const.
  cl_mem src = ocl::clCreateBuffer(context->context(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, bytes,
                                   const_cast<float*>(in.data()), &err);
  ASSERT_EQ(err, CL_SUCCESS);
  cl_mem dst = ocl::clCreateBuffer(context->context(), CL_MEM_WRITE_ONLY, bytes, nullptr, &err);
  ASSERT_EQ(err, CL_SUCCESS);
  const float saturation = 1.5f;
  // Puts the cursor back to the first argument; each arg() then fills the slot at the cursor and
  // moves on. The order must be that of the kernel's parameters.
  kernel.resetArgs();
  kernel.arg(src).arg(dst).arg(saturation);
  EXPECT_EQ(kernel.nextArg(), 3u);
  // One work item per pixel: 12 floats make 4.
  const std::size_t pixels = in.size() / 3;
  cl_event done = nullptr;
  ASSERT_EQ(ocl::clEnqueueNDRangeKernel(context->queue(), kernel.get(), 1, nullptr, &pixels, nullptr, 0, nullptr, &done),
            CL_SUCCESS);
  // Waits for the kernel through its event and blocks until the copy is done, so out can be read
  // and the buffers released straight after.
  ASSERT_EQ(ocl::clEnqueueReadBuffer(context->queue(), dst, CL_TRUE, 0, bytes, out.data(), 1, &done, nullptr), CL_SUCCESS);
  ocl::clReleaseEvent(done);
  ocl::clReleaseMemObject(src);
  ocl::clReleaseMemObject(dst);
  for (std::size_t p = 0; p < pixels; ++p) {
    const float* c = &in[p * 3];
    // Each channel is pushed away from the grey by the factor. Pure red has grey 0.299, so red
    // becomes 0.299 + 0.701 * 1.5 = 1.35, clamped to 1, and the others 0.299 - 0.299 * 1.5 =
    // -0.15, clamped to 0.
    const float grey = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(out[p * 3 + ch], std::clamp(grey + (c[ch] - grey) * saturation, 0.f, 1.f), 1e-6f)
          << "pixel " << p << " channel " << ch;
  }
  // The kernel setter refuses an argument the kernel does not have.
  EXPECT_THROW(kernel.arg(saturation), CLError);
}

// getKernel: one kernel per context, program and name, shared by whoever asks for it again;
// kernelFromSource always makes a new one. Failures cache nothing.
TEST_F(CpuContext, KernelsAreCachedPerContext) {
  CLKernel a, again, other, fresh;
  context->getKernel(a, "apply_grain.cl_source", "boxBlurRGB");
  context->getKernel(again, "apply_grain.cl_source", "boxBlurRGB");
  context->getKernel(other, "apply_grain.cl_source", "applyGrain");
  context->kernelFromSource(fresh, "apply_grain.cl_source", "boxBlurRGB");
  ASSERT_TRUE(a && other && fresh);
  EXPECT_EQ(again.get(), a.get());
  EXPECT_NE(other.get(), a.get());
  EXPECT_NE(fresh.get(), a.get());
  {
    // What prepare() returns is kept for as long as the arguments are being set.
    const auto held = a.prepare();
    cl_mem none = nullptr;  // a buffer argument may be no buffer
    a.arg(none);
    EXPECT_EQ(again.nextArg(), 1u);  // the copies share the cursor
  }
  // A kernel from kernelFromSource has a cursor of its own, which the argument set through a did
  // not move.
  EXPECT_EQ(fresh.nextArg(), 0u);
  // Another context of the same device builds its own.
  CLContext second(context->device(), 1);
  CLKernel elsewhere;
  second.getKernel(elsewhere, "apply_grain.cl_source", "boxBlurRGB");
  ASSERT_TRUE(elsewhere);
  // An OpenCL kernel belongs to the context it was made in, so the cache cannot be shared between
  // contexts even on the same device.
  EXPECT_NE(elsewhere.get(), a.get());

  const struct {
    const char* program;
    const char* kernel;
    const char* message;
  } failures[] = {{"saturation", "applyRGB", "CLContext::kernelFromSource error : Cannot find"},
                  {"saturation.cl_source", "noSuchKernel", "__clCreateKernel error"}};
  // The second attempt must fail with the same message as the first; a failure kept in the cache
  // would show here as a missing or different error.
  for (const auto& f : failures)
    for (int attempt = 0; attempt < 2; ++attempt) {
      CLKernel kernel;
      try {
        context->getKernel(kernel, f.program, f.kernel);
        ADD_FAILURE() << "no error for " << f.program << " / " << f.kernel << " at attempt " << attempt;
      } catch (const CLError& e) {
        EXPECT_EQ(e.message(), f.message);
      }
      // The caller's handle stays empty after a failure, so it can be tested like a bool.
      EXPECT_FALSE(kernel);
    }
}

// readBuffer: a blocking read after the events it is given, returning its own event; the
// event list is released and emptied.
TEST_F(CpuContext, ReadBufferWaitsForItsEventsAndTheirListIsReleased) {
  CLKernel kernel;
  context->getKernel(kernel, "saturation.cl_source", "applyRGB");
  const std::vector<float> in = {0.2f, 0.4f, 0.6f, 1.f, 0.f, 0.f};
  const std::size_t bytes = in.size() * sizeof(float);
  cl_int err = CL_SUCCESS;
  cl_mem src = ocl::clCreateBuffer(context->context(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, bytes,
                                   const_cast<float*>(in.data()), &err);
  ASSERT_EQ(err, CL_SUCCESS);
  cl_mem dst = ocl::clCreateBuffer(context->context(), CL_MEM_READ_WRITE, bytes, nullptr, &err);
  ASSERT_EQ(err, CL_SUCCESS);
  // Starts with one empty slot, which the enqueue call below fills; the events of the two reads
  // are added behind it.
  std::vector<cl_event> events(1, nullptr);
  {
    const auto held = kernel.prepare();
    kernel.arg(src).arg(dst).arg(0.0f);  // saturation 0: every pixel its grey
    const std::size_t pixels = 2;
    ASSERT_EQ(ocl::clEnqueueNDRangeKernel(context->queue(), kernel.get(), 1, nullptr, &pixels, nullptr, 0, nullptr,
                                          &events[0]),
              CL_SUCCESS);
  }
  std::vector<float> out(in.size(), -1.f);
  // The read waits for the kernel's event, and its own event joins the list, so one releaseEvents
  // call frees them all.
  events.push_back(context->readBuffer(out.data(), bytes, dst, {events[0]}));
  EXPECT_NE(events.back(), nullptr);
  // All three channels take the grey of their pixel: 0.0598 + 0.2348 + 0.0684 = 0.363 for the
  // first and 0.299 for the second.
  for (int p = 0; p < 2; ++p)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(out[std::size_t(p * 3 + c)], 0.299f * in[std::size_t(p * 3)] + 0.587f * in[std::size_t(p * 3 + 1)] +
                                                    0.114f * in[std::size_t(p * 3 + 2)],
                  1e-6f);
  std::vector<float> plain(in.size(), -1.f);
  events.push_back(context->readBuffer(plain.data(), bytes, src, {}));  // nothing to wait for
  // Exact equality is right here, as the bytes were only copied to the device and back.
  EXPECT_EQ(plain, in);
  releaseEvents(events);
  EXPECT_TRUE(events.empty());
  // Asks for 48 bytes from a buffer of 24. OpenCL refuses the read, and readBuffer turns the error
  // code into an exception.
  std::vector<float> tooMuch(in.size() * 2);
  try {
    (void)context->readBuffer(tooMuch.data(), tooMuch.size() * sizeof(float), src, {});
    ADD_FAILURE() << "a read past the buffer's end succeeded";
  } catch (const CLError& e) {
    EXPECT_EQ(e.message(), "__clEnqueueReadBuffer error");
  }
  ocl::clReleaseMemObject(src);
  ocl::clReleaseMemObject(dst);
}

// Every program that carries kernels builds on the device and every kernel of the table is
// made (a syntax error in any text shows here, not in a user's run).
TEST_F(CpuContext, EveryBuiltInProgramBuilds) {
  const std::vector<std::pair<const char*, const char*>> kernels = {
      {"aggregate.cl_source", "process"},          {"apply_grain.cl_source", "boxBlurRGB"},
      {"apply_grain.cl_source", "gausBlurF"},      {"apply_grain.cl_source", "applyGrain"},
      {"apply_LUT.cl_source", "apply3D"},          {"blocks_match_wht.cl_source", "process"},
      {"blocks_match_wht_fast.cl_source", "process"}, {"blocks_match_wht_fast8.cl_source", "process"},
      {"box_blur.cl_source", "process"},           {"denoise_stack_wht.cl_source", "process"},
      {"denoise_stack_wht_fast.cl_source", "process"}, {"grain_fliter.cl_source", "normalizeGrainBuff"},
      {"grain_fliter.cl_source", "zeroingBuff"},   {"grain_fliter.cl_source", "makeGrainBuffA"},
      {"grain_fliter.cl_source", "makeGrainBuffB"}, {"grain_fliter.cl_source", "boxBlurRGB"},
      {"grain_fliter.cl_source", "boxBlurF"},      {"grain_fliter.cl_source", "applyGrain"},
      {"make_grain.cl_source", "processA"},        {"make_grain.cl_source", "processB"},
      {"make_LUT.cl_source", "vibranceLUT"},       {"saturation.cl_source", "applyRGB"},
      {"zero_mem.cl_source", "process"}};
  for (const auto& [program, name] : kernels) {
    CLKernel kernel;
    // An expectation and not an assertion, so one program that fails to build does not hide the
    // state of those after it.
    EXPECT_NO_THROW(context->kernelFromSource(kernel, program, name)) << program << " " << name;
    EXPECT_TRUE(kernel) << program << " " << name;
  }
}

// The vibrance table: amount 0 is the identity, greys stay, a dull colour gains colourfulness.
TEST_F(CpuContext, VibranceTableOnTheDevice) {
  CLKernel kernel;
  context->kernelFromSource(kernel, "make_LUT.cl_source", "vibranceLUT");
  // Nine grid points on each axis, in steps of 1/8.
  constexpr std::size_t n = 9;
  auto table = [&](float amount) {
    std::vector<float> lut(n * n * n * 3, -1.f);
    cl_int err = CL_SUCCESS;
    cl_mem mem = ocl::clCreateBuffer(context->context(), CL_MEM_WRITE_ONLY, lut.size() * 4, nullptr, &err);
    EXPECT_EQ(err, CL_SUCCESS);
    // The same kernel serves both calls of table(), so the cursor left at 2 by the first must go
    // back before the second.
    kernel.resetArgs();
    kernel.arg(mem).arg(amount);
    // One work item per grid point: 729 in all, each writing three floats.
    const std::size_t global[3] = {n, n, n};
    EXPECT_EQ(ocl::clEnqueueNDRangeKernel(context->queue(), kernel.get(), 3, nullptr, global, nullptr, 0, nullptr, nullptr),
              CL_SUCCESS);
    EXPECT_EQ(ocl::clEnqueueReadBuffer(context->queue(), mem, CL_TRUE, 0, lut.size() * 4, lut.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    ocl::clReleaseMemObject(mem);
    return lut;
  };
  const auto at = [](const std::vector<float>& lut, std::size_t i, std::size_t j, std::size_t k) {
    // The last index runs fastest: point (3, 4, 5) is entry (3 * 9 + 4) * 9 + 5 = 284 and starts
    // at float 852.
    return &lut[((i * n + j) * n + k) * 3];
  };
  // Amount 0 must give each point its own coordinates, i for red, j for green and k for blue, each
  // divided by 8.
  const auto same = table(0.f), more = table(0.5f);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t k = 0; k < n; ++k)
        for (std::size_t c = 0; c < 3; ++c)
          ASSERT_NEAR(at(same, i, j, k)[c], float(c == 0 ? i : c == 1 ? j : k) / float(n - 1), 1e-5f);
  EXPECT_NEAR(at(more, 4, 4, 4)[0], 0.5f, 1e-6f);  // grey
  const float* dull = at(more, 3, 4, 5);           // a dull blue-green
  // The point is 0.375, 0.5, 0.625, so blue minus red starts at 0.25 and must come out above 0.3.
  const float spreadBefore = 2.f / 8.f, spreadAfter = dull[2] - dull[0];
  EXPECT_GT(spreadAfter, spreadBefore * 1.2f);
}

// The two errors come from different steps: a key without its suffix fails when the text is looked
// up, an unknown kernel name only once its program has been found.
TEST_F(CpuContext, KernelFromSourceErrors) {
  struct Case {
    const char* program;
    const char* kernel;
    const char* message;
  };
  const Case cases[] = {
      {"saturation", "applyRGB", "CLContext::kernelFromSource error : Cannot find"},
      {"saturation.cl_source", "noSuchKernel", "__clCreateKernel error"},
  };
  for (const Case& c : cases) {
    CLKernel kernel;
    try {
      context->kernelFromSource(kernel, c.program, c.kernel);
      ADD_FAILURE() << "no error for " << c.program << " / " << c.kernel;
    } catch (const CLError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
    EXPECT_FALSE(kernel);
  }
  // Two kernels of one program share its build.
  CLKernel a, b;
  context->kernelFromSource(a, "apply_grain.cl_source", "boxBlurRGB");
  context->kernelFromSource(b, "apply_grain.cl_source", "applyGrain");
  EXPECT_TRUE(a && b);
}

TEST_F(CpuContext, KernelFolderTakesThePlaceOfTheBuiltInText) {
  testsupport::ScratchDir dir("opencl");
  // The temporary stream is closed at the end of the statement, so the whole text is on disk
  // before the compiler asks for it. The file name is the key itself.
  std::ofstream(dir.file("broken.cl_source")) << "__kernel void process(__global float* out) { syntax error }\n";
  std::ofstream(dir.file("mine.cl_source")) << "__kernel void mine(__global float* out) { out[0] = 1.0f; }\n";
  CLContext::setKernelFolder(dir.path());
  CLKernel kernel;
  try {
    context->kernelFromSource(kernel, "broken.cl_source", "process");
    ADD_FAILURE() << "a broken program built";
  } catch (const CLError& e) {
    // No built-in program has this key, so a build error, and not "Cannot find", shows that the
    // file was read.
    EXPECT_EQ(e.message(), "Failed to build program executable");
  }
  // The handle from the failed attempt is used again and must take the new kernel.
  context->kernelFromSource(kernel, "mine.cl_source", "mine");
  EXPECT_TRUE(kernel);
  // Keys without a file still find the built-in text.
  CLKernel zero;
  context->kernelFromSource(zero, "zero_mem.cl_source", "process");
  EXPECT_TRUE(zero);
}

}  // namespace
