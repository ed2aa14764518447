// Embedded preview and automatic tone and distortion detection.
#include "engine/raw/RawDetections.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/camera/profile/CameraToneCurves.h"
#include "engine/filters/ToneCurve.h"
#include "engine/image/Sampling.h"
#include "engine/parallel/Parallel.h"
#include "engine/raw/DistinctColours.h"
#include "engine/raw/RawColor.h"
#include "engine/raw/RawColourTable.h"
#include "engine/raw/ThumbnailReaderRaw.h"

namespace xkral {

// Path and flag are captured by value, so the task can outlive the caller's arguments. The result
// is null when the reader gives no image and also when the conversion to the working space fails.
std::shared_ptr<IFuture<ImageRGBPtr>> startEmbeddedPreview(const std::string& path, std::shared_ptr<bool> cancel) {
  return startFuture<ImageRGBPtr>([path, cancel]() -> ImageRGBPtr {
    ThumbnailReaderRaw reader(path, kNativeSize);
    if (cancel) reader.cancel = cancel;
    ImageRGBPtr preview = reader.getImage();
    if (!preview) return nullptr;
    auto working = ImageRGB::create(preview->size(), kColourSpaceWorking);
    // A camera's JPEG preview holds a small share of distinct colours: each is converted once.
    if (!convertByDistinctColours(*preview, *working) && !preview->convertTo(working)) return nullptr;
    return working;
  });
}

ImageRGBPtr developForDetection(RawImageData& raster, DorvaneExifData record, const std::array<float, 4>& multipliers,
                                const std::shared_ptr<DCPData>& colour) {
  // The outer max calls keep the size at 1 x 1 or more, and the inner ones keep the divisors above
  // zero. The height follows from the reduced width, not from k, to hold the aspect ratio: 6001 x
  // 4000 with k = 2 gives 3000 x 1999. The product is 64-bit because width times height can pass
  // the 32-bit range.
  const int32_t k = std::max(1, raster.patternBlockSize());
  const int32_t w = std::max(1, raster.width / k);
  const int32_t h = std::max(1, int32_t(int64_t(w) * raster.height / std::max(1, raster.width)));
  auto target = ImageRGB::create(_Size_int{w, h}, kColourSpaceWorking);
  raster.getPixelsFromArea(_Rect_int{0, 0, raster.width, raster.height}, *target, multipliers[0], multipliers[1],
                           multipliers[2], false, 0.0f, nullptr, record);
  HighlightsBase state;
  state.temperature = record.temperature;
  state.tint = record.tint;
  // The last argument is where the full development passes its detected tone; here it is null, as
  // the exposure is still to be found from this picture.
  developRawColor(state, *target, colour, nullptr);
  return target;
}

// Decodes v to linear, undoes the default tone curve, applies the gain there and then redoes both
// steps. The gain is a linear factor, so one EV more means 2, not 1.
float exposedTone(float v, float gain) {
  return linearToSrgb(defaultToneCurveAt(inverseToneCurveAt(srgbToLinear(v)) * gain));
}

namespace {

// Mean of the brightest channel per cell, then a 21 x 21 box mean with clamped borders.
std::vector<float> brightnessGrid(const ImageRGB& image, int32_t gw, int32_t gh) {
  std::vector<double> sum(std::size_t(gw) * gh, 0.0);
  std::vector<int> count(sum.size(), 0);
  for (int32_t y = 0; y < image.height; ++y) {
    const PixelRGB<float>* row = image.row(y);
    const std::size_t cy = std::size_t(int64_t(y) * gh / image.height) * gw;
    for (int32_t x = 0; x < image.width; ++x) {
      // Clamping first makes everything above 1 count as plain white, so blown highlights can't
      // dominate a cell's mean.
      const float m = std::max({std::clamp(row[x].r, 0.0f, 1.0f), std::clamp(row[x].g, 0.0f, 1.0f),
                                std::clamp(row[x].b, 0.0f, 1.0f)});
      const std::size_t c = cy + std::size_t(int64_t(x) * gw / image.width);
      sum[c] += m;
      ++count[c];
    }
  }
  std::vector<float> cells(sum.size());
  // A cell that no pixel fell into, possible when the grid is finer than the image, reads as black
  // instead of dividing by zero.
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = count[i] ? float(sum[i] / count[i]) : 0.0f;
  std::vector<float> boxed(cells.size());
  // Each band writes only its own columns of boxed and reads the finished cells, so no lock is
  // needed. With gw = 256 a band is 32 columns wide; below 8 columns some bands are simply empty.
  parallelFor(8, [&](int64_t band) {
    const int32_t x0 = int32_t(band * gw / 8), x1 = int32_t((band + 1) * gw / 8);
    for (int32_t y = 0; y < gh; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        double s = 0;
        for (int32_t dy = -10; dy <= 10; ++dy)
          for (int32_t dx = -10; dx <= 10; ++dx)
            s += cells[std::size_t(std::clamp(y + dy, 0, gh - 1)) * gw + std::size_t(std::clamp(x + dx, 0, gw - 1))];
        // The divisor is 441 (21 x 21) even at the borders, because clamping repeats edge cells
        // instead of skipping them: at a corner the corner cell alone counts 11 x 11 = 121 times.
        boxed[std::size_t(y) * gw + x] = float(s / 441.0);
      }
  });
  return boxed;
}

float maxChannel(const PixelRGB<float>& p) { return std::max({p.r, p.g, p.b}); }


}  // namespace

float fitExposureToPreview(const ImageRGB& d, const ImageRGB& p, const RawCancelFlag& cancel) {
  if (d.empty() || p.empty()) return 0.0f;
  // Two candidate grids in the shape of d, one led by the width and one by the height, with the
  // leading side at most 256. For two 3000 x 2000 pictures they are 256 x 170 and 384 x 256, and
  // the first is taken; for 2000 x 3000 the second wins with 170 x 256.
  const int32_t w1 = std::min({d.width, p.width, 256}), h1 = int32_t(int64_t(d.height) * w1 / d.width);
  const int32_t h2 = std::min({d.height, p.height, 256}), w2 = int32_t(int64_t(d.width) * h2 / d.height);
  const bool second = w2 < 16 || h2 < h1;
  const int32_t gw = std::max(1, second ? w2 : w1), gh = std::max(1, second ? h2 : h1);
  const std::vector<float> dg = brightnessGrid(d, gw, gh), pg = brightnessGrid(p, gw, gh);
  // Mean squared difference at exposure x in EV. The gain is applied to the averaged cells, not to
  // the pixels, so the grids are built once and each trial costs one pass over them.
  auto error = [&](double x) {
    const float gain = float(std::pow(2.0, x));
    double s = 0;
    for (std::size_t i = 0; i < dg.size(); ++i) {
      const double e = exposedTone(dg[i], gain) - pg[i];
      s += e * e;
    }
    return s / double(dg.size());
  };
  // Bisects on the slope: if the error a small step to the right is no lower, the minimum is taken
  // to lie at or left of m. This relies on the error falling and then rising once within the
  // range; a flat error moves the search towards -2. The interval of 4 is halved 14 times, to
  // about 0.00024.
  double lo = -2, hi = 2, m = 0;
  while (hi - lo > 0.00025) {
    throwIfRawCancelled(cancel);
    m = (lo + hi) / 2;
    if (error(m + 0.00025) >= error(m)) hi = m;
    else lo = m;
  }
  return float(m);
}

DetectedDistortion fitDistortionToPreview(const ImageRGB& developed, const ImageRGB& preview,
                                          const RawCancelFlag& cancel) {
  DetectedDistortion best;
  if (developed.empty() || preview.empty()) return best;
  // Both pictures shrink to one small grid shaped like the developed one, so a preview of another
  // aspect is stretched to match. 3000 x 2000 becomes 64 x 42.
  const int32_t count = std::min({64, preview.width, developed.width});
  const int32_t n = std::max(1, int32_t(int64_t(count) * developed.height / developed.width));
  const ImageRGBPtr d = developed.resized(_Size_int{count, n});
  const ImageRGBPtr p = preview.resized(_Size_int{count, n});
  const int32_t halfW = count / 2, halfH = n / 2;
  std::vector<float> scales, strengths;
  // Thirteen scales, 0.85 to 0.994; the next step would be 1.006, so 1.0 itself is not tried.
  // Values are computed from the index so that rounding errors don't add up.
  for (int si = 0;; ++si) {
    const float scale = 0.85f + 0.012f * float(si);
    if (scale > 1.0f) break;
    scales.push_back(scale);
  }
  // 700 strengths, 0 to 0.699, which makes 9100 pairs with the scales.
  for (int ti = 0;; ++ti) {
    const float strength = 0.001f * float(ti);
    if (!(strength < 0.69999999f)) break;
    strengths.push_back(strength);
  }
  std::vector<float> target(std::size_t(count) * n), weights(target.size());
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < count; ++j) {
      target[std::size_t(i) * count + j] = maxChannel(p->at(j, i));
      // The weight grows with the squared distance from the centre, where it is zero, since
      // distortion moves the outer pixels most. On a 64 x 42 grid the top left pixel gets (32² +
      // 21²) / 64² / 2688, about 0.00013.
      weights[std::size_t(i) * count + j] = float((double(halfW - j) * (halfW - j) + double(halfH - i) * (halfH - i)) /
                                                  (double(count) * count) / (double(count) * n));
    }
  // The fisheye's radial factor depends on the strength alone, not on the scale: each task
  // works it out once per pixel for its strength and then tries every scale with it (the
  // mapping of fisheyeMapPoint, split in two).
  const float m = float(1.0 / double(count));
  // Coordinates are in units of the grid width, so nw is about 1 and nh is 42 / 64 = 0.656 for the
  // example grid; back turns them into pixels again.
  const float nw = m * float(count), nh = m * float(n);
  const float cx = nw * 0.5f, cy = nh * 0.5f;
  const float diagonal = std::sqrt(nh * nh + nw * nw);
  const float back = float(1.0 / double(m));
  const std::size_t pixels = target.size();
  std::vector<double> errors(scales.size() * strengths.size());
  parallelFor(int64_t(strengths.size()), [&](int64_t ti) {
    // A closed photo's search ends within one strength.
    throwIfRawCancelled(cancel);
    float g = strengths[std::size_t(ti)] * 3.0f;
    if (g == 0.0f) g = 0.00001f;
    const float k = float(1.0 / double(diagonal * float(1.0 / double(g))));
    std::vector<float> radialX(pixels), radialY(pixels);
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < count; ++j) {
        const float dx = m * float(j) - cx, dy = m * float(i) - cy;
        const float t = k * std::sqrt(dx * dx + dy * dy);
        // The factor is 1 at the centre, avoiding 0 / 0, and falls outwards. At strength 0.1, t is
        // 0.15 in the top left corner and f is about 0.993.
        const float f = t > 0.0f ? float(double(std::atan(t)) / double(t)) : 1.0f;
        radialX[std::size_t(i) * count + j] = f * dx;
        radialY[std::size_t(i) * count + j] = f * dy;
      }
    for (std::size_t si = 0; si < scales.size(); ++si) {
      const float scale = scales[si];
      double e = 0;
      for (std::size_t q = 0; q < pixels; ++q) {
        // Scaling happens about the centre before returning to pixels. With strength 0.1 and scale
        // 0.85, grid pixel (0, 0) samples near (5.0, 3.3).
        const float sx = (radialX[q] * scale + cx) * back, sy = (radialY[q] * scale + cy) * back;
        const RgbSample sample = rawcolour::bilinearSample(d->data, count, n, sx, sy);
        const double diff = std::max({sample.r, sample.g, sample.b}) - target[q];
        e += weights[q] * diff * diff;
      }
      // Every strength and scale pair has its own slot, so the tasks write without a lock, and the
      // layout fixes which of several equal errors wins.
      errors[si * strengths.size() + std::size_t(ti)] = e;
    }
  });
  // The first of the lowest wins: scales outermost, strengths inner, as searched.
  const std::size_t at = std::size_t(std::min_element(errors.begin(), errors.end()) - errors.begin());
  // Undoes the index above: slot 1405 is strength 5 (0.005) at scale 2 (0.874).
  best = {strengths[at % strengths.size()], scales[at / strengths.size()]};
  return best;
}

