// engine/opencl/OpenCLRuntime.h: the OpenCL run time, loaded by name at library load.
//
// The engine never links the OpenCL loader: the library's load-time constructor calls
// loadOpenCLRuntime(), which opens "libOpenCL.so.1" (then "libOpenCL.so") and binds the 22
// OpenCL 1.x entry points the engine uses into the process-wide pointers below. The library is
// never unloaded. No run time means no OpenCL (no device, no context), not an error.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#ifndef CL_USE_DEPRECATED_OPENCL_1_2_APIS
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#endif
#include <CL/cl.h>

#include <cstddef>

namespace xkral {

/** Loads the run time and binds the entry points; false when no run time can be loaded (then
 *  every pointer stays empty). Called once, when the engine library is loaded. */
bool loadOpenCLRuntime();

/** True once a run time has been loaded and its entry points bound. */
bool isOpenCLRuntimeLoaded();

/** Loads the run time from the given library name only (tests simulate a missing loader with
 *  a name that does not exist). A failed attempt binds nothing; once loaded, the state never
 *  changes and later calls return true. */
bool loadOpenCLRuntimeFrom(const char* libraryName);

/** Internal switch, not a user setting: admits CPU devices besides GPUs, so tests can run the
 *  OpenCL paths on a CPU run time. Off in the product. Set it before the first enumeration. */
void setOpenCLAllowCpuDevicesForTesting(bool allow);
bool openCLAllowCpuDevicesForTesting();

/** The built-in OpenCL program of `key` (e.g. "saturation.cl_source"), zero-terminated, with
 *  its length in bytes (without the terminator) in `length`; nullptr and length 0 when no
 *  program has that key. Keys compare exactly, case-sensitively. */
const char* findKernelSource(const char* key, std::size_t* length);

/** Number of built-in programs and the key of the i-th, in table order. */
std::size_t builtinKernelSourceCount();
const char* builtinKernelSourceKey(std::size_t index);

/** The bound entry points, named after the OpenCL functions; empty until loaded (and a name
 *  the library does not export stays empty). */
namespace ocl {
#define XKRAL_OPENCL_ENTRY_POINTS(X) \
  X(clGetPlatformInfo)               \
  X(clSetKernelArg)                  \
  X(clRetainKernel)                  \
  X(clGetDeviceIDs)                  \
  X(clGetPlatformIDs)                \
  X(clCreateCommandQueue)            \
  X(clEnqueueNDRangeKernel)          \
  X(clEnqueueWriteBuffer)            \
  X(clEnqueueReadBuffer)             \
  X(clGetDeviceInfo)                 \
  X(clCreateContext)                 \
  X(clReleaseEvent)                  \
  X(clWaitForEvents)                 \
  X(clGetKernelWorkGroupInfo)        \
  X(clReleaseKernel)                 \
  X(clCreateKernel)                  \
  X(clGetProgramBuildInfo)           \
  X(clBuildProgram)                  \
  X(clCreateProgramWithSource)       \
  X(clReleaseMemObject)              \
  X(clCreateBuffer)                  \
  X(clReleaseContext)

// Bound beside the 22 so that a context can release the queue and programs it owns.
#define XKRAL_OPENCL_RELEASE_ENTRY_POINTS(X) \
  X(clReleaseCommandQueue)                   \
  X(clReleaseProgram)

#define XKRAL_DECLARE_ENTRY_POINT(name) extern decltype(&::name) name;
XKRAL_OPENCL_ENTRY_POINTS(XKRAL_DECLARE_ENTRY_POINT)
XKRAL_OPENCL_RELEASE_ENTRY_POINTS(XKRAL_DECLARE_ENTRY_POINT)
#undef XKRAL_DECLARE_ENTRY_POINT

/** The number of bound entry points the engine uses. */
inline constexpr int kEntryPointCount = 22;
}  // namespace ocl

}  // namespace xkral
