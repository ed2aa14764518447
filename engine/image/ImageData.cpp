// Construction, copies, crops and clamping of the engine's image buffers.
#include "engine/image/ImageData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/image/HeapPolicy.h"
#include "engine/image/HugePages.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

// A NaN compares false both ways, so with it as the first operand std::max and std::min
// return it unchanged: NaN stays NaN.
inline float clamp01Value(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

}  // namespace

template <typename T>
void _ImageData<T>::allocate() {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const std::size_t bytes = std::size_t(pixelCount()) * sizeof(T);
  if (bytes == 0) {
    data = nullptr;
    return;
  }
  data = static_cast<T*>(takeBlock(bytes));
  if (!data) throw std::bad_alloc();
  adviseHugePages(data, bytes);
}

template <typename T>
_ImageData<T>::_ImageData(_Size_int size, int32_t cs)
    : width(size.width), height(size.height), colourSpace(cs), stage(kStageComplete) {
  allocate();
}

namespace {

// Whole-picture copies go row by row through the task framework: a 24-megapixel picture is
// hundreds of megabytes, and its first touch (page faults) dominates a plain memcpy.
template <typename T>
void copyRows(T* dst, const T* src, int32_t width, int32_t height) {
  if (!dst || !src) return;
  const std::size_t rowBytes = std::size_t(width) * sizeof(T);
  parallelFor(height, [=](std::int64_t y) {
    std::memcpy(dst + std::ptrdiff_t(y) * width, src + std::ptrdiff_t(y) * width, rowBytes);
  });
}

}  // namespace

// The fill and the copy delegate the block to the plain constructor: a stop can end their
// loops, and only a constructed object's destructor frees the block.
template <typename T>
_ImageData<T>::_ImageData(_Size_int size, const T& fill, int32_t cs) : _ImageData(size, cs) {
  const int32_t w = width;
  parallelFor(height, [this, w, &fill](std::int64_t y) { std::fill_n(row(int32_t(y)), w, fill); });
}

template <typename T>
_ImageData<T>::_ImageData(const _ImageData& other) : _ImageData(other.size(), other.colourSpace) {
  stage = other.stage;
  copyRows(data, other.data, width, height);
}

template <typename T>
_ImageData<T>::~_ImageData() {
  std::free(data);
}

template <typename T>
std::shared_ptr<_ImageData<T>> _ImageData<T>::create(_Size_int size, int32_t cs) {
  return std::make_shared<_ImageData>(size, cs);
}

template <typename T>
std::shared_ptr<_ImageData<T>> _ImageData<T>::create(_Size_int size, const T& fill, int32_t cs) {
  return std::make_shared<_ImageData>(size, fill, cs);
}

template <typename T>
std::shared_ptr<_ImageData<T>> _ImageData<T>::copyOf(const _ImageData& other) {
  return std::make_shared<_ImageData>(other);
}

template <typename T>
std::shared_ptr<_ImageData<T>> _ImageData<T>::allocatePlane(_Size_int size, int32_t cs) {
  return create(size, cs);
}

template <typename T>
std::shared_ptr<_ImageData<T>> _ImageData<T>::copyPlane(const _ImageData& other) {
  return copyOf(other);
}

template <typename T>
std::shared_ptr<_ImageData<T>> _ImageData<T>::crop(_Rect_int rect) const {
  if (isWholeImage(rect) || sameRect(rect, bounds())) return copyOf(*this);

  // 64-bit sums: a huge rectangle must not wrap into the image.
  const int64_t x0 = std::max<int64_t>(rect.x, 0);
  const int64_t y0 = std::max<int64_t>(rect.y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(rect.x) + rect.width, width);
  const int64_t y1 = std::min<int64_t>(int64_t(rect.y) + rect.height, height);
  if (x1 - x0 < 1 || y1 - y0 < 1) return nullptr;

  auto out = create(_Size_int{int32_t(x1 - x0), int32_t(y1 - y0)}, colourSpace);
  out->stage = stage;
  const std::size_t rowBytes = std::size_t(x1 - x0) * sizeof(T);
  _ImageData* dst = out.get();
  parallelFor(y1 - y0, [this, dst, x0, y0, rowBytes](std::int64_t r) {
    std::memcpy(dst->row(int32_t(r)), row(int32_t(y0 + r)) + x0, rowBytes);
  });
  return out;
}

template <typename T>
void _ImageData<T>::copyTo(std::shared_ptr<_ImageData>& target, _Rect_int rect) const {
  if (target.get() == this) return;
  if (target && target->width == width && target->height == height) {
    target->colourSpace = colourSpace;
    target->stage = stage;
    copyRows(target->data, data, width, height);
    return;
  }
  target = crop(rect);
}

template <typename T>
void _ImageData<T>::clamp01() {
  const int32_t w = width;
  parallelFor(height, [this, w](std::int64_t y) {
    T* p = row(int32_t(y));
    for (int32_t x = 0; x < w; ++x) {
      if constexpr (std::is_same_v<T, float>) {
        p[x] = clamp01Value(p[x]);
      } else {
        p[x].r = clamp01Value(p[x].r);
        p[x].g = clamp01Value(p[x].g);
        p[x].b = clamp01Value(p[x].b);
      }
    }
  });
}

template class _ImageData<PixelRGB<float>>;
template class _ImageData<float>;

ImagePlanePtr makePlaneCopy(const ImagePlane& plane) { return ImagePlane::copyPlane(plane); }

MaskImagePtr makeFilledPlane(_Size_int size, float value) {
  return ImagePlane::create(size, value, kColourSpaceNone);
}

}  // namespace xkral
