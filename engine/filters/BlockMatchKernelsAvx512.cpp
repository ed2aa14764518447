// engine/filters/BlockMatchKernelsAvx512.cpp: the AVX-512 (VL) build of the block matcher's
// eight-lane kernels: the same 256-bit arithmetic with 32 vector registers, and the distances
// of the full search sixteen candidates at a time. AVX-512 brings FMA, so this file is compiled
// with -ffp-contract=off to keep every product rounded on its own.
#define XKRAL_BM_TARGET "avx512f,avx512vl"
#define XKRAL_BM_NS avx512
#define XKRAL_BM_LANES 16
#include "engine/filters/BlockMatchKernelsWide.h"
