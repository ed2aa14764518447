// RAW files opened on the fast path: LibRaw unpacks, the engine develops.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <Magick++.h>

#include "DngWriter.h"
#include "RawColourCompare.h"
#include "engine/camera/DngFileInfo.h"
#include "engine/image/Image.h"
#include "engine/core/PreviewRenders.h"
#include "engine/raw/ImageReader.h"
#include "engine/raw/ImageSourceRaw.h"
#include "engine/raw/RawImage.h"
#include "engine/raw/RawImageData.h"
#include "support/TestData.h"

using namespace xkral;

namespace {

// The interface's open flags without the background detections.
constexpr uint32_t kDevelopFlags = kOpenFlagsInterface & ~uint32_t(kOpenAutoDetections);

ImageRGBPtr srgbOf(const ImageRGB& image) {
  auto out = ImageRGB::create(image.size(), kColourSpaceSRGB);
  image.convertTo(out);
  return out;
}

// A grey mosaic of w x h that brightens from left to right, from `from` to `from + span`.
void writeGreyRamp(const std::string& path, int w, int h, double from, double span) {
  rawtest::DngContent c;
  c.width = w;
  c.height = h;
  c.mosaic.resize(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      c.mosaic[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
          uint16_t((from + span * x / w) * c.neutral[(x & 1) + (y & 1)] * 60000.0);
  rawtest::writeDng(path, c);
}

struct ColourCase {
  const char* file;
  double maxMedianDeltaE;
  double maxHueDifference;
};

}  // namespace

TEST(RawDevelopment, ColoursMatchLibRawsOwnDevelopment) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  // Bounds: each file's figures today plus a small margin, so a wrong matrix, a swapped
  // channel or a lost white balance fails (checked below on the engine's own picture).
  const ColourCase cases[] = {
      // The engine's own development (camera profile of the DNG).
      {"raw/imageio_Blackmagic.dng", 2.6, 3.0},
      {"raw/photoprism_canon_eos_6d.dng", 2.4, 5.5},
      // Cameras without a profile: LibRaw's colour (its matrix, multipliers and levels), the
      // engine's default tone curve per channel on top of LibRaw's brightness. That curve lifts
      // the midtones by about a stop, so on a frame exposed into the highlights the colours
      // meet in its shoulder and pale: DC0008L is the overexposed frame of the chart that
      // DC0010S and DC0011M show at an ordinary exposure, and Image__1 and TEST150 are
      // bright interiors. Without the curve DC0008L lies at 2.1 and Image__1 at 2.4.
      {"raw/boostgil_RAW_CANON_D30_SRGB.CRW", 2.7, 6.0},
      {"raw/a2tools_DC0008L.KDC", 10.0, 9.5},
      {"raw/a2tools_DC0010S.KDC", 3.3, 3.5},
      {"raw/a2tools_DC0011M.KDC", 3.3, 3.5},
      {"raw/a2tools_GILLESCHR.QTK", 4.3, 5.0},
      {"raw/a2tools_Image__1.qtk", 5.6, 4.0},
      {"raw/a2tools_Image__3.qtk", 2.2, 2.8},
      {"raw/a2tools_QT150_10.QTK", 1.2, 3.2},
      {"raw/a2tools_TEST150.QTK", 4.7, 2.2},
      {"raw/a2tools_raw_Image_08.qtk", 4.8, 7.2},
  };
  testsupport::ScratchDir dir("rawcolour");
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = testsupport::testDataPath(c.file);
    const ImageRGBPtr reference = rawtest::librawReference(path, dir.path());
    ASSERT_TRUE(reference) << "dcraw_emu (libraw-bin) is needed";
    auto source = std::make_shared<ImageSourceRaw>(path, kDevelopFlags, nullptr);
    ASSERT_EQ(source->imageStage() == kStageFailed, false);
    const ImageRGBPtr full = source->getFullImage();
    ASSERT_TRUE(full);
    EXPECT_EQ(source->status(), kImageOk);
    const ImageRGBPtr engine = srgbOf(*full);
    const auto figures = rawtest::compareColours(*engine, *reference, 96);
    std::printf("%-40s %dx%d ref %dx%d  median dE2000 %.2f  hue %.1f deg over %d cells\n", c.file, engine->width,
                engine->height, reference->width, reference->height, figures.medianDeltaE, figures.meanHueDifference,
                figures.saturatedCells);
    EXPECT_LE(figures.medianDeltaE, c.maxMedianDeltaE);
    EXPECT_LE(figures.meanHueDifference, c.maxHueDifference);
    // The bounds are tight enough to see a swapped channel or a lost white balance.
    auto swapped = ImageRGB::copyOf(*engine);
    auto unbalanced = ImageRGB::copyOf(*engine);
    for (int64_t i = 0; i < swapped->pixelCount(); ++i) {
      std::swap(swapped->data[i].r, swapped->data[i].b);
      unbalanced->data[i].r *= 1.3f;
      unbalanced->data[i].b *= 0.75f;
    }
    const auto swappedFigures = rawtest::compareColours(*swapped, *reference, 96);
    const auto unbalancedFigures = rawtest::compareColours(*unbalanced, *reference, 96);
    EXPECT_TRUE(swappedFigures.medianDeltaE > c.maxMedianDeltaE || swappedFigures.meanHueDifference > c.maxHueDifference)
        << swappedFigures.medianDeltaE << " " << swappedFigures.meanHueDifference;
    EXPECT_TRUE(unbalancedFigures.medianDeltaE > c.maxMedianDeltaE ||
                unbalancedFigures.meanHueDifference > c.maxHueDifference)
        << unbalancedFigures.medianDeltaE << " " << unbalancedFigures.meanHueDifference;
  }
}

