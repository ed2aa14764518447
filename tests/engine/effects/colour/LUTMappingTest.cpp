// LUT mapping: the six installed styles, an identity table, Amount, Contrast and Saturation,
// missing, short and damaged files, loading once per path, and clones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "engine/image/ColourManagement.h"
#include "tests/engine/effects/colour/ColourTestSupport.h"

namespace {

using namespace colourtest;
using effecttest::makeFlat;
using effecttest::makeNoise;
using effecttest::makePicture;

constexpr int kSide = 32;
constexpr std::size_t kTableBytes = std::size_t(kSide) * kSide * kSide * 12;
// An identity table reproduces a colour up to the working-space grid's interpolation of the
// colour transforms' round trip.
constexpr float kIdentityTolerance = 6e-3f;
// On the edge of the sRGB gamut some grid points around a colour lie outside it and are
// clamped before the lookup, which pulls the interpolated colour inwards.
constexpr float kGamutEdgeTolerance = 1.5e-2f;
// Six styles differ from each other by at least this mean channel difference.
constexpr double kDistinctStyles = 0.01;

using TableFunction = PixelRGB<float> (*)(float r, float g, float b);

PixelRGB<float> identity(float r, float g, float b) { return {r, g, b}; }
PixelRGB<float> inverted(float r, float g, float b) { return {1.f - r, 1.f - g, 1.f - b}; }

void putFloat(std::vector<std::uint8_t>& bytes, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(bits >> (8 * i)));
}

std::vector<std::uint8_t> tableBytes(TableFunction f) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kTableBytes);
  for (int r = 0; r < kSide; ++r)
    for (int g = 0; g < kSide; ++g)
      for (int b = 0; b < kSide; ++b) {
        const PixelRGB<float> o = f(r / 31.f, g / 31.f, b / 31.f);
        putFloat(bytes, o.r);
        putFloat(bytes, o.g);
        putFloat(bytes, o.b);
      }
  return bytes;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string installedStyle(int style) { return std::string(LUMARIS_PROGRAM_DIR) + "/data/" + std::to_string(style) + ".dat"; }

xkral::EffectPtr lutEffect(const std::string& path, float amount = 100.f, float contrast = 0.f, float saturation = 0.f) {
  auto e = make("KRALLUTMappingEffect");
  e->setParameterPayload("Texture", path);
  e->setParameterValue("Amount", amount);
  e->setParameterValue("Contrast", contrast);
  e->setParameterValue("Saturation", saturation);
  return e;
}

// Colours that sRGB can show, in the working space: a grey ramp and noise inside the sRGB
// cube, or the ramps of the three sRGB primaries, which lie on its edge.
ImageRGBPtr srgbGamutPicture(bool primaries = false) {
  auto srgb = makeNoise(48, 24, 0.08f, 0.92f, 21);
  for (int x = 0; x < 48; ++x) {
    const float v = x / 47.f;
    srgb->at(x, 0) = {v, v, v};
    if (primaries) {
      for (int y = 1; y < 24; ++y) srgb->at(x, y) = y % 3 == 0 ? PixelRGB<float>{v, 0.f, 0.f}
                                                   : y % 3 == 1 ? PixelRGB<float>{0.f, v, 0.f}
                                                                : PixelRGB<float>{0.f, 0.f, v};
    }
  }
  auto working = ImageRGB::create(srgb->size(), xkral::kColourSpaceWorking);
  EXPECT_TRUE(xkral::convertColorSpace(&srgb->data[0].r, &working->data[0].r, xkral::kColourSpaceSRGB,
                                       xkral::kColourSpaceWorking, srgb->size()));
  return working;
}

class LUTMapping : public ::testing::Test {
protected:
  testsupport::ScratchDir dir{"lut"};
  std::string table(const std::string& name, TableFunction f) {
    const std::string path = dir.file(name);
    writeBytes(path, tableBytes(f));
    return path;
  }
};

