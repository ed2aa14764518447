// A denoise worked out ahead of its render is taken only by a render of the same pixels with
// the same values, once; everything else is denoised afresh.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/effects/EffectTestSupport.h"
#include "engine/effects/DenoiseLaplacianEffect.h"
#include "engine/effects/EffectRegistry.h"

namespace {

using namespace xkral;
using effecttest::makeNoise;
using effecttest::makeRecord;

EffectPtr presetDenoise() {
  EffectPtr e = EffectRegistry::instance().createEffect("KRALDenoiseLaplacianEffect");
  e->setParameterValue("Luminosity", 15);
  e->setParameterValue("Color", 40);
  e->setParameterValue("Boost", 17);
  e->setParameterValue("Denoise", 16);
  return e;
}

bool samePixels(const ImageRGB& a, const ImageRGB& b) {
  return a.width == b.width && a.height == b.height &&
         std::memcmp(a.data, b.data, std::size_t(a.pixelCount()) * sizeof(PixelRGB<float>)) == 0;
}

ImageRGBPtr denoisedAfresh(const ImageRGBPtr& input, float color) {
  EffectPtr e = presetDenoise();
  e->setParameterValue("Color", color);
  auto record = makeRecord(input);
  e->run(record);
  return record.output;
}

TEST(DenoisePrepared, TakenOnlyForTheSamePixelsAndValues) {
  const ImageRGBPtr photo = makeNoise(160, 120, 0.2f, 0.6f, 3);
  const ImageRGBPtr other = makeNoise(160, 120, 0.2f, 0.6f, 4);
  struct Case {
    const char* what;
    ImageRGBPtr input;
    float color;
    bool taken;
  } cases[] = {
      {"the prepared picture itself", photo, 40, true},
      {"a copy of its pixels", ImageRGB::copyOf(*photo), 40, true},
      {"other pixels", other, 40, false},
      {"other values", photo, 55, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectPtr effect = presetDenoise();
    ASSERT_TRUE(adoptPreparedDenoise(effect, prepareDenoise(effect, photo)));
    effect->setParameterValue("Color", c.color);
    auto record = makeRecord(c.input);
    const PixelRGB<float>* block = record.output->data;
    ASSERT_TRUE(effect->run(record));
    // A taken result hands its own block over instead of writing into the output's.
    EXPECT_EQ(record.output->data != block, c.taken);
    EXPECT_TRUE(samePixels(*record.output, *denoisedAfresh(c.input, c.color)));

    // Used or not, the prepared result is gone after one render.
    auto again = makeRecord(photo);
    const PixelRGB<float>* own = again.output->data;
    effect->setParameterValue("Color", 40);
    ASSERT_TRUE(effect->run(again));
    EXPECT_EQ(again.output->data, own);
  }
}

TEST(DenoisePrepared, OnlyADenoiseEffectPreparesOrAdopts) {
  const ImageRGBPtr photo = makeNoise(64, 64);
  EffectPtr saturation = EffectRegistry::instance().createEffect("KRALSaturationEffect");
  EXPECT_FALSE(prepareDenoise(saturation, photo));
  EXPECT_FALSE(adoptPreparedDenoise(saturation, prepareDenoise(presetDenoise(), photo)));
  EXPECT_FALSE(prepareDenoise(presetDenoise(), nullptr));
}

}  // namespace