// A photo's sensor data under a Bayer and under an X-Trans filter pattern (6 x 6, which LibRaw
// reads from the DNG as Fujifilm's): the engine demosaics each itself, with the colours
// LibRaw's own development gives, within the bounds of the DNG files above.
TEST(RawDevelopment, BayerAndXTransMosaicsOfAPhotoDevelopAsLibRawDoes) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  Magick::InitializeMagick(nullptr);
  Magick::Image photo(testsupport::testDataPath("nofaces/imageio_kodim03.png"));
  // 510 rows: a height of 6n + 2 would give the X-Trans pattern turned a quarter the layout
  // it had, and hide a pattern that did not turn.
  const int w = int(photo.columns()), h = std::min(int(photo.rows()), 510);
  std::vector<float> rgb(std::size_t(w) * std::size_t(h) * 3);
  photo.write(0, 0, std::size_t(w), std::size_t(h), "RGB", Magick::FloatPixel, rgb.data());
  testsupport::ScratchDir dir("rawpatterns");
  const struct {
    const char* name;
    int side;
    std::vector<uint8_t> pattern;
    bool xtrans;
    int orientation = 1;
  } cases[] = {{"Bayer", 2, {0, 1, 1, 2}, false},
               {"X-Trans", 6, rawtest::xtransPattern(), true},
               {"X-Trans turned", 6, rawtest::xtransPattern(), true, 6}};  // the pattern turns too
  rawtest::ColourFigures bayer;
  ImageRGBPtr upright;  // the X-Trans development the right way up
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    rawtest::DngContent c;
    c.cfaSide = k.side;
    c.cfaPattern = k.pattern;
    rawtest::mosaicOf(rgb, w, h, c);
    c.orientation = k.orientation;
    const std::string path = dir.file(std::string(k.xtrans ? "xtrans" : "bayer") + std::to_string(k.orientation) + ".dng");
    rawtest::writeDng(path, c);
    {
      RawImageLibRaw raw(nullptr);
      raw.open(path, false, true);
      EXPECT_EQ(dynamic_cast<const RawImageDataCFAXTrans*>(raw.raster.get()) != nullptr, k.xtrans);
      EXPECT_EQ(dynamic_cast<const RawImageDataCFABayer*>(raw.raster.get()) != nullptr, !k.xtrans);
    }
    auto source = std::make_shared<ImageSourceRaw>(path, kDevelopFlags, nullptr);
    const ImageRGBPtr full = source->getFullImage();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width, k.orientation == 6 ? h : w);
    EXPECT_EQ(full->height, k.orientation == 6 ? w : h);
    if (k.orientation == 6) {
      // The file turned a quarter clockwise: the same picture turned, its pattern with it.
      double sum = 0;
      for (int32_t y = 0; y < full->height; ++y)
        for (int32_t x = 0; x < full->width; ++x) {
          const PixelRGB<float>& a = full->at(x, y);
          const PixelRGB<float>& b = upright->at(y, h - 1 - x);
          sum += std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
        }
      EXPECT_LT(sum / (3.0 * double(full->pixelCount())), 0.01);
      continue;
    }
    if (k.xtrans) upright = full;
    const ImageRGBPtr reference = rawtest::librawReference(path, dir.path());
    ASSERT_TRUE(reference) << "dcraw_emu (libraw-bin) is needed";
    const auto figures = rawtest::compareColours(*srgbOf(*full), *reference, 96);
    std::printf("%-8s median dE2000 %.2f  hue %.1f deg over %d cells\n", k.name, figures.medianDeltaE,
                figures.meanHueDifference, figures.saturatedCells);
    // The bounds the two DNG files above meet, tight enough to see swapped channels.
    constexpr double kMedianDeltaE = 2.6, kHueDifference = 5.5;
    EXPECT_LE(figures.medianDeltaE, kMedianDeltaE);
    EXPECT_LE(figures.meanHueDifference, kHueDifference);
    EXPECT_GT(figures.saturatedCells, 100);
    auto swapped = srgbOf(*full);
    for (int64_t i = 0; i < swapped->pixelCount(); ++i) std::swap(swapped->data[i].r, swapped->data[i].b);
    const auto wrong = rawtest::compareColours(*swapped, *reference, 96);
    EXPECT_TRUE(wrong.medianDeltaE > kMedianDeltaE && wrong.meanHueDifference > kHueDifference);
    if (!k.xtrans) {
      bayer = figures;
      continue;
    }
    // And the X-Trans development is about as close to LibRaw's as the Bayer one of the photo.
    EXPECT_LE(figures.medianDeltaE, bayer.medianDeltaE + 0.3);
    EXPECT_LE(figures.meanHueDifference, bayer.meanHueDifference + 1.5);
  }
}

