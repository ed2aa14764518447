// The Laplacian denoise and its effect: level counts and the cases that leave the picture as
// it is (and compute nothing), the luma/chroma mix, the pyramid kernels, and the effect on a
// noisy photo at full size and in a reduced render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "engine/effects/EffectRegistry.h"
#include "engine/filters/GuidedFilter.h"
#include "engine/filters/LaplacianDenoise.h"
#include "engine/filters/PyramidKernels.h"
#include "tests/engine/filters/denoise/DenoiseTestSupport.h"

namespace {

using namespace denoisetest;

ImageRGBPtr randomImage(int32_t w, int32_t h, unsigned seed) {
  auto img = ImageRGB::create(_Size_int{w, h}, xkral::kColourSpaceWorking);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(0.f, 1.f);
  for (int64_t i = 0; i < img->pixelCount(); ++i) img->data[i] = Pixel{d(gen), d(gen), d(gen)};
  return img;
}

TEST(LaplacianDenoise, LeavesThePictureWhenNothingWouldShow) {
  const ImageRGBPtr in = randomImage(120, 90, 1);
  // No processor runs a band for such a picture: their measured speeds stay as they are.
  hcim::registerTiledProcessors();
  std::vector<double> speeds;
  for (const auto& p : hcim::tiledProcessorRegistry().processors("HIFilterDenoiseFast")) speeds.push_back(p->speed);
  struct Case {
    float levels, scale;
    int32_t w, h;
  };
  // No level; scale 0 (a reduced render); a picture too small for the levels asked.
  for (const Case c : {Case{0.0005f, 1.f, 120, 90}, Case{0.68f, 0.f, 120, 90}, Case{2.5f, 1.f, 100, 70}}) {
    const ImageRGBPtr src = randomImage(c.w, c.h, 2);
    auto out = ImageRGB::create(src->size(), Pixel{-1.f, -1.f, -1.f}, src->colourSpace);
    hcim::laplacianDenoise(*src, *out, 1.f, 1.f, 0.3f, c.levels, c.scale);
    EXPECT_EQ(maxDifference(*src, *out), 0.f) << c.levels << " " << c.scale;
  }
  std::size_t i = 0;
  for (const auto& p : hcim::tiledProcessorRegistry().processors("HIFilterDenoiseFast")) EXPECT_EQ(p->speed, speeds[i++]);
  // No luma and no chroma of the denoised copy: only the round trip through YCbCr.
  auto out = ImageRGB::create(in->size(), in->colourSpace);
  hcim::laplacianDenoise(*in, *out, 0.f, 0.f, 0.3f, 1.0005f, 1.f);
  EXPECT_LT(maxDifference(*in, *out), 0.001f);
}

// The guide and the final blend, four pixels a step, against the one-pixel code they replaced,
// bit for bit: rows of every length modulo four, values beyond [0, 1], negative ones, tiny ones
// that round to subnormals, zeros of both signs, infinities and NaN.
TEST(LaplacianDenoise, GuideAndBlendKeepTheBitsOfThePixelByPixelCode) {
  const auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  const auto oldGuide = [](const Pixel& p) {
    const double l = 0.29899999 * double(p.r) + 0.58700001 * double(p.g) + 0.114 * double(p.b);
    return std::clamp(static_cast<float>(l), 0.f, 1.f);
  };
  const auto oldBlend = [&](const Pixel& a, const Pixel& d, float lum, float col, float mix) {
    const double R = a.r, G = a.g, B = a.b, R2 = d.r, G2 = d.g, B2 = d.b;
    const double Yv = f(f(f(0.29899999 * R) + f(0.58700001 * G)) + f(0.114 * B));
    const double Cb = f(f(0.5 * B) - f(f(0.331 * G) + f(0.169 * R)));
    const double Cr = f(f(f(0.5 * R) - f(0.419 * G)) - f(0.081 * B));
    const double Y2 = f(f(f(0.29899999 * R2) + f(0.58700001 * G2)) + f(0.114 * B2));
    const double Cb2 = f(f(0.5 * B2) - f(f(0.331 * G2) + f(0.169 * R2)));
    const double Cr2 = f(f(f(0.5 * R2) - f(0.419 * G2)) - f(0.081 * B2));
    const double Ym = f(Yv + f(f(Y2 - Yv) * lum));
    const double Cbm = f(Cb + f(f(Cb2 - Cb) * col));
    const double Crm = f(Cr + f(f(Cr2 - Cr) * col));
    const double Rm = f(Ym + f(1.402 * Crm));
    const double Gm = f(f(Ym - f(0.34400001 * Cbm)) - f(0.71399999 * Crm));
    const double Bm = f(Ym + f(1.772 * Cbm));
    return Pixel{static_cast<float>(R + f(f(Rm - R) * mix)), static_cast<float>(G + f(f(Gm - G) * mix)),
                 static_cast<float>(B + f(f(Bm - B) * mix))};
  };
  const float special[] = {0.f, -0.f, 1.f, 1.5f, -0.25f, 1e-40f, -3e-39f, 1e-30f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), 0.99999994f};
  std::mt19937 gen(8);
  std::uniform_real_distribution<float> d(-0.1f, 1.1f);
  std::uniform_int_distribution<int> pick(0, 9);
  auto value = [&] { return pick(gen) == 0 ? special[std::size_t(pick(gen)) % std::size(special)] : d(gen); };
  for (const int32_t w : {1, 3, 4, 7, 37}) {
    const int32_t h = 5;
    auto in = ImageRGB::create(_Size_int{w, h}, xkral::kColourSpaceWorking);
    auto den = ImageRGB::create(in->size(), xkral::kColourSpaceWorking);
    for (int64_t i = 0; i < in->pixelCount(); ++i) {
      in->data[i] = Pixel{value(), value(), value()};
      den->data[i] = Pixel{value(), value(), value()};
    }
    std::vector<float> Y(std::size_t(in->pixelCount()));
    hcim::denoiseGuide(*in, Y.data());
    for (int64_t i = 0; i < in->pixelCount(); ++i) {
      const float want = oldGuide(in->data[i]);
      EXPECT_EQ(std::memcmp(&Y[std::size_t(i)], &want, sizeof want), 0) << "guide, width " << w << ", pixel " << i;
    }
    for (const float mix : {1.f, 0.37f}) {
      auto out = ImageRGB::create(in->size(), xkral::kColourSpaceWorking);
      hcim::blendDenoised(*in, *den, *out, 0.3873f, 0.6325f, mix);
      for (int64_t i = 0; i < in->pixelCount(); ++i) {
        const Pixel want = oldBlend(in->data[i], den->data[i], 0.3873f, 0.6325f, mix);
        EXPECT_EQ(std::memcmp(&out->data[i], &want, sizeof want), 0) << "blend, width " << w << ", pixel " << i;
      }
    }
  }
}

