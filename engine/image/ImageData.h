#pragma once
// The engine's image buffer: packed RGB float pixels or single float planes, always on the
// heap and held by shared pointer. Copies are deep. The field order of an RGB buffer is the
// order of the C interface's image record, which is filled field by field from it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/image/Geometry.h"

namespace xkral {

template <typename T>
struct PixelRGB {
  T r;
  T g;
  T b;
};

// Colour-space ids carried by every buffer (and by the interface's image record).
constexpr int32_t kColourSpaceSRGB = 0;
constexpr int32_t kColourSpaceSRGBLinear = 1;
constexpr int32_t kColourSpaceZoradodORU = 2;  // the working space
constexpr int32_t kColourSpaceWorking = kColourSpaceZoradodORU;
constexpr int32_t kColourSpaceProPhoto = 3;
constexpr int32_t kColourSpaceAdobeRGB1998 = 4;
constexpr int32_t kColourSpaceD65XYZ = 5;
constexpr int32_t kColourSpaceDCIP3 = 6;
constexpr int32_t kColourSpaceNone = 7;  // masks and other planes without colour

// Rendition stages.
constexpr int32_t kStageFailed = 0;    // development cancelled or failed
constexpr int32_t kStageReduced = 2;   // reduced RAW preview
constexpr int32_t kStageComplete = 3;  // every constructor sets this

// The rectangle that means "the whole image" and the size that means "the size it has".
inline constexpr _Rect_int kWholeImage{0, 0, 0, 0};
inline constexpr _Size_int kNativeSize{0, 0};

constexpr bool sameSize(const _Size_int& a, const _Size_int& b) {
  return a.width == b.width && a.height == b.height;
}
constexpr bool sameRect(const _Rect_int& a, const _Rect_int& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
constexpr bool isWholeImage(const _Rect_int& r) { return sameRect(r, kWholeImage); }
constexpr bool isNativeSize(const _Size_int& s) { return sameSize(s, kNativeSize); }

template <typename T>
class _ImageData;
using ImageRGB = _ImageData<PixelRGB<float>>;
using ImagePlane = _ImageData<float>;
using MaskImage = ImagePlane;  // a plane of colour space 7 made by makeFilledPlane
using ImageRGBPtr = std::shared_ptr<ImageRGB>;
using ImagePlanePtr = std::shared_ptr<ImagePlane>;
using MaskImagePtr = std::shared_ptr<MaskImage>;

/** Packed buffer of width × height pixels, row after row, top row first; the pixel block is
 *  malloc'd and owned. A 0 × 0 buffer is legal and has no block. Nothing is synchronised.
 *  Allocation failure throws std::bad_alloc; negative sizes count as 0. */
template <typename T>
class _ImageData {
public:
  using Pixel = T;

  int32_t width = 0;
  int32_t height = 0;
  T* data = nullptr;
  int32_t colourSpace = kColourSpaceNone;
  int32_t stage = kStageComplete;

  /** Pixels undefined until written. */
  _ImageData(_Size_int size, int32_t colourSpace);
  /** Every pixel set to fill. */
  _ImageData(_Size_int size, const T& fill, int32_t colourSpace);
  /** Deep copy, stage included. */
  _ImageData(const _ImageData& other);
  _ImageData& operator=(const _ImageData&) = delete;
  ~_ImageData();

  /** Shared-pointer factories (one allocation for the control block and the buffer). */
  static std::shared_ptr<_ImageData> create(_Size_int size, int32_t colourSpace);
  static std::shared_ptr<_ImageData> create(_Size_int size, const T& fill, int32_t colourSpace);
  static std::shared_ptr<_ImageData> copyOf(const _ImageData& other);
  /** Plane forms of the constructor and the copy (same behaviour, named for callers). */
  static std::shared_ptr<_ImageData> allocatePlane(_Size_int size, int32_t colourSpace);
  static std::shared_ptr<_ImageData> copyPlane(const _ImageData& other);

  _Size_int size() const { return _Size_int{width, height}; }
  int64_t pixelCount() const { return int64_t(width) * int64_t(height); }
  _Rect_int bounds() const { return _Rect_int{0, 0, width, height}; }
  bool empty() const { return pixelCount() == 0; }
  T* row(int32_t y) { return data + std::ptrdiff_t(y) * width; }
  const T* row(int32_t y) const { return data + std::ptrdiff_t(y) * width; }
  T& at(int32_t x, int32_t y) { return row(y)[x]; }
  const T& at(int32_t x, int32_t y) const { return row(y)[x]; }

  /** kWholeImage or the full bounds: a deep copy. Otherwise the part of rect inside the image,
   *  with this buffer's colour space and stage; empty pointer when nothing is inside. */
  std::shared_ptr<_ImageData> crop(_Rect_int rect) const;

  /** Brings target up to date: nothing when it is this buffer; a same-size target takes the
   *  colour space, stage and every pixel (rect unused); otherwise target = crop(rect). */
  void copyTo(std::shared_ptr<_ImageData>& target, _Rect_int rect) const;

  /** Every channel to min(max(v, 0), 1) in place; NaN stays NaN. */
  void clamp01();

  // Resampling (engine/image/Resize.cpp), RGB buffers only.
  /** kNativeSize or own size: deep copy; otherwise a new buffer resampled from rect. */
  std::shared_ptr<_ImageData<PixelRGB<float>>> resized(_Size_int size, _Rect_int rect = kWholeImage,
                                                       bool smooth = true) const;
  /** Fills target (replaced by a new buffer when empty or of another size) from rect. */
  void resampleInto(std::shared_ptr<_ImageData<PixelRGB<float>>>& target, _Size_int size,
                    _Rect_int rect = kWholeImage) const;
  // Plane buffers only.
  std::shared_ptr<_ImageData<float>> resizedPlane(_Size_int size, _Rect_int rect = kWholeImage) const;

  // Colour conversion (engine/image/ColourManagement.cpp), RGB buffers only.
  /** An empty target first becomes a copy of this buffer; then the pixels are converted from
   *  this buffer's colour space into the target's. False when the conversion is impossible. */
  bool convertTo(std::shared_ptr<_ImageData<PixelRGB<float>>>& target) const;

private:
  void allocate();
};

// Operations that exist for one pixel type only.
template <>
std::shared_ptr<ImageRGB> ImageRGB::resized(_Size_int size, _Rect_int rect, bool smooth) const;
template <>
void ImageRGB::resampleInto(std::shared_ptr<ImageRGB>& target, _Size_int size, _Rect_int rect) const;
template <>
std::shared_ptr<ImagePlane> ImagePlane::resizedPlane(_Size_int size, _Rect_int rect) const;
template <>
bool ImageRGB::convertTo(std::shared_ptr<ImageRGB>& target) const;

extern template class _ImageData<PixelRGB<float>>;
extern template class _ImageData<float>;

/** A new shared plane copied from plane. */
ImagePlanePtr makePlaneCopy(const ImagePlane& plane);
/** A plane of colour space 7 with every value equal to value. */
MaskImagePtr makeFilledPlane(_Size_int size, float value);

}  // namespace xkral