TEST(RawDevelopment, EveryDecodableFileOpensOnTheFastPathReducedFirstThenComplete) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const struct {
    const char* file;
    bool reducedFirst;  // wide enough for a reduced pass
    int embeddedWidth = 0;  // the first picture is the embedded preview of this width
  } cases[] = {
      {"raw/imageio_Blackmagic.dng", true},        {"raw/boostgil_RAW_CANON_D30_SRGB.CRW", true, 1440},
      {"raw/photoprism_canon_eos_6d.dng", false},  {"raw/imageio_Nikon_uncompressed.nef", false},
      {"raw/a2tools_DC0008L.KDC", false},          {"raw/a2tools_DC0010S.KDC", false},
      {"raw/a2tools_DC0011M.KDC", false},          {"raw/a2tools_GILLESCHR.QTK", false},
      {"raw/a2tools_Image__1.qtk", false},         {"raw/a2tools_Image__3.qtk", false},
      {"raw/a2tools_QT150_10.QTK", false},         {"raw/a2tools_TEST150.QTK", false},
      {"raw/a2tools_raw_Image_08.qtk", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const OpenResult opened = ImageReader::instance().read(testsupport::testDataPath(c.file), kNativeSize,
                                                           kOpenFlagsInterface, std::make_shared<bool>(false));
    ASSERT_EQ(opened.status, kImageOk);
    ASSERT_TRUE(opened.image);
    auto source = std::dynamic_pointer_cast<ImageSourceRaw>(opened.image->source());
    ASSERT_TRUE(source) << "not on the fast path";
    const ImageRGBPtr first = source->getImage();
    ASSERT_TRUE(first);
    if (c.reducedFirst) {
      // The open returns with the reduced development unless the full one already ended.
      EXPECT_TRUE(first->stage == kStageReduced || first->stage == kStageComplete);
      if (first->stage == kStageReduced) {
        // The camera's own preview where it has one big enough (the CRW), else half size.
        EXPECT_EQ(first->width, c.embeddedWidth > 0 ? c.embeddedWidth : opened.image->width() / 2);
      }
    }
    const ImageRGBPtr full = source->getFullImage();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->stage, kStageComplete);
    EXPECT_EQ(full->width, opened.image->width());
    EXPECT_EQ(full->height, opened.image->height());
    EXPECT_EQ(full->colourSpace, kColourSpaceWorking);
    double mean = 0;
    for (int64_t i = 0; i < full->pixelCount(); i += 101) mean += full->data[i].g;
    mean /= double(full->pixelCount() / 101 + 1);
    EXPECT_GT(mean, 0.05);
    EXPECT_LT(mean, 0.95);
  }
}

