// The tiled denoiser and its driver: tiling rules, no seam at tile or band borders, in-place
// runs, flat planes and σ = 0, the row split by speed, the fall-back of a failing device to the
// processor for the whole run, a failing processor reported, runs side by side (and how many
// tiles at once), and the tile workspaces kept from run to run.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <tbb/task_arena.h>

#include "engine/filters/BlockMatchKernels.h"
#include "engine/filters/HIFilter.h"
#include "engine/filters/TiledDenoise.h"
#include "engine/core/Log.h"
#include "tests/engine/filters/denoise/DenoiseTestSupport.h"

namespace {

using namespace denoisetest;
using hcim::Tile;

struct TileCase {
  int32_t imageWidth, rowBegin, rowEnd, tileSide, border;
  std::vector<int32_t> widths, heights;
};

class Recorder : public hcim::TiledProcessor {
public:
  Recorder() { name = "Recorder"; }
};

TEST(Tiling, DefaultRuleSplitsEvenly) {
  const TileCase cases[] = {
      {2500, 0, 1000, 1024, 0, {833, 833, 834}, {1000, 1000, 1000}},
      {300, 10, 2010, 1024, 0, {300, 300}, {1000, 1000}},
      {300, 0, 2049, 1024, 0, {300, 300, 300}, {683, 683, 683}},
  };
  for (const TileCase& c : cases) {
    Recorder p;
    p.tileWidth = p.tileHeight = c.tileSide;
    std::vector<Tile> tiles{Tile{}};
    p.makeTiles(tiles, c.imageWidth, c.rowBegin, c.rowEnd);
    ASSERT_EQ(tiles.size(), c.widths.size());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      EXPECT_EQ(tiles[i].width, c.widths[i]);
      EXPECT_EQ(tiles[i].height, c.heights[i]);
    }
    EXPECT_EQ(tiles.back().y + tiles.back().height, c.rowEnd);
  }
  Recorder p;
  std::vector<Tile> tiles{Tile{}};
  p.makeTiles(tiles, 100, 5, 5);
  EXPECT_TRUE(tiles.empty());
}

TEST(Tiling, DenoiseRuleExtendsToWholeGroups) {
  EXPECT_EQ(hcim::denoiseExtendedSide(1024, 32), 1091);
  EXPECT_EQ(hcim::denoiseExtendedSide(1, 32), 66);
  EXPECT_EQ(hcim::denoiseExtendedSide(1, 0), 64);
  hcim::TiledProcessorDenoiseCPU p;
  std::vector<Tile> tiles;
  p.makeTiles(tiles, 2048, 0, 100);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[0].extX, -32);
  EXPECT_EQ(tiles[0].extY, -32);
  EXPECT_EQ(tiles[0].extWidth, 1091);
  EXPECT_EQ((tiles[0].extHeight - 16) % 25, 0);
}

std::shared_ptr<hcim::TiledProcessorDenoiseCPU> cpu(int32_t tileSide = 1024, double speed = 0.25) {
  auto p = std::make_shared<hcim::TiledProcessorDenoiseCPU>();
  p->tileWidth = p->tileHeight = tileSide;
  p->speed = speed;
  return p;
}

// The squared error to clean of each column (rows: false) or each row of R, G, B planes.
std::vector<double> lineErrors(const std::vector<float>& planes, const ImageRGB& clean, bool rows) {
  const std::size_t w = std::size_t(clean.width), h = std::size_t(clean.height), n = w * h;
  std::vector<double> e(rows ? h : w, 0.0);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const Pixel& c = clean.data[y * w + x];
      const float want[3] = {c.r, c.g, c.b};
      for (std::size_t k = 0; k < 3; ++k) e[rows ? y : x] += std::pow(double(planes[k * n + y * w + x] - want[k]), 2);
    }
  return e;
}

