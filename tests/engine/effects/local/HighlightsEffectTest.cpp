// The highlights effect: directions of both amounts, the shadow gain formulas against the
// cache's own layers, the snapshot guard, caching, white level and edge-case pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "LocalTestSupport.h"
#include "engine/effects/HighlightsEffect.h"
#include "engine/filters/Highlights.h"

namespace {

using namespace xkral;
using localtest::makeEffect;

constexpr const char* kId = "KRALHighlightsEffect";

// Amounts are given in the effect's own units, −100 to 100. The engine's Highlights state holds
// them divided by 100: the snapshot test below pairs −100 and 50 here with −1 and 0.5 there.
EffectPtr makeHighlights(float highlights, float shadows) {
  EffectPtr e = makeEffect(kId);
  e->setParameterValue("Highlights", highlights);
  e->setParameterValue("Shadows", shadows);
  return e;
}

// Without a base the record is made with a null one. The check on Apply is an EXPECT because
// gtest's ASSERT macros need a void function, so the output is returned even after a failure.
ImageRGBPtr render(const EffectPtr& e, const ImageRGBPtr& in, ImageRGBPtr base = nullptr) {
  auto rec = effecttest::makeRecord(in, std::move(base));
  EXPECT_TRUE(e->Apply(rec));
  return rec.output;
}

// A sign of 0 does not ask for no change at all, only for a change well below that of the other
// half.
struct DirectionCase {
  const char* name;
  float highlights, shadows;
  int darkSign;    // sign of the change of the dark half's mean luma
  int brightSign;  // and of the bright half's
};

class HighlightsDirections : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(HighlightsDirections, AmountsMoveTheirTones) {
  const DirectionCase& c = GetParam();
  auto in = localtest::makeDarkAndBright(96, 64);
  auto out = render(makeHighlights(c.highlights, c.shadows), in);
  ASSERT_TRUE(localtest::allFinite(*out));
  // Column 48 is where makeDarkAndBright(96, 64) switches from dark to bright, so each mean covers
  // exactly one half.
  const double darkDelta = localtest::meanLuma(*out, 0, 48) - localtest::meanLuma(*in, 0, 48);
  const double brightDelta = localtest::meanLuma(*out, 48, 96) - localtest::meanLuma(*in, 48, 96);
  // The half an amount aims at moves its way; the other half moves far less.
  const double largest = std::max(std::fabs(darkDelta), std::fabs(brightDelta));
  // Signs of 1 and −1 ask for an absolute move of more than 0.02, while 0 is relative: if the dark
  // half moves by 0.09, the bright one must stay under 0.03. A row with both signs 0 could not
  // pass, since the larger change would have to be below a third of itself.
  auto check = [&](int sign, double delta, const char* half) {
    if (sign > 0) {
      EXPECT_GT(delta, 0.02) << c.name << " " << half;
    } else if (sign < 0) {
      EXPECT_LT(delta, -0.02) << c.name << " " << half;
    } else {
      EXPECT_LT(std::fabs(delta), largest / 3.0) << c.name << " " << half;
    }
  };
  check(c.darkSign, darkDelta, "dark");
  check(c.brightSign, brightDelta, "bright");
}

// The names become part of the gtest test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, HighlightsDirections,
                         ::testing::Values(DirectionCase{"HighlightsDown", -100.f, 0.f, 0, -1},
                                           DirectionCase{"HighlightsUp", 100.f, 0.f, 0, 1},
                                           DirectionCase{"ShadowsUp", 0.f, 100.f, 1, 0},
                                           DirectionCase{"ShadowsDown", 0.f, -100.f, -1, 0},
                                           DirectionCase{"Both", -100.f, 100.f, 1, -1}),
                         [](const ::testing::TestParamInfo<DirectionCase>& i) { return std::string(i.param.name); });