DetectionDevelopment startDetectionDevelopment(RawImageDataPtr raster, DorvaneExifData record,
                                               std::array<float, 4> multipliers, std::shared_ptr<DCPData> colour,
                                               ImageRGBPtr preview) {
  // The lambda is mutable because it empties its own captures, so its body can run only once.
  // Raster and preview must not be null, as both are dereferenced.
  return startFuture<DetectionPictures>([=]() mutable {
    // The future keeps its task object as long as a detection holds it: the raster, the colour
    // state and the preview are let go as soon as the pictures are made.
    DetectionPictures pictures;
    // Taken before the next line gives up the raster, which the temporary there keeps alive just
    // until the development returns.
    pictures.cancel = raster->cancelFlag;
    pictures.developed = developForDetection(*std::exchange(raster, nullptr), record, multipliers, colour);
    colour.reset();
    pictures.preview = std::exchange(preview, nullptr);
    // The preview is resized only when the sizes differ, so both fits get pictures of equal size.
    if (pictures.preview->width != pictures.developed->width || pictures.preview->height != pictures.developed->height)
      pictures.preview = pictures.preview->resized(pictures.developed->size());
    return pictures;
  });
}

AutoToneFuture startAutoToneDetection(DetectionDevelopment pictures) {
  return startFuture<DorvaneExifData::AutoDetectedTone>([=]() mutable {
    // The future keeps its task object as long as the photo is open: the pictures are let go
    // as soon as the detection ends.
    const DetectionPictures p = std::exchange(pictures, nullptr)->get();
    return DorvaneExifData::AutoDetectedTone{fitExposureToPreview(*p.developed, *p.preview, p.cancel), 0};
  });
}

