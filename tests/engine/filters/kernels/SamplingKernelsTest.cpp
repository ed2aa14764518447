// Normalised bilinear sampling: corners for both edge modes, interior blends, one-pixel
// images and positions below 0.
#include "engine/filters/SamplingKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KernelTestSupport.h"

namespace {

using namespace xkral;
using kerneltest::Pixel;

void expectPixel(const Pixel& got, const Pixel& want, const char* what) {
  EXPECT_NEAR(got.r, want.r, 1e-5f) << what;
  EXPECT_NEAR(got.g, want.g, 1e-5f) << what;
  EXPECT_NEAR(got.b, want.b, 1e-5f) << what;
}

TEST(SampleBilinear, CornersCentresAndBlends) {
  const int w = 5, h = 4;
  const std::vector<Pixel> img = kerneltest::randomImage(w, h, 8);
  auto at = [&](int x, int y) { return img[size_t(y) * w + x]; };
  expectPixel(sampleBilinearRGB(0.f, 0.f, w, h, img.data(), 1), at(0, 0), "top left");
  expectPixel(sampleBilinearRGB(1.f, 1.f, w, h, img.data(), 1), at(w - 1, h - 1), "bottom right");
  expectPixel(sampleBilinearRGB(1.f, 0.f, w, h, img.data(), 1), at(w - 1, 0), "top right");
  expectPixel(sampleBilinearRGB(0.5f, 0.f, w, h, img.data(), 1), at(2, 0), "centre column");

  // Between four pixels: x = 4 × 0.3 = 1.2, y = 3 × 0.5 = 1.5.
  const Pixel p = sampleBilinearRGB(0.3f, 0.5f, w, h, img.data(), 1);
  const float fx = 4.f * 0.3f - 1.f, fy = 0.5f;
  const Pixel a = at(1, 1), b = at(2, 1), c = at(1, 2), d = at(2, 2);
  const Pixel want{(a.r * (1 - fx) + b.r * fx) * (1 - fy) + (c.r * (1 - fx) + d.r * fx) * fy,
                   (a.g * (1 - fx) + b.g * fx) * (1 - fy) + (c.g * (1 - fx) + d.g * fx) * fy,
                   (a.b * (1 - fx) + b.b * fx) * (1 - fy) + (c.b * (1 - fx) + d.b * fx) * fy};
  expectPixel(p, want, "interior");

  // Edge 0 spans [0, width]: u = 0.5 is x = 2.5.
  const Pixel e0 = sampleBilinearRGB(0.5f, 0.f, w, h, img.data(), 0);
  expectPixel(e0, Pixel{0.5f * (at(2, 0).r + at(3, 0).r), 0.5f * (at(2, 0).g + at(3, 0).g),
                        0.5f * (at(2, 0).b + at(3, 0).b)},
              "edge 0");
}

TEST(SampleBilinear, NeverReadsOutside) {
  const Pixel one{0.2f, 0.4f, 0.6f};
  for (const float u : {0.f, 0.5f, 1.f, -3.f, std::numeric_limits<float>::quiet_NaN()})
    for (const int e : {0, 1}) expectPixel(sampleBilinearRGB(u, u, 1, 1, &one, e), one, "1x1");

  const std::vector<Pixel> row = kerneltest::randomImage(3, 1, 4);
  expectPixel(sampleBilinearRGB(1.f, 1.f, 3, 1, row.data(), 1), row[2], "one row, right end");
  expectPixel(sampleBilinearRGB(-0.5f, -2.f, 3, 1, row.data(), 1), row[0], "below 0 samples at 0");
  expectPixel(sampleBilinearRGB(0.5f, 0.5f, 0, 0, nullptr, 1), Pixel{0.f, 0.f, 0.f}, "empty");
}

}  // namespace