TEST(HighlightsEffect, ZeroAmountsCopyTheInput) {
  EffectPtr e = makeHighlights(0.f, 0.f);
  // The noise range runs below 0 and above 1, so a clamp on the path for zero amounts would show
  // up as a difference.
  auto in = effecttest::makeNoise(20, 10, -0.5f, 2.f);
  EXPECT_TRUE(localtest::samePixels(*in, *render(e, in)));
}

// The amount in set lies outside the range, and same is the limit that must give an identical
// picture.
struct ClampCase {
  float set, same;
};

class HighlightsClamping : public ::testing::TestWithParam<ClampCase> {};

TEST_P(HighlightsClamping, OutOfRangeActsLikeTheLimit) {
  const ClampCase c = GetParam();
  auto in = localtest::makeDarkAndBright(40, 30);
  // Each render gets its own effect, so no state of the first can make the second agree.
  EXPECT_TRUE(localtest::samePixels(*render(makeHighlights(c.set, c.set), in),
                                    *render(makeHighlights(c.same, c.same), in)));
}

INSTANTIATE_TEST_SUITE_P(Table, HighlightsClamping,
                         ::testing::Values(ClampCase{500.f, 100.f}, ClampCase{-500.f, -100.f}));

// With Shadows −100 and no highlights every pixel becomes Q × A: A = 1 from luminance 1 up,
// (1 + gs) / 2 at 0.75 and gs up to 0.5.
TEST(HighlightsEffect, DarkeningShadowsFadesOutAboveMidGrey) {
  // Each luma fills ten columns of the 50. The values 0.5, 0.75 and 1 are exact in binary floating
  // point, which lets the test below compare q with == and with the borders.
  const float lumas[] = {0.3f, 0.5f, 0.75f, 1.0f, 1.3f};
  auto in = effecttest::makePicture(50, 20, [&](int32_t x, int32_t) {
    const float v = lumas[x / 10];
    return PixelRGB<float>{v, v, v};
  });
  auto out = render(makeHighlights(0.f, -100.f), in);
  // No snapshot is set here, so the expected gains are built from the input itself.
  const auto layers = HighlightsShadowsDevelop::shadowLayers(*in, 1.f);
  for (int32_t x = 0; x < 50; ++x) {
    const float q = in->at(x, 7).r;
    const float gs = layers.lowering->at(x, 7);
    // At 0.75 the gain is halfway between gs and 1: with gs = 0.6 it is 0.8 and the output 0.6.
    // The −1 marks a luma for which no formula is written here, so the next check stops the test
    // if such a value is added to the table.
    const float a = q >= 1.f ? 1.f : (q == 0.75f ? (1.f + gs) * 0.5f : (q <= 0.5f ? gs : -1.f));
    ASSERT_GE(a, 0.f);
    EXPECT_NEAR(out->at(x, 7).r, q * a, 1e-5) << "luma " << q;
  }
}

// A pixel the earlier effects already brightened (input above the snapshot) is lifted less:
// its gain stays between 1 and the grey layer's value.
TEST(HighlightsEffect, LiftingShadowsHoldsBackWhereAlreadyBrightened) {
  // Snapshot values run from 0.1 to 0.29, and the input is the same picture times 1.5, so every
  // pixel counts as already brightened.
  auto snapshot = effecttest::makePicture(40, 30, [](int32_t x, int32_t y) {
    const float v = 0.1f + 0.01f * float((x + y) % 20);
    return PixelRGB<float>{v, v * 0.9f, v * 0.8f};
  });
  auto in = ImageRGB::copyOf(*snapshot);
  for (int64_t i = 0; i < in->pixelCount(); ++i) {
    const PixelRGB<float> p = in->data[i];
    in->data[i] = {p.r * 1.5f, p.g * 1.5f, p.b * 1.5f};
  }

  EffectPtr e = makeHighlights(0.f, 100.f);
  auto context = std::make_shared<EffectContext>();
  context->reference = snapshot;
  // This replaces the empty context that makeEffect installed, so the reference has to be in place
  // before the render.
  e->setPrimaryInput(context);
  auto out = render(e, in);
  const auto layers = HighlightsShadowsDevelop::shadowLayers(*snapshot, 1.f);
  for (int64_t i = 0; i < in->pixelCount(); ++i) {
    // Green is at least 0.1 × 0.9 × 1.5 = 0.135 in the input, so the division is never by zero.
    const float gain = out->data[i].g / in->data[i].g;
    const float gs = layers.raising->data[i];
    ASSERT_GE(gain, 1.f - 1e-5f) << i;
    // Where the layer's value is below 1 the upper bound becomes 1, which keeps it from falling
    // under the lower bound.
    ASSERT_LE(gain, std::max(1.f, gs) + 1e-5f) << i;
  }
}