TEST(RawDevelopment, FilesWithoutUsableSensorDataFailClearly) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  for (const char* folder : {"raw_metadata_only", "raw_truncated"}) {
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::testDataPath(folder))) {
      const std::string path = entry.path().string();
      SCOPED_TRACE(path);
      ImagePtr fast;
      EXPECT_NE(createRawImageSource(path, fast, kOpenFlagsInterface, nullptr), kImageOk);
      EXPECT_FALSE(fast);
      // Nor does the ordinary decoder make a picture of what is left.
      const OpenResult opened = ImageReader::instance().read(path, kNativeSize, kOpenFlagsInterface, nullptr);
      EXPECT_NE(opened.status, kImageOk);
      EXPECT_FALSE(opened.image);
    }
  }
}

TEST(RawDevelopment, EmbeddedPreviewFitsTheFirstStageByWidthAndAspect) {
  const struct {
    _Size_int preview, picture;
    bool fits;
  } cases[] = {
      {{1620, 1080}, {6000, 4000}, true},   // screen-wide, same aspect
      {{1440, 960}, {2176, 1448}, true},    // at least half the picture's width
      {{1088, 724}, {2176, 1448}, true},    // half of it, just
      {{1080, 720}, {2176, 1448}, false},   // a little less
      {{1024, 683}, {6000, 4000}, false},   // neither
      {{1620, 1080}, {6000, 3000}, false},  // frames another aspect
      {{1620, 1100}, {6000, 4000}, true},   // within the tolerance of a camera's framing
      {{0, 0}, {6000, 4000}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.preview.width << "x" << c.preview.height << " of " << c.picture.width
                                      << "x" << c.picture.height);
    EXPECT_EQ(ImageSourceRaw::embeddedPreviewFits(c.preview, c.picture), c.fits);
  }
}

// A full-size rectangle in pixels of the first picture: positions truncated, sides rounded.
TEST(RawDevelopment, RectanglesScaleIntoTheHeldPicture) {
  const struct {
    _Rect_int rect;
    _Size_int held, full;
    _Rect_int expected;
  } cases[] = {
      {{10, 10, 100, 50}, {1000, 500}, {2000, 1000}, {5, 5, 50, 25}},
      {{3, 3, 3, 3}, {1000, 500}, {2000, 1000}, {1, 1, 2, 2}},        // 1.5 rounds up, 1.5 truncates
      {{0, 0, 2000, 1336}, {1200, 802}, {2000, 1336}, {0, 0, 1200, 802}},  // 801.6 is 802, not 801
      {{0, 0, 0, 0}, {1000, 500}, {2000, 1000}, {0, 0, 0, 0}},        // the whole image
      {{7, 9, 11, 13}, {2000, 1000}, {2000, 1000}, {7, 9, 11, 13}},   // the same size
  };
  for (const auto& c : cases) {
    const _Rect_int got = ImageSourceRaw::scaledRect(c.rect, c.held, c.full);
    EXPECT_TRUE(sameRect(got, c.expected)) << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height
                                           << " gives " << got.x << "," << got.y << " " << got.width << "x" << got.height;
  }
}

