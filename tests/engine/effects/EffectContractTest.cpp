// The contract every registered effect keeps: parameters in range and clamped, unknown
// names refused, clones equal and independent, the isActive rules, and size checks. Effects
// that do not change pictures yet must pass them through exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"
#include "tests/engine/effects/EffectTestSupport.h"

namespace {

using xkral::EffectPtr;
using xkral::EffectRegistry;
using xkral::ParameterDescriptor;

// Always active, whatever its parameters.
bool alwaysActive(const std::string& id) { return id == "KRALFaceEffect"; }
// Effects whose pixel work exists; the others pass the picture through.
bool changesPictures(const std::string& id) {
  // An id listed here skips the unchanged-picture test at the end; one left out has to return its
  // input bit for bit. An effect that gains pixel work has to be added.
  return id == "KRALContrastAutoEffect" || id == "KRALSaturationEffect" || id == "KRALVibranceEffect" ||
         id == "KRALLUTMappingEffect" || id == "KRALHighlightsEffect" || id == "KRALTarselDynamicContrastEffect" ||
         id == "KRALLensCorrectionEffect";
}

// Each test below runs once for each registered id, which GetParam() returns.
class EffectContract : public ::testing::TestWithParam<std::string> {
protected:
  EffectPtr make() const {
    EffectPtr e = EffectRegistry::instance().createEffect(GetParam());
    // ADD_FAILURE records the error but does not stop the test, so null still reaches the caller.
    // That is why the tests assert the pointer before using it.
    if (!e) ADD_FAILURE() << "no effect for " << GetParam();
    return e;
  }
  // A value inside the range that differs from the default.
  static float otherValue(const ParameterDescriptor& p) {
    // A range of -100 to 100 gives -40. If that happens to be the default, the point at 70
    // percent, 40, is taken instead, so the result differs from the default as long as the minimum
    // is below the maximum.
    const float v = p.minimum + (p.maximum - p.minimum) * 0.3f;
    return v == p.defaultValue ? p.minimum + (p.maximum - p.minimum) * 0.7f : v;
  }
};

TEST_P(EffectContract, DefaultsAreInRangeAndUnchanged) {
  EffectPtr e = make();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->getName(), GetParam());
  ASSERT_FALSE(e->parameters().empty());
  std::set<std::string> names;
  for (const ParameterDescriptor& p : e->parameters()) {
    // Parameters are looked up by name, so a second one of the same name could not be told apart
    // from the first.
    EXPECT_TRUE(names.insert(p.name).second) << "duplicate " << p.name;
    EXPECT_LT(p.minimum, p.maximum) << p.name;
    EXPECT_GE(p.defaultValue, p.minimum) << p.name;
    EXPECT_LE(p.defaultValue, p.maximum) << p.name;
    EXPECT_EQ(p.value, p.defaultValue) << p.name;
    EXPECT_FALSE(p.changed) << p.name;
    // Index 0 is the payload's first alternative, which is where a parameter must start before
    // anyone sets a payload.
    EXPECT_EQ(p.payload.index(), 0u) << p.name;
  }
  // With all values at their defaults an effect is inactive, unless it is one that is active
  // regardless.
  EXPECT_EQ(e->isActive(), alwaysActive(GetParam()));
  EXPECT_TRUE(e->isDirty());
}

TEST_P(EffectContract, ValuesAreClampedAtBothEnds) {
  EffectPtr e = make();
  ASSERT_TRUE(e);
  for (const ParameterDescriptor& p0 : e->getParameters()) {
    const std::string& n = p0.name;
    // A value out of range is not an error: the call still returns true and stores the nearest
    // bound exactly.
    ASSERT_TRUE(e->setParameterValue(n, p0.maximum + 1000.f));
    EXPECT_EQ(e->findParameter(n)->value, p0.maximum) << n;
    ASSERT_TRUE(e->setParameterValue(n, p0.minimum - 1000.f));
    EXPECT_EQ(e->findParameter(n)->value, p0.minimum) << n;
    // Each parameter ends at its default again, so the next one is tested alone.
    e->setParameterValue(n, p0.defaultValue);
    // The flag means "differs from the default", not "was once set", so writing the default back
    // clears it.
    EXPECT_FALSE(e->findParameter(n)->changed) << n;
  }
}

TEST_P(EffectContract, EachChangedParameterMakesTheEffectActive) {
  EffectPtr e = make();
  ASSERT_TRUE(e);
  for (const ParameterDescriptor& p0 : e->getParameters()) {
    e->setParameterValue(p0.name, otherValue(p0));
    EXPECT_TRUE(e->isActive()) << p0.name;
    EXPECT_TRUE(e->findParameter(p0.name)->changed) << p0.name;
    // Going back to the default also ends the activity, so the next parameter has to switch the
    // effect on by itself.
    e->setParameterValue(p0.name, p0.defaultValue);
    EXPECT_EQ(e->isActive(), alwaysActive(GetParam())) << p0.name;
  }
  // A payload alone makes it active too.
  const std::string first = e->parameters().front().name;
  // The loop left all values at their defaults, so only the payload can make the effect active
  // now.
  e->setParameterPayload(first, std::string("payload"));
  EXPECT_TRUE(e->isActive());
}

