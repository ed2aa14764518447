// engine/filters/HIFilter.h: the tiled filter driver and the denoise entry point.
//
// An HIFilter runs one tiled filter over whole float planes. It takes the OpenCL processors of
// its name when any is free and gives each a band of rows in proportion to its measured speed;
// otherwise, or when any OpenCL processor fails, the whole run goes to the processor instance
// (a failure is logged and the failing processor is not used again). Inputs are read from a
// copy when they are also outputs, so tiles and bands never read what another one wrote.
//
//   hcim::denoiseImage(planes, guide, planes, 3, w, h, sigma / 100.f, false);  // in place
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/filters/TiledProcessor.h"

namespace hcim {

class HIFilter {
public:
  HIFilter(int32_t width, int32_t height, int32_t border = 0) : width(width), height(height), border(border) {}
  virtual ~HIFilter() = default;

  /** The registry name of the filter's processors. */
  virtual std::string getName() const = 0;
  /** Runs the filter over the whole image with the registered processors. A failure of the
   *  processor path reaches the caller. */
  virtual void process(void* runParameter);
  /** Does the filter's work for one bound tile. */
  virtual void processTile(const Tile& tile, TiledProcessor& processor) = 0;
  /** Before a band: the base gives the processor the filter's border. */
  virtual void prepareProcessor(TiledProcessor& processor) { processor.setBorder(border); }
  /** True when processTile reads only what no tile writes, so the tiles of a band may run side
   *  by side on processors of their own. */
  virtual bool tilesIndependent() const { return false; }

  /** One run on exactly these processors, the rows split by speed; false when any failed
   *  (the message of the first failure in `error`). The processors must be free. */
  bool runOn(const std::vector<TiledProcessorPtr>& processors, void* runParameter, std::string* error = nullptr);

  int32_t width;
  int32_t height;
  int32_t border;

protected:
  /** Before the first band of a run. */
  virtual void beginRun() {}

private:
  bool runBands(const std::vector<TiledProcessorPtr>& processors, void* runParameter, std::string* error);
  void runTilesSideBySide(const std::vector<Tile>& tiles, TiledProcessor& first, void* runParameter);
};

class HIFilterDenoise : public HIFilter {
public:
  HIFilterDenoise(int32_t width, int32_t height, int32_t border, float* const* inputPlanes, const float* guidePlane,
                  float* const* outputPlanes, int32_t planeCount, float strength);

  std::string getName() const override { return "HIFilterDenoise"; }
  void processTile(const Tile& tile, TiledProcessor& processor) override;
  // Tiles read the input planes (or their copies) and write only their own interior.
  bool tilesIndependent() const override { return true; }
  /** The denoisers keep the border they were made with. */
  void prepareProcessor(TiledProcessor&) override {}

  float* const* inputPlanes;
  const float* guidePlane;
  float* const* outputPlanes;
  int32_t planeCount;
  float strength;  // σ / 100 for noise of σ in 8-bit units
  /** Floats from one pixel of an input or output plane to the next: 3 for the channels of an
   *  interleaved RGB picture. The guide is always dense. */
  int32_t pixelStep = 1;
  /** At 0 or above, each output value is in + (v − in) × outputMix, with in the input plane's
   *  value at that pixel and v the denoised one. */
  float outputMix = -1.f;

protected:
  void beginRun() override;

private:
  void loadTile(const float* plane, const Tile& tile, TiledProcessor& processor, int32_t step) const;
  /** The three channels of one interleaved picture into three tile planes, in one pass. */
  void loadInterleavedTile(const float* rgb, const Tile& tile, float* const* planes) const;
  /** Whether the planes are the channels of one interleaved picture, in and out. */
  bool interleavedChannels() const;
  void processInterleavedTile(const Tile& tile, class TiledProcessorDenoiseCPU& processor);
  std::vector<const float*> readPlanes_;
  const float* readGuide_ = nullptr;
  std::vector<std::vector<float>> copies_;
};

class HIFilterDenoiseFast : public HIFilterDenoise {
public:
  using HIFilterDenoise::HIFilterDenoise;
  std::string getName() const override { return "HIFilterDenoiseFast"; }
};

/** Fills the registry once per process: "HIFilterDenoise", "HIFilterDenoiseFast",
 *  "HIFilterGrain", "HIFilterGrainApply". */
void registerTiledProcessors();

/** The entry point of block-matching denoise: filters `count` planes of w × h floats (values
 *  about 0 to 1), every plane with the matches found in `guide`, into `outputs` (which may be
 *  `inputs`). strength is the noise standard deviation in 8-bit units divided by 100. fast:
 *  the processors of "HIFilterDenoiseFast" (on the processor the same 16-block stacks; the fast
 *  OpenCL form stacks 8). Runs may be made from several threads at once. */
void denoiseImage(float* const* inputs, const float* guide, float* const* outputs, int32_t count, int32_t w, int32_t h,
                  float strength, bool fast);
/** The same on the three channels of an interleaved RGB picture (3 floats a pixel), into
 *  another: out = in + (denoised − in) × mix, every pixel written. */
void denoiseInterleavedRgb(const float* input, const float* guide, float* output, int32_t w, int32_t h, float strength,
                           bool fast, float mix);

}  // namespace hcim
