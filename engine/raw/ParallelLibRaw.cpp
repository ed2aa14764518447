// LibRaw's preparation loops on the workers.
#include "engine/raw/ParallelLibRaw.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/parallel/Parallel.h"

namespace xkral {

void ParallelLibRaw::copy_bayer(unsigned short cblack[4], unsigned short* dmaxp) {
  const auto& S = imgdata.sizes;
  const int shrink = libraw_internal_data.internal_output_params.shrink;
  const int rows = std::min(int(S.height), int(S.raw_height) - int(S.top_margin));
  const int cols = std::min(int(S.width), int(S.raw_width) - int(S.left_margin));
  if (rows <= 0 || cols <= 0) return;
  const unsigned short* raw = imgdata.rawdata.raw_image;
  const std::size_t pitch = S.raw_pitch / 2;
  // The colour of a site repeats with the pattern: looked up once per row phase, not per sample.
  std::atomic<unsigned> top{*dmaxp};
  parallelFor(rows, [&](int64_t r) {
    const int row = int(r);
    const unsigned short* line = raw + std::size_t(row + S.top_margin) * pitch + S.left_margin;
    ushort(*target)[4] = imgdata.image + std::size_t(row >> shrink) * S.iwidth;
    unsigned short rowMax = 0;
    for (int col = 0; col < cols; ++col) {
      unsigned short val = line[col];
      const int cc = fcol(row, col);
      if (val > cblack[cc]) {
        val = static_cast<unsigned short>(val - cblack[cc]);
        if (val > rowMax) rowMax = val;
      } else {
        val = 0;
      }
      target[col >> shrink][cc] = val;
    }
    unsigned seen = top.load();
    while (rowMax > seen && !top.compare_exchange_weak(seen, rowMax)) {
    }
  });
  *dmaxp = static_cast<unsigned short>(top.load());
}

void ParallelLibRaw::scale_colors_loop(float scale_mul[4]) {
  const auto& C = imgdata.color;
  // Only the case without any black left to take off is done here; the others stay LibRaw's.
  bool blackLeft = (C.cblack[4] && C.cblack[5]);
  for (int c = 0; c < 4; ++c) blackLeft = blackLeft || C.cblack[c] != 0;
  if (blackLeft) {
    LibRaw::scale_colors_loop(scale_mul);
    return;
  }
  const int64_t count = int64_t(imgdata.sizes.iheight) * imgdata.sizes.iwidth * 4;
  unsigned short* samples = imgdata.image[0];
  const float mul[4] = {scale_mul[0], scale_mul[1], scale_mul[2], scale_mul[3]};
  parallelForRange(count, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) {
      int val = samples[i];
      val = int(float(val) * mul[i & 3]);
      samples[i] = static_cast<unsigned short>(std::clamp(val, 0, 65535));
    }
  });
}

void ParallelLibRaw::convert_to_rgb_loop(float out_cam[3][4]) {
  // Raw colour converts nothing: only the histogram is counted, here in parallel.
  if (!libraw_internal_data.internal_output_params.raw_color) {
    LibRaw::convert_to_rgb_loop(out_cam);
    return;
  }
  auto* histogram = libraw_internal_data.output_data.histogram;
  if (!histogram) return;
  std::memset(histogram, 0, sizeof(int) * LIBRAW_HISTOGRAM_SIZE * 4);
  const int colours = imgdata.idata.colors;
  const int width = imgdata.sizes.width;
  std::mutex merge;
  parallelForRange(int64_t(imgdata.sizes.height), [&](int64_t begin, int64_t end) {
    std::vector<int> local(std::size_t(LIBRAW_HISTOGRAM_SIZE) * 4, 0);
    for (int64_t row = begin; row < end; ++row) {
      const ushort(*img)[4] = imgdata.image + std::size_t(row) * width;
      for (int col = 0; col < width; ++col)
        for (int c = 0; c < colours; ++c) ++local[std::size_t(c) * LIBRAW_HISTOGRAM_SIZE + (img[col][c] >> 3)];
    }
    std::lock_guard<std::mutex> lock(merge);
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < LIBRAW_HISTOGRAM_SIZE; ++k) histogram[c][k] += local[std::size_t(c) * LIBRAW_HISTOGRAM_SIZE + k];
  });
}

}  // namespace xkral
