// Resampling: method choice, the nearest / super-sampling / 2-lobe Lanczos resizers for float
// pixels (separable passes over precomputed taps), the subsampler fallback and the swscale
// 8-bit path.
#include "engine/image/Resize.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>
#include <utility>
#include <vector>

#include "engine/image/ByteConversion.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

constexpr double kPi = 3.14159265358979323846;

// For every output coordinate of one axis: a fixed number of source indices and weights.
struct AxisTaps {
  int taps = 0;
  std::vector<int32_t> index;  // out × taps, already inside [0, region length)
  std::vector<float> weight;   // out × taps, summing to 1 per output
};

double lanczos2(double t) {
  t = std::fabs(t);
  if (t < 1e-12) return 1.0;
  if (t >= 2.0) return 0.0;
  const double x = kPi * t;
  return 2.0 * std::sin(x) * std::sin(x / 2.0) / (x * x);
}

// Lanczos with 2 lobes, kernel not widened on reductions (no antialiasing); reads past the
// region's edge repeat its edge pixels.
AxisTaps lanczosTaps(int32_t length, int32_t out) {
  AxisTaps t;
  t.taps = 4;
  t.index.resize(std::size_t(out) * 4);
  t.weight.resize(std::size_t(out) * 4);
  const double scale = double(length) / double(out);
  for (int32_t o = 0; o < out; ++o) {
    const double centre = (o + 0.5) * scale - 0.5;
    const int32_t first = int32_t(std::floor(centre)) - 1;
    double w[4];
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
      w[k] = lanczos2(centre - double(first + k));
      sum += w[k];
    }
    for (int k = 0; k < 4; ++k) {
      t.index[std::size_t(o) * 4 + k] = std::clamp(first + k, 0, length - 1);
      t.weight[std::size_t(o) * 4 + k] = float(w[k] / sum);
    }
  }
  return t;
}

// Area averaging: output o covers [o·s, (o+1)·s) of the source, each source pixel weighted
// by the part of it that lies under the output pixel. Only for length >= out.
AxisTaps superSamplingTaps(int32_t length, int32_t out) {
  AxisTaps t;
  const double scale = double(length) / double(out);
  t.taps = int(std::ceil(scale)) + 1;
  t.index.assign(std::size_t(out) * t.taps, 0);
  t.weight.assign(std::size_t(out) * t.taps, 0.0f);
  for (int32_t o = 0; o < out; ++o) {
    const double begin = o * scale;
    const double end = std::min((o + 1) * scale, double(length));
    const int32_t first = int32_t(std::floor(begin));
    for (int k = 0; k < t.taps; ++k) {
      const int32_t i = std::min(first + k, length - 1);
      const double cover = std::max(0.0, std::min(end, double(first + k + 1)) - std::max(begin, double(first + k)));
      t.index[std::size_t(o) * t.taps + k] = i;
      t.weight[std::size_t(o) * t.taps + k] = float(cover / scale);
    }
  }
  return t;
}

// Nearest neighbour: the source pixel under the output pixel's centre.
AxisTaps nearestTaps(int32_t length, int32_t out) {
  AxisTaps t;
  t.taps = 1;
  t.index.resize(std::size_t(out));
  t.weight.assign(std::size_t(out), 1.0f);
  const double scale = double(length) / double(out);
  for (int32_t o = 0; o < out; ++o) {
    t.index[std::size_t(o)] = std::min(int32_t(std::floor((o + 0.5) * scale)), length - 1);
  }
  return t;
}

// One target row's vertical pass: line = w0 · row0, then + wk · rowk for every later tap whose
// weight is not zero, in tap order, value by value.
void verticalPlain(const float* const* rows, const float* weights, int count, float* line, std::ptrdiff_t n) {
  for (std::ptrdiff_t i = 0; i < n; ++i) line[i] = weights[0] * rows[0][i];
  for (int k = 1; k < count; ++k)
    for (std::ptrdiff_t i = 0; i < n; ++i) line[i] += weights[k] * rows[k][i];
}