// The blend runs inside the level's last smoothing: the bits of the steps one after the other
// (the level, its smoothings, then the blend), with and without the third smoothing that a
// luma amount above one half adds, into a picture of its own and in place.
TEST(LaplacianDenoise, TheFusedLastPassKeepsTheBitsOfTheStepByStepOne) {
  const ImageRGBPtr in = randomImage(157, 93, 4);
  for (const float lum : {0.3873f, 0.8f})
    for (const bool inPlace : {false, true}) {
      SCOPED_TRACE(testing::Message() << "luma " << lum << (inPlace ? ", in place" : ""));
      auto level = ImageRGB::create(in->size(), in->colourSpace);
      hcim::denoiseLevelRgb(*in, *level, 0.064f, 1.f, 1.0f);
      if (lum > 0.5f) xkral::guidedFilterRGB(level->data, level->data, level->width, level->height, 5.0f, 0.0144f);
      auto want = ImageRGB::create(in->size(), in->colourSpace);
      hcim::blendDenoised(*in, *level, *want, lum, 0.6325f, 0.9f);
      const ImageRGBPtr out = inPlace ? ImageRGB::copyOf(*in) : ImageRGB::create(in->size(), in->colourSpace);
      hcim::laplacianDenoise(inPlace ? *out : *in, *out, lum, 0.6325f, 0.064f, 0.68f, 0.9f);
      EXPECT_EQ(std::memcmp(out->data, want->data, std::size_t(in->pixelCount()) * sizeof(Pixel)), 0);
    }
}

TEST(LaplacianDenoise, MixesLumaAndChromaByTheirAmounts) {
  ASSERT_TRUE(testsupport::haveTestData());
  const ImageRGBPtr clean = loadPhoto("nofaces/skimage_coffee.png");
  ASSERT_TRUE(clean);
  auto run = [&](const ImageRGB& noisy, float lum, float colour) {
    auto out = ImageRGB::create(noisy.size(), noisy.colourSpace);
    hcim::laplacianDenoise(noisy, *out, lum, colour, 0.15f, 0.68f, 1.f);
    return psnr(*clean, *out);
  };
  // Colour noise lies mostly in the chroma; luminance noise only in the luma.
  const ImageRGBPtr colourNoise = addNoise(*clean, 15, true, 8);
  const ImageRGBPtr lumaNoise = addNoise(*clean, 15, false, 8);
  const double c0 = psnr(*clean, *colourNoise), l0 = psnr(*clean, *lumaNoise);
  const double full = run(*colourNoise, 1.f, 1.f), lumaOfColour = run(*colourNoise, 1.f, 0.f);
  const double lumaOfLuma = run(*lumaNoise, 1.f, 0.f), chromaOfLuma = run(*lumaNoise, 0.f, 1.f);
  const double presets = run(*colourNoise, 0.3873f, 0.6325f);
  EXPECT_GT(full, c0 + 6);
  EXPECT_GT(full, lumaOfColour + 3);
  EXPECT_GT(lumaOfLuma, l0 + 5);
  EXPECT_LT(chromaOfLuma, l0 + 0.5);
  EXPECT_GT(presets, c0 + 1);
  EXPECT_LT(presets, full);
}