TEST(RawDevelopment, FirstStageIsTheEmbeddedPreviewWhenItFitsElseBinnedSensorData) {
  testsupport::ScratchDir dir("rawstage2");
  Magick::InitializeMagick(nullptr);
  // Grey sensor data, darker on the left; the camera's preview is plain red, so the first
  // picture tells its origin.
  rawtest::DngContent c;
  c.width = 2000;
  c.height = 1336;
  c.mosaic.resize(std::size_t(c.width) * c.height);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      c.mosaic[std::size_t(y) * c.width + x] =
          uint16_t((0.1 + 0.3 * x / c.width) * c.neutral[(x & 1) + (y & 1)] * 60000.0);
  const struct {
    int previewWidth, previewHeight;
    bool embeddedFirst;
  } cases[] = {{1200, 802, true}, {1200, 600, false}, {400, 267, false}, {0, 0, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.previewWidth << "x" << k.previewHeight);
    c.previewJpeg.clear();
    if (k.previewWidth > 0) {
      Magick::Image red(Magick::Geometry(std::size_t(k.previewWidth), std::size_t(k.previewHeight)), "red");
      red.magick("JPEG");
      Magick::Blob blob;
      red.write(&blob);
      c.previewJpeg.assign(static_cast<const char*>(blob.data()), blob.length());
    }
    c.previewWidth = k.previewWidth;
    c.previewHeight = k.previewHeight;
    const std::string path = dir.file("staged.dng");
    rawtest::writeDng(path, c);
    auto source = std::make_shared<ImageSourceRaw>(path, kOpenFlagsInterface, nullptr);
    // The picture's size is known with its first stage, however early that comes.
    EXPECT_EQ(source->size().width, c.width);
    EXPECT_EQ(source->size().height, c.height);
    const ImageRGBPtr first = source->getImage();
    ASSERT_TRUE(first);
    source->metadataWhenReady();
    const int32_t stageBefore = source->imageStage();
    const ImageMetadataPtr record = source->metadata();
    if (first->stage == kStageReduced) {
      EXPECT_EQ(first->width, k.embeddedFirst ? k.previewWidth : c.width / 2);
      const PixelRGB<float> centre = srgbOf(*first)->at(first->width / 2, first->height / 2);
      EXPECT_EQ(centre.r > 2 * centre.g, k.embeddedFirst) << centre.r << " " << centre.g << " " << centre.b;
    }
    // The camera's rendering has the geometry the distortion estimate aims for: while it is
    // the picture, lens correction is not given the estimate (nor waits for it).
    if (k.embeddedFirst && stageBefore == kStageReduced && source->imageStage() == kStageReduced) {
      EXPECT_FALSE(record && record->autoDistortion);
    }
    const ImageRGBPtr full = source->getFullImage();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->stage, kStageComplete);
    EXPECT_EQ(full->width, c.width);
    ASSERT_TRUE(source->metadata());
    EXPECT_EQ(bool(source->metadata()->autoDistortion), k.previewWidth > 0);
    // The complete picture is the sensor's grey, whatever came first.
    const ImageRGBPtr complete = srgbOf(*full);
    const PixelRGB<float> centre = complete->at(full->width / 2, full->height / 2);
    EXPECT_NEAR(centre.r, centre.g, 0.03);
    if (first->stage == kStageReduced && !k.embeddedFirst) {
      // A development of the sensor data comes first: the same tones, the same way round.
      const ImageRGBPtr reduced = srgbOf(*first);
      for (const double at : {0.1, 0.5, 0.9}) {
        const PixelRGB<float> a = reduced->at(int32_t(at * reduced->width), reduced->height / 2);
        const PixelRGB<float> b = complete->at(int32_t(at * complete->width), complete->height / 2);
        EXPECT_NEAR(a.r, b.r, 0.03) << at;
        EXPECT_NEAR(a.g, b.g, 0.03) << at;
        EXPECT_NEAR(a.b, b.b, 0.03) << at;
      }
    }
  }
}

