// engine/filters/TiledProcessor.h: tiled processors and their registry.
//
// A tiled processor filters one rectangular tile of an image plane at a time, with a border of
// context around it, on the processor (CPU) or on one OpenCL context. The HIFilter driver
// (HIFilter.h) finds the processors that can run a filter under the filter's name, gives each
// a band of rows and walks its tiles. A processor serves one run at a time: a run claims it
// and releases it at the end, and a run that finds every processor of a name busy makes a
// processor instance of its own, so runs on different threads never wait for each other.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/opencl/OpenCLDevices.h"

namespace hcim {

/** A tile of a band and its extended area (x − border, y − border, …); the extended area may
 *  reach outside the image. */
struct Tile {
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t extX = 0, extY = 0, extWidth = 0, extHeight = 0;
};

class TiledProcessor {
public:
  virtual ~TiledProcessor() = default;
  TiledProcessor(const TiledProcessor&) = delete;
  TiledProcessor& operator=(const TiledProcessor&) = delete;

  /** True for processors that run on the processor, false for OpenCL processors. */
  virtual bool isCPU() const { return false; }
  virtual void setRunParameter(void* parameter) { runParameter = parameter; }
  /** Fills `tiles` with the tiles of rows [rowBegin, rowEnd) of an image `imageWidth` wide:
   *  at most tileWidth × tileHeight each, sizes differing by at most one pixel, row of tiles
   *  by row of tiles, left to right. */
  virtual void makeTiles(std::vector<Tile>& tiles, int32_t imageWidth, int32_t rowBegin, int32_t rowEnd);
  /** Makes the tile current; buffer holds channels × extWidth × extHeight floats. */
  virtual void bindTile(const Tile& t);
  virtual void unbindTile() { tile.reset(); }
  /** After the band, with its time in seconds. */
  virtual void finishRun(double /*seconds*/) {}
  virtual void setBorder(int32_t width) { border = width; }
  /** A fresh processor of the same kind and setup, for tiles of one band worked on side by
   *  side; none for processors whose tiles must run one after another (OpenCL devices). */
  virtual std::shared_ptr<TiledProcessor> makeTwin() const { return nullptr; }
  /** Gives a twin made earlier this processor's present setup (a twin kept from a run before). */
  virtual void setUpTwin(TiledProcessor& /*twin*/) const {}
  /** Before a band's tiles: takes, untouched, the blocks that the largest of them needs, so
   *  that no tile grows them (a twin kept from a run with smaller tiles neither). */
  virtual void reserveFor(const std::vector<Tile>& /*tiles*/) {}
  /** Lets the tile buffers go, and the twins kept for side-by-side tiles. */
  virtual void releaseWorkspace();

  /** Claims the processor for one run; false when another run holds it. */
  bool tryClaim() { return busy_.try_lock(); }
  /** Ends the claim; the twins of side-by-side tiles go unless tile workspaces are kept. */
  void release();