TEST(PyramidKernels, EdgeCases) {
  // A one-row input: the four taps clamp to the row.
  std::vector<Pixel> row(6, Pixel{0.3f, 0.6f, 0.9f}), out(6);
  hcim::pyramidReduceRows(6, 1, row.data(), out.data(), 0);
  for (const Pixel& p : out) EXPECT_NEAR(p.g, 0.6f, 1e-6f);
  // A detail level of 0.5 gives back the upsampled coarse level; the last odd column and row
  // take the edge value.
  std::vector<Pixel> coarse = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};  // 2 x 2
  std::vector<Pixel> fine(16, Pixel{0.5f, 0.5f, 0.5f});                  // 4 x 4
  for (int32_t a = 0; a < 4; ++a) hcim::hifilterRowsVecA(4, fine.data(), 2, 2, coarse.data(), a);
  const float expected[16] = {0, 0.5f, 1, 1, 1, 1.5f, 2, 2, 2, 2.5f, 3, 3, 2, 2.5f, 3, 3};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(fine[std::size_t(i)].r, expected[i]) << i;
  // Detail gain: 0 keeps, −1 flattens to 0.5.
  std::vector<Pixel> v = {{0.2f, 0.7f, 1.3f}};
  hcim::hifilterRowsVecC(v.data(), 0.f, 0, 1);
  EXPECT_FLOAT_EQ(v[0].b, 1.3f);
  hcim::hifilterRowsVecC(v.data(), -1.f, 0, 1);
  EXPECT_FLOAT_EQ(v[0].r, 0.5f);
  // Luma replacement with amount 1: the plane's luma, the source's chroma.
  std::vector<Pixel> src = {{0.6f, 0.4f, 0.2f}}, dst = {{0, 0, 0}};
  const float luma = 0.8f;
  hcim::hifilterRowsVecB(src.data(), dst.data(), &luma, 1.f, 0, 1);
  EXPECT_NEAR(0.299f * dst[0].r + 0.587f * dst[0].g + 0.114f * dst[0].b, 0.8f, 2e-3f);
  EXPECT_NEAR(dst[0].r - dst[0].b, 0.4f, 2e-3f);
}

TEST(PyramidKernels, PyramidStopsAtThirtyTwoPixels) {
  const ImageRGBPtr img = randomImage(100, 70, 3);
  const auto levels = hcim::buildPyramid(*img, 3);
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[1]->width, 50);
  EXPECT_EQ(levels[1]->height, 35);
  // Reducing a flat picture keeps it flat; collapsing a flat detail level gives the coarse.
  auto flat = ImageRGB::create(_Size_int{64, 64}, Pixel{0.25f, 0.5f, 0.75f}, xkral::kColourSpaceWorking);
  auto pyramid = hcim::buildPyramid(*flat, 2);
  ASSERT_EQ(pyramid.size(), 2u);
  EXPECT_NEAR(pyramid[1]->at(10, 10).b, 0.75f, 1e-6f);
  for (int64_t i = 0; i < pyramid[0]->pixelCount(); ++i) pyramid[0]->data[i] = Pixel{0.5f, 0.5f, 0.5f};
  hcim::collapsePyramid(pyramid, 0);
  ASSERT_EQ(pyramid.size(), 1u);
  EXPECT_NEAR(pyramid[0]->at(31, 17).g, 0.5f, 1e-6f);
}

TEST(DenoiseLaplacianEffect, DenoisesFullSizeRendersOnly) {
  ASSERT_TRUE(testsupport::haveTestData());
  const ImageRGBPtr clean = loadPhoto("nofaces/imageio_kodim03.png");
  ASSERT_TRUE(clean);
  const ImageRGBPtr noisy = addNoise(*clean, 10, true, 5);
  auto effect = xkral::EffectRegistry::instance().createEffect("KRALDenoiseLaplacianEffect");
  ASSERT_TRUE(effect);
  EXPECT_FALSE(effect->isActive());
  for (const auto& [name, value] : {std::pair{"Luminosity", 100.f}, {"Color", 100.f}, {"Boost", 17.f}, {"Denoise", 21.5f}})
    ASSERT_TRUE(effect->setParameterValue(name, value));
  xkral::EffectRenderRecord record;
  record.input = noisy;
  record.output = ImageRGB::create(noisy->size(), noisy->colourSpace);
  record.region = _Rect_int{0, 0, noisy->width, noisy->height};
  ASSERT_TRUE(effect->run(record));
  EXPECT_GT(psnr(*clean, *record.output), psnr(*clean, *noisy) + 4);  // Denoise 21.5: σ about 10
  // A reduced render (the photo twice as wide as the input) shows the input.
  record.region.width *= 2;
  ASSERT_TRUE(effect->run(record));
  EXPECT_EQ(maxDifference(*noisy, *record.output), 0.f);
}

}  // namespace
