// Grain: the same values in any tiling and in reduced renders (area means), the applier's
// blend, and the OpenCL forms on a CPU device against the processor's.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/filters/TiledGrain.h"
#include "engine/opencl/OpenCLDevices.h"
#include "tests/engine/filters/denoise/DenoiseTestSupport.h"

namespace {

using hcim::Tile;

// Runs grain generation and grain blending on single tiles and checks the numbers they leave in
// memory. A processor gets its image sizes or blend settings, a tile is bound, and the work step
// then leaves its output in the processor's buffer, which is copied out before the tile is
// released or the run finished. Expected values come from the per-pixel noise function, from
// closed formulas, or from the processor's form when the OpenCL one is under test.
Tile tileAt(int32_t x, int32_t y, int32_t w, int32_t h, int32_t border = 0) {
  return Tile{x, y, w, h, x - border, y - border, w + 2 * border, h + 2 * border};
}

template <class P>
void fullSize(P& g, int32_t w, int32_t h) {
  g.imgWidth = g.sourceWidth = g.processedWidth = w;
  g.imgHeight = g.sourceHeight = g.processedHeight = h;
}

// Callers pass one object twice, since binding and grain making belong to different interfaces.
// The first width x height floats are read as one value per pixel, in rows as wide as the tile, so
// the tile must have no border.
std::vector<float> grainOf(hcim::TiledProcessor& p, hcim::ITiledProcessorGrain& g, const Tile& t) {
  p.bindTile(t);
  g.makeGrain();
  std::vector<float> v(p.buffer.begin(), p.buffer.begin() + std::size_t(t.width) * t.height);
  p.unbindTile();
  return v;
}

TEST(Grain, SameValuesInAnyTilingAndAreaMeansWhenReduced) {
  hcim::TiledProcessorGrainCPU g;
  fullSize(g, 64, 48);
  const auto whole = grainOf(g, g, tileAt(0, 0, 64, 48));
  const auto part = grainOf(g, g, tileAt(40, 20, 24, 28));
  // Pixel (i, j) of the part lies at (40 + i, 20 + j) of the whole: part[0] must equal whole[20 *
  // 64 + 40] = whole[1320], bit for bit.
  for (int32_t j = 0; j < 28; ++j)
    for (int32_t i = 0; i < 24; ++i)
      ASSERT_EQ(part[std::size_t(j * 24 + i)], whole[std::size_t((20 + j) * 64 + 40 + i)]);
  for (float v : whole) {
    ASSERT_GE(v, 0.f);
    ASSERT_LT(v, 1.f);
  }
  EXPECT_EQ(whole[std::size_t(5 * 64 + 7)], hcim::grainNoise(5 * 64 + 7, 64, 48));

  // A quarter-size preview: each value is the mean of its 4 x 4 full-resolution pixels.
  hcim::TiledProcessorGrainCPU q;
  q.imgWidth = q.sourceWidth = 64;
  q.imgHeight = q.sourceHeight = 48;
  q.processedWidth = 16;
  q.processedHeight = 12;
  const auto reduced = grainOf(q, q, tileAt(0, 0, 16, 12));
  // Reduced pixel (1, 2) covers columns 4 to 7 and rows 8 to 11, as 64 / 16 = 48 / 12 = 4.
  float mean = 0;
  for (int32_t y = 8; y < 12; ++y)
    for (int32_t x = 4; x < 8; ++x) mean += whole[std::size_t(y * 64 + x)];
  EXPECT_NEAR(reduced[std::size_t(2 * 16 + 1)], mean / 16, 1e-6f);
}

TEST(Grain, ApplierBlendsBySoftLight) {
  hcim::TiledProcessorGrainApplyCPU a;
  a.blurSize = 0;
  const Tile t = tileAt(0, 0, 4, 3, 1);
  a.bindTile(t);
  for (std::size_t i = 0; i < a.buffer.size(); ++i) a.buffer[i] = 0.1f + 0.01f * float(i % 50);
  const std::vector<float> before = a.buffer;
  struct Case {
    float grain, amount, roughness;
    float (*expect)(float);
  };
  const Case cases[] = {
      {0.5f, 1.f, 0.f, [](float c) { return c; }},                     // neutral grain
      {0.f, 1.f, 0.f, [](float c) { return c * c; }},                  // darkest grain
      {1.f, 1.f, 0.f, [](float c) { return (2.f - c) * c; }},          // lightest grain
      {0.f, 0.f, 0.7f, [](float c) { return c; }},                     // amount 0
  };
  for (const Case& c : cases) {
    // The blend overwrites the buffer, so each case must start again from the saved input.
    a.buffer = before;
    std::fill(a.grain.begin(), a.grain.end(), c.grain);
    a.amount = c.amount;
    a.roughnessAmount = c.roughness;
    ASSERT_NO_THROW(a.applyGrain());
    for (int32_t j = 0; j < 3; ++j)
      for (int32_t i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) {
          // With its border of 1 the 4 x 3 tile is stored 6 pixels wide, three floats each; its
          // first inner pixel starts at (6 + 1) * 3 = 21.
          const std::size_t at = (std::size_t(j + 1) * 6 + std::size_t(i + 1)) * 3 + std::size_t(k);
          EXPECT_NEAR(a.buffer[at], c.expect(before[at]), 1e-6f) << c.grain;
        }
  }
}

TEST(GrainOpenCL, MatchesTheProcessor) {
  const auto context = denoisetest::cpuContext();
  if (!context) GTEST_SKIP() << "no OpenCL CPU device";
  for (int32_t processed : {300, 100}) {  // point mode, then area mode (3 x 3)
    hcim::TiledProcessorGrainCPU cpu;
    hcim::TiledProcessorGrainOCL ocl(context);
    for (hcim::ITiledProcessorGrain* g : {static_cast<hcim::ITiledProcessorGrain*>(&cpu), static_cast<hcim::ITiledProcessorGrain*>(&ocl)}) {
      g->imgWidth = g->sourceWidth = 300;
      g->imgHeight = g->sourceHeight = 200;
      g->processedWidth = processed;
      // Integer division gives 200 rows for 300 columns, but 66 for 100, so the vertical ratio is
      // slightly above 3.
      g->processedHeight = processed * 2 / 3;
    }
    const Tile t = tileAt(10, 5, 60, 40);
    const auto a = grainOf(cpu, cpu, t), b = grainOf(ocl, ocl, t);
    // The device's sin may differ from the processor's in its last bits, which the hash's
    // fractional part magnifies (by 43758); nearly all values agree to 1 %.
    int close = 0;
    for (std::size_t i = 0; i < a.size(); ++i) close += std::fabs(a[i] - b[i]) < 0.01f;
    // Of 60 * 40 = 2400 values more than 2352 must be close, so at most 47 may differ.
    EXPECT_GT(close, int(a.size() * 98 / 100)) << processed;
  }

  hcim::TiledProcessorGrainApplyCPU cpu;
  hcim::TiledProcessorGrainApplyOCL ocl(context);
  const Tile t = tileAt(0, 0, 20, 10, 2);
  std::vector<float> results[2];
  int k = 0;
  for (hcim::TiledProcessor* p : {static_cast<hcim::TiledProcessor*>(&cpu), static_cast<hcim::TiledProcessor*>(&ocl)}) {
    auto* a = dynamic_cast<hcim::ITiledProcessorGrainApply*>(p);
    a->blurSize = 1.5f;  // radius 2
    // 25 equal weights of 0.04 fill the 5 x 5 window of radius 2 and sum to 1; the tile's border
    // of 2 gives edge pixels a full window.
    a->gaussKernel.assign(25, 0.04f);
    a->amount = 0.6f;
    a->roughnessAmount = 0.4f;
    p->setBorder(2);
    p->setRunParameter(nullptr);
    p->bindTile(t);
    for (std::size_t i = 0; i < p->buffer.size(); ++i) p->buffer[i] = float((i * 37) % 101) / 100.f;
    for (std::size_t i = 0; i < a->grain.size(); ++i) a->grain[i] = float((i * 53) % 97) / 96.f;
    a->applyGrain();
    results[k++] = p->buffer;
    p->finishRun(0);
  }
  ASSERT_EQ(results[0].size(), results[1].size());
  for (std::size_t i = 0; i < results[0].size(); ++i) ASSERT_NEAR(results[0][i], results[1][i], 1e-5f) << i;
}

}  // namespace