// The effect reads its snapshot in place instead of copying it into the output first: the
// output has the bits and stage of a correction of a copy held in the output, and the
// snapshot (the layer's reference picture) is left as it was.
TEST(HighlightsEffect, ReadsTheSnapshotInPlaceWithTheBitsOfACopyInTheOutput) {
  auto snapshot = effecttest::makeNoise(53, 31, -0.1f, 1.8f, 11);
  snapshot->stage = 2;
  auto in = effecttest::makeNoise(53, 31, 0.f, 1.5f, 12);
  // Taken before the render, so any write to the snapshot shows in the comparison afterwards.
  const auto untouched = ImageRGB::copyOf(*snapshot);
  EffectPtr e = makeHighlights(-100.f, 50.f);
  auto context = std::make_shared<EffectContext>();
  context->reference = snapshot;
  e->setPrimaryInput(context);
  auto out = render(e, in);
  EXPECT_TRUE(localtest::samePixels(*snapshot, *untouched));

  Highlights state;
  state.highlightsAmount = -1.f;
  state.shadowsAmount = 0.5f;
  auto held = ImageRGB::copyOf(*snapshot);
  // The held copy is passed for both picture arguments, so this call corrects in place. The input
  // also serves as the base, matching a render that has none.
  computeHighlightLayers(state, *in, held, held, *in, _Rect_int{0, 0, 53, 31}, 1.f, false);
  // Comparing bytes is stricter than samePixels, which accepts 0 and −0 as equal.
  EXPECT_EQ(std::memcmp(out->data, held->data, sizeof(PixelRGB<float>) * std::size_t(in->pixelCount())), 0);
  EXPECT_EQ(out->stage, 2);
}

TEST(HighlightsEffect, ARenderWithoutABaseMeasuresTheWhiteLevelOnItsInput) {
  // Noise up to 3 can push the white level above 1; a picture within 0 to 1 would leave it at 1
  // for both renders and prove little.
  auto in = effecttest::makeNoise(30, 20, 0.f, 3.f);
  auto withoutBase = render(makeHighlights(-60.f, 40.f), in);
  auto withInputAsBase = render(makeHighlights(-60.f, 40.f), in, in);
  EXPECT_TRUE(localtest::samePixels(*withoutBase, *withInputAsBase));
}

TEST(HighlightLayers, WhiteLevelComesFromEverySampleOfTheBase) {
  auto in = effecttest::makeNoise(8, 6);
  struct Case {
    float lastBlue;
    float white;
  };
  // The white level does not drop below 1: a largest sample of 0.5 still gives 1, while 3 gives 3.
  // Everything else in the base is 0.4, so only the last sample can raise it.
  for (const Case c : {Case{0.5f, 1.f}, Case{3.f, 3.f}}) {
    Highlights state;
    state.highlightsAmount = -0.5f;
    auto base = effecttest::makeFlat(8, 6, {0.4f, 0.4f, 0.4f});
    base->data[base->pixelCount() - 1].b = c.lastBlue;  // the very last sample
    auto out = ImageRGB::copyOf(*in);
    computeHighlightLayers(state, *in, out, out, *base, _Rect_int{0, 0, 8, 6}, 1.f, true);
    EXPECT_FLOAT_EQ(state.whiteLevel, c.white);
    EXPECT_FLOAT_EQ(state.previousValues.highlightsAmount, -0.5f);
  }
}

