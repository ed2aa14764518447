// engine/filters/ProcessorFeatures.h: what the processor offers the filters' wide kernels.
#pragma once

namespace xkral {

/** Whether the processor runs AVX2 instructions (asked once). */
inline bool processorHasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

}  // namespace xkral
