// engine/opencl/KernelSources.cpp: the OpenCL programs built into the engine, by key.
//
// The denoise programs share their constants and transforms with the processor code
// (DenoiseTables.h), so a device and the processor compute the same picture.
#include <cstring>

#include "engine/core/LumaWeights.h"
#include "engine/opencl/DenoiseTables.h"
#include "engine/opencl/OpenCLRuntime.h"

namespace xkral {

namespace {

// Keeps the text of the OpenCL programs in one constant table and hands it out by exact key or by
// position. Nothing here compiles or runs a program: a caller gets a pointer and a length and
// builds the program itself. Programs that share helpers get them by literal concatenation, so
// each entry is a complete text of its own. To visit the whole table, walk the indexes below
// builtinKernelSourceCount(), turn each into a key with builtinKernelSourceKey() and pass that to
// findKernelSource(). The table is filled from constants and never written, so lookups need no
// setup call and no lock.
struct KernelSource {
  // Identifies the whole program, not a kernel inside it: several entries define a kernel called
  // process with different parameters, so a kernel name alone would be ambiguous. The key looks
  // like a file name, but no file is opened for it. Its spelling is the contract with the callers:
  // after a change here, findKernelSource() returns null for anyone who still asks by the former
  // spelling. Keys must stay distinct, because a second entry with the same key would be counted
  // and listed but its text could never be reached.
  const char* key;
  // Points at a string literal, so nobody owns or frees it. The text also fixes how its kernels
  // are launched. The block matching and stack kernels require groups of 8 x 8 items, and their
  // helpers spread the work over exactly 64 local ids: with fewer, part of the 576 window pixels
  // would never be loaded. The stack kernel takes every fifth reference from (stepI, stepJ), so 25
  // launches cover all phases. It adds to numDenom without atomics, so two phases must not run at
  // once, and numDenom must hold zeros before the first of them.
  const char* source;
  // Taken from the literal at compile time, so no lookup has to scan a long program for its end.
  // It equals strlen(source) as long as the text contains no zero byte: one inside it would end
  // the string early for strlen but still be counted here. The type is the one
  // clCreateProgramWithSource takes for its lengths.
  std::size_t length;  // bytes without the terminating zero
};

// The braces fill the fields by position, so their order must follow the struct: key and source
// are both const char*, and swapping them would still compile. text must be a literal, or several
// side by side, which the compiler joins before sizeof measures them. "ab" "c" takes 4 bytes with
// its zero and gives 3, while a const char* variable would give the size of a pointer less one.
// Macro names inside a literal are not expanded, which is why the entries with luma weights close
// their raw string, paste the weights as literals and open it again.
#define XKRAL_KERNEL(key, text) {key, text, sizeof(text) - 1}

// The arithmetic of the block-matching denoiser, in the order the processor code uses, so both
// rank the same candidates and keep the same coefficients.
#define XKRAL_CL_DENOISE_COMMON                                                                         \
  "#pragma OPENCL FP_CONTRACT OFF\n"                                                                    \
  "__constant float kDct[64] = {" XKRAL_DENOISE_STR(XKRAL_DCT8_MATRIX) "};\n"                            \
  "__constant float kKaiser[64] = {" XKRAL_DENOISE_STR(XKRAL_KAISER8_WINDOW) "};\n" \
  "\n" \
  "void wht4(float* x0, float* x1, float* x2, float* x3)\n" \
  "{\n" \
  "    const float a = *x0 + *x1, b = *x0 - *x1, c = *x2 + *x3, d = *x2 - *x3;\n" \
  "    *x0 = a + c;\n" \
  "    *x1 = b + d;\n" \
  "    *x2 = a - c;\n" \
  "    *x3 = b - d;\n" \
  "}\n" \
  "\n" \
  "// 8-pixel row of a candidate against the reference: ((s0 + s4) + (s1 + s5)) + ((s2 + s6) + (s3 + s7)).\n" \
  "float rowDistance(__local const float* a, __local const float* b)\n" \
  "{\n" \
  "    float s[8];\n" \
  "    for (int k = 0; k < 8; ++k) {\n" \
  "        const float t = a[k] - b[k];\n" \
  "        s[k] = t * t;\n" \
  "    }\n" \
  "    return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));\n" \
  "}\n" \
  "\n" \
  "// Bitonic sort of n keys (a power of two) by the 64 items of the group.\n" \
  "void sortKeys(__local ulong* keys, int n, int lid)\n" \
  "{\n" \
  "    for (int k = 2; k <= n; k <<= 1) {\n" \
  "        for (int j = k >> 1; j > 0; j >>= 1) {\n" \
  "            for (int t = lid; t < n / 2; t += 64) {\n" \
  "                const int i = (t / j) * 2 * j + (t % j);\n" \
  "                const int l = i + j;\n" \
  "                const ulong a = keys[i], b = keys[l];\n" \
  "                const bool up = (i & k) == 0;\n" \
  "                if ((a > b) == up) {\n" \
  "                    keys[i] = b;\n" \
  "                    keys[l] = a;\n" \
  "                }\n" \
  "            }\n" \
  "            barrier(CLK_LOCAL_MEM_FENCE);\n" \
  "        }\n" \
  "    }\n" \
  "}\n" \
  "\n" \
  "// The 2-D DCT of `depth` blocks in place (rows, then columns), with `tmp` as scratch.\n" \
  "void dctBlocks(__local float* blocks, __local float* tmp, int depth, int lid)\n" \
  "{\n" \
  "    for (int job = lid; job < depth * 8; job += 64) {\n" \
  "        __local const float* x = blocks + (job / 8) * 64 + (job % 8) * 8;\n" \
  "        __local float* out = tmp + (job / 8) * 64 + (job % 8) * 8;\n" \
  "        for (int k = 0; k < 8; ++k) {\n" \
  "            float acc = kDct[k * 8] * x[0];\n" \
  "            for (int n = 1; n < 8; ++n) acc += kDct[k * 8 + n] * x[n];\n" \
  "            out[k] = acc;\n" \
  "        }\n" \
  "    }\n" \
  "    barrier(CLK_LOCAL_MEM_FENCE);\n" \
  "    for (int job = lid; job < depth * 8; job += 64) {\n" \
  "        __local const float* t = tmp + (job / 8) * 64;\n" \
  "        __local float* out = blocks + (job / 8) * 64;\n" \
  "        const int u = job % 8;\n" \
  "        for (int v = 0; v < 8; ++v) {\n" \
  "            float acc = kDct[v * 8] * t[u];\n" \
  "            for (int y = 1; y < 8; ++y) acc += kDct[v * 8 + y] * t[y * 8 + u];\n" \
  "            out[v * 8 + u] = acc;\n" \
  "        }\n" \
  "    }\n" \
  "    barrier(CLK_LOCAL_MEM_FENCE);\n" \
  "}\n" \
  "\n" \
  "// The inverse (rows, then columns), in place.\n" \
  "void idctBlocks(__local float* blocks, __local float* tmp, int depth, int lid)\n" \
  "{\n" \
  "    for (int job = lid; job < depth * 8; job += 64) {\n" \
  "        __local const float* X = blocks + (job / 8) * 64 + (job % 8) * 8;\n" \
  "        __local float* out = tmp + (job / 8) * 64 + (job % 8) * 8;\n" \
  "        for (int n = 0; n < 8; ++n) {\n" \
  "            float acc = kDct[n] * X[0];\n" \
  "            for (int k = 1; k < 8; ++k) acc += kDct[k * 8 + n] * X[k];\n" \
  "            out[n] = acc;\n" \
  "        }\n" \
  "    }\n" \
  "    barrier(CLK_LOCAL_MEM_FENCE);\n" \
  "    for (int job = lid; job < depth * 8; job += 64) {\n" \
  "        __local const float* t = tmp + (job / 8) * 64;\n" \
  "        __local float* out = blocks + (job / 8) * 64;\n" \
  "        const int u = job % 8;\n" \
  "        for (int y = 0; y < 8; ++y) {\n" \
  "            float acc = kDct[y] * t[u];\n" \
  "            for (int v = 1; v < 8; ++v) acc += kDct[v * 8 + y] * t[v * 8 + u];\n" \
  "            out[y * 8 + u] = acc;\n" \
  "        }\n" \
  "    }\n" \
  "    barrier(CLK_LOCAL_MEM_FENCE);\n" \
  "}\n" \
  "\n" \
  "// Adds the filtered blocks, Kaiser-weighted, into the 24 x 24 window around the reference.\n" \
  "// Groups of one launch are 25 pixels apart, so no two groups touch the same pixel.\n" \
  "void aggregate(__local const float* blocks, __local const unsigned* off, int depth, int width,\n" \
  "               __global float2* numDenom, int lid)\n" \
  "{\n" \
  "    const int xr = (int)(off[0] % (unsigned)width), yr = (int)(off[0] / (unsigned)width);\n" \
  "    for (int c = lid; c < 576; c += 64) {\n" \
  "        const int X = xr - 8 + c % 24, Y = yr - 8 + c / 24;\n" \
  "        float num = 0.0f, den = 0.0f;\n" \
  "        for (int n = 0; n < depth; ++n) {\n" \
  "            const int px = X - (int)(off[n] % (unsigned)width), py = Y - (int)(off[n] / (unsigned)width);\n" \
  "            if (px >= 0 && px < 8 && py >= 0 && py < 8) {\n" \
  "                const float w = kKaiser[py * 8 + px];\n" \
  "                num += w * blocks[n * 64 + py * 8 + px];\n" \
  "                den += w;\n" \
  "            }\n" \
  "        }\n" \
  "        if (den > 0.0f) {\n" \
  "            float2 v = numDenom[Y * width + X];\n" \
  "            v.x += num;\n" \
  "            v.y += den;\n" \
  "            numDenom[Y * width + X] = v;\n" \
  "        }\n" \
  "    }\n" \
  "}\n"

// Grain noise of a full-resolution pixel: Wang's hash, then fract(sin(...) x 43758.5453).
#define XKRAL_CL_GRAIN_COMMON \
  "#pragma OPENCL FP_CONTRACT OFF\n" \
  "\n" \
  "float grainNoise(uint seed, int imgWidth, int imgHeight)\n" \
  "{\n" \
  "    seed = (seed ^ 61u) ^ (seed >> 16);\n" \
  "    seed *= 9u;\n" \
  "    seed = seed ^ (seed >> 4);\n" \
  "    seed *= 0x27D4EB2Du;\n" \
  "    seed = seed ^ (seed >> 15);\n" \
  "    const uint w = (uint)max(1, imgWidth);\n" \
  "    const float u = (float)(seed / w) / (float)w;\n" \
  "    const float v = (float)(seed % w) / (float)max(1, imgHeight);\n" \
  "    const float h = sin(12.9898f * u + 78.233f * v) * 43758.5453f;\n" \
  "    return h - floor(h);\n" \
  "}\n" \
  "\n" \
  "uint grainSeed(long x, long y, int imgWidth)\n" \
  "{\n" \
  "    return (uint)((ulong)y * (ulong)imgWidth + (ulong)x);\n" \
  "}\n" \
  "\n" \
  "float grainContrast(float x, float v)\n" \
  "{\n" \
  "    const float n = 1.0f + fabs(v);\n" \
  "    const float e = v > 0.0f ? n : 1.0f / n;\n" \
  "    if (x < 0.0f || x > 1.0f)\n" \
  "        return x;\n" \
  "    return x < 0.5f ? 0.5f * pow(2.0f * x, e) : 1.0f - 0.5f * pow(2.0f - 2.0f * x, e);\n" \
  "}\n" \
  "\n" \
  "float grainBlend(float c, float g, float amount, float roughness)\n" \
  "{\n" \
  "    const float s = clamp(grainContrast(g, roughness), 0.0f, 1.0f);\n" \
  "    const float soft = ((1.0f - 2.0f * s) * c + 2.0f * s) * c;\n" \
  "    return c + (soft - c) * amount;\n" \
  "}\n"


// clang-format off
const KernelSource builtinKernelSources[] = {
    XKRAL_KERNEL("aggregate.cl_source", R"CL(// Aggregation: every pixel that received a weight becomes its numerator over its weight;
// the others keep their value.
__kernel void process(const int width, const int height, __global float2* numDenom, __global float* output)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= width || y >= height)
        return;
    const int i = y * width + x;
    const float2 v = numDenom[i];
    if (v.y > 0.0f)
        output[i] = v.x / v.y;
}
)CL"),
    XKRAL_KERNEL("apply_grain.cl_source", XKRAL_CL_GRAIN_COMMON R"CL(
// Grain application: the box mean of the image, the Gaussian of the grain, the soft-light blend.
// Tile pixel (i, j) is pixel (bx + i, by + j) of the extended tile; reads clamp to it.
__kernel void boxBlurRGB(__global const float* input, __global float* output, int halfSize, int weight,
                         int bx, int by, int extWidth, int extHeight, int tileWidth)
{
    const int i = get_global_id(0), j = get_global_id(1);
    float3 sum = (float3)(0.0f);
    for (int dy = -halfSize; dy <= halfSize; ++dy)
        for (int dx = -halfSize; dx <= halfSize; ++dx) {
            const int x = clamp(bx + i + dx, 0, extWidth - 1), y = clamp(by + j + dy, 0, extHeight - 1);
            const int p = (y * extWidth + x) * 3;
            sum.x += input[p];
            sum.y += input[p + 1];
            sum.z += input[p + 2];
        }
    const int o = (j * tileWidth + i) * 3;
    output[o] = sum.x / (float)weight;
    output[o + 1] = sum.y / (float)weight;
    output[o + 2] = sum.z / (float)weight;
}

__kernel void gausBlurF(__global const float* grainInput, __global float* grainOutput, __global float* weights,
                        int halfSize, int sideSize, int bx, int by, int extWidth, int extHeight, int tileWidth)
{
    const int i = get_global_id(0), j = get_global_id(1);
    float g = 0.0f;
    for (int dy = -halfSize; dy <= halfSize; ++dy)
        for (int dx = -halfSize; dx <= halfSize; ++dx) {
            const int x = clamp(bx + i + dx, 0, extWidth - 1), y = clamp(by + j + dy, 0, extHeight - 1);
            g += weights[(dy + halfSize) * sideSize + dx + halfSize] * grainInput[y * extWidth + x];
        }
    grainOutput[j * tileWidth + i] = g;
}

__kernel void applyGrain(__global const float* grain, __global float* image, float amount, float roughness)
{
    const int p = get_global_id(0);
    const float g = grain[p];
    for (int c = 0; c < 3; ++c)
        image[p * 3 + c] = grainBlend(image[p * 3 + c], g, amount, roughness);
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
    XKRAL_KERNEL("blocks_match_wht.cl_source", XKRAL_CL_DENOISE_COMMON R"CL(
// Block matching, 16 blocks a reference: the reference, then the 15 nearest of the 256
// candidates of its 24 x 24 window (ties in visiting order).
__kernel __attribute__((reqd_work_group_size(8, 8, 1)))
void process(__global float* image, int width, int height, float threshold, __global unsigned* offsets,
             int firstColumn, int firstRow, int refCols, int refRows)
{
    __local float win[576];
    __local ulong keys[256];
    const int gi = get_group_id(0), gj = get_group_id(1);
    const int lid = get_local_id(1) * 8 + get_local_id(0);
    if (gi >= refCols || gj >= refRows)
        return;
    const int x = firstColumn + 5 * gi, y = firstRow + 5 * gj;
    for (int c = lid; c < 576; c += 64)
        win[c] = image[(y - 8 + c / 24) * width + (x - 8 + c % 24)];
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int q = 0; q < 4; ++q) {
        const int vi = lid * 4 + q;
        const int dy = (vi / 64) * 4 + vi % 4, dx = (vi % 64) / 4;
        float d = 0.0f;
        for (int j = 0; j < 8; ++j)
            d = d + rowDistance(win + (dy + j) * 24 + dx, win + (8 + j) * 24 + 8);
        keys[vi] = ((ulong)as_uint(d) << 32) | (ulong)vi;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    sortKeys(keys, 256, lid);
    const int block = gj * refCols + gi;
    if (lid < 15) {
        const int vi = (int)(keys[lid] & 0xffffffffUL);
        const int dy = (vi / 64) * 4 + vi % 4, dx = (vi % 64) / 4;
        offsets[block * 16 + 1 + lid] = (unsigned)((y - 8 + dy) * width + (x - 8 + dx));
    } else if (lid == 15) {
        offsets[block * 16] = (unsigned)(y * width + x);
    }
}
)CL"),
    XKRAL_KERNEL("blocks_match_wht_fast.cl_source", XKRAL_CL_DENOISE_COMMON R"CL(
// Block matching, 16 blocks a reference, as "blocks_match_wht.cl_source" (the sort runs in
// local memory on every device).
__kernel __attribute__((reqd_work_group_size(8, 8, 1)))
void process(__global float* image, int width, int height, float threshold, __global unsigned* offsets,
             int firstColumn, int firstRow, int refCols, int refRows)
{
    __local float win[576];
    __local ulong keys[256];
    const int gi = get_group_id(0), gj = get_group_id(1);
    const int lid = get_local_id(1) * 8 + get_local_id(0);
    if (gi >= refCols || gj >= refRows)
        return;
    const int x = firstColumn + 5 * gi, y = firstRow + 5 * gj;
    for (int c = lid; c < 576; c += 64)
        win[c] = image[(y - 8 + c / 24) * width + (x - 8 + c % 24)];
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int q = 0; q < 4; ++q) {
        const int vi = lid * 4 + q;
        const int dy = (vi / 64) * 4 + vi % 4, dx = (vi % 64) / 4;
        float d = 0.0f;
        for (int j = 0; j < 8; ++j)
            d = d + rowDistance(win + (dy + j) * 24 + dx, win + (8 + j) * 24 + 8);
        keys[vi] = ((ulong)as_uint(d) << 32) | (ulong)vi;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    sortKeys(keys, 256, lid);
    const int block = gj * refCols + gi;
    if (lid < 15) {
        const int vi = (int)(keys[lid] & 0xffffffffUL);
        const int dy = (vi / 64) * 4 + vi % 4, dx = (vi % 64) / 4;
        offsets[block * 16 + 1 + lid] = (unsigned)((y - 8 + dy) * width + (x - 8 + dx));
    } else if (lid == 15) {
        offsets[block * 16] = (unsigned)(y * width + x);
    }
}
)CL"),
    XKRAL_KERNEL("blocks_match_wht_fast8.cl_source", XKRAL_CL_DENOISE_COMMON R"CL(
// Block matching, 8 blocks a reference: the reference, then the 7 nearest of the 64 candidates
// at even offsets of its 24 x 24 window (ties by lower position).
__kernel __attribute__((reqd_work_group_size(8, 8, 1)))
void process(__global float* image, int width, int height, float threshold, __global unsigned* offsets,
             int firstColumn, int firstRow, int refCols, int refRows)
{
    __local float win[576];
    __local ulong keys[64];
    const int gi = get_group_id(0), gj = get_group_id(1);
    const int lid = get_local_id(1) * 8 + get_local_id(0);
    if (gi >= refCols || gj >= refRows)
        return;
    const int x = firstColumn + 5 * gi, y = firstRow + 5 * gj;
    for (int c = lid; c < 576; c += 64)
        win[c] = image[(y - 8 + c / 24) * width + (x - 8 + c % 24)];
    barrier(CLK_LOCAL_MEM_FENCE);
    {
        const int dy = (lid / 8) * 2, dx = (lid % 8) * 2;
        float d = 0.0f;
        for (int j = 0; j < 8; ++j)
            d = d + rowDistance(win + (dy + j) * 24 + dx, win + (8 + j) * 24 + 8);
        keys[lid] = ((ulong)as_uint(d) << 32) | (ulong)lid;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    sortKeys(keys, 64, lid);
    const int block = gj * refCols + gi;
    if (lid < 7) {
        const int vi = (int)(keys[lid] & 0xffffffffUL);
        const int dy = (vi / 8) * 2, dx = (vi % 8) * 2;
        offsets[block * 8 + 1 + lid] = (unsigned)((y - 8 + dy) * width + (x - 8 + dx));
    } else if (lid == 7) {
        offsets[block * 8] = (unsigned)(y * width + x);
    }
}
)CL"),
    XKRAL_KERNEL("box_blur.cl_source", R"CL(__kernel void process(__global float* output)
{
}
)CL"),
    XKRAL_KERNEL("denoise_stack_wht.cl_source", XKRAL_CL_DENOISE_COMMON R"CL(
// One group a reference of the phase (stepI, stepJ): 2-D DCT of its 16 blocks, Walsh-Hadamard
// along the stack, hard threshold T, inverse, Kaiser-weighted sums into numDenom.
__kernel __attribute__((reqd_work_group_size(8, 8, 1)))
void process(int stepI, int stepJ, __global unsigned* offsets, __global const float* image,
             __global float2* numDenom, int width, int height, float T, int refCols, int refRows)
{
    __local float blocks[16 * 64];
    __local float tmp[16 * 64];
    __local unsigned off[16];
    const int gi = stepI + 5 * get_group_id(0), gj = stepJ + 5 * get_group_id(1);
    const int lid = get_local_id(1) * 8 + get_local_id(0);
    if (gi >= refCols || gj >= refRows)
        return;
    const int block = gj * refCols + gi;
    if (lid < 16)
        off[lid] = offsets[block * 16 + lid];
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int n = 0; n < 16; ++n)
        blocks[n * 64 + lid] = image[off[n] + (lid / 8) * width + lid % 8];
    barrier(CLK_LOCAL_MEM_FENCE);
    dctBlocks(blocks, tmp, 16, lid);
    {
        float c[16];
        for (int n = 0; n < 16; ++n)
            c[n] = blocks[n * 64 + lid];
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 4; ++i)
                wht4(&c[i], &c[4 + i], &c[8 + i], &c[12 + i]);
            for (int g = 0; g < 4; ++g)
                wht4(&c[4 * g], &c[4 * g + 1], &c[4 * g + 2], &c[4 * g + 3]);
            if (pass == 0)
                for (int n = 0; n < 16; ++n)
                    if (!(T < c[n] * c[n]))
                        c[n] = 0.0f;
        }
        for (int n = 0; n < 16; ++n)
            c[n] = 0.0625f * c[n];
        for (int n = 0; n < 16; ++n)
            blocks[n * 64 + lid] = c[n];
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    idctBlocks(blocks, tmp, 16, lid);
    aggregate(blocks, off, 16, width, numDenom, lid);
}
)CL"),
    XKRAL_KERNEL("denoise_stack_wht_fast.cl_source", XKRAL_CL_DENOISE_COMMON R"CL(
// The same for stacks of 8 blocks.
__kernel __attribute__((reqd_work_group_size(8, 8, 1)))
void process(int stepI, int stepJ, __global unsigned* offsets, __global const float* image,
             __global float2* numDenom, int width, int height, float T, int refCols, int refRows)
{
    __local float blocks[8 * 64];
    __local float tmp[8 * 64];
    __local unsigned off[8];
    const int gi = stepI + 5 * get_group_id(0), gj = stepJ + 5 * get_group_id(1);
    const int lid = get_local_id(1) * 8 + get_local_id(0);
    if (gi >= refCols || gj >= refRows)
        return;
    const int block = gj * refCols + gi;
    if (lid < 8)
        off[lid] = offsets[block * 8 + lid];
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int n = 0; n < 8; ++n)
        blocks[n * 64 + lid] = image[off[n] + (lid / 8) * width + lid % 8];
    barrier(CLK_LOCAL_MEM_FENCE);
    dctBlocks(blocks, tmp, 8, lid);
    {
        float c[8];
        for (int n = 0; n < 8; ++n)
            c[n] = blocks[n * 64 + lid];
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 4; ++i) {
                const float a = c[i] + c[4 + i], b = c[i] - c[4 + i];
                c[i] = a;
                c[4 + i] = b;
            }
            wht4(&c[0], &c[1], &c[2], &c[3]);
            wht4(&c[4], &c[5], &c[6], &c[7]);
            if (pass == 0)
                for (int n = 0; n < 8; ++n)
                    if (!(T < c[n] * c[n]))
                        c[n] = 0.0f;
        }
        for (int n = 0; n < 8; ++n)
            c[n] = 0.125f * c[n];
        for (int n = 0; n < 8; ++n)
            blocks[n * 64 + lid] = c[n];
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    idctBlocks(blocks, tmp, 8, lid);
    aggregate(blocks, off, 8, width, numDenom, lid);
}
)CL"),
    XKRAL_KERNEL("grain_fliter.cl_source", XKRAL_CL_GRAIN_COMMON R"CL(
// A second grain pipeline: grain accumulated as 16.16 fixed point with a sample count per
// pixel (A, area means) or sampled once (B), normalised, blurred and blended. One work item a
// tile pixel of a tile `width` wide.
__kernel void normalizeGrainBuff(__global float* grain, __global int* counts)
{
    const int p = get_global_id(0);
    const uint sum = as_uint(grain[p]);
    grain[p] = counts[p] > 0 ? (float)sum / 65536.0f / (float)counts[p] : 0.0f;
}

__kernel void zeroingBuff(__global int* buffer)
{
    buffer[get_global_id(0)] = 0;
}

__kernel void makeGrainBuffA(__global uint* grain, __global int* counts, int width, float invWidth, float invHeight,
                             int rectX, int rectY, int imgWidth, int imgHeight)
{
    // One work item a full-resolution pixel of the processed area; invWidth and invHeight
    // scale it to its tile pixel.
    const int x = get_global_id(0), y = get_global_id(1);
    const int i = (int)((float)x * invWidth), j = (int)((float)y * invHeight);
    const float g = grainNoise(grainSeed(x + rectX, y + rectY, imgWidth), imgWidth, imgHeight);
    atomic_add(&grain[j * width + i], (uint)(g * 65536.0f));
    atomic_inc(&counts[j * width + i]);
}

__kernel void makeGrainBuffB(__global float* grain, int width, float invWidth, float invHeight,
                             int rectX, int rectY, int imgWidth, int imgHeight)
{
    const int i = get_global_id(0), j = get_global_id(1);
    const long x = (long)floor((float)i / invWidth) + rectX, y = (long)floor((float)j / invHeight) + rectY;
    grain[j * width + i] = grainNoise(grainSeed(x, y, imgWidth), imgWidth, imgHeight);
}

__kernel void boxBlurRGB(__global const float* input, __global float* output, int width, int height, int kernelSize)
{
    const int i = get_global_id(0), j = get_global_id(1);
    const int r = kernelSize / 2;
    float3 sum = (float3)(0.0f);
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int p = (clamp(j + dy, 0, height - 1) * width + clamp(i + dx, 0, width - 1)) * 3;
            sum += (float3)(input[p], input[p + 1], input[p + 2]);
        }
    sum /= (float)((2 * r + 1) * (2 * r + 1));
    const int o = (j * width + i) * 3;
    output[o] = sum.x;
    output[o + 1] = sum.y;
    output[o + 2] = sum.z;
}