TEST(TiledDenoise, TilesAndBandsLeaveNoSeam) {
  ASSERT_TRUE(testsupport::haveTestData());
  const ImageRGBPtr photo = loadPhoto("nofaces/imageio_kodim03.png");
  ASSERT_TRUE(photo);
  // 750 x 500: tiles of 256 split it into 3 x 2 tiles of 250, whose reference grids are the
  // whole picture's (250 is a multiple of the step): their tiles' pixels must be the same.
  const ImageRGBPtr clean = ImageRGB::copyOf(*photo->crop({0, 0, 750, 500}));
  const ImageRGBPtr noisy = addNoise(*clean, 20, true, 4);
  const auto whole = denoiseOn({cpu()}, *noisy, 20, false);
  EXPECT_EQ(maxDifference(denoiseOn({cpu(256)}, *noisy, 20, true), whole), 0.f);
  // Other tilings and bands place the grid elsewhere in each tile, so the estimates differ by
  // a little noise, but no column or row at a tile or band border is worse than in the whole
  // picture (one the filter missed would have several times the error).
  const std::vector<double> wholeColumns = lineErrors(whole, *clean, false), wholeRows = lineErrors(whole, *clean, true);
  for (const auto& processors : {std::vector<hcim::TiledProcessorPtr>{cpu(100)}, std::vector<hcim::TiledProcessorPtr>{cpu(120)},
                                 std::vector<hcim::TiledProcessorPtr>{cpu(1024, 3.0), cpu(1024, 1.0), cpu(200, 2.0)}}) {
    const auto tiled = denoiseOn(processors, *noisy, 20, true);
    const std::vector<double> columns = lineErrors(tiled, *clean, false), rows = lineErrors(tiled, *clean, true);
    for (std::size_t x = 0; x < columns.size(); ++x) ASSERT_LT(columns[x], 1.3 * wholeColumns[x]) << "column " << x;
    for (std::size_t y = 0; y < rows.size(); ++y) ASSERT_LT(rows[y], 1.3 * wholeRows[y]) << "row " << y;
    EXPECT_GT(maxDifference(tiled, whole), 0.f);
  }
}

// On the processor both filter names stack 16 blocks: "HIFilterDenoiseFast" is the same
// processor as "HIFilterDenoise" and gives the same picture.
TEST(TiledDenoise, BothNamesStackSixteenBlocksOnTheProcessor) {
  hcim::registerTiledProcessors();
  for (const char* name : {"HIFilterDenoise", "HIFilterDenoiseFast"}) {
    const auto list = hcim::tiledProcessorRegistry().processors(name);
    ASSERT_FALSE(list.empty()) << name;
    ASSERT_TRUE(list.back()->isCPU()) << name;
    EXPECT_EQ(list.back()->name, "DenoiseCPU") << name;
    const auto* denoiser = dynamic_cast<const hcim::ITiledProcessorDenoise*>(list.back().get());
    ASSERT_TRUE(denoiser) << name;
    EXPECT_EQ(denoiser->matchCount, 16) << name;
  }
  if (!hcim::tiledProcessorRegistry().processors("HIFilterDenoiseFast").front()->isCPU())
    GTEST_SKIP() << "an OpenCL device takes the runs";
  const int32_t w = 130, h = 90;
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> d(0.f, 1.f);
  std::vector<float> normal(std::size_t(w) * h), fast;
  for (float& v : normal) v = d(gen);
  fast = normal;
  float* a[1] = {normal.data()};
  float* b[1] = {fast.data()};
  const std::vector<float> guide = normal;
  hcim::denoiseImage(a, guide.data(), a, 1, w, h, 0.2f, false);
  hcim::denoiseImage(b, guide.data(), b, 1, w, h, 0.2f, true);
  EXPECT_EQ(std::memcmp(normal.data(), fast.data(), normal.size() * sizeof(float)), 0);
  EXPECT_GT(maxDifference(normal, guide), 0.01f);
}