TEST_F(LUTMapping, SixInstalledStylesArePairwiseDistinct) {
  auto picture = srgbGamutPicture();
  std::vector<ImageRGBPtr> looks;
  for (int style = 0; style < 6; ++style) {
    const std::string path = installedStyle(style);
    ASSERT_EQ(std::filesystem::file_size(path), kTableBytes) << path;
    auto e = lutEffect(path);
    auto out = render(*e, picture);
    ASSERT_TRUE(out);
    EXPECT_GT(meanDifference(*out, *picture), kDistinctStyles) << "style " << style << " changes little";
    looks.push_back(out);
  }
  for (int a = 0; a < 6; ++a)
    for (int b = a + 1; b < 6; ++b)
      EXPECT_GT(meanDifference(*looks[a], *looks[b]), kDistinctStyles) << "styles " << a << " and " << b;
  // The monochrome style keeps only lightness: two hues of one sRGB lightness end alike.
  auto hues = makePicture(2, 1, [](int32_t x, int32_t) {
    return x == 0 ? PixelRGB<float>{0.9f, 0.35f, 0.3f} : PixelRGB<float>{0.3f, 0.5085f, 0.5f};
  });
  auto huesWorking = ImageRGB::create(hues->size(), xkral::kColourSpaceWorking);
  ASSERT_TRUE(xkral::convertColorSpace(&hues->data[0].r, &huesWorking->data[0].r, xkral::kColourSpaceSRGB,
                                       xkral::kColourSpaceWorking, hues->size()));
  auto sepia = render(*lutEffect(installedStyle(5)), huesWorking);
  ASSERT_TRUE(sepia);
  EXPECT_NEAR(sepia->data[0].r, sepia->data[1].r, 0.02f);
  EXPECT_NEAR(sepia->data[0].g, sepia->data[1].g, 0.02f);
  EXPECT_NEAR(sepia->data[0].b, sepia->data[1].b, 0.02f);
}

TEST_F(LUTMapping, IdentityTableReproducesThePicture) {
  const std::string path = table("identity.dat", identity);
  auto picture = srgbGamutPicture();
  auto out = render(*lutEffect(path), picture);
  ASSERT_TRUE(out);
  EXPECT_LE(maxDifference(*out, *picture), kIdentityTolerance);
  auto edge = srgbGamutPicture(true);
  auto edgeOut = render(*lutEffect(path), edge);
  ASSERT_TRUE(edgeOut);
  EXPECT_LE(maxDifference(*edgeOut, *edge), kGamutEdgeTolerance);

  // Outside sRGB's gamut the colour comes back as sRGB can show it.
  auto wide = makeNoise(32, 16, 0.f, 1.f, 4);
  auto viaSrgb = ImageRGB::create(wide->size(), xkral::kColourSpaceSRGB);
  auto expected = ImageRGB::create(wide->size(), xkral::kColourSpaceWorking);
  const auto working = xkral::builtinProfileForColorSpace(xkral::kColourSpaceWorking);
  const auto srgb = xkral::builtinProfileForColorSpace(xkral::kColourSpaceSRGB);
  ASSERT_TRUE(xkral::convertWithIccProfiles(&wide->data[0].r, &viaSrgb->data[0].r, working.data, working.size,
                                            srgb.data, srgb.size, wide->size()));
  viaSrgb->clamp01();
  ASSERT_TRUE(xkral::convertWithIccProfiles(&viaSrgb->data[0].r, &expected->data[0].r, srgb.data, srgb.size,
                                            working.data, working.size, wide->size()));
  auto wideOut = render(*lutEffect(path), wide);
  ASSERT_TRUE(wideOut);
  EXPECT_LE(maxDifference(*wideOut, *expected), 2.f * kIdentityTolerance);
}

