// engine/image/ProcessorFeatures.h: what the processor offers the filters' wide kernels.
#pragma once

#include <cstdlib>

namespace xkral {

/** Whether the processor runs AVX2 instructions (asked once). */
inline bool processorHasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

/** Whether the processor runs AVX-512 F and VL instructions and the AVX-512 kernels are not
 *  switched off (asked once). VEXEL_NO_AVX512 set to anything but "" or "0" switches them off,
 *  so a machine with AVX-512 can be measured as one without: every kernel then takes the path
 *  it takes there. */
inline bool processorHasAvx512() {
  static const bool has = [] {
    const char* off = std::getenv("VEXEL_NO_AVX512");
    if (off && *off && !(off[0] == '0' && off[1] == '\0')) return false;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0;
  }();
  return has;
}

}  // namespace xkral