TEST(TiledDenoise, FlatPlaneStaysAndZeroNoiseChangesNothing) {
  const int32_t w = 150, h = 90;
  std::vector<float> flat(std::size_t(w) * h, 0.5f), out(flat.size(), -1.f);
  float* in[1] = {flat.data()};
  float* o[1] = {out.data()};
  hcim::HIFilterDenoise(w, h, 0, in, flat.data(), o, 1, 0.3f).runOn({cpu()}, nullptr);
  for (float v : out) ASSERT_NEAR(v, 0.5f, 1e-6f);

  std::mt19937 gen(1);
  std::uniform_real_distribution<float> d(0.f, 1.f);
  std::vector<float> random(flat.size());
  for (float& v : random) v = d(gen);
  in[0] = random.data();
  hcim::HIFilterDenoise(w, h, 0, in, random.data(), o, 1, 0.f).runOn({cpu()}, nullptr);
  EXPECT_LE(maxDifference(out, random), 1e-5f);

  // No plane: tiles are visited, nothing is written.
  std::fill(out.begin(), out.end(), -1.f);
  hcim::HIFilterDenoise(w, h, 0, in, random.data(), o, 0, 0.2f).runOn({cpu()}, nullptr);
  for (float v : out) ASSERT_EQ(v, -1.f);
}

// A device that fails on its second tile, after writing its first.
class FailingDevice : public hcim::TiledProcessor, public hcim::ITiledProcessorDenoise {
public:
  FailingDevice() {
    name = "FailingDevice";
    border = 32;
    tileWidth = tileHeight = 64;
  }
  void makeTiles(std::vector<Tile>& tiles, int32_t w, int32_t b, int32_t e) override {
    hcim::makeDenoiseTiles(*this, tiles, w, b, e);
  }
  void matchBlocks(float) override {}
  void filterPlane(float, float) override {
    if (++tiles_ > 3) throw xkral::CLError("__clEnqueueNDRangeKernel error");
    std::fill(buffer.begin(), buffer.end(), 9.f);
  }
  int tiles_ = 0;
};

class DenoiseFilterUnderTest : public hcim::HIFilterDenoise {
public:
  using HIFilterDenoise::HIFilterDenoise;
  std::string getName() const override { return "HIFilterDenoiseUnderTest"; }
};

TEST(TiledDenoise, AFailingDeviceHandsTheWholeRunToTheProcessor) {
  testsupport::ScratchDir dir("denoise-log");
  ASSERT_TRUE(xkral::log::open(dir.file("vexel.log")));
  auto& registry = hcim::tiledProcessorRegistry();
  auto device = std::make_shared<FailingDevice>();
  registry.add("HIFilterDenoiseUnderTest", device);
  registry.add("HIFilterDenoiseUnderTest", cpu());
  registry.setProcessorFactory("HIFilterDenoiseUnderTest", [] { return cpu(); });

  const int32_t w = 200, h = 150;
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> d(0.f, 1.f);
  std::vector<float> plane(std::size_t(w) * h), expected(plane.size()), out(plane.size());
  for (float& v : plane) v = d(gen);
  float* in[1] = {plane.data()};
  float* o[1] = {expected.data()};
  hcim::HIFilterDenoise(w, h, 0, in, plane.data(), o, 1, 0.2f).runOn({cpu()}, nullptr);

  // In place: the fall-back starts again from the original pixels.
  out = plane;
  float* io[1] = {out.data()};
  DenoiseFilterUnderTest(w, h, 0, io, out.data(), io, 1, 0.2f).process(nullptr);
  EXPECT_LE(maxDifference(out, expected), 1e-6f);
  // The device is not used again; the processor instance stays.
  const auto left = registry.processors("HIFilterDenoiseUnderTest");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0]->isCPU());
  std::ifstream logFile(dir.file("vexel.log"));
  std::stringstream text;
  text << logFile.rdbuf();
  EXPECT_NE(text.str().find("OpenCL failed (opencl: __clEnqueueNDRangeKernel error), the whole run goes to the processor"),
            std::string::npos)
      << text.str();
}