// The same sums eight values at a time, every tap added in one pass (the same products and
// additions in the same order as verticalPlain; no fused multiply-add).
__attribute__((target("avx2"))) void verticalWide(const float* const* rows, const float* weights, int count, float* line,
                                                  std::ptrdiff_t n) {
  std::ptrdiff_t i = 0;
  const __m256 w0 = _mm256_set1_ps(weights[0]);
  if (count == 4) {  // the usual area reduction by two to three
    const __m256 w1 = _mm256_set1_ps(weights[1]), w2 = _mm256_set1_ps(weights[2]), w3 = _mm256_set1_ps(weights[3]);
    for (; i + 8 <= n; i += 8) {
      __m256 t = _mm256_mul_ps(w0, _mm256_loadu_ps(rows[0] + i));
      t = _mm256_add_ps(t, _mm256_mul_ps(w1, _mm256_loadu_ps(rows[1] + i)));
      t = _mm256_add_ps(t, _mm256_mul_ps(w2, _mm256_loadu_ps(rows[2] + i)));
      t = _mm256_add_ps(t, _mm256_mul_ps(w3, _mm256_loadu_ps(rows[3] + i)));
      _mm256_storeu_ps(line + i, t);
    }
  }
  for (; i + 8 <= n; i += 8) {
    __m256 t = _mm256_mul_ps(w0, _mm256_loadu_ps(rows[0] + i));
    for (int k = 1; k < count; ++k) t = _mm256_add_ps(t, _mm256_mul_ps(_mm256_set1_ps(weights[k]), _mm256_loadu_ps(rows[k] + i)));
    _mm256_storeu_ps(line + i, t);
  }
  for (; i < n; ++i) {
    float t = weights[0] * rows[0][i];
    for (int k = 1; k < count; ++k) t += weights[k] * rows[k][i];
    line[i] = t;
  }
}

// One target row of RGB pixels from the line: out = 0, + wk · line pixel, in tap order. The
// three channels of a pixel are the first three lanes of one vector; the line holds a fourth
// float after its last pixel for that load, and the last pixel of the row is stored value by
// value so nothing is written past it.
void horizontalRgb(const float* line, const AxisTaps& tx, float* out, int32_t tw) {
  for (int32_t x = 0; x < tw; ++x) {
    const int32_t* idx = &tx.index[std::size_t(x) * tx.taps];
    const float* wx = &tx.weight[std::size_t(x) * tx.taps];
    __m128 sum = _mm_setzero_ps();
    for (int k = 0; k < tx.taps; ++k)
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(wx[k]), _mm_loadu_ps(line + std::ptrdiff_t(idx[k]) * 3)));
    if (x + 1 < tw) {
      _mm_storeu_ps(out + std::ptrdiff_t(x) * 3, sum);  // its fourth lane is the next pixel's, written next
    } else {
      alignas(16) float v[4];
      _mm_store_ps(v, sum);
      std::memcpy(out + std::ptrdiff_t(x) * 3, v, 3 * sizeof(float));
    }
  }
}

bool haveAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2") != 0;
  return yes;
}

// Separable resampling of a region (rw × rh at `region`, rows `sourceStride` floats apart)
// into a packed tw × th target, one target row at a time: the vertical taps combine the source
// rows into one line of the region's width, then the horizontal taps read that line. Only a
// line per task is allocated, and a reduction reads only the source rows it needs. `plain`
// keeps every loop one value at a time (the reference of the vector loops; the same bits).
void separableResize(const float* region, std::ptrdiff_t sourceStride, int32_t rw, float* target, int32_t tw,
                     int32_t th, int channels, const AxisTaps& tx, const AxisTaps& ty, bool plain) {
  const std::ptrdiff_t lineFloats = std::ptrdiff_t(rw) * channels;
  const std::ptrdiff_t rowFloats = std::ptrdiff_t(tw) * channels;
  const bool wide = !plain && haveAvx2();
  parallelForRange(th, [&](std::int64_t begin, std::int64_t end) {
    std::vector<float> line(static_cast<std::size_t>(lineFloats) + 1, 0.0f);
    std::vector<const float*> rows(static_cast<std::size_t>(ty.taps));
    std::vector<float> weights(static_cast<std::size_t>(ty.taps));
    for (std::int64_t y = begin; y < end; ++y) {
      const int32_t* idy = &ty.index[std::size_t(y) * ty.taps];
      const float* wy = &ty.weight[std::size_t(y) * ty.taps];
      // The first tap always counts; later taps of weight zero add nothing and are left out.
      int count = 0;
      for (int k = 0; k < ty.taps; ++k) {
        if (k > 0 && wy[k] == 0.0f) continue;
        rows[std::size_t(count)] = region + std::ptrdiff_t(idy[k]) * sourceStride;
        weights[std::size_t(count)] = wy[k];
        ++count;
      }
      if (wide)
        verticalWide(rows.data(), weights.data(), count, line.data(), lineFloats);
      else
        verticalPlain(rows.data(), weights.data(), count, line.data(), lineFloats);
      float* out = target + y * rowFloats;
      if (!plain && channels == 3) {
        horizontalRgb(line.data(), tx, out, tw);
        continue;
      }
      for (int32_t x = 0; x < tw; ++x) {
        const int32_t* idx = &tx.index[std::size_t(x) * tx.taps];
        const float* wx = &tx.weight[std::size_t(x) * tx.taps];
        for (int c = 0; c < channels; ++c) {
          float sum = 0.0f;
          for (int k = 0; k < tx.taps; ++k) sum += wx[k] * line[std::size_t(idx[k]) * channels + c];
          out[std::ptrdiff_t(x) * channels + c] = sum;
        }
      }
    }
  });
}