// May be given the same future as the tone detection: both only read the pictures, which live
// until the last holder lets go.
DistortionFuture startDistortionDetection(DetectionDevelopment pictures) {
  return startFuture<DetectedDistortion>([=]() mutable {
    const DetectionPictures p = std::exchange(pictures, nullptr)->get();
    return fitDistortionToPreview(*p.developed, *p.preview, p.cancel);
  });
}

// Starts a development for this call alone. To run both detections on one, call
// startDetectionDevelopment once and pass its future to the other overloads.
AutoToneFuture startAutoToneDetection(RawImageDataPtr raster, DorvaneExifData record, std::array<float, 4> multipliers,
                                      std::shared_ptr<DCPData> colour, ImageRGBPtr preview) {
  return startAutoToneDetection(
      startDetectionDevelopment(std::move(raster), std::move(record), multipliers, std::move(colour), std::move(preview)));
}

DistortionFuture startDistortionDetection(RawImageDataPtr raster, DorvaneExifData record,
                                          std::array<float, 4> multipliers, std::shared_ptr<DCPData> colour,
                                          ImageRGBPtr preview) {
  return startDistortionDetection(
      startDetectionDevelopment(std::move(raster), std::move(record), multipliers, std::move(colour), std::move(preview)));
}

}  // namespace xkral
