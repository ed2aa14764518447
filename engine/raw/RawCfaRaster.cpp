// The colour-filter-array rasters: highlight preview, binning and full-resolution development.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/filters/GuidedFilter.h"
#include "engine/filters/ToneCurve.h"
#include "engine/core/EngineError.h"
#include "engine/image/HeapPolicy.h"
#include "engine/parallel/Parallel.h"
#include "engine/raw/RawImageData.h"
#include "engine/raw/RawLargeBlocks.h"

namespace xkral {

namespace {

// Holds a sensor's samples as one 16-bit plane, one colour per site, and turns them into RGB by
// one of two routes. When every output pixel covers at least one pattern block in both directions,
// demosaicArea averages the samples colour by colour through binArea. Otherwise it builds a float
// mosaic of the whole plane, passes it to the stage supplied by the Bayer or X-Trans class, and
// takes the area from the result. Both routes apply the multipliers while reading samples and
// divide them out near the end. makePreview sets the clip levels that binArea compares samples
// with.
constexpr float kInv65535 = 1.52590219e-05f;
// Below this many sites the 196608 table entries cost more than the samples' own transforms.
constexpr std::size_t kNoiseTableMinimumSites = std::size_t(1) << 20;

}  // namespace

RawImageDataCFA::RawImageDataCFA(int32_t w, int32_t h, _Rect_int c, RawCancelFlag cancel)
    : RawImageData(w, h, c, std::move(cancel)) {
  // The size is multiplied in size_t, so large dimensions do not overflow 32 bits. A null plane is
  // not reported here: makePreview then returns at once and demosaicArea throws.
  plane_ = static_cast<uint16_t*>(allocZeroed(std::size_t(width) * std::size_t(height) * sizeof(uint16_t)));
}

RawImageDataCFA::~RawImageDataCFA() { std::free(plane_); }

// Hands buildHighlightMask three callbacks that share the thresholds array: the first gathers the
// maximum of each colour in each grid cell, the second turns the overall maxima into thresholds,
// the third marks the samples that reach them. The third reads what the second wrote, so that
// order must hold.
void RawImageDataCFA::makePreview(float thresholdFactor) {
  if (!plane_) return;
  int thresholds[3] = {0, 0, 0};
  // The grid cell of each column, worked out once instead of a division a sample.
  const int32_t gridWidth = std::min(width, 512);
  std::vector<int32_t> cellOf(static_cast<std::size_t>(width));
  // The 64-bit product keeps x * gridWidth from overflowing. With a width of 6000, column 5999
  // gives 5999 * 512 / 6000 = 511, the last cell.
  for (int32_t x = 0; x < width; ++x) cellOf[std::size_t(x)] = int32_t(int64_t(x) * gridWidth / width);
  buildHighlightMask(
      [&](int32_t y, uint8_t* const planes[3], int32_t pw) {
        const uint16_t* row = plane_ + std::size_t(y) * width;
        const std::array<uint8_t, 6> colours = rowColours(y);
        for (int32_t x = 0; x < width; ++x) {
          // The table was built for gridWidth cells only, so another grid width falls back to the
          // division.
          const int64_t column = pw == gridWidth ? cellOf[std::size_t(x)] : int64_t(x) * pw / width;
          // The colour row repeats after six columns, which fits both a 2-wide and a 6-wide
          // pattern.
          uint8_t& cell = planes[colours[std::size_t(x % 6)]][column];
          cell = std::max<uint8_t>(cell, uint8_t(row[x] >> 8));
        }
      },
      [&](const int maxima[3]) {
        // The maxima hold only the top eight bits of a sample, so they are shifted back to the
        // 16-bit scale first: a maximum of 200 with a factor of 0.5 gives 51200 * 0.5 = 25600.
        for (int c = 0; c < 3; ++c) thresholds[c] = int(float(maxima[c] << 8) * thresholdFactor);
        setClipLevels({{thresholds[0] * kInv65535, thresholds[1] * kInv65535, thresholds[2] * kInv65535}});
      },
      [&](int32_t y, uint8_t* m) {
        const uint16_t* row = plane_ + std::size_t(y) * width;
        const std::array<uint8_t, 6> colours = rowColours(y);
        for (int32_t x = 0; x < width; ++x) {
          const int c = colours[std::size_t(x % 6)];
          // Bit 3 marks any clipped sample and the low bits tell its colour: 9, 10 or 12 for
          // colours 0, 1 and 2.
          m[x] = row[x] < thresholds[c] ? 0 : uint8_t(8 + (1 << c));
        }
      });
}

void RawImageDataCFA::binArea(_Rect_int area, ImageRGB& out, const std::array<float, 3>& mul) {
  const float sx = float(area.width / out.width), sy = float(area.height / out.height);
  const std::array<float, 3> colour = clipLevels();
  // Before any preview no clip level is known: then nothing counts as clipped.
  const bool clipKnown = colour[0] > 0 || colour[1] > 0 || colour[2] > 0;
  int thresholds[3];
  // Clip levels are stored as fractions of 65535; they return to sample units here so that the
  // inner loop compares integers.
  for (int c = 0; c < 3; ++c) thresholds[c] = int(colour[std::size_t(c)] * 65535.0f);
  parallelFor(out.height, [&](int64_t j) {
    const int32_t y0 = int32_t(float(j) * sy + float(area.y)), y1 = int32_t(float(j + 1) * sy + float(area.y));
    PixelRGB<float>* target = out.row(int32_t(j));
    std::vector<std::array<uint8_t, 6>> colourRows;
    // The colours of the block's rows are fetched once for each output row and reused by all its
    // pixels.
    for (int32_t y = y0; y < y1; ++y) colourRows.push_back(rowColours(y));
    for (int32_t i = 0; i < out.width; ++i) {
      const int32_t x0 = int32_t(float(i) * sx + float(area.x)), x1 = int32_t(float(i + 1) * sx + float(area.x));
      float sum[3] = {0, 0, 0};
      int count[3] = {0, 0, 0};
      int clipped = 0;
      for (int32_t y = y0; y < y1; ++y) {
        const uint16_t* row = plane_ + std::size_t(y) * width;
        const std::array<uint8_t, 6>& colours = colourRows[std::size_t(y - y0)];
        for (int32_t x = x0; x < x1; ++x) {
          // x is a column of the whole plane, not of the area, so the pattern stays in phase
          // wherever the area begins.
          const int c = colours[std::size_t(x % 6)];
          const uint16_t v = row[x];
          sum[c] += float(v * kInv65535) * mul[std::size_t(c)];
          ++count[c];
          if (clipKnown && v >= thresholds[c]) ++clipped;
        }
      }
      float mean[3];
      // A block without a sample of some colour gives 0 for it instead of dividing by zero.
      for (int c = 0; c < 3; ++c) mean[c] = count[c] > 0 ? sum[c] / float(count[c]) : 0.0f;
      // Once half the samples are clipped, the ratios between the means no longer tell a colour,
      // so the block becomes grey at its brightest mean. Of four samples, two clipped ones are
      // enough. The means still carry the multipliers, so it is grey in balanced colour, before
      // the caller divides them out.
      if (clipKnown && float(clipped) >= float(count[0] + count[1] + count[2]) * 0.5f) {
        const float top = std::max({mean[0], mean[1], mean[2]});
        mean[0] = mean[1] = mean[2] = top;
      }
      target[i] = {mean[0], mean[1], mean[2]};
    }
  });
}

void RawImageDataCFA::demosaicArea(_Rect_int area, ImageRGB& out, float mulR, float mulG, float mulB,
                                   float noiseStrength, const CfaStage& stage, bool applyStructure,
                                   bool transformForNoise) {
  // The sums are made in 64 bits so that a huge offset plus a size cannot wrap round and pass the
  // check.
  if (area.x < 0 || area.y < 0 || area.width <= 0 || area.height <= 0 || int64_t(area.x) + area.width > width ||
      int64_t(area.y) + area.height > height || !plane_)
    throw EngineError(kRawStopDomain, "incorrect area");
  if (out.width <= 0 || out.height <= 0 || !out.data) throw EngineError(kRawStopDomain, "incorrect area");
  const std::array<float, 3> mul{{mulR, mulG, mulB}};
  const int32_t k = patternBlockSize();
  // Both directions must shrink by at least k, or the full development runs. With a k of 2, an
  // area 6000 wide can be binned to 3000 pixels but not to 3001, since 6002 exceeds 6000. Binning
  // skips the stage, the structure step and the highlight development.
  if (int64_t(area.width) >= int64_t(out.width) * k && int64_t(area.height) >= int64_t(out.height) * k) {
    binArea(area, out, mul);
    removeMultipliers(out, mulR, mulG, mulB);
    return;
  }

  // Taken only after the binning route has returned, so binning never waits here. It is held to
  // the end of the function, while the picture-sized buffers exist.
  std::lock_guard<std::mutex> oneAtATime(fullDevelopment_);
  const std::size_t n = std::size_t(width) * std::size_t(height);
  // Not zeroed: every sample is written below.
  LargeBlock<float> mosaic = newLargeBlock<float>(n);
  ImageRGBPtr full = ImageRGB::create(_Size_int{width, height}, kColourSpaceWorking);
  // The noise reduction's transform takes a power of every sample: for a large mosaic it is
  // worked out once for each 16-bit value of each colour instead, from the same float.
  const bool tabled = transformForNoise && noiseTableAllowed && rawDenoiseRuns(width, height, noiseStrength) &&
                      n >= kNoiseTableMinimumSites;
  std::vector<float> table(tabled ? 3 * std::size_t(65536) : 0);
  if (tabled)
    parallelForRange(int64_t(table.size()), [&](int64_t begin, int64_t end) {
      // The low 16 bits of i are the sample and the rest is the colour: i = 131073 is sample 1 of
      // colour 2.
      for (int64_t i = begin; i < end; ++i)
        table[std::size_t(i)] =
            rawNoiseTransform(float(uint16_t(i & 0xffff)) * mul[std::size_t(i >> 16)] * kInv65535, noiseStrength);
    });
  parallelFor(height, [&](int64_t y) {
    const uint16_t* row = plane_ + std::size_t(y) * width;
    float* m = mosaic.get() + std::size_t(y) * width;
    const std::array<uint8_t, 6> colours = rowColours(int32_t(y));
    if (tabled) {
      const float* byColour[3] = {table.data(), table.data() + 65536, table.data() + 2 * 65536};
      for (int32_t x = 0; x < width; ++x) m[x] = byColour[colours[std::size_t(x % 6)]][row[x]];
    } else {
      // The factors are multiplied in the same order as in the table, so both routes start from
      // the same float; here the stage still has the noise transform to do.
      for (int32_t x = 0; x < width; ++x) m[x] = float(row[x]) * mul[colours[std::size_t(x % 6)]] * kInv65535;
    }
  });
  // Assigning an empty vector gives the memory back before the stage runs; clear() would keep it.
  table = std::vector<float>();
  // The last argument tells the stage whether the samples are already transformed, so that it does
  // not transform them twice.
  stage(mosaic.get(), full->data, width, height, noiseStrength, tabled);
  mosaic.reset();
  // The stage's scratch blocks (the mosaic, the denoise's planes and tile buffers) are free
  // now; their pages go back before the steps after the development take blocks of other
  // sizes beside them, instead of at the next picture-sized block.
  releaseFreedMemory();
  throwIfRawCancelled(cancelFlag, "error");

  if (applyStructure) {
    ImageRGBPtr encoded = ImageRGB::copyOf(*full);
    const grfx::curve_ext_t& encode = linearToSrgbCurve();
    const grfx::curve_ext_t& decode = srgbToLinearCurve();
    parallelFor(height, [&](int64_t y) {
      PixelRGB<float>* p = encoded->row(int32_t(y));
      for (int32_t x = 0; x < width; ++x) p[x] = {encode.evaluate(p[x].r), encode.evaluate(p[x].g), encode.evaluate(p[x].b)};
      throwIfRawCancelled(cancelFlag);
    });
    // From here full holds the filtered picture in sRGB encoding, and encoded keeps the unfiltered
    // one to compare it with. The filter size grows with the width: about 5.6 at 6000.
    guidedFilterRGB(encoded->data, full->data, width, height, float(width) * 0.00092920358f, 0.042f);
    // The strength of the structure falls with the square of the noise strength: 0.3 without noise
    // reduction, 0.075 at a strength of 2.
    const float s = noiseStrength <= 0 ? 0.3f : (1.0f / noiseStrength) * ((1.0f / noiseStrength) * 0.3f);
    parallelFor(height, [&](int64_t y) {
      const PixelRGB<float>* t = encoded->row(int32_t(y));
      PixelRGB<float>* f = full->row(int32_t(y));
      for (int32_t x = 0; x < width; ++x) {
        // kk is 0.5 where the filter changed nothing, and blend then returns tc itself. With s =
        // 0.3 and a red difference of 0.1, kk is 0.62, which lifts 0.4 to 0.496 and 0.7 to 0.772.
        // The difference in red steers all three channels.
        const float kk = 0.5f + 4.0f * s * (t[x].r - f[x].r);
        auto blend = [&](float tc) { return tc < 0.5f ? 2.0f * tc * kk : 1.0f - 2.0f * (1.0f - tc) * (1.0f - kk); };
        f[x] = {decode.evaluate(blend(t[x].r)), decode.evaluate(blend(t[x].g)), decode.evaluate(blend(t[x].b))};
      }
    });
    throwIfRawCancelled(cancelFlag);
  }

  // Unless the area is resampled, the highlight sweep also divides out the multipliers: the
  // pixels move unchanged, so dividing before the move gives the same values a pass later.
  const bool sameSize = area.width == out.width && area.height == out.height;
  // The call stands first in the condition because the highlights must be developed for a
  // resampled area too; with sameSize in front, && would skip it.
  const bool divided = developHighlights(full->data, mulR, mulG, mulB, true, sameSize) && sameSize;
  if (sameSize) {
    // The area moves to the front of the developed buffer, which out then takes over: the
    // picture is never held twice.
    takeDevelopedArea(*full, area, out);
    throwIfRawCancelled(cancelFlag, "error");
  } else {
    copyDevelopedArea(full->data, width, height, area, out, cancelFlag, true);
  }
  full.reset();
  // Runs for a resampled area, and also when the highlight sweep reports that it did not divide.
  if (!divided) removeMultipliers(out, mulR, mulG, mulB);
}

// Only the parity matters, so any column or row of a red site will do: 3 becomes 1 and 4 becomes
// 0.
RawImageDataCFABayer::RawImageDataCFABayer(int32_t w, int32_t h, _Rect_int c, int columnParity, int rowParity,
                                           RawCancelFlag cancel)
    : RawImageDataCFA(w, h, c, std::move(cancel)), redColumnParity(columnParity & 1), redRowParity(rowParity & 1) {}

void RawImageDataCFABayer::getPixelsFromArea(_Rect_int area, ImageRGB& out, float mulR, float mulG, float mulB,
                                             bool applyStructure, float noiseStrength, DistortionFuture /*distortion*/,
                                             DorvaneExifData& /*exif*/) {
  const int px = redColumnParity, py = redRowParity;
  const bool filter = denoiseFilterEnabled;
  const RawCancelFlag cancel = cancelFlag;
  // The stage copies what it needs instead of holding the object. preprocessCfaInPlace has no
  // parameter for transformed samples, so at a strength of zero or less the mosaic must arrive
  // untransformed.
  CfaStage stage = [px, py, filter, cancel](float* mosaic, PixelRGB<float>* rgb, int32_t w, int32_t h, float strength,
                                            bool transformed) {
    if (strength <= 0) {
      preprocessCfaInPlace(mosaic, rgb, w, h, px, py);
    } else {
      denoiseRaw(mosaic, rgb, w, h, px, py, strength, cancel, filter, transformed);
    }
  };
  demosaicArea(area, out, mulR, mulG, mulB, noiseStrength, stage, applyStructure, true);
}

RawImageDataCFAXTrans::RawImageDataCFAXTrans(int32_t w, int32_t h, _Rect_int c, const std::array<uint8_t, 36>& p,
                                             RawCancelFlag cancel)
    : RawImageDataCFA(w, h, c, std::move(cancel)), pattern(p) {}

void RawImageDataCFAXTrans::getPixelsFromArea(_Rect_int area, ImageRGB& out, float mulR, float mulG, float mulB,
                                              bool applyStructure, float /*noiseStrength*/,
                                              DistortionFuture /*distortion*/, DorvaneExifData& /*exif*/) {
  const std::array<uint8_t, 36> p = pattern;
  // This stage ignores both the strength and the transformed flag, so it relies on being given
  // plain samples.
  CfaStage stage = [p](float* mosaic, PixelRGB<float>* rgb, int32_t w, int32_t h, float, bool) {
    demosaicXTrans(mosaic, rgb, w, h, p);
  };
  // The Bayer noise reduction works on 2 x 2 cells; X-Trans data develops without it.
  demosaicArea(area, out, mulR, mulG, mulB, 0.0f, stage, applyStructure);
}

}  // namespace xkral
