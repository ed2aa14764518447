#pragma once
// Unpacked RAW rasters: the colour-filter-array rasters (Bayer, X-Trans) that keep one 16-bit
// sample a pixel, and the raster whose pixels already carry three colours. Each develops any
// rectangle of itself into float RGB (camera colour, white balance removed again), by binning
// whole pattern cells for reduced sizes or at full resolution.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/image/Geometry.h"
#include "engine/image/ImageData.h"
#include "engine/camera/metadata/RawFutures.h"

namespace xkral {

/** The cancel flag of one opened RAW image: the outer object is shared by every raster and
 *  stage, the inner bool may be missing. */
using RawCancelFlag = std::shared_ptr<std::shared_ptr<bool>>;

/** True when the flag is raised. */
bool rawCancelled(const RawCancelFlag& flag);
/** Throws text (a const char*) when the flag is raised: "cacel" from parallel rows, "error"
 *  from serial loops. */
void throwIfRawCancelled(const RawCancelFlag& flag, const char* text = "cacel");

/** A zero-filled heap block, or null when the heap refuses. Free with std::free. */
void* allocZeroed(std::size_t size);

/** 7 x 7 median of an 8-bit plane, edges repeated. Strides are in bytes. */
void medianFilter7x7(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                     int32_t sourceStride, int32_t destinationStride);

class RawImageData {
public:
  RawImageData(int32_t width, int32_t height, _Rect_int crop, RawCancelFlag cancel);
  virtual ~RawImageData();
  RawImageData(const RawImageData&) = delete;
  RawImageData& operator=(const RawImageData&) = delete;

  /** Develops area (raster coordinates) into out, whose size is the output size. mul* are the
   *  camera multipliers (largest 1); noiseStrength 0 skips noise reduction. Throws "incorrect
   *  area" (CFA) or "getPixelsFromArea: incorrect area" (RGB) for an area outside the raster,
   *  and the cancel texts. */
  virtual void getPixelsFromArea(_Rect_int area, ImageRGB& out, float mulR, float mulG, float mulB,
                                 bool applyStructure, float noiseStrength, DistortionFuture distortion,
                                 DorvaneExifData& exif) = 0;
  /** Builds the highlight mask and the clip levels from a reduced copy. */
  virtual void makePreview(float thresholdFactor) = 0;
  virtual int32_t patternBlockSize() const { return 1; }

  /** The three highlight values (clip levels after makePreview, the mean clipped colour after a
   *  full development), read as one unit. */
  std::array<float, 3> highlightColour() const;
  void setHighlightColour(const std::array<float, 3>& colour);
  /** The clip levels makePreview measured (0 before it ran). Kept apart from the highlight
   *  colour, which a full development replaces: reduced developments on other threads bin
   *  against the levels and must not see the colour instead. */
  std::array<float, 3> clipLevels() const;
  const uint8_t* highlightMask() const { return highlightMask_.get(); }

  /** Rebuilds clipped green in pixels (width x height, the developed area) from red and blue,
   *  guided by mask (bit 1: green clipped nearby). */
  void reconstructHighlights(PixelRGB<float>* pixels, const uint8_t* mask, int32_t width, int32_t height) const;

  bool denoiseFilterEnabled = true;
  const int32_t width;
  const int32_t height;
  const _Rect_int crop;
  const RawCancelFlag cancelFlag;

protected:
  /** Raises the cells of one row of the 512-cell grid (three planes of gridWidth bytes) to
   *  the 8-bit values of raster row y. */
  using GridRow = std::function<void(int32_t y, uint8_t* const planes[3], int32_t gridWidth)>;
  /** From the three 8-bit maxima of the filtered grid, sets the clip levels (and whatever
   *  the mask rows compare against). */
  using LevelsFromMaxima = std::function<void(const int maxima[3])>;
  /** The mask bytes of raster row y (bits 0-2: clipped channels, bit 3: any). */
  using MaskRow = std::function<void(int32_t y, uint8_t* mask)>;
  /** makePreview of both raster kinds: the grid of maxima, its 7 x 7 median, the levels, the
   *  mask and its dilation. */
  void buildHighlightMask(const GridRow& gridRow, const LevelsFromMaxima& levels, const MaskRow& maskRow);