  std::string name;
  double speed = 1.0;  // extended-tile pixels a second on the last band
  std::optional<Tile> tile;
  std::vector<float> buffer;
  int32_t border = 0;
  int32_t tileWidth = 1024;
  int32_t tileHeight = 1024;
  int32_t channels = 1;
  void* runParameter = nullptr;
  /** The processors of side-by-side tiles this one made, for the next band while tile
   *  workspaces are kept. */
  std::vector<std::shared_ptr<TiledProcessor>> twins;

protected:
  TiledProcessor() = default;

private:
  friend class KeptTileWorkspaces;
  std::mutex busy_;
};
using TiledProcessorPtr = std::shared_ptr<TiledProcessor>;

/** While one lives, the registered processor instances keep their tile buffers and the twins
 *  of side-by-side tiles from run to run: the runs of one development then reuse the pages
 *  instead of faulting fresh ones in (the heap hands freed pages back before each
 *  picture-sized block). When the last one ends they let them go; without one, the twins go
 *  at the end of every run. What it keeps is in use between the runs: hold one only over runs
 *  close together, not across the stages of a whole development. */
class KeptTileWorkspaces {
public:
  KeptTileWorkspaces();
  ~KeptTileWorkspaces();
  KeptTileWorkspaces(const KeptTileWorkspaces&) = delete;
  KeptTileWorkspaces& operator=(const KeptTileWorkspaces&) = delete;
};

/** The denoisers' tiling: the default tiles, with extended sides of at least 64 pixels whose
 *  size minus 16 is a multiple of 25. */
void makeDenoiseTiles(const TiledProcessor& p, std::vector<Tile>& tiles, int32_t imageWidth, int32_t rowBegin,
                      int32_t rowEnd);
/** max(64, 16 + 25 × ceil((side + 2 × border − 16) / 25)). */
int32_t denoiseExtendedSide(int32_t side, int32_t border);

/** Base of the OpenCL processors: one context, one device buffer made per run. OpenCL
 *  failures throw xkral::CLError. */
class TiledProcessorCL : public TiledProcessor {
public:
  ~TiledProcessorCL() override;
  /** Tiles of 2048 × 2048 and a 16 MiB device buffer ("OpenCLError" on failure). */
  virtual void allocateDeviceBuffers();
  virtual void releaseDeviceBuffers();

  xkral::CLContextPtr context;
  uint64_t deviceBufferSize = 0;
  cl_mem deviceBuffer = nullptr;

protected:
  explicit TiledProcessorCL(xkral::CLContextPtr ctx);
  /** A read-write buffer replacing `slot` (released first); "OpenCLError" on failure. */
  void replaceBuffer(cl_mem& slot, uint64_t& slotSize, uint64_t bytes);
  static void releaseBuffer(cl_mem& slot, uint64_t& slotSize);
  /** Builds a kernel of a built-in program and checks it runs work groups of `groupSize`
   *  ("Cannot init OpenCL device" otherwise). */
  xkral::CLKernel kernel(const char* program, const char* name, std::size_t groupSize);
  /** Runs a 2-D launch; "__clEnqueueNDRangeKernel error" on failure. */
  void launch(const xkral::CLKernel& k, std::size_t gx, std::size_t gy, std::size_t lx, std::size_t ly);
  void write(cl_mem target, const void* host, std::size_t bytes, bool wait);
  void read(void* host, cl_mem source, std::size_t bytes);
};

using CLProcessorFactory = std::function<TiledProcessorPtr(const xkral::CLContextPtr&)>;
using ProcessorFactory = std::function<TiledProcessorPtr()>;

/** The processors of every filter name: the OpenCL processors first, the processor instance
 *  last, and the factory of further processor instances. */
class TiledProcessorRegistry {
public:
  std::vector<TiledProcessorPtr> processors(const std::string& name) const;
  /** The processor instances of every name. */
  std::vector<TiledProcessorPtr> cpuInstances() const;
  /** A processor instance for a run: the registered one when it is free, else a new one;
   *  none when the name is not registered. The result is claimed. */
  TiledProcessorPtr claimProcessorInstance(const std::string& name);
  void add(const std::string& name, TiledProcessorPtr p);
  void setProcessorFactory(const std::string& name, ProcessorFactory f);
  /** Removes an OpenCL processor for good (it failed); the processor instance stays. */
  void remove(const std::string& name, const TiledProcessorPtr& p);

private:
  struct Entry {
    std::vector<TiledProcessorPtr> processors;
    ProcessorFactory makeProcessor;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

TiledProcessorRegistry& tiledProcessorRegistry();

/** Adds, under `name`, one OpenCL processor per context of the contexts manager and one
 *  processor instance. An OpenCL processor that cannot be made is logged and left out. */
void registerTiledProcessor(const std::string& name, const CLProcessorFactory& clFactory,
                            const ProcessorFactory& factory);

}  // namespace hcim