__kernel void boxBlurF(__global const float* input, __global float* output, int width, int height, int kernelSize)
{
    const int i = get_global_id(0), j = get_global_id(1);
    const int r = kernelSize / 2;
    float sum = 0.0f;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            sum += input[clamp(j + dy, 0, height - 1) * width + clamp(i + dx, 0, width - 1)];
    output[j * width + i] = sum / (float)((2 * r + 1) * (2 * r + 1));
}

__kernel void applyGrain(__global const float* grain, __global const float* input, __global float* output,
                         int width, float amount, float roughness)
{
    const int i = get_global_id(0), j = get_global_id(1);
    const int p = j * width + i;
    for (int c = 0; c < 3; ++c)
        output[p * 3 + c] = grainBlend(input[p * 3 + c], grain[p], amount, roughness);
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
    XKRAL_KERNEL("make_grain.cl_source", XKRAL_CL_GRAIN_COMMON R"CL(
// Grain of a tile: the mean over each pixel's full-resolution area (A) or one sample (B).
__kernel void processA(__global float* grain, int tileX, int tileY, int tileWidth, float sx, float sy,
                       int rectX, int rectY, int imgWidth, int imgHeight)
{
    const int i = get_global_id(0), j = get_global_id(1);
    const long x0 = (long)floor((float)(tileX + i) * sx + (float)rectX);
    const long x1 = (long)floor((float)(tileX + i + 1) * sx + (float)rectX);
    const long y0 = (long)floor((float)(tileY + j) * sy + (float)rectY);
    const long y1 = (long)floor((float)(tileY + j + 1) * sy + (float)rectY);
    float sum = 0.0f;
    int count = 0;
    for (long y = y0; y < y1; ++y)
        for (long x = x0; x < x1; ++x, ++count)
            sum += grainNoise(grainSeed(x, y, imgWidth), imgWidth, imgHeight);
    grain[j * tileWidth + i] = count > 0 ? sum / (float)count : 0.0f;
}

__kernel void processB(__global float* grain, int tileX, int tileY, int tileWidth, float sx, float sy,
                       int rectX, int rectY, int imgWidth, int imgHeight)
{
    const int i = get_global_id(0), j = get_global_id(1);
    const long x = (long)floor((float)(tileX + i) * sx + (float)rectX);
    const long y = (long)floor((float)(tileY + j) * sy + (float)rectY);
    grain[j * tileWidth + i] = grainNoise(grainSeed(x, y, imgWidth), imgWidth, imgHeight);
}
)CL"),
    XKRAL_KERNEL("make_LUT.cl_source", R"CL(// Fills an n x n x n vibrance table (n the global size, index [r][g][b], float triples): dull
// colours gain more colourfulness than vivid ones, red-dominant (skin) tones a quarter as much,
// each at its own luminance, kept inside white.
#pragma OPENCL FP_CONTRACT OFF
float toLinear(float v)
{
    return v <= 0.04045f ? v / 12.92f : pow((v + 0.055f) / 1.055f, 2.4f);
}

float toSrgb(float v)
{
    return v <= 0.0031308f ? v * 12.92f : 1.055f * pow(v, 1.0f / 2.4f) - 0.055f;
}

)CL" "float luminance(float3 c)\n{\n    return " XKRAL_LUMA_STR(XKRAL_LUMA_R_FOUR_DIGITS) " * c.x + " XKRAL_LUMA_STR(XKRAL_LUMA_G) " * c.y + " XKRAL_LUMA_STR(XKRAL_LUMA_B) " * c.z;\n}\n" R"CL(
__kernel void vibranceLUT(__global float* LUT, float amount)
{
    const int i = get_global_id(0), j = get_global_id(1), k = get_global_id(2);
    const int n = get_global_size(0);
    const float3 c = (float3)(i, j, k) / (float)(n - 1);
    const float mx = fmax(c.x, fmax(c.y, c.z)), mn = fmin(c.x, fmin(c.y, c.z)), d = mx - mn;
    float3 out = c;
    if (mx != mn) {
        const float y0 = luminance((float3)(toLinear(c.x), toLinear(c.y), toLinear(c.z)));
        const float m = c.x == mx ? amount * (1.0f + fmin(fabs((c.y - c.z) / d), 1.0f)) * 0.25f : amount;
        const float s = (1.0f - d) * m + 1.0f, o = (2.0f - d) * m * mn;
        float3 l = (float3)(toLinear(s * c.x - o), toLinear(s * c.y - o), toLinear(s * c.z - o));
        const float y1 = luminance(l);
        if (y1 != 0.0f) {
            l *= y0 / y1;
            const float top = fmax(l.x, fmax(l.y, l.z));
            const float y = luminance(l);
            if (toSrgb(top) > 1.0f && top > y)
                l = (l - y) * ((1.0f - y) / (top - y)) + y;
        }
        out = clamp((float3)(toSrgb(l.x), toSrgb(l.y), toSrgb(l.z)), 0.0f, 1.0f);
    }
    const int e = ((i * n + j) * n + k) * 3;
    LUT[e] = out.x;
    LUT[e + 1] = out.y;
    LUT[e + 2] = out.z;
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
)CL" "    const float grey = " XKRAL_LUMA_STR(XKRAL_LUMA_R) " * c0 + " XKRAL_LUMA_STR(XKRAL_LUMA_G) " * c1 + " XKRAL_LUMA_STR(XKRAL_LUMA_B) " * c2;\n" R"CL(    output[i] = clamp(grey + (c0 - grey) * saturation, 0.0f, 1.0f);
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

// Walks the table from its start and returns the text of the first entry whose key equals the
// given one. length may be null when the caller needs only the text. There is one failure result
// for both a null and an unknown key: a null pointer, with *length at 0 if it was asked for. The
// same key gives the same pointer on every call, so a caller may keep it instead of looking it up
// again.
const char* findKernelSource(const char* key, std::size_t* length) {
  // Comes before both failing exits, so neither has to set the length itself. A caller that reuses
  // one variable, finds "aggregate.cl_source" and then asks for an unknown key reads 0 the second
  // time, not the size of the aggregation program. Moved below the null check, it would leave the
  // old number in place for a null key.
  if (length) *length = 0;
  // Must stand ahead of the loop, because strcmp has undefined behaviour on a null pointer. It
  // also lets the result of builtinKernelSourceKey() be passed on unchecked: an index past the
  // table gives a null key there, and a null program with length 0 here.
  if (key == nullptr) return nullptr;
  // A plain scan, since the table is not in strcmp order: "apply_grain.cl_source" stands before
  // "apply_LUT.cl_source", although an upper-case L sorts before a lower-case g in ASCII. A binary
  // search would miss entries unless the table were sorted first. With 15 entries the cost is
  // small: "aggregate.cl_source" is found at the first comparison, "zero_mem.cl_source" at the
  // fifteenth, and an unknown key also takes fifteen.
  for (const KernelSource& entry : builtinKernelSources) {
    // Compares the whole key and its case, which matters because some keys share long beginnings.
    // "blocks_match_wht.cl_source" and "blocks_match_wht_fast.cl_source" write 16 offsets a
    // reference, as "denoise_stack_wht.cl_source" reads them. "blocks_match_wht_fast8.cl_source"
    // writes 8, as "denoise_stack_wht_fast.cl_source" reads them. With the wrong pair, the offsets
    // of reference 3 would be written at 24 to 31 but read at 48 to 63, where those of references
    // 6 and 7 lie. A match by prefix could mix them up in just that way.
    if (std::strcmp(entry.key, key) == 0) {
      // Replaces the 0 set at the start only once a match is certain, so a length above 0 always
      // comes with a text. The pointer is tested again because a caller that passed null for it
      // still gets its program.
      if (length) *length = entry.length;
      // The text stays valid until the program ends and must be neither freed nor written to.
      // Whoever builds a block matching program from it must also keep its references away from
      // the borders, as the kernel reads the 24 x 24 window without clamping. A reference at
      // column x reads columns x - 8 to x + 15, so x = 8 is the first that fits and width - 16 the
      // last, and rows follow the same rule with the height. The stack kernel adds its sums into
      // the same window.
      return entry.source;
    }
  }
  // Reached only after every key has been compared. Null is an ordinary answer here, neither
  // logged nor thrown, so the caller has to test for it before it builds a program. No entry has
  // an empty text, so a length of 0 says the same as the null pointer.
  return nullptr;
}

// Divides the size of the table by the size of one entry, so a further XKRAL_KERNEL line raises
// the count with no number to update. With 8-byte pointers an entry takes 24 bytes and the table
// 360, which gives 15. This works only while builtinKernelSources is a true array in view of this
// line: for a pointer to the entries, the same division would give 8 / 24 = 0.
std::size_t builtinKernelSourceCount() { return sizeof(builtinKernelSources) / sizeof(builtinKernelSources[0]); }

// Gives the key at a position in the table, in the order the entries are written, or null from the
// count onwards: 0 gives "aggregate.cl_source", 14 gives "zero_mem.cl_source" and 15 gives null.
// An entry inserted in the middle moves all later ones up by one, so an index should not be stored
// or tied to a certain program; the key is what stays. As the keys are distinct,
// findKernelSource() on the returned key leads back to the text of the same entry.
const char* builtinKernelSourceKey(std::size_t index) {
  // The index is unsigned, so the upper bound is the only one to test: a -1 passed by a caller
  // turns into the largest std::size_t and gives null. The table is read only when the test holds,
  // so an index past its end never touches memory behind it. Every entry has a key, so null always
  // means past the end, and a loop may run until it meets null instead of asking for the count.
  return index < builtinKernelSourceCount() ? builtinKernelSources[index].key : nullptr;
}

}  // namespace xkral
