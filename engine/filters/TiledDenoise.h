// engine/filters/TiledDenoise.h: the block-matching denoise processors.
//
// Per tile the HIFilter loads the guide plane into the processor's buffer and calls
// matchBlocks once, then, for every plane to denoise, loads the plane, calls filterPlane and
// copies the inner part back. The processor instance (TiledProcessorDenoiseCPU) and the OpenCL
// processors (TiledProcessorDenoiseWHTOCL) compute the same picture of a tile's own pixels: the
// same reference grid (the OpenCL launches leave out its appended last position, which reaches
// only the border), the same ranking of candidates, the same 2-D DCT, Walsh–Hadamard shrinkage
// along the stack and Kaiser-weighted averaging. The processor stacks 16 blocks under both
// filter names; the fast OpenCL form matches 8 blocks on even offsets (the processor does the
// same when its matchCount is set to 8, which gives that form's yardstick).
#pragma once

#include <memory>
#include <vector>

#include "engine/filters/TiledProcessor.h"

namespace hcim {

class ITiledProcessorDenoise {
public:
  virtual ~ITiledProcessorDenoise() = default;
  /** Fills the matches from the guide plane in buffer (the threshold takes no part). */
  virtual void matchBlocks(float threshold) = 0;
  /** Replaces the plane in buffer by its denoised estimate; σ is the noise in 8-bit units. */
  virtual void filterPlane(float thresholdScale, float sigma) = 0;

  int32_t blockSize = 8;
  int32_t step = 5;
  int32_t matchCount = 16;
  float thresholdScale = 2.7f / 255.f;
};

class TiledProcessorDenoiseCPU : public TiledProcessor, public ITiledProcessorDenoise {
public:
  TiledProcessorDenoiseCPU();

  bool isCPU() const override { return true; }
  void makeTiles(std::vector<Tile>& tiles, int32_t imageWidth, int32_t rowBegin, int32_t rowEnd) override {
    makeDenoiseTiles(*this, tiles, imageWidth, rowBegin, rowEnd);
  }
  void bindTile(const Tile& t) override;
  void matchBlocks(float threshold) override;
  void filterPlane(float thresholdScale, float sigma) override;
  std::shared_ptr<TiledProcessor> makeTwin() const override;
  void setUpTwin(TiledProcessor& twin) const override;

  std::vector<int32_t> refColumns;
  std::vector<int32_t> refRows;
  std::vector<uint32_t> matches;  // matchCount per reference, y × extWidth + x
  std::vector<float> spare[2];    // the other channels of an interleaved picture, or their results
  bool weightsSummed = false;     // the weights of the current matches are in sums
  /** filterPlane step by step (spectra of every patch, filtered stacks, then the 25 phases of
   *  aggregation) instead of the fast form per reference: the same result bit for bit, with
   *  about 256 + 8 bytes per tile pixel and 4 KiB per reference more. 16-block stacks only. */
  bool stepwise = false;
  /** Lets the step-by-step buffers go. */
  void finishRun(double seconds) override;
  /** The buffer, the matches and the sums for the largest of the tiles (the spare planes as
   *  the first interleaved tile needs them). */
  void reserveFor(const std::vector<Tile>& tiles) override;
  void releaseWorkspace() override;
  /** Makes the spare planes as large as the buffer. */
  void sizeSparePlanes();

private:
  void filterPlaneStepwise(float thresholdScale, float sigma);
  // Uninitialised blocks, kept from plane to plane and tile to tile.
  struct Floats {
    std::unique_ptr<float[]> data;
    std::size_t size = 0;
    float* atLeast(std::size_t n);
  };
  // The step-by-step buffers, for one run.
  Floats spectra_, stacks_, numDenom_;
  // The numerators, then the weights, of the fast form; every value is cleared before a plane.
  Floats sums_;
  std::size_t sumsFloats_ = 0;  // what the largest reserved tile needs
  std::size_t bufferFloats_ = 0;
};

class TiledProcessorDenoiseWHTOCL : public TiledProcessorCL, public ITiledProcessorDenoise {
public:
  /** Builds the four kernels on the context; throws xkral::CLError. */
  TiledProcessorDenoiseWHTOCL(xkral::CLContextPtr ctx, bool fast = false);
  ~TiledProcessorDenoiseWHTOCL() override;

  void setRunParameter(void* parameter) override;
  void makeTiles(std::vector<Tile>& tiles, int32_t imageWidth, int32_t rowBegin, int32_t rowEnd) override {
    makeDenoiseTiles(*this, tiles, imageWidth, rowBegin, rowEnd);
  }
  void bindTile(const Tile& t) override;
  void finishRun(double seconds) override;
  void allocateDeviceBuffers() override;
  void releaseDeviceBuffers() override;
  void matchBlocks(float threshold) override;
  void filterPlane(float thresholdScale, float sigma) override;

private:
  xkral::CLKernel zeroKernel_, matchKernel_, stackKernel_, averageKernel_;
  cl_mem matchBuffer_ = nullptr;
  uint64_t matchBufferSize_ = 0;
  cl_mem sumBuffer_ = nullptr;
  uint64_t sumBufferSize_ = 0;
  int32_t firstColumn_ = 8, firstRow_ = 8, refCols_ = 0, refRows_ = 0;
};

class TiledProcessorDenoiseWHTFastOCL : public TiledProcessorDenoiseWHTOCL {
public:
  explicit TiledProcessorDenoiseWHTFastOCL(xkral::CLContextPtr ctx) : TiledProcessorDenoiseWHTOCL(std::move(ctx), true) {}
};

}  // namespace hcim