TEST_F(LUTMapping, AmountContrastAndSaturation) {
  const std::string id = table("identity.dat", identity);
  const std::string inv = table("inverted.dat", inverted);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::string path;
    float amount, contrast, saturation;
    PixelRGB<float> in, expected;
    float tolerance;
  };
  const Case cases[] = {
      {"Amount 0 keeps in-range values", inv, 0.f, 100.f, 100.f, {0.2f, 0.5f, 0.7f}, {0.2f, 0.5f, 0.7f}, 0.f},
      {"Amount 0 keeps values outside 0..1", inv, 0.f, 0.f, 0.f, {1.5f, -0.25f, 3.f}, {1.5f, -0.25f, 3.f}, 0.f},
      {"excess over 1 is carried", id, 100.f, 0.f, 0.f, {1.4f, 1.4f, 1.4f}, {1.4f, 1.4f, 1.4f}, kIdentityTolerance},
      {"an inverted table inverts a grey", inv, 100.f, 0.f, 0.f, {0.25f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f},
       kIdentityTolerance},
      {"half the amount goes half the way", inv, 50.f, 0.f, 0.f, {0.25f, 0.25f, 0.25f}, {0.5f, 0.5f, 0.5f},
       kIdentityTolerance},
      {"Contrast 100 takes 0.9 to 1", id, 100.f, 100.f, 0.f, {0.9f, 0.9f, 0.9f}, {1.f, 1.f, 1.f}, kIdentityTolerance},
      {"Contrast -100 takes 0.9 to 0.78", id, 100.f, -100.f, 0.f, {0.9f, 0.9f, 0.9f}, {0.78f, 0.78f, 0.78f},
       kIdentityTolerance},
      {"Saturation -100 gives the luma grey", id, 100.f, 0.f, -100.f, {0.2f, 0.5f, 0.7f},
       {0.2989f * 0.2f + 0.587f * 0.5f + 0.114f * 0.7f, 0.2989f * 0.2f + 0.587f * 0.5f + 0.114f * 0.7f,
        0.2989f * 0.2f + 0.587f * 0.5f + 0.114f * 0.7f},
       kIdentityTolerance},
      {"a NaN channel counts as 0", inv, 100.f, 0.f, 0.f, {nan, 0.f, 0.f}, {1.f, 1.f, 1.f}, kIdentityTolerance},
  };
  for (const Case& c : cases) {
    auto out = render(*lutEffect(c.path, c.amount, c.contrast, c.saturation), makeFlat(3, 2, c.in));
    ASSERT_TRUE(out) << c.name;
    EXPECT_NEAR(out->data[5].r, c.expected.r, c.tolerance) << c.name;
    EXPECT_NEAR(out->data[5].g, c.expected.g, c.tolerance) << c.name;
    EXPECT_NEAR(out->data[5].b, c.expected.b, c.tolerance) << c.name;
  }
}

// Pixels are mapped four at a time where four remain: a pixel gets the same bits inside a
// large picture as alone in a one-pixel picture, at every setting.
TEST_F(LUTMapping, APixelGetsTheSameBitsInAnyPicture) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto in = makeNoise(157, 83, -0.2f, 1.3f, 8);
  for (int64_t i = 0; i < in->pixelCount(); i += 53) in->data[i].r = nan;
  for (const auto& settings : {std::vector<float>{100.f, 0.f, 0.f}, std::vector<float>{63.f, -40.f, 75.f}}) {
    auto e = lutEffect(installedStyle(2), settings[0], settings[1], settings[2]);
    auto out = render(*e, in);
    ASSERT_TRUE(out);
    int differing = 0;
    for (int64_t i = 0; i < in->pixelCount(); i += 11) {
      const PixelRGB<float> p = in->data[i];
      auto alone = render(*e, makePicture(1, 1, [&](int32_t, int32_t) { return p; }));
      if (std::memcmp(&alone->data[0], &out->data[i], sizeof p) != 0) ++differing;
    }
    EXPECT_EQ(differing, 0) << settings[0];
  }
}

TEST_F(LUTMapping, MissingShortAndDamagedFilesLeaveThePicture) {
  const auto good = tableBytes(inverted);
  const auto with = [&](std::size_t at, float v) {
    auto b = good;
    std::memcpy(&b[at], &v, 4);
    return b;
  };
  std::filesystem::create_directory(dir.file("folder.dat"));
  struct Case {
    const char* name;
    std::string file;
    const std::vector<std::uint8_t>* bytes;  // null: not written
    bool refused;                            // a log record says why
  };
  const std::vector<std::uint8_t> empty, oneShort(good.begin(), good.end() - 1), half(good.begin(), good.begin() + good.size() / 2),
      nanEntry = with(12 * 1000 + 4, std::numeric_limits<float>::quiet_NaN()),
      infEntry = with(kTableBytes - 4, std::numeric_limits<float>::infinity());
  const Case cases[] = {
      {"missing", "missing.dat", nullptr, false},
      {"no path", "", nullptr, false},
      {"a folder", "folder.dat", nullptr, false},
      {"empty", "empty.dat", &empty, true},
      {"one byte short", "short.dat", &oneShort, true},
      {"half a table", "half.dat", &half, true},
      {"a NaN entry", "nan.dat", &nanEntry, true},
      {"an infinite entry", "inf.dat", &infEntry, true},
  };
  auto picture = makeNoise(13, 7, -0.5f, 1.5f);
  for (const Case& c : cases) {
    const std::string path = c.file.empty() ? std::string() : dir.file(c.file);
    if (c.bytes) writeBytes(path, *c.bytes);
    LogCapture log;
    auto out = render(*lutEffect(path), picture);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(maxDifference(*out, *picture), 0.f) << c.name;
    EXPECT_EQ(log.count("refused the LUT file"), c.refused ? 1 : 0) << c.name;
    EXPECT_EQ(log.count("lut mapping end"), 1) << c.name;
  }
}

