// denoise_file: the block-matching denoise of one picture file, for side-by-side comparisons.
//
//   denoise_file <in> <out> <sigma on 0-255> [--fast]
// Reads and writes through Magick++ (values as stored, no colour conversion), denoises R, G
// and B guided by their luma, and prints the seconds the denoise took (reading and writing
// excluded).
#include <Magick++.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/BenchTiming.h"
#include "engine/core/LumaWeights.h"
#include "engine/filters/HIFilter.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: denoise_file <in> <out> <sigma> [--fast]\n");
    return 2;
  }
  Magick::InitializeMagick(nullptr);
  const float sigma = std::strtof(argv[3], nullptr);
  const bool fast = argc > 4 && !std::strcmp(argv[4], "--fast");
  Magick::Image image;
  image.read(argv[1]);
  const int w = int(image.columns()), h = int(image.rows());
  std::vector<float> rgb(std::size_t(w) * std::size_t(h) * 3);
  image.write(0, 0, image.columns(), image.rows(), "RGB", Magick::FloatPixel, rgb.data());
  const std::size_t n = std::size_t(w) * std::size_t(h);
  std::vector<float> planes(n * 4);
  float* p[3] = {planes.data(), planes.data() + n, planes.data() + 2 * n};
  float* guide = planes.data() + 3 * n;
  for (std::size_t i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) p[c][i] = rgb[3 * i + std::size_t(c)];
    guide[i] = std::clamp(xkral::kLumaR * p[0][i] + xkral::kLumaG * p[1][i] + xkral::kLumaB * p[2][i], 0.f, 1.f);
  }
  hcim::registerTiledProcessors();
  const auto t0 = std::chrono::steady_clock::now();
  hcim::denoiseImage(p, guide, p, 3, w, h, sigma / 100.f, fast);
  const double seconds = benchtiming::secondsSince(t0);
  for (std::size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) rgb[3 * i + std::size_t(c)] = std::clamp(p[c][i], 0.f, 1.f);
  Magick::Image out(std::size_t(w), std::size_t(h), "RGB", Magick::FloatPixel, rgb.data());
  out.depth(8);
  out.write(argv[2]);
  std::printf("%.4f\n", seconds);
  return 0;
}