TEST(HighlightLayers, CachingKeepsOnePairPerRegionAndOffComputesAfresh) {
  auto in = localtest::makeDarkAndBright(24, 16);
  Highlights state;
  state.shadowsAmount = 0.5f;
  // All runs share one state, so layers kept by one run are there for the next. The output is a
  // fresh copy each time, so results can be compared.
  auto run = [&](_Rect_int region, bool caching) {
    auto out = ImageRGB::copyOf(*in);
    computeHighlightLayers(state, *in, out, out, *in, region, 1.f, caching);
    return out;
  };
  auto first = run(_Rect_int{0, 0, 24, 16}, true);
  auto again = run(_Rect_int{0, 0, 24, 16}, true);
  // Only the region differs, which must add a second entry rather than replace the first: three
  // cached runs, two keys in each list.
  run(_Rect_int{4, 0, 24, 16}, true);
  EXPECT_TRUE(localtest::samePixels(*first, *again));
  EXPECT_EQ(state.highlightList.keys().size(), 2u);
  EXPECT_EQ(state.shadowList.keys().size(), 2u);
  // A run without caching also empties both lists, so no old layers stay behind, and it must reach
  // the same pixels as the cached runs.
  auto fresh = run(_Rect_int{0, 0, 24, 16}, false);
  EXPECT_TRUE(state.highlightList.keys().empty());
  EXPECT_TRUE(state.shadowList.keys().empty());
  EXPECT_TRUE(localtest::samePixels(*first, *fresh));
}

TEST(HighlightsEffect, ThePipelineFlagsTurnCachingOff) {
  // Every render of the engine passes all flags false: no caching, same picture each time.
  EffectPtr e = makeHighlights(-40.f, 40.f);
  auto context = std::make_shared<EffectContext>();
  context->flag2 = false;
  context->flag3 = false;
  e->setPrimaryInput(context);
  auto in = localtest::makeDarkAndBright(30, 20);
  // One effect is rendered twice on purpose: anything the first render left in it that altered the
  // result would show in the second.
  EXPECT_TRUE(localtest::samePixels(*render(e, in), *render(e, in)));
}

// With unchanged set, the output must equal the input exactly at both limits. When it is false the
// picture may change, but does not have to.
struct PictureCase {
  const char* name;
  int32_t w, h;
  PixelRGB<float> colour;  // noise when r < 0
  bool unchanged;
};

class HighlightsPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(HighlightsPictures, FiniteAndBlackStaysBlack) {
  const PictureCase& c = GetParam();
  auto in = c.colour.r >= 0.f ? effecttest::makeFlat(c.w, c.h, c.colour) : effecttest::makeNoise(c.w, c.h, 0.f, 1.5f);
  // Highlights and shadows get the same limit together, so both corrections run at full strength
  // in each pass.
  for (float amount : {-100.f, 100.f}) {
    auto out = render(makeHighlights(amount, amount), in);
    ASSERT_TRUE(localtest::allFinite(*out)) << c.name;
    if (c.unchanged) {
      EXPECT_TRUE(localtest::samePixels(*in, *out)) << c.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HighlightsPictures,
                         ::testing::Values(PictureCase{"Black", 32, 24, {0.f, 0.f, 0.f}, true},
                                           PictureCase{"White", 32, 24, {1.f, 1.f, 1.f}, false},
                                           PictureCase{"Grey", 32, 24, {0.5f, 0.5f, 0.5f}, false},
                                           PictureCase{"OnePixel", 1, 1, {0.7f, 0.2f, 0.1f}, false},
                                           PictureCase{"TwoByTwo", 2, 2, {-1.f, 0.f, 0.f}, false},
                                           PictureCase{"ThreeByFive", 3, 5, {-1.f, 0.f, 0.f}, false}),
                         [](const ::testing::TestParamInfo<PictureCase>& i) { return std::string(i.param.name); });

}  // namespace