TEST(TiledDenoise, AFailingProcessorIsReported) {
  class Failing : public hcim::TiledProcessorDenoiseCPU {
  public:
    void filterPlane(float, float) override { throw std::bad_alloc(); }
  };
  auto& registry = hcim::tiledProcessorRegistry();
  registry.add("HIFilterDenoiseFailing", std::make_shared<Failing>());
  class Filter : public hcim::HIFilterDenoise {
  public:
    using HIFilterDenoise::HIFilterDenoise;
    std::string getName() const override { return "HIFilterDenoiseFailing"; }
  };
  std::vector<float> plane(100 * 80, 0.5f);
  float* p[1] = {plane.data()};
  EXPECT_THROW(Filter(100, 80, 0, p, plane.data(), p, 1, 0.1f).process(nullptr), xkral::EngineError);
  EXPECT_EQ(registry.processors("HIFilterDenoiseFailing").size(), 1u);  // kept for later runs
}

TEST(TiledDenoise, RunsOnSeveralThreadsMatchRunsOneByOne) {
  const int32_t w = 180, h = 120;
  std::vector<std::vector<float>> planes(4), expected(4);
  for (std::size_t k = 0; k < planes.size(); ++k) {
    std::mt19937 gen{static_cast<unsigned>(k)};
    std::uniform_real_distribution<float> d(0.f, 1.f);
    planes[k].resize(std::size_t(w) * h);
    for (float& v : planes[k]) v = d(gen);
    expected[k] = planes[k];
    float* p[1] = {expected[k].data()};
    hcim::denoiseImage(p, expected[k].data(), p, 1, w, h, 0.15f, k % 2 == 1);
  }
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < planes.size(); ++k)
    threads.emplace_back([&, k] {
      float* p[1] = {planes[k].data()};
      hcim::denoiseImage(p, planes[k].data(), p, 1, w, h, 0.15f, k % 2 == 1);
    });
  for (auto& t : threads) t.join();
  for (std::size_t k = 0; k < planes.size(); ++k) EXPECT_LE(maxDifference(planes[k], expected[k]), 1e-6f) << k;
}

// The same processor kind, but its tiles are taken one after another.
class OneTileAtATime : public hcim::TiledProcessorDenoiseCPU {
public:
  using TiledProcessorDenoiseCPU::TiledProcessorDenoiseCPU;
  bool isCPU() const override { return false; }
};

TEST(TiledDenoise, TilesSideBySideMatchTilesOneAfterAnotherBitForBit) {
  // 3 x 2 tiles, in place (the filter reads copies) and into other planes, 16 and 8 blocks deep.
  const int32_t w = 560, h = 330;
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> d(0.f, 1.f);
  std::vector<float> source(std::size_t(w) * h);
  for (float& v : source) v = d(gen);
  for (const int depth : {xkral::bm::kDepth, xkral::bm::kFastDepth})
    for (const bool inPlace : {false, true}) {
      std::vector<float> side, serial;
      for (const bool oneByOne : {false, true}) {
        std::shared_ptr<hcim::TiledProcessorDenoiseCPU> p =
            oneByOne ? std::make_shared<OneTileAtATime>() : std::make_shared<hcim::TiledProcessorDenoiseCPU>();
        p->tileWidth = p->tileHeight = 200;
        p->matchCount = depth;
        std::vector<float> plane = source, out(source.size(), -1.f);
        float* in[1] = {plane.data()};
        float* o[1] = {inPlace ? plane.data() : out.data()};
        std::string error;
        ASSERT_TRUE(hcim::HIFilterDenoise(w, h, 0, in, plane.data(), o, 1, 0.2f).runOn({p}, nullptr, &error)) << error;
        (oneByOne ? serial : side) = inPlace ? plane : out;
      }
      ASSERT_EQ(side.size(), serial.size());
      EXPECT_EQ(std::memcmp(side.data(), serial.data(), side.size() * sizeof(float)), 0) << depth << inPlace;
      EXPECT_GT(maxDifference(side, source), 0.01f);
    }
}

