// The RAW source's stage policy: when a reduced first picture is worth making, when the
// camera's embedded preview may stand in for it, and how rectangles map into what is held.
#include "engine/raw/ImageSourceRaw.h"

#include <algorithm>
#include <cmath>

namespace xkral {

namespace {
// Below this width the reduced pass saves nothing worth a second development.
constexpr int32_t kReducedMinimumWidth = 1600;
// An embedded preview this wide fills a screen-wide window, whatever the sensor size.
constexpr int32_t kEmbeddedStageWidth = 1440;
// The camera's preview may frame a little more or less than the development rectangle.
constexpr double kEmbeddedAspectTolerance = 0.02;
}  // namespace

bool ImageSourceRaw::embeddedPreviewFits(_Size_int preview, _Size_int picture) {
  if (preview.width <= 0 || preview.height <= 0 || picture.width <= 0 || picture.height <= 0) return false;
  const _Size_int reduced = reducedSize(_Rect_int{0, 0, picture.width, picture.height});
  if (preview.width < std::min(kEmbeddedStageWidth, std::max(reduced.width, 1))) return false;
  const double aspect = double(preview.width) / preview.height, wanted = double(picture.width) / picture.height;
  return std::abs(aspect - wanted) <= wanted * kEmbeddedAspectTolerance;
}

_Size_int ImageSourceRaw::reducedSize(_Rect_int development) {
  if (development.width < kReducedMinimumWidth) return _Size_int{0, 0};
  return _Size_int{development.width / 2, development.height / 2};
}

_Rect_int ImageSourceRaw::scaledRect(_Rect_int rect, _Size_int held, _Size_int full) {
  if (isWholeImage(rect) || full.width <= 0 || full.height <= 0) return rect;
  const float sx = float(held.width) / float(full.width), sy = float(held.height) / float(full.height);
  // The sides are rounded: a truncated side would lose a pixel whenever the scale is not exact.
  return _Rect_int{int32_t(float(rect.x) * sx), int32_t(float(rect.y) * sy), int32_t(float(rect.width) * sx + 0.5f),
                   int32_t(float(rect.height) * sy + 0.5f)};
}

}  // namespace xkral