void nearestResize(const float* source, _Size_int s, float* target, _Size_int t, int channels) {
  if (t.width <= 0 || t.height <= 0) return;
  const std::size_t count = std::size_t(t.width) * std::size_t(t.height) * channels;
  if (s.width <= 0 || s.height <= 0 || !source) {
    // Nothing to read: a defined (black) target rather than a read outside the source.
    std::fill_n(target, count, 0.0f);
    return;
  }
  const int32_t sx = int32_t(float(s.width) / float(t.width));
  const int32_t sy = int32_t(float(s.height) / float(t.height));
  parallelFor(t.height, [&](std::int64_t j) {
    const float* in = source + std::ptrdiff_t(j) * sy * s.width * channels;
    float* out = target + std::ptrdiff_t(j) * t.width * channels;
    for (int32_t i = 0; i < t.width; ++i) {
      std::memcpy(out + std::ptrdiff_t(i) * channels, in + std::ptrdiff_t(i) * sx * channels,
                  sizeof(float) * channels);
    }
  });
}


}  // namespace

ResizeMethod chooseResizeMethod(_Size_int s, _Size_int t, int channels, bool smooth, _Rect_int rect) {
  if (s.width >= t.width && s.height >= t.height) {
    if (channels == 1 || !smooth) return kResizeNearest;
    if (isWholeImage(rect) || (rect.width >= t.width && rect.height >= t.height)) return kResizeSuperSampling;
    return kResizeLanczos;
  }
  return smooth ? kResizeLanczos : kResizeNone;
}

namespace {

bool resizeRegion(const float* source, _Size_int s, float* target, _Size_int t, int channels, ResizeMethod method,
                  _Rect_int rect, bool plain) {
  if (!source || !target) return false;
  if (isWholeImage(rect)) rect = _Rect_int{0, 0, s.width, s.height};
  if (rect.x < 0 || rect.y < 0 || int64_t(rect.x) + rect.width > s.width ||
      int64_t(rect.y) + rect.height > s.height || rect.width < 1 || rect.height < 1) {
    return false;
  }
  if (channels != 1 && channels != 3) return false;
  if (t.width < 1 || t.height < 1) return false;
  if (sameSize(s, t) && rect.x == 0 && rect.y == 0 && rect.width == s.width && rect.height == s.height) {
    if (target != source) {
      std::memcpy(target, source, std::size_t(s.width) * std::size_t(s.height) * channels * sizeof(float));
    }
    return true;
  }

  AxisTaps tx, ty;
  switch (method) {
    case kResizeNearest:
      tx = nearestTaps(rect.width, t.width);
      ty = nearestTaps(rect.height, t.height);
      break;
    case kResizeSuperSampling:
      if (rect.width < t.width || rect.height < t.height) return false;  // reductions only
      tx = superSamplingTaps(rect.width, t.width);
      ty = superSamplingTaps(rect.height, t.height);
      break;
    case kResizeLanczos:
      tx = lanczosTaps(rect.width, t.width);
      ty = lanczosTaps(rect.height, t.height);
      break;
    default:
      return false;
  }
  const std::ptrdiff_t stride = std::ptrdiff_t(s.width) * channels;
  const float* region = source + std::ptrdiff_t(rect.y) * stride + std::ptrdiff_t(rect.x) * channels;
  separableResize(region, stride, rect.width, target, t.width, t.height, channels, tx, ty, plain);
  return true;
}

}  // namespace

bool ippResize(const float* source, _Size_int s, float* target, _Size_int t, int channels, ResizeMethod method,
               _Rect_int rect) {
  return resizeRegion(source, s, target, t, channels, method, rect, false);
}

bool ippResizePlain(const float* source, _Size_int s, float* target, _Size_int t, int channels, ResizeMethod method,
                    _Rect_int rect) {
  return resizeRegion(source, s, target, t, channels, method, rect, true);
}