class KeptFilterUnderTest : public hcim::HIFilterDenoise {
public:
  using HIFilterDenoise::HIFilterDenoise;
  std::string getName() const override { return "HIFilterDenoiseKept"; }
};

// The processors of side-by-side tiles go at the end of a run; under KeptTileWorkspaces the
// same ones serve the next runs, of other sizes and setups, with the pictures fresh ones give,
// and the last scope's end lets the registered instance's buffers go too.
// Counts the twins it makes.
class CountingDenoiser : public hcim::TiledProcessorDenoiseCPU {
public:
  explicit CountingDenoiser(std::shared_ptr<std::atomic<int>> made) : made_(std::move(made)) {}
  std::shared_ptr<hcim::TiledProcessor> makeTwin() const override {
    ++*made_;
    auto twin = std::make_shared<CountingDenoiser>(made_);
    setUpTwin(*twin);
    return twin;
  }

private:
  std::shared_ptr<std::atomic<int>> made_;
};

TEST(TiledDenoise, KeptWorkspacesServeTheNextRunsWithTheSamePictures) {
  const auto made = std::make_shared<std::atomic<int>>(0);
  auto instance = std::make_shared<CountingDenoiser>(made);
  instance->tileWidth = instance->tileHeight = 200;
  hcim::tiledProcessorRegistry().add("HIFilterDenoiseKept", instance);
  struct Case {
    int32_t w, h;
    int depth;
    bool stepwise;
  };
  // 3 x 2 and 2 x 3 tiles of other sizes; the last two change the setup the twins were made with.
  const Case cases[] = {{560, 330, xkral::bm::kDepth, false},
                        {300, 420, xkral::bm::kDepth, true},
                        {560, 330, xkral::bm::kFastDepth, false}};
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> d(0.f, 1.f);
  auto run = [&](const Case& c, std::vector<float>& source) {
    instance->matchCount = c.depth;
    instance->stepwise = c.stepwise;
    std::vector<float> out(source.size(), -1.f);
    float* in[1] = {source.data()};
    float* o[1] = {out.data()};
    KeptFilterUnderTest(c.w, c.h, 0, in, source.data(), o, 1, 0.2f).process(nullptr);
    return out;
  };
  std::vector<std::vector<float>> sources, fresh;
  for (const Case& c : cases) {
    sources.emplace_back(std::size_t(c.w) * std::size_t(c.h));
    for (float& v : sources.back()) v = d(gen);
    fresh.push_back(run(c, sources.back()));
    EXPECT_TRUE(instance->twins.empty());
    EXPECT_GT(maxDifference(fresh.back(), sources.back()), 0.01f);
  }
  {
    const hcim::KeptTileWorkspaces kept;
    *made = 0;
    std::vector<hcim::TiledProcessor*> twins;
    for (int round = 0; round < 2; ++round)
      for (std::size_t k = 0; k < std::size(cases); ++k) {
        const std::vector<float> out = run(cases[k], sources[k]);
        EXPECT_EQ(std::memcmp(out.data(), fresh[k].data(), out.size() * sizeof(float)), 0) << "round " << round << ", case " << k;
        if (twins.empty()) {
          for (const auto& t : instance->twins) twins.push_back(t.get());
        }
        ASSERT_GE(instance->twins.size(), twins.size());
        for (std::size_t i = 0; i < twins.size(); ++i) EXPECT_EQ(instance->twins[i].get(), twins[i]);
      }
    // None was made again (on one thread none is made at all).
    EXPECT_EQ(std::size_t(made->load()), instance->twins.size());
  }
  EXPECT_TRUE(instance->twins.empty());
  EXPECT_EQ(instance->buffer.capacity(), 0u);
  EXPECT_EQ(instance->matches.capacity(), 0u);
}