// A complete development that fails after the first picture was shown leaves the photo to
// the ordinary reader, as an open that fails at once does: the photo can still be exported.
TEST(RawDevelopment, AFailedCompleteDevelopmentFallsBackToTheOrdinaryReader) {
  testsupport::ScratchDir dir("rawfallback");
  const int w = 2000, h = 1336;
  const std::string path = dir.file("fails.dng");
  writeGreyRamp(path, w, h, 0.2, 0.4);
  ImageSourceRaw::setCompleteDevelopmentFailsForTesting(true);
  const OpenResult opened = ImageReader::instance().read(path, kNativeSize, kOpenFlagsInterface, nullptr);
  ASSERT_TRUE(opened.image);
  const auto* source = dynamic_cast<const ImageSourceRaw*>(opened.image->source().get());
  ASSERT_NE(source, nullptr) << "opened on the fast path, with a first picture";
  const ImageRGBPtr full = opened.image->getImage(kNativeSize, kWholeImage);
  ImageSourceRaw::setCompleteDevelopmentFailsForTesting(false);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->stage, kStageComplete);
  EXPECT_EQ(source->status(), kImageOk);
  EXPECT_EQ(full->width, w);
  EXPECT_EQ(full->height, h);
  // The sensor's picture: grey, brighter to the right.
  const ImageRGBPtr srgb = srgbOf(*full);
  const PixelRGB<float> left = srgb->at(full->width / 10, full->height / 2), right = srgb->at(9 * full->width / 10, full->height / 2);
  EXPECT_NEAR(left.r, left.g, 0.05);
  EXPECT_NEAR(right.b, right.g, 0.05);
  EXPECT_GT(right.g, left.g + 0.1);
}

TEST(RawDevelopment, CloseDuringTheCompleteDevelopmentStopsItPromptly) {
  testsupport::ScratchDir dir("rawclose");
  // A noisy mosaic large enough that the complete development (noise reduction included)
  // takes far longer than any one of its steps.
  rawtest::DngContent c;
  c.width = 3000;
  c.height = 2000;
  c.mosaic.resize(std::size_t(c.width) * c.height);
  uint32_t seed = 12345;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const double level = 0.2 + 0.3 * double(x) / c.width + 0.05 * double(seed >> 24) / 255.0;
      c.mosaic[std::size_t(y) * c.width + x] = uint16_t(level * c.neutral[(x & 1) + (y & 1)] * 60000.0);
    }
  const std::string path = dir.file("close.dng");
  rawtest::writeDng(path, c);
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };

  const auto start = Clock::now();
  double complete = 0;
  {
    ImageSourceRaw whole(path, kOpenFlagsInterface, nullptr);
    ASSERT_TRUE(whole.getFullImage());
    complete = seconds(Clock::now() - start);
  }
  auto source = std::make_unique<ImageSourceRaw>(path, kOpenFlagsInterface, nullptr);
  const ImageRGBPtr first = source->getImage();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->stage, kStageReduced);
  const auto closing = Clock::now();
  source.reset();
  const double close = seconds(Clock::now() - closing);
  // Waiting for the development would take most of `complete`.
  EXPECT_LT(close, 0.25 * complete) << "close " << close << " s, complete development " << complete << " s";
}

TEST(RawDevelopment, APreviewRenderUnderWayDoesNotHoldBackTheCompletePictureAskedFor) {
  testsupport::ScratchDir dir("rawyield");
  const std::string path = dir.file("yield.dng");
  writeGreyRamp(path, 1800, 1200, 0.2, 0.5);
  // The complete development waits while previews render, but not for one who needs it.
  const PreviewRender rendering;
  ImageSourceRaw source(path, kOpenFlagsInterface, nullptr);
  const ImageRGBPtr first = source.getImage();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->stage, kStageReduced);
  const ImageRGBPtr full = source.getFullImage();
  ASSERT_TRUE(full);
  EXPECT_EQ(full->stage, kStageComplete);
  EXPECT_EQ(source.status(), kImageOk);
}

namespace {

// Runs what on a thread of its own; false when it had not returned after ceiling (it is then
// left behind: what it waits for never comes).
template <class F>
bool returnsWithin(std::chrono::seconds ceiling, F what) {
  auto returned = std::make_shared<std::promise<void>>();
  std::future<void> end = returned->get_future();
  std::thread([returned, what]() mutable {
    what();
    returned->set_value();
  }).detach();
  return end.wait_for(ceiling) == std::future_status::ready;
}

}  // namespace

