// engine/filters/TiledGrain.h: film-grain generators and appliers.
//
// The generator fills a tile with a deterministic noise value per pixel, a function of the
// pixel's place in the full-resolution image, so a reduced preview and the full export show
// the same grain and any tiling gives the same values. The applier softens the image with a
// box mean, softens the grain with a Gaussian, and blends the grain in by soft light.
#pragma once

#include <vector>

#include "engine/filters/TiledProcessor.h"

namespace hcim {

class ITiledProcessorGrain {
public:
  virtual ~ITiledProcessorGrain() = default;
  /** buffer := the grain of the bound tile (width × height values in [0, 1)). */
  virtual void makeGrain() = 0;

  int32_t imgWidth = 0, imgHeight = 0;              // full-resolution image
  int32_t processedWidth = 0, processedHeight = 0;  // image being processed
  int32_t processedRectX = 0, processedRectY = 0;   // its offset in full-resolution pixels
  int32_t sourceWidth = 0, sourceHeight = 0;        // full-resolution area it shows
};

/** The noise of full-resolution pixel (x, y): Wang's hash of y × imgWidth + x, then the
 *  fractional part of sin(12.9898 u + 78.233 v) × 43758.5453. */
float grainNoise(uint32_t seed, int32_t imgWidth, int32_t imgHeight);
/** One grain value of tile pixel (i, j) of a tile at (tx, ty), as both paths compute it. */
float grainValue(const ITiledProcessorGrain& g, int32_t tx, int32_t ty, int32_t i, int32_t j);
/** The blend of grain g into colour c (0 to 1 and beyond). */
float grainBlend(float c, float g, float amount, float roughness);

class ITiledProcessorGrainApply {
public:
  virtual ~ITiledProcessorGrainApply() = default;
  /** The inner tile of buffer (RGB) := the softened extended image with the grain blended in;
   *  grain holds the grain of the extended tile. */
  virtual void applyGrain() = 0;

  float amount = 0.f;           // 0 to 1
  float roughnessAmount = 0.f;  // −1 to 1, the grain's contrast
  float blurSize = 0.f;         // radius of both blurs
  std::vector<float> gaussKernel;  // (2r + 1)² weights, row by row
  std::vector<float> grain;        // extWidth × extHeight
};

class TiledProcessorGrainCPU : public TiledProcessor, public ITiledProcessorGrain {
public:
  TiledProcessorGrainCPU();
  bool isCPU() const override { return true; }
  void makeGrain() override;
};

class TiledProcessorGrainOCL : public TiledProcessorCL, public ITiledProcessorGrain {
public:
  explicit TiledProcessorGrainOCL(xkral::CLContextPtr ctx);
  void makeGrain() override;

private:
  xkral::CLKernel areaKernel_, pointKernel_;
};

class TiledProcessorGrainApplyCPU : public TiledProcessor, public ITiledProcessorGrainApply {
public:
  TiledProcessorGrainApplyCPU();
  bool isCPU() const override { return true; }
  void bindTile(const Tile& t) override;
  void applyGrain() override;
};

class TiledProcessorGrainApplyOCL : public TiledProcessorCL, public ITiledProcessorGrainApply {
public:
  explicit TiledProcessorGrainApplyOCL(xkral::CLContextPtr ctx);
  ~TiledProcessorGrainApplyOCL() override;
  void setRunParameter(void* parameter) override;
  void finishRun(double seconds) override;
  void bindTile(const Tile& t) override;
  void allocateDeviceBuffers() override;
  void releaseDeviceBuffers() override;
  void applyGrain() override;

private:
  xkral::CLKernel gaussKernelK_, boxKernel_, applyKernel_;
  cl_mem grainBuffer_ = nullptr, weightsBuffer_ = nullptr, blurredImage_ = nullptr, blurredGrain_ = nullptr;
  uint64_t grainSize_ = 0, weightsSize_ = 0, blurredImageSize_ = 0, blurredGrainSize_ = 0;
};

}  // namespace hcim