// Half as many tiles go side by side as the run has workers (at least two), so no more tile
// workspaces are held at once, whatever the machine; the pictures stay those of one tile at a time.
TEST(TiledDenoise, TilesSideBySideHoldAtMostHalfTheWorkersWorkspaces) {
  const int32_t w = 600, h = 400;  // 6 x 4 tiles
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> d(0.f, 1.f);
  std::vector<float> source(std::size_t(w) * h);
  for (float& v : source) v = d(gen);
  auto run = [&](const std::shared_ptr<hcim::TiledProcessorDenoiseCPU>& p) {
    p->tileWidth = p->tileHeight = 100;
    std::vector<float> out(source.size(), -1.f);
    float* in[1] = {source.data()};
    float* o[1] = {out.data()};
    std::string error;
    EXPECT_TRUE(hcim::HIFilterDenoise(w, h, 0, in, source.data(), o, 1, 0.2f).runOn({p}, nullptr, &error)) << error;
    return out;
  };
  const std::vector<float> serial = run(std::make_shared<OneTileAtATime>());
  for (const int workers : {1, 2, 8}) {
    const auto made = std::make_shared<std::atomic<int>>(0);
    auto p = std::make_shared<CountingDenoiser>(made);
    std::vector<float> side;
    tbb::task_arena(workers).execute([&] { side = run(p); });
    // The band's own processor is one of them.
    EXPECT_LE(made->load() + 1, std::max(2, workers / 2)) << workers << " workers";
    EXPECT_EQ(std::memcmp(side.data(), serial.data(), side.size() * sizeof(float)), 0) << workers << " workers";
  }
}

// The processor against the plain way of the kernels: the 25 phases one after another, the
// weights summed anew for each plane. The processor takes its references row by row (with an
// appended last row beside the row five before it) and sums the weights once per matching; step
// by step (the spectra of every patch, the stacks filtered, turned back and aggregated phase by
// phase) it does the same. All three must give the same bits over the whole extended tile, for
// tiles whose last reference row and column lie 1 to 4 pixels after the one before, and with
// several planes per matching.
TEST(TiledDenoise, TileMatchesThePlainPhasesAndTheStepwiseKernelsBitForBit) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> d(0.f, 1.f);
  struct Shape {
    int32_t extWidth, extHeight;
  };
  for (const int depth : {xkral::bm::kDepth, xkral::bm::kFastDepth})
    for (const Shape shape : {Shape{214, 184}, Shape{210, 213}, Shape{212, 211}, Shape{141, 116}}) {
      const int32_t W = shape.extWidth, H = shape.extHeight;
      const Tile tile{0, 0, W - 64, H - 64, -32, -32, W, H};
      const std::size_t n = std::size_t(W) * std::size_t(H);
      std::vector<float> guide(n), planes[2] = {std::vector<float>(n), std::vector<float>(n)};
      for (std::size_t i = 0; i < n; ++i) {
        guide[i] = 0.5f + 0.3f * std::sin(float(i % std::size_t(W)) * 0.15f) + 0.1f * d(gen);
        planes[0][i] = guide[i] + 0.05f * d(gen);
        planes[1][i] = 1.f - guide[i] + 0.05f * d(gen);
      }
      // The plain way.
      const std::vector<int32_t> xs = xkral::bm::referencePositions(W);
      const std::vector<int32_t> ys = xkral::bm::referencePositions(H);
      std::vector<uint32_t> offsets(xs.size() * ys.size() * std::size_t(depth));
      const xkral::bm::denoiseStackRowsVec match{ys, int32_t(xs.size()), xs, guide.data(), W, offsets.data(), depth};
      for (int64_t r = 0; r < int64_t(ys.size()); ++r) match(r);
      const float sigma = 20.f;
      const float T = xkral::bm::stackThreshold(2.7f / 255.f, sigma, depth);
      std::vector<float> expected[2];
      for (int k = 0; k < 2; ++k) {
        std::vector<float> sums(2 * n, 0.f);
        for (int32_t pr = 0; pr < 5; ++pr)
          for (int32_t pc = 0; pc < 5; ++pc) {
            const xkral::bm::filterStackRowsVec phase{
                int32_t(xs.size()), pc, pr, offsets.data(), planes[k].data(), W, sums.data(), sums.data() + n, T, depth};
            for (int64_t row = 0; 5 * row + pr < int64_t(ys.size()); ++row) phase(row);
          }
        expected[k] = planes[k];
        for (std::size_t i = 0; i < n; ++i)
          if (sums[n + i] > 0.f) expected[k][i] = sums[i] / sums[n + i];
      }
      // The processor: one matching, then both planes; step by step where it stacks 16 blocks.
      for (const bool stepwise : {false, true}) {
        if (stepwise && depth != xkral::bm::kDepth) continue;
        hcim::TiledProcessorDenoiseCPU p;
        p.matchCount = depth;
        p.stepwise = stepwise;
        p.bindTile(tile);
        ASSERT_EQ(p.refColumns, xs);
        ASSERT_EQ(p.refRows, ys);
        p.buffer = guide;
        p.matchBlocks(0.f);
        ASSERT_EQ(p.matches, offsets);
        for (int k = 0; k < 2; ++k) {
          p.buffer = planes[k];
          p.filterPlane(p.thresholdScale, sigma);
          EXPECT_EQ(std::memcmp(p.buffer.data(), expected[k].data(), n * sizeof(float)), 0)
              << "depth " << depth << ", " << W << " x " << H << ", stepwise " << stepwise << ", plane " << k;
          EXPECT_GT(maxDifference(p.buffer, planes[k]), 0.01f);
        }
      }
    }
}