// The end of a failed development copies pictures (the ordinary reader's decode, the first
// picture marked failed): without memory for them the end is still told, and every wait ends.
TEST(RawDevelopment, AnEndWithoutMemoryForItsCopiesStillEndsEveryWait) {
  testsupport::ScratchDir dir("rawendcopies");
  const std::string path = dir.file("fails.dng");
  writeGreyRamp(path, 2000, 1336, 0.2, 0.4);
  ImageSourceRaw::setCompleteDevelopmentFailsForTesting(true);
  ImageSourceRaw::setEndCopiesFailForTesting(true);
  auto source = std::make_shared<ImageSourceRaw>(path, kOpenFlagsInterface, nullptr);
  auto full = std::make_shared<ImageRGBPtr>();
  const bool ended = returnsWithin(std::chrono::seconds(120), [source, full] { *full = source->getFullImage(); });
  ImageSourceRaw::setCompleteDevelopmentFailsForTesting(false);
  ImageSourceRaw::setEndCopiesFailForTesting(false);
  ASSERT_TRUE(ended) << "the wait for the complete picture did not end";
  EXPECT_FALSE(*full);
  EXPECT_EQ(source->status(), kImageError);
  // What is held (if anything) is never taken for a picture still to complete.
  EXPECT_EQ(source->imageStage(), kStageFailed);
}