  /** The mask bytes from makePreview (three dilations done by the caller of dilateMask). */
  void setHighlightMask(std::unique_ptr<uint8_t[]> mask) { highlightMask_ = std::move(mask); }
  /** Three 3 x 3 dilations of the low three bits of the mask. */
  void dilateMask();
  /** The highlight stage of a full development (pixels: the whole raster): clipped green
   *  rebuilt where the mask marks it, then the desaturation of clipped pixels. False without a
   *  mask (nothing done). divideOut: each pixel is then divided by the multipliers as
   *  removeMultipliers would, in the same sweep. */
  bool developHighlights(PixelRGB<float>* pixels, float mulR, float mulG, float mulB, bool cancelChecks,
                         bool divideOut = false);
  /** The desaturation of clipped pixels after reconstruction: pixels (full raster) against
   *  their green before it (null: green unchanged), mean colour of saturated pixels into
   *  highlightColour; divideOut as above. */
  void finishHighlights(PixelRGB<float>* pixels, const float* greenBefore, float mulR, float mulG, float mulB,
                        bool cancelChecks, bool divideOut = false);
  /** The green channel of pixels (width x height): all finishHighlights needs of the picture
   *  before reconstruction, a third of a copy. */
  std::unique_ptr<float[]> greenPlane(const PixelRGB<float>* pixels) const;
  /** True when the mask marks green somewhere but not everywhere: reconstruction has work. */
  bool greenMarked(const uint8_t* mask) const;

private:
  std::unique_ptr<uint8_t[]> highlightMask_;
  mutable std::mutex highlightMutex_;
  std::array<float, 3> highlightColour_{{0.0f, 0.0f, 0.0f}};
  std::array<float, 3> clipLevels_{{0.0f, 0.0f, 0.0f}};

protected:
  /** makePreview's result: the clip levels, which are also the first highlight colour. */
  void setClipLevels(const std::array<float, 3>& levels);
};

using RawImageDataPtr = std::shared_ptr<RawImageData>;

/** The CFA stage: (mosaic w x h floats, rgb destination, w, h, noise strength, whether the
 *  mosaic already holds rawNoiseTransform of each sample). */
using CfaStage = std::function<void(float*, PixelRGB<float>*, int32_t, int32_t, float, bool)>;

/** Area average of a source RGB image (sourceWidth x sourceHeight) over area into out. */
void resampleAreaRgbRows(const PixelRGB<float>* source, int32_t sourceWidth, int32_t sourceHeight,
                         _Rect_int area, ImageRGB& out);

/** Divides every pixel of out by the multipliers. */
void removeMultipliers(ImageRGB& out, float mulR, float mulG, float mulB);
/** Moves area of full (a development of the whole raster) into out, whose size is the area's:
 *  out takes full's pixel block and full is left holding out's former one. */
void takeDevelopedArea(ImageRGB& full, _Rect_int area, ImageRGB& out);
/** The area of a full-size development (width x height) into out: a whole copy, a row copy
 *  (then the cancel test when cancelCheck) or an area resample. */
void copyDevelopedArea(const PixelRGB<float>* full, int32_t width, int32_t height, _Rect_int area, ImageRGB& out,
                       const RawCancelFlag& cancel, bool cancelCheck);

class RawImageDataCFA : public RawImageData {
public:
  RawImageDataCFA(int32_t width, int32_t height, _Rect_int crop, RawCancelFlag cancel);
  ~RawImageDataCFA() override;

  void makePreview(float thresholdFactor) override;
  int32_t patternBlockSize() const override { return 3; }
  /** Colour (0 red, 1 green, 2 blue) of the sample at (x, y). */
  virtual int colourAt(int32_t x, int32_t y) const = 0;
  /** The colours of row y by column modulo 6 (the Bayer period divides it, the X-Trans one is
   *  it): sample loops look colours up there instead of a virtual call a sample. */
  std::array<uint8_t, 6> rowColours(int32_t y) const {
    std::array<uint8_t, 6> colours{};
    for (int32_t x = 0; x < 6; ++x) colours[std::size_t(x)] = uint8_t(colourAt(x, y));
    return colours;
  }

  /** The sample plane (width x height), null when its allocation failed. */
  uint16_t* plane() { return plane_; }
  const uint16_t* plane() const { return plane_; }

