// A real photo with added colour noise, processed through the C interface at full size: in
// its flat areas the noise left in the result (result of the noisy photo minus result of the
// clean one) is below the noise that went in although the presets raise local contrast, while
// its edges keep their strength.
// The noisy input and the result, side by side, go to screenshots/denoise/before_after.png.
#include <Magick++.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/api/Vexel.h"
#include "support/TestData.h"

namespace {

struct Picture {
  int w = 0, h = 0;
  std::vector<float> rgb;  // 0 to 1
  float at(int x, int y, int c) const { return rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3 + std::size_t(c)]; }
  float luma(int x, int y) const { return 0.299f * at(x, y, 0) + 0.587f * at(x, y, 1) + 0.114f * at(x, y, 2); }
};

Picture readPicture(const std::string& path) {
  Magick::Image image;
  image.read(path);
  Picture p;
  p.w = int(image.columns());
  p.h = int(image.rows());
  p.rgb.resize(std::size_t(p.w) * std::size_t(p.h) * 3);
  image.write(0, 0, image.columns(), image.rows(), "RGB", Magick::FloatPixel, p.rgb.data());
  return p;
}

void writePicture(const Picture& p, const std::string& path, int depth) {
  Magick::Image image(std::size_t(p.w), std::size_t(p.h), "RGB", Magick::FloatPixel, p.rgb.data());
  image.depth(std::size_t(depth));
  image.write(path);
}

Picture process(const std::string& path) {
  Picture out;
  ProcessorHandle handle = Vexel_open_handle(path.c_str());
  if (!handle) return out;
  const _Size_int size = Vexel_get_original_size(handle);
  Vexel_Img img{};
  if (Vexel_get_processed_img(handle, &img, size) && img.data) {
    out.w = img.width;
    out.h = img.height;
    out.rgb.assign(img.data, img.data + std::size_t(img.width) * std::size_t(img.height) * 3);
  }
  Vexel_Img_free(&img);
  Vexel_close_handle(handle);
  return out;
}

// Standard deviation of a − b over the masked pixels, all channels.
double residual(const Picture& a, const Picture& b, const std::vector<char>& mask) {
  double s = 0, s2 = 0, n = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      if (mask[std::size_t(y) * std::size_t(a.w) + std::size_t(x)])
        for (int c = 0; c < 3; ++c) {
          const double d = double(a.at(x, y, c)) - double(b.at(x, y, c));
          s += d;
          s2 += d * d;
          n += 1;
        }
  return std::sqrt(std::max(0.0, s2 / n - (s / n) * (s / n)));
}

double gradient(const Picture& p, int x, int y) {
  return std::hypot(p.luma(x + 1, y) - p.luma(x - 1, y), p.luma(x, y + 1) - p.luma(x, y - 1));
}

TEST(DenoiseThroughTheInterface, LessNoiseInFlatAreasAndEdgesKept) {
  ASSERT_TRUE(testsupport::haveTestData());
  Magick::InitializeMagick(nullptr);
  testsupport::ScratchDir dir("denoise-c");
  const std::string data = std::string(LUMARIS_PROGRAM_DIR) + "/data";
  ASSERT_TRUE(Vexel_init("", data.c_str(), "", "", ""));

  Picture clean = readPicture(testsupport::testDataPath("nofaces/skimage_coffee.png"));
  Picture noisy = clean;
  std::mt19937 gen(11);
  std::normal_distribution<float> noise(0.f, 6.f / 255.f);
  for (float& v : noisy.rgb) v = std::fmin(1.f, std::fmax(0.f, v + noise(gen)));
  const std::string cleanPath = dir.file("clean.png"), noisyPath = dir.file("noisy.png");
  writePicture(clean, cleanPath, 16);
  writePicture(noisy, noisyPath, 16);

  const Picture a = process(cleanPath), b = process(noisyPath);
  ASSERT_EQ(a.w, clean.w);
  ASSERT_EQ(b.w, clean.w);
  ASSERT_EQ(b.h, clean.h);

  // Flat areas: where the clean photo's luma barely changes in a 7 x 7 window; edges: the
  // strongest gradients of the clean result.
  std::vector<char> flat(std::size_t(clean.w) * std::size_t(clean.h), 0);
  std::vector<double> edges;
  std::vector<std::pair<int, int>> edgeAt;
  for (int y = 4; y < clean.h - 4; ++y)
    for (int x = 4; x < clean.w - 4; ++x) {
      float lo = 1, hi = 0;
      for (int j = -3; j <= 3; ++j)
        for (int i = -3; i <= 3; ++i) {
          lo = std::fmin(lo, clean.luma(x + i, y + j));
          hi = std::fmax(hi, clean.luma(x + i, y + j));
        }
      flat[std::size_t(y) * std::size_t(clean.w) + std::size_t(x)] = hi - lo < 0.03f;
      if (gradient(a, x, y) > 0.25) edgeAt.emplace_back(x, y);
    }
  std::size_t flatCount = 0;
  for (char f : flat) flatCount += std::size_t(f);
  ASSERT_GT(flatCount, std::size_t(clean.w) * std::size_t(clean.h) / 20);
  ASSERT_GT(edgeAt.size(), 500u);

  const double noiseIn = residual(noisy, clean, flat), noiseOut = residual(b, a, flat);
  double edgeClean = 0, edgeNoisy = 0;
  for (const auto& [x, y] : edgeAt) {
    edgeClean += gradient(a, x, y);
    edgeNoisy += gradient(b, x, y);
  }
  std::printf("flat-area noise in %.4f, out %.4f; edge strength clean %.4f, noisy %.4f\n", noiseIn, noiseOut,
              edgeClean / double(edgeAt.size()), edgeNoisy / double(edgeAt.size()));
  // The presets mix in 39 % of the denoised luma and 63 % of the chroma; the contrast effects
  // after the denoise then raise what is left by about 1.7 (0.54 of the noise leaves the denoise).
  EXPECT_LT(noiseOut, 0.85 * noiseIn);
  EXPECT_GT(edgeNoisy, 0.9 * edgeClean);

  // Before (the noisy input) and after (the result), side by side at twice the size of a crop.
  const std::string shots = std::string(VEXEL_BINARY_DIR) + "/screenshots/denoise";
  std::filesystem::create_directories(shots);
  const int cw = 240, ch = 160, cx = clean.w - cw - 20, cy = 20;
  Picture pair;
  pair.w = 4 * cw + 8;
  pair.h = 2 * ch;
  pair.rgb.assign(std::size_t(pair.w) * std::size_t(pair.h) * 3, 1.f);
  for (int y = 0; y < pair.h; ++y)
    for (int x = 0; x < 2 * cw; ++x)
      for (int c = 0; c < 3; ++c) {
        const float before = noisy.at(cx + x / 2, cy + y / 2, c), after = b.at(cx + x / 2, cy + y / 2, c);
        pair.rgb[(std::size_t(y) * std::size_t(pair.w) + std::size_t(x)) * 3 + std::size_t(c)] = before;
        pair.rgb[(std::size_t(y) * std::size_t(pair.w) + std::size_t(x + 2 * cw + 8)) * 3 + std::size_t(c)] =
            std::fmin(1.f, std::fmax(0.f, after));
      }
  writePicture(pair, shots + "/before_after.png", 8);
  EXPECT_TRUE(std::filesystem::exists(shots + "/before_after.png"));
}

}  // namespace