// The lossy DNG of a Canon 6D with its opcode list claiming 2^32 opcodes: LibRaw would read on
// for as many. The open refuses it within the ceiling; the sound file still opens.
TEST(RawDevelopment, AnOpcodeListClaimingMoreThanItHoldsIsRefusedAtOnce) {
  if (!testsupport::haveTestData()) GTEST_SKIP() << "no outside test data";
  const std::string original = testsupport::testDataPath("raw/photoprism_canon_eos_6d.dng");
  std::vector<char> bytes;
  {
    std::ifstream in(original, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), 1000u);
  // OpcodeList2 (51009) of the raw directory (NewSubFileType 0) under IFD 0's SubIFDs.
  const tiff::MemorySource memory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const tiff::Reader reader(memory);
  const DngFileInfo info = parseDngFileInfo(reader);
  ASSERT_TRUE(info.main);
  const tiff::Entry* list = info.main->find(51009);
  ASSERT_NE(list, nullptr);
  const std::size_t at = std::size_t(list->valueOffset);
  ASSERT_LT(at + 4, bytes.size());
  ASSERT_EQ(std::string(bytes.data() + at, 4), std::string("\0\0\0\3", 4)) << "three opcodes in the sound file";
  testsupport::ScratchDir dir("rawopcodes");
  const std::string damaged = dir.file("opcodes.dng");
  for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = char(0xFF);
  {
    std::ofstream out(damaged, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  EXPECT_TRUE(dngOpcodeListsFit(original));
  EXPECT_FALSE(dngOpcodeListsFit(damaged));

  // The fast path's open (the ordinary reader's LibRaw decode takes the same check there).
  auto status = std::make_shared<int32_t>(kImageOk);
  ASSERT_TRUE(returnsWithin(std::chrono::seconds(60), [damaged, status] {
    const ImageSourceRaw source(damaged, kOpenFlagsInterface, nullptr);
    *status = source.status();
  })) << "the open did not return";
  EXPECT_NE(*status, kImageOk);
  const OpenResult sound = ImageReader::instance().read(original, kNativeSize, kOpenFlagsInterface, nullptr);
  ASSERT_EQ(sound.status, kImageOk);
  ASSERT_TRUE(sound.image);
  EXPECT_TRUE(sound.image->getImage(kNativeSize, kWholeImage));
}

namespace {

std::mutex searchedMutex;
std::vector<int32_t> searchedWidths;

FaceList widthRecordingDetector(const ImageRGBPtr& image) {
  std::lock_guard<std::mutex> lock(searchedMutex);
  searchedWidths.push_back(image ? image->width : 0);
  return {};
}

}  // namespace

// Faces looked for on the first picture (the camera's 1440-px rendering here) are looked for
// again on the complete development, at its full size as an ordinary photo's are: a group's
// small faces would be lost at the first picture's width.
TEST(RawDevelopment, TheCompletePictureHasItsFacesLookedForAtFullSize) {
  testsupport::ScratchDir dir("rawfacesize");
  Magick::InitializeMagick(nullptr);
  rawtest::DngContent c;
  c.width = 3000;
  c.height = 2000;
  c.mosaic.assign(std::size_t(c.width) * std::size_t(c.height), uint16_t(24000));
  Magick::Image preview(Magick::Geometry(1440, 960), "grey");
  preview.magick("JPEG");
  Magick::Blob blob;
  preview.write(&blob);
  c.previewJpeg.assign(static_cast<const char*>(blob.data()), blob.length());
  c.previewWidth = 1440;
  c.previewHeight = 960;
  const std::string path = dir.file("group.dng");
  rawtest::writeDng(path, c);
  const FaceLandmarkDetector installed = faceLandmarkDetector();
  setFaceLandmarkDetector(&widthRecordingDetector);
  {
    std::lock_guard<std::mutex> lock(searchedMutex);
    searchedWidths.clear();
  }
  auto source = std::make_shared<ImageSourceRaw>(path, kOpenFlagsInterface, nullptr);
  FaceLandmarkResult first;
  {
    // A preview renders: the complete development waits, the faces are looked for on what is held.
    const PreviewRender rendering;
    first = source->faceLandmarks();
  }
  ASSERT_TRUE(source->getFullImage());
  const FaceLandmarkResult complete = source->faceLandmarks();
  setFaceLandmarkDetector(installed);
  std::printf("faces looked for at %d px first, then at %d px\n", first.imageSize.width, complete.imageSize.width);
  EXPECT_EQ(complete.imageSize.width, c.width);
  EXPECT_EQ(complete.imageSize.height, c.height);
  std::lock_guard<std::mutex> lock(searchedMutex);
  ASSERT_FALSE(searchedWidths.empty());
  EXPECT_EQ(searchedWidths.back(), c.width);
}

namespace {

double threadProcessorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

// The close of a photo whose development has ended gives its complete picture back on another
// thread: the closing thread spends a small share of the processor time that freeing a picture
// of that size takes it. The picture is given back all the same.
TEST(RawDevelopment, TheCloseLeavesTheFreeOfTheCompletePictureToAnotherThread) {
  testsupport::ScratchDir dir("rawclosefree");
  const std::string path = dir.file("free.dng");
  writeGreyRamp(path, 6000, 4000, 0.2, 0.5);
  // What freeing such a picture takes this thread: the median of five, for the pages' state
  // varies from one picture to the next.
  std::vector<double> frees;
  for (int i = 0; i < 5; ++i) {
    ImageRGBPtr same = ImageRGB::create(_Size_int{6000, 4000}, PixelRGB<float>{0.5f, 0.5f, 0.5f}, kColourSpaceWorking);
    const double before = threadProcessorSeconds();
    same.reset();
    frees.push_back(threadProcessorSeconds() - before);
  }
  std::sort(frees.begin(), frees.end());
  const double reference = frees[2];
  auto source = std::make_unique<ImageSourceRaw>(path, kOpenFlagsInterface, nullptr);
  ASSERT_TRUE(source->getFullImage());
  const std::weak_ptr<ImageRGB> picture = source->getImage();
  ASSERT_FALSE(picture.expired());
  // The decode's thread has ended: only the source holds the picture.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (ImageSourceRaw::developmentsUnderWay() > 0 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(ImageSourceRaw::developmentsUnderWay(), 0) << "the decode never ended";
  const double before = threadProcessorSeconds();
  source.reset();
  const double close = threadProcessorSeconds() - before;
  std::printf("close %.4f s of processor time, freeing such a picture %.4f s\n", close, reference);
#if !defined(__SANITIZE_ADDRESS__)
  // A close that frees the picture itself spends at least what one free costs; a loaded
  // machine can stretch both, so the bound is the whole free, not a fraction of it.
  // (The sanitizer's heap keeps freed blocks for a while: no free costs what it costs here.)
  EXPECT_LT(close, reference) << "the close freed the picture on its own thread";
#endif
  while (!picture.expired() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(picture.expired()) << "the picture was never freed";
}