// Every render builds fresh effects: a refused file is read and logged once, not at every
// render, and read again once it has been replaced.
TEST_F(LUTMapping, RefusedFileIsReadAgainOnlyOnceItChanges) {
  const auto good = tableBytes(inverted);
  const std::string path = dir.file("damaged.dat");
  writeBytes(path, std::vector<std::uint8_t>(good.begin(), good.begin() + 1000));
  auto picture = makeNoise(7, 5);
  LogCapture log;
  for (int render_ = 0; render_ < 3; ++render_) {
    auto out = render(*lutEffect(path), picture);
    ASSERT_TRUE(out);
    EXPECT_EQ(maxDifference(*out, *picture), 0.f);
  }
  EXPECT_EQ(log.count("refused the LUT file"), 1);
  EXPECT_EQ(log.count("xkral::LUTMappingEffect::Apply loads"), 1);

  writeBytes(path, good);
  auto mapped = render(*lutEffect(path), picture);
  ASSERT_TRUE(mapped);
  EXPECT_GT(maxDifference(*mapped, *picture), 0.1f);
  EXPECT_EQ(log.count("xkral::LUTMappingEffect::Apply loads"), 2);
}

TEST_F(LUTMapping, BytesAfterTheTableAreIgnored) {
  auto longer = tableBytes(inverted);
  const std::string exact = table("exact.dat", inverted);
  for (int i = 0; i < 100; ++i) longer.push_back(0xFF);
  writeBytes(dir.file("longer.dat"), longer);
  auto picture = makeNoise(9, 9);
  auto a = render(*lutEffect(exact), picture);
  auto b = render(*lutEffect(dir.file("longer.dat")), picture);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(maxDifference(*a, *b), 0.f);
}

TEST_F(LUTMapping, LoadsOncePerPathAndAgainOnASwitch) {
  const std::string a = table("a.dat", identity);
  const std::string b = table("b.dat", inverted);
  LogCapture log;
  auto e = lutEffect(a);
  auto picture = makeNoise(5, 5);
  const struct {
    const std::string* path;
    int loads;
  } steps[] = {{&a, 1}, {&a, 1}, {&b, 2}, {&a, 3}, {&a, 3}};
  for (const auto& s : steps) {
    e->setParameterPayload("Texture", *s.path);
    ASSERT_TRUE(render(*e, picture));
    EXPECT_EQ(log.count("xkral::LUTMappingEffect::Apply loads"), s.loads);
  }
}

TEST_F(LUTMapping, CloneCarriesTheLoadedTable) {
  const std::string path = table("look.dat", inverted);
  auto e = lutEffect(path);
  auto picture = makeNoise(6, 4);
  auto first = render(*e, picture);
  auto copy = e->clone();
  // The file changes on disk: the clone still holds the table of its path.
  writeBytes(path, tableBytes(identity));
  LogCapture log;
  auto fromClone = render(*copy, picture);
  ASSERT_TRUE(first && fromClone);
  EXPECT_EQ(maxDifference(*first, *fromClone), 0.f);
  EXPECT_EQ(log.count("xkral::LUTMappingEffect::Apply loads"), 0);
}

TEST_F(LUTMapping, PayloadMustBeAText) {
  auto e = make("KRALLUTMappingEffect");
  auto rec = effecttest::makeRecord(makeNoise(2, 2));
  EXPECT_THROW(e->Apply(rec), std::bad_variant_access);
}

}  // namespace