TEST(TiledDenoise, InterleavedPicturesMatchPlanesBitForBit) {
  // Three planes denoised and blended by mix as planes, against the same picture interleaved:
  // within one tile, and across two tiles side by side with mirrored edges.
  struct Size {
    int32_t w, h;
  };
  for (const Size size : {Size{300, 170}, Size{1100, 90}}) {
    const int32_t w = size.w, h = size.h;
    const std::size_t n = std::size_t(w) * h;
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> d(0.f, 1.f);
    std::vector<float> rgb(3 * n), guide(n);
    for (float& v : rgb) v = d(gen);
    for (std::size_t i = 0; i < n; ++i) guide[i] = (rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2]) / 3.f;
    for (const float mix : {1.f, 0.5f, -1.f}) {
      std::vector<float> planes(3 * n), out(3 * n);
      for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) planes[std::size_t(c) * n + i] = rgb[3 * i + std::size_t(c)];
      float* in[3] = {planes.data(), planes.data() + n, planes.data() + 2 * n};
      float* o[3] = {out.data(), out.data() + n, out.data() + 2 * n};
      hcim::denoiseImage(in, guide.data(), o, 3, w, h, 0.2f, true);
      std::vector<float> expected(3 * n);
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < 3; ++c) {
          const float a = rgb[3 * i + c];
          expected[3 * i + c] = mix < 0.f ? out[c * n + i] : a + (out[c * n + i] - a) * mix;
        }
      std::vector<float> interleaved(3 * n, -1.f);
      hcim::denoiseInterleavedRgb(rgb.data(), guide.data(), interleaved.data(), w, h, 0.2f, true, mix);
      EXPECT_EQ(std::memcmp(interleaved.data(), expected.data(), expected.size() * sizeof(float)), 0)
          << w << " x " << h << " mix " << mix;
    }
  }
}