TEST_P(EffectContract, UnknownNamesAreErrors) {
  EffectPtr e = make();
  ASSERT_TRUE(e);
  // Kept as a copy to compare with at the end, when the refused calls must have changed no value
  // and added no parameter.
  const auto before = e->getParameters();
  const std::string first = before.front().name;
  // The trailing space checks that names are matched exactly, without trimming.
  for (const std::string& bad : {std::string("No such parameter"), std::string(""), first + " "}) {
    EXPECT_FALSE(e->setParameterValue(bad, 1.f)) << bad;
    EXPECT_FALSE(e->setParameterPayload(bad, std::string("x"))) << bad;
    EXPECT_EQ(e->findParameter(bad), nullptr) << bad;
    // The members report an unknown name through false or null, while these free functions throw,
    // so a caller has to handle both.
    EXPECT_THROW(xkral::getParameterValue(e->parameters(), bad), xkral::ParameterNotFound) << bad;
    EXPECT_THROW(xkral::mapParameterRange(e->parameters(), bad, 0.f, 1.f), xkral::ParameterNotFound) << bad;
  }
  ASSERT_EQ(e->parameters().size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(e->parameters()[i].value, before[i].value);
}

TEST_P(EffectContract, CloneKeepsValuesSourceAndIsIndependent) {
  EffectPtr e = make();
  ASSERT_TRUE(e);
  auto source = std::make_shared<xkral::EffectParametersContext>();
  e->setSource(source);
  // Moves the values off their defaults, so a clone that merely built a fresh effect would fail
  // the comparison.
  for (const ParameterDescriptor& p : e->getParameters()) e->setParameterValue(p.name, otherValue(p));
  e->setParameterPayload(e->parameters().front().name, std::string("/data/2.dat"));

  EffectPtr c = e->clone();
  ASSERT_TRUE(c);
  EXPECT_NE(c.get(), e.get());
  EXPECT_EQ(c->getName(), e->getName());
  // The source is shared, not duplicated: both effects point to the same object.
  EXPECT_EQ(c->getSource(), source);
  ASSERT_EQ(c->parameters().size(), e->parameters().size());
  for (std::size_t i = 0; i < e->parameters().size(); ++i) {
    const auto& a = e->parameters()[i];
    const auto& b = c->parameters()[i];
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.value, a.value) << a.name;
    EXPECT_EQ(b.changed, a.changed) << a.name;
    EXPECT_EQ(b.payload, a.payload) << a.name;
  }
  EXPECT_TRUE(c->isActive());

  const ParameterDescriptor& p0 = e->parameters().front();
  // p0 refers to e's own entry, so the number is copied first. Otherwise, if the clone shared its
  // storage, the last check would compare the overwritten value with itself.
  const float kept = p0.value;
  c->setParameterValue(p0.name, p0.defaultValue);
  EXPECT_EQ(e->findParameter(p0.name)->value, kept);
}

TEST_P(EffectContract, InputsAreKept) {
  EffectPtr e = make();
  ASSERT_TRUE(e);
  auto context = std::make_shared<xkral::EffectContext>();
  auto settings = std::make_shared<xkral::EffectAdditionalSettings>();
  e->setPrimaryInput(context);
  e->setSecondaryInput(settings);
  EXPECT_EQ(e->primaryInput(), context);
  EXPECT_EQ(e->secondaryInput(), settings);
  const _Rect_int r{3, 4, 50, 60};
  const _Rect_int g = e->getGridSize(r);
  EXPECT_TRUE(xkral::sameRect(g, r));
  EXPECT_TRUE(xkral::sameRect(e->getGridSizeCopy(r), r));
  EXPECT_EQ(xkral::copySharedPointer(*e), nullptr);
}

TEST_P(EffectContract, RecordsWithoutImagesOrOfTwoSizesAreRefused) {
  EffectPtr e = make();
  ASSERT_TRUE(e);
  auto in = effecttest::makeNoise(8, 6);
  xkral::EffectRenderRecord noOutput;
  noOutput.input = in;
  EXPECT_THROW(e->Apply(noOutput), xkral::EngineError);
  xkral::EffectRenderRecord twoSizes = effecttest::makeRecord(in);
  // Replaces the matching output with one a row shorter, 8 by 5 against 8 by 6. Apply must throw
  // here, not return false.
  twoSizes.output = xkral::ImageRGB::create(_Size_int{8, 5}, 2);
  EXPECT_THROW(e->Apply(twoSizes), xkral::EngineError);
}

TEST_P(EffectContract, PassThroughEffectsLeaveThePictureUnchanged) {
  if (changesPictures(GetParam())) GTEST_SKIP() << "changes pictures";
  EffectPtr e = make();
  ASSERT_TRUE(e);
  // With every parameter moved off its default, so nothing hides behind inactivity.
  for (const ParameterDescriptor& p : e->getParameters()) e->setParameterValue(p.name, otherValue(p));
  e->setPrimaryInput(std::make_shared<xkral::EffectContext>());
  e->setSecondaryInput(std::make_shared<xkral::EffectAdditionalSettings>());
  // The noise runs from -0.5 to 2.5, so an effect that clamped to 0 to 1 would be caught. The
  // single pixel covers the smallest picture.
  for (auto in : {effecttest::makeNoise(37, 23, -0.5f, 2.5f), effecttest::makeNoise(1, 1)}) {
    in->colourSpace = xkral::kColourSpaceProPhoto;
    // The base is 5 by 5, unlike either input, so the size check must not extend to it.
    auto rec = effecttest::makeRecord(in, effecttest::makeNoise(5, 5));
    EXPECT_TRUE(e->Apply(rec));
    ASSERT_EQ(rec.output->pixelCount(), in->pixelCount());
    // Compares bits, not values, so even a rounding difference in the last place counts as a
    // change.
    EXPECT_EQ(std::memcmp(rec.output->data, in->data, sizeof(xkral::PixelRGB<float>) * in->pixelCount()), 0);
    EXPECT_EQ(rec.output->colourSpace, in->colourSpace);
  }
}

// The ids come from the registry, so a newly registered effect is tested without an edit here.
// They also serve as test names, which limits them to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Registered, EffectContract, ::testing::ValuesIn(xkral::registeredEffectIds()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