  /** With noise reduction, a large mosaic takes its transformed samples from a table per
   *  colour (the same floats as transforming each sample); false transforms each sample. */
  bool noiseTableAllowed = true;

protected:
  /** transformForNoise: the stage is the Bayer noise reduction, which may take its samples
   *  already transformed. */
  void demosaicArea(_Rect_int area, ImageRGB& out, float mulR, float mulG, float mulB, float noiseStrength,
                    const CfaStage& stage, bool applyStructure, bool transformForNoise = false);

private:
  void binArea(_Rect_int area, ImageRGB& out, const std::array<float, 3>& mul);
  uint16_t* plane_ = nullptr;
  std::mutex fullDevelopment_;  // full-resolution developments one at a time
};

class RawImageDataCFABayer : public RawImageDataCFA {
public:
  RawImageDataCFABayer(int32_t width, int32_t height, _Rect_int crop, int redColumnParity, int redRowParity,
                       RawCancelFlag cancel);
  void getPixelsFromArea(_Rect_int area, ImageRGB& out, float mulR, float mulG, float mulB, bool applyStructure,
                         float noiseStrength, DistortionFuture distortion, DorvaneExifData& exif) override;
  int32_t patternBlockSize() const override { return 2; }
  int colourAt(int32_t x, int32_t y) const override {
    return ((x ^ redColumnParity) & 1) + ((y ^ redRowParity) & 1);
  }
  const int redColumnParity;
  const int redRowParity;
};

class RawImageDataCFAXTrans : public RawImageDataCFA {
public:
  RawImageDataCFAXTrans(int32_t width, int32_t height, _Rect_int crop, const std::array<uint8_t, 36>& pattern,
                        RawCancelFlag cancel);
  /** Develops through the X-Trans interpolation (engine/raw/XTransDemosaic.cpp). */
  void getPixelsFromArea(_Rect_int area, ImageRGB& out, float mulR, float mulG, float mulB, bool applyStructure,
                         float noiseStrength, DistortionFuture distortion, DorvaneExifData& exif) override;
  int colourAt(int32_t x, int32_t y) const override { return pattern[std::size_t((y % 6) * 6 + (x % 6))]; }
  const std::array<uint8_t, 36> pattern;
};

class RawImageDataRGB : public RawImageData {
public:
  RawImageDataRGB(int32_t width, int32_t height, _Rect_int crop, RawCancelFlag cancel);
  ~RawImageDataRGB() override;
  void getPixelsFromArea(_Rect_int area, ImageRGB& out, float mulR, float mulG, float mulB, bool applyStructure,
                         float noiseStrength, DistortionFuture distortion, DorvaneExifData& exif) override;
  void makePreview(float thresholdFactor) override;

  /** width x height RGB floats, null when the allocation failed. */
  PixelRGB<float>* plane() { return plane_; }
  const PixelRGB<float>* plane() const { return plane_; }

private:
  PixelRGB<float>* plane_ = nullptr;
};

/** Bilinear-plus-directional demosaic of a Bayer mosaic (w x h linear floats) into rgb, with
 *  green equilibration under the setting "RAW.greenEquilibrate". px, py: red column/row parity. */
void preprocessCfa(const float* samples, PixelRGB<float>* rgb, int32_t w, int32_t h, int px, int py);
/** preprocessCfa on a mosaic it may overwrite: the samples are encoded in place instead of
 *  into a copy. */
void preprocessCfaInPlace(float* samples, PixelRGB<float>* rgb, int32_t w, int32_t h, int px, int py);
/** Evens the two green channels of the encoded mosaic where they are flat but offset by less
 *  than threshold percent of their sum. */
void equilibrateGreenPlanes(float* plane, int32_t w, int32_t h, float threshold, int px, int py);
/** "RAW.greenEquilibrate" (2.0 when missing or unreadable). */
float greenEquilibrateSetting();

/** Noise reduction of a Bayer mosaic, then demosaic (engine/raw/RawDenoise.cpp). The samples
 *  are the working mosaic: they are overwritten. transformed: they already hold
 *  rawNoiseTransform(sample, strength). */
void denoiseRaw(float* samples, PixelRGB<float>* rgb, int32_t w, int32_t h, int px, int py, float strength,
                const RawCancelFlag& cancel, bool denoiseFilterEnabled, bool transformed = false);
/** The last step of denoiseRaw for one row of w pixels: the denoised row's chroma with the
 *  noisy luma l moved 70 % towards its filtered form lf, back from the transformed domain. */
void rawNoiseBlendRow(PixelRGB<float>* row, const float* l, const float* lf, int32_t w, float strength);
/** The variance-stabilising transform of a linear sample that the noise reduction works in. */
inline float rawNoiseTransform(float v, float strength) {
  const float k = 1.52f / strength;
  return std::pow(std::max(65535.0f * v + 1000.0f, 0.0f), 0.25f) * k / 255.0f;
}
/** True when denoiseRaw at this strength and size reduces noise (else it only demosaics). */
inline bool rawDenoiseRuns(int32_t w, int32_t h, float strength) { return strength > 0 && w / 2 >= 1 && h / 2 >= 1; }

/** X-Trans demosaic of a mosaic (w x h linear floats) whose colours are pattern (6 x 6). */
void demosaicXTrans(const float* samples, PixelRGB<float>* rgb, int32_t w, int32_t h,
                    const std::array<uint8_t, 36>& pattern);

}  // namespace xkral