// Every tile's guide and planes as the filter hands them to the processor: the picture mirrored
// at its edges (without repeating the edge pixel), for tiles at the corners, the edges and
// inside, pictures smaller than a tile's border, and interleaved or separate planes.
TEST(TiledDenoise, TilesReadThePictureMirroredAtItsEdges) {
  class Loads : public hcim::TiledProcessorDenoiseCPU {
  public:
    bool isCPU() const override { return false; }  // one tile after another, on this one
    void matchBlocks(float) override { seen.push_back({*tile, buffer}); }
    void filterPlane(float, float) override { seen.push_back({*tile, buffer}); }
    std::vector<std::pair<Tile, std::vector<float>>> seen;
  };
  auto mirror = [](int32_t v, int32_t n) {  // one reflection; beyond that, the edge pixel
    v = std::abs(v);
    return std::clamp(v > n - 1 ? 2 * n - 2 - v : v, 0, n - 1);
  };
  struct Case {
    int32_t w, h, tileSide, step;
  };
  for (const Case c : {Case{150, 100, 64, 3}, Case{150, 100, 64, 1}, Case{20, 12, 64, 3}, Case{41, 70, 32, 1}}) {
    std::mt19937 gen(uint32_t(c.w + c.step));
    std::uniform_real_distribution<float> d(0.f, 1.f);
    const std::size_t n = std::size_t(c.w) * std::size_t(c.h);
    std::vector<float> picture(n * 3), guide(n), out(n * 3);
    for (float& v : picture) v = d(gen);
    for (float& v : guide) v = d(gen);
    float* in[3] = {picture.data(), picture.data() + (c.step == 3 ? 1 : n), picture.data() + (c.step == 3 ? 2 : 2 * n)};
    float* o[3] = {out.data(), out.data() + (c.step == 3 ? 1 : n), out.data() + (c.step == 3 ? 2 : 2 * n)};
    auto p = std::make_shared<Loads>();
    p->tileWidth = p->tileHeight = c.tileSide;
    hcim::HIFilterDenoise filter(c.w, c.h, 0, in, guide.data(), o, 3, 0.2f);
    filter.pixelStep = c.step;
    ASSERT_TRUE(filter.runOn({p}, nullptr));
    ASSERT_FALSE(p->seen.empty());
    for (std::size_t k = 0; k < p->seen.size(); ++k) {
      const Tile& t = p->seen[k].first;
      const std::vector<float>& got = p->seen[k].second;
      const int plane = int(k % 4) - 1;  // the guide, then the three planes
      ASSERT_EQ(got.size(), std::size_t(t.extWidth) * std::size_t(t.extHeight));
      int wrong = 0;
      for (int32_t j = 0; j < t.extHeight; ++j)
        for (int32_t i = 0; i < t.extWidth; ++i) {
          const std::size_t at = std::size_t(mirror(t.extY + j, c.h)) * std::size_t(c.w) + std::size_t(mirror(t.extX + i, c.w));
          const float want = plane < 0 ? guide[at] : in[plane][at * std::size_t(c.step)];
          wrong += got[std::size_t(j) * std::size_t(t.extWidth) + std::size_t(i)] != want;
        }
      EXPECT_EQ(wrong, 0) << c.w << " x " << c.h << " step " << c.step << ", tile at " << t.extX << ", " << t.extY
                          << ", plane " << plane;
    }
  }
}

TEST(TiledDenoise, RowsAreSharedBySpeed) {
  struct Band : hcim::TiledProcessor {
    int32_t begin = -1, end = -1;
    void makeTiles(std::vector<Tile>& tiles, int32_t, int32_t b, int32_t e) override {
      tiles.clear();
      begin = b;
      end = e;
    }
  };
  class Nothing : public hcim::HIFilter {
  public:
    Nothing() : HIFilter(10, 1000) {}
    std::string getName() const override { return "Nothing"; }
    void processTile(const Tile&, hcim::TiledProcessor&) override {}
  };
  auto a = std::make_shared<Band>(), b = std::make_shared<Band>();
  a->speed = 3.0;
  b->speed = 1.0;
  Nothing().runOn({a, b}, nullptr);
  EXPECT_EQ(a->begin, 0);
  EXPECT_EQ(a->end, 750);
  EXPECT_EQ(b->begin, 750);
  EXPECT_EQ(b->end, 1000);
  // A band of no tile leaves the speed as it was; speeds of 0 share the rows evenly.
  EXPECT_EQ(a->speed, 3.0);
  a->speed = b->speed = 0;
  Nothing().runOn({a, b}, nullptr);
  EXPECT_EQ(a->end, 500);
}

}  // namespace