bool nearestResizeRgb(const float* source, _Size_int s, float* target, _Size_int t) {
  nearestResize(source, s, target, t, 3);
  return true;
}

bool nearestResizePlane(const float* source, _Size_int s, float* target, _Size_int t) {
  nearestResize(source, s, target, t, 1);
  return true;
}

void resampleImage(const float* source, _Size_int s, float* target, _Size_int t, int channels, bool smooth,
                   _Rect_int rect) {
  if (!target || t.width <= 0 || t.height <= 0) return;
  const ResizeMethod method = chooseResizeMethod(s, t, channels, smooth, rect);
  if (method != kResizeNone && ippResize(source, s, target, t, channels, method, rect)) return;
  if (channels == 1) {
    nearestResizePlane(source, s, target, t);
  } else {
    nearestResizeRgb(source, s, target, t);
  }
}

bool resizeRgbFloatSws(const float* source, _Size_int s, float* target, _Size_int t) {
  if (!source || !target || s.width <= 0 || s.height <= 0 || t.width <= 0 || t.height <= 0) return false;
  // The scaler's notices would go to stderr; this path reports only by its result.
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)quiet;

  SwsContext* context = sws_getContext(s.width, s.height, AV_PIX_FMT_RGB24, t.width, t.height, AV_PIX_FMT_RGB24,
                                       SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
  if (!context) return false;
  uint8_t* in[4] = {nullptr};
  uint8_t* out[4] = {nullptr};
  int inStride[4] = {0};
  int outStride[4] = {0};
  const bool pictures = av_image_alloc(in, inStride, s.width, s.height, AV_PIX_FMT_RGB24, 1) >= 0 &&
                        av_image_alloc(out, outStride, t.width, t.height, AV_PIX_FMT_RGB24, 1) >= 0;
  if (!pictures) {
    av_freep(&in[0]);
    av_freep(&out[0]);
    sws_freeContext(context);
    return false;
  }

  // Stored blue first and read back the same way: a straight conversion of the row (which
  // vectorises), then red and blue swapped in place.
  parallelFor(s.height, [&](std::int64_t y) {
    const float* p = source + y * std::ptrdiff_t(s.width) * 3;
    uint8_t* q = in[0] + y * inStride[0];
    const std::ptrdiff_t n = std::ptrdiff_t(s.width) * 3;
    unitsToBytes(p, q, std::size_t(n));
    for (std::ptrdiff_t i = 0; i < n; i += 3) std::swap(q[i], q[i + 2]);
  });
  sws_scale(context, in, inStride, 0, s.height, out, outStride);
  parallelFor(t.height, [&](std::int64_t y) {
    const uint8_t* q = out[0] + y * outStride[0];
    float* p = target + y * std::ptrdiff_t(t.width) * 3;
    for (int32_t x = 0; x < t.width; ++x, p += 3, q += 3) {
      p[0] = float(q[2]) / 255.0f;
      p[1] = float(q[1]) / 255.0f;
      p[2] = float(q[0]) / 255.0f;
    }
  });

  av_freep(&in[0]);
  av_freep(&out[0]);
  sws_freeContext(context);
  return true;
}

template <>
std::shared_ptr<ImageRGB> ImageRGB::resized(_Size_int size, _Rect_int rect, bool smooth) const {
  if (isNativeSize(size) || sameSize(size, this->size())) return copyOf(*this);
  auto out = create(size, colourSpace);
  resampleImage(reinterpret_cast<const float*>(data), this->size(), reinterpret_cast<float*>(out->data), out->size(),
                3, smooth, rect);
  return out;
}

template <>
std::shared_ptr<ImagePlane> ImagePlane::resizedPlane(_Size_int size, _Rect_int rect) const {
  if (isNativeSize(size) || sameSize(size, this->size())) return makePlaneCopy(*this);
  auto out = allocatePlane(size, colourSpace);
  resampleImage(data, this->size(), out->data, out->size(), 1, true, rect);
  return out;
}

template <>
void ImageRGB::resampleInto(std::shared_ptr<ImageRGB>& target, _Size_int size, _Rect_int rect) const {
  if (!target || !sameSize(target->size(), size)) target = create(size, colourSpace);
  target->stage = stage;
  resampleImage(reinterpret_cast<const float*>(data), this->size(), reinterpret_cast<float*>(target->data),
                target->size(), 3, true, rect);
}

}  // namespace xkral
