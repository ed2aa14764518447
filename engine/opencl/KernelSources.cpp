// engine/opencl/KernelSources.cpp: the OpenCL programs built into the engine, by key.
//
// Programs whose kernels belong to the tiled denoise and grain processors declare those
// kernels with their parameter lists; their bodies arrive with the processors.
#include <cstring>

#include "engine/opencl/OpenCLRuntime.h"

namespace xkral {

namespace {

struct KernelSource {
  const char* key;
  const char* source;
  std::size_t length;  // bytes without the terminating zero
};

#define XKRAL_KERNEL(key, text) {key, text, sizeof(text) - 1}

// clang-format off
const KernelSource builtinKernelSources[] = {
    XKRAL_KERNEL("aggregate.cl_source", R"CL(// Aggregation: every pixel is its accumulated numerator over its accumulated weight.
__kernel void process(const int width, const int height, __global float2* numDenom, __global float* output)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= width || y >= height)
        return;
    const int i = y * width + x;
    const float2 v = numDenom[i];
    output[i] = v.y != 0.0f ? v.x / v.y : 0.0f;
}
)CL"),
    XKRAL_KERNEL("apply_grain.cl_source", R"CL(// Grain application: blur the grain, blur the image, blend the grain.
__kernel void boxBlurRGB(__global const float* input, __global float* output, int halfSize, int weight,
                         int bx, int by, int tileWidth)
{
}

__kernel void gausBlurF(__global const float* grainInput, __global float* grainOutput, __global float* weights,
                        int halfSize, int sideSize, int bx, int by, int tileWidth)
{
}

__kernel void applyGrain(__global const float* grain, __global float* image, float amount, float roughness)
{
}
)CL"),
    XKRAL_KERNEL("apply_LUT.cl_source", R"CL(// Maps packed RGB float triples through a side x side x side LUT (index [r][g][b]) by
// trilinear interpolation; inputs are clamped to [0, 1].
__kernel void apply3D(const __global float* input, __global float* output, __global float* LUT, int side)
{
    const size_t p = get_global_id(0) * 3;
    const float s = (float)(side - 1);
    float3 f = clamp((float3)(input[p], input[p + 1], input[p + 2]), 0.0f, 1.0f) * s;
    int3 lo = convert_int3(f);
    int3 hi = min(lo + 1, (int3)(side - 1));
    float3 w = f - convert_float3(lo);
    float3 acc = (float3)(0.0f);
    for (int c = 0; c < 8; ++c) {
        const int3 q = (int3)((c & 4) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 1) ? hi.z : lo.z);
        const float wc = ((c & 4) ? w.x : 1.0f - w.x) * ((c & 2) ? w.y : 1.0f - w.y) * ((c & 1) ? w.z : 1.0f - w.z);
        const int e = ((q.x * side + q.y) * side + q.z) * 3;
        acc += wc * (float3)(LUT[e], LUT[e + 1], LUT[e + 2]);
    }
    output[p] = acc.x;
    output[p + 1] = acc.y;
    output[p + 2] = acc.z;
}
)CL"),
    XKRAL_KERNEL("blocks_match_wht.cl_source", R"CL(// Block matching: 16 matches a reference.
__kernel __attribute__((reqd_work_group_size(8, 8, 1)))
void process(__global float* image, int width, int height, float threshold, __global unsigned* offsets)
{
}
)CL"),
    XKRAL_KERNEL("blocks_match_wht_fast.cl_source", R"CL(// Block matching: 16 matches a reference, faster sort.
#ifdef _WIN32
#define SORT_SPACE __global
#else
#define SORT_SPACE __local
#endif
__kernel __attribute__((reqd_work_group_size(8, 8, 1)))
void process(__global float* image, int width, int height, float threshold, __global unsigned* offsets)
{
}
)CL"),
    XKRAL_KERNEL("blocks_match_wht_fast8.cl_source", R"CL(// Block matching: 8 matches a reference.
__kernel __attribute__((reqd_work_group_size(8, 8, 1)))
void process(__global float* image, int width, int height, float threshold, __global unsigned* offsets)
{
}
)CL"),
    XKRAL_KERNEL("box_blur.cl_source", R"CL(__kernel void process(__global float* output)
{
}
)CL"),
    XKRAL_KERNEL("denoise_stack_wht.cl_source", R"CL(// Transform, shrink and accumulate stacks of 16 blocks.
__kernel __attribute__((reqd_work_group_size(8, 8, 1)))
void process(int stepI, int stepJ, __global unsigned* offsets, __global const float* image,
             __global float2* numDenom, int width, int height, float T)
{
}
)CL"),
    XKRAL_KERNEL("denoise_stack_wht_fast.cl_source", R"CL(// Transform, shrink and accumulate stacks of 8 blocks.
__kernel __attribute__((reqd_work_group_size(8, 8, 1)))
void process(int stepI, int stepJ, __global unsigned* offsets, __global const float* image,
             __global float2* numDenom, int width, int height, float T)
{
}
)CL"),
    XKRAL_KERNEL("grain_fliter.cl_source", R"CL(// Grain pipeline with grain counts in integer buffers.
__kernel void normalizeGrainBuff(__global float* grain, __global int* counts)
{
}

__kernel void zeroingBuff(__global int* buffer)
{
}

__kernel void makeGrainBuffA(__global uint* grain, __global int* counts, int width, float invWidth, float invHeight,
                             int rectX, int rectY, int imgWidth, int imgHeight)
{
}

__kernel void makeGrainBuffB(__global float* grain, int width, float invWidth, float invHeight,
                             int rectX, int rectY, int imgWidth, int imgHeight)
{
}

__kernel void boxBlurRGB(__global const float* input, __global float* output, int width, int height, int kernelSize)
{
}

__kernel void boxBlurF(__global const float* input, __global float* output, int width, int height, int kernelSize)
{
}

__kernel void applyGrain(__global const float* grain, __global const float* input, __global float* output,
                         int width, float amount, float roughness)
{
}
)CL"),
    XKRAL_KERNEL("LUT_mapping.cl_source", R"CL(// LUT mapping in the working space.
__kernel void makeMelissaLUT(__read_only image3d_t srgbLUT, __write_only image3d_t workingLUT, int N,
                             float3 domainMax, float3 domainMin)
{
}

__kernel void makeMelissaLUTfrom1D(__read_only image1d_t srgbLUT, __write_only image3d_t workingLUT, int N,
                                   float3 domainMax, float3 domainMin)
{
}

__kernel void applyLUT(__global float* input, __global float* output, __read_only image3d_t LUT,
                       float3 domainMax, float3 domainMin, int N, float amount, float saturation, float contrast)
{
}
)CL"),
    XKRAL_KERNEL("make_grain.cl_source", R"CL(// Grain noise, area-averaged (A) or point-sampled (B).
__kernel void processA(__global float* grain, int tileX, int tileY, int tileWidth, float sx, float sy,
                       int rectX, int rectY, int imgWidth, int imgHeight)
{
}

__kernel void processB(__global float* grain, int tileX, int tileY, int tileWidth, float sx, float sy,
                       int rectX, int rectY, int imgWidth, int imgHeight)
{
}
)CL"),
    XKRAL_KERNEL("make_LUT.cl_source", R"CL(// Fills a 3-D vibrance lookup table.
__kernel void vibranceLUT(__global float* LUT, float amount)
{
}
)CL"),
    XKRAL_KERNEL("saturation.cl_source", R"CL(// Saturation: mixes every pixel (a float triple) with its grey, clamped to [0, 1].
// One work item per pixel, weights in memory order.
__kernel void applyRGB(const __global float* input, __global float* output, float saturation)
{
    const size_t i = get_global_id(0) * 3;
    const float c0 = input[i];
    const float c1 = input[i + 1];
    const float c2 = input[i + 2];
    const float grey = 0.114f * c0 + 0.587f * c1 + 0.299f * c2;
    output[i] = clamp(grey + (c0 - grey) * saturation, 0.0f, 1.0f);
    output[i + 1] = clamp(grey + (c1 - grey) * saturation, 0.0f, 1.0f);
    output[i + 2] = clamp(grey + (c2 - grey) * saturation, 0.0f, 1.0f);
}
)CL"),
    XKRAL_KERNEL("zero_mem.cl_source", R"CL(// Clears a float plane.
__kernel void process(const int width, const int height, __global float* memory)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x < width && y < height)
        memory[y * width + x] = 0.0f;
}
)CL"),
};
// clang-format on
#undef XKRAL_KERNEL

}  // namespace

const char* findKernelSource(const char* key, std::size_t* length) {
  if (length) *length = 0;
  if (key == nullptr) return nullptr;
  for (const KernelSource& entry : builtinKernelSources) {
    if (std::strcmp(entry.key, key) == 0) {
      if (length) *length = entry.length;
      return entry.source;
    }
  }
  return nullptr;
}

std::size_t builtinKernelSourceCount() { return sizeof(builtinKernelSources) / sizeof(builtinKernelSources[0]); }

const char* builtinKernelSourceKey(std::size_t index) {
  return index < builtinKernelSourceCount() ? builtinKernelSources[index].key : nullptr;
}

}  // namespace xkral
