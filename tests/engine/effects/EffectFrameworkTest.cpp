// Parameter rules, range mapping, parameter lists of an effect, and the registry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/Effect.h"
#include "engine/effects/EffectRegistry.h"

namespace {

using xkral::EffectRegistry;
using xkral::ParameterDescriptor;
using xkral::ParameterList;
using xkral::ParameterNotFound;
using xkral::ParameterPayload;

// ---------------------------------------------------------------------------------------
// ParameterDescriptor::setValue

struct SetValueCase {
  const char* what;
  float input;
  float expectedValue;
  bool expectedChanged;
  bool expectedResult;  // starting from the default 10 of a [-50, 100] parameter
};

class SetValueTest : public ::testing::TestWithParam<SetValueCase> {};

TEST_P(SetValueTest, ClampsAndTracksTheDefault) {
  const SetValueCase& c = GetParam();
  ParameterDescriptor p("Amount", -50.f, 100.f, 10.f);
  EXPECT_EQ(p.setValue(c.input), c.expectedResult);
  EXPECT_FLOAT_EQ(p.value, c.expectedValue);
  EXPECT_EQ(p.changed, c.expectedChanged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetValueTest,
    ::testing::Values(SetValueCase{"inside", 42.f, 42.f, true, true},
                      SetValueCase{"above", 1e9f, 100.f, true, true},
                      SetValueCase{"below", -1e9f, -50.f, true, true},
                      SetValueCase{"atMaximum", 100.f, 100.f, true, true},
                      SetValueCase{"atMinimum", -50.f, -50.f, true, true},
                      SetValueCase{"default", 10.f, 10.f, false, false},
                      SetValueCase{"plusInfinity", std::numeric_limits<float>::infinity(), 100.f, true, true},
                      SetValueCase{"nan", std::numeric_limits<float>::quiet_NaN(), -50.f, true, true}),
    [](const ::testing::TestParamInfo<SetValueCase>& i) { return std::string(i.param.what); });

TEST(ParameterDescriptor, ConstructionStartsAtTheDefaultWithEmptyPayloads) {
  ParameterDescriptor p("Denoise", 0.f, 100.f, 16.f, true);
  EXPECT_EQ(p.name, "Denoise");
  EXPECT_FLOAT_EQ(p.value, 16.f);
  EXPECT_FALSE(p.changed);
  EXPECT_TRUE(p.flagged);
  EXPECT_EQ(p.payload, ParameterPayload{});
  EXPECT_EQ(p.defaultPayload, ParameterPayload{});
  EXPECT_EQ(p.payload.index(), 0u);
}

TEST(ParameterDescriptor, BackToTheDefaultClearsChangedAndReportsTheChange) {
  ParameterDescriptor p("Amount", 0.f, 100.f, 50.f);
  EXPECT_TRUE(p.setValue(70.f));
  EXPECT_FALSE(p.setValue(70.f));  // same value again
  EXPECT_TRUE(p.setValue(50.f));
  EXPECT_FALSE(p.changed);
}

TEST(ParameterDescriptor, PayloadAndValueKeepEachOtherChanged) {
  ParameterDescriptor p("Texture", 0.f, 100.f, 50.f);
  const ParameterPayload path = std::string("/data/3.dat");

  p.setPayload(path);
  EXPECT_TRUE(p.changed);
  EXPECT_EQ(p.getPayload(), path);

  // The default value does not clear the flag while the payload differs.
  p.setValue(50.f);
  EXPECT_TRUE(p.changed);
  EXPECT_FLOAT_EQ(p.value, 50.f);

  // The default payload does not clear it while the value differs.
  p.setValue(80.f);
  p.setPayload(ParameterPayload{});
  EXPECT_TRUE(p.changed);
  EXPECT_EQ(p.payload, ParameterPayload{});

  // Both at their defaults: cleared.
  p.setValue(50.f);
  EXPECT_FALSE(p.changed);
}

TEST(ParameterDescriptor, PayloadEqualityByAlternative) {
  using xkral::NamedFloatMap;
  EXPECT_NE(ParameterPayload(std::vector<float>{}), ParameterPayload(std::string()));
  EXPECT_EQ(ParameterPayload(std::vector<float>{1.f, 2.f}), ParameterPayload(std::vector<float>{1.f, 2.f}));
  EXPECT_NE(ParameterPayload(std::vector<float>{1.f, 2.f}), ParameterPayload(std::vector<float>{1.f}));
  const std::vector<NamedFloatMap> maps{{"a", {{"k", 1.f}}}};
  EXPECT_EQ(ParameterPayload(maps), ParameterPayload(maps));
  EXPECT_NE(ParameterPayload(maps), ParameterPayload(std::vector<NamedFloatMap>{{"a", {{"k", 2.f}}}}));
  auto object = std::make_shared<int>(3);
  EXPECT_EQ(ParameterPayload(std::shared_ptr<void>(object)), ParameterPayload(std::shared_ptr<void>(object)));
  EXPECT_NE(ParameterPayload(std::shared_ptr<void>(object)),
            ParameterPayload(std::shared_ptr<void>(std::make_shared<int>(3))));
}

TEST(ParameterDescriptor, SameDefinitionIgnoresValuesButNotBounds) {
  ParameterDescriptor a("Boost", 0.f, 100.f, 50.f);
  ParameterDescriptor b = a;
  b.setValue(99.f);
  b.setPayload(std::string("x"));
  EXPECT_TRUE(a.sameDefinition(b));
  ParameterDescriptor c("Boost", 0.f, 101.f, 50.f);
  EXPECT_FALSE(a.sameDefinition(c));
  ParameterDescriptor d("boost", 0.f, 100.f, 50.f);
  EXPECT_FALSE(a.sameDefinition(d));
  ParameterDescriptor e = a;
  e.defaultPayload = std::string("y");
  EXPECT_FALSE(a.sameDefinition(e));
}

// ---------------------------------------------------------------------------------------
// Range mapping and lookups

struct MapCase {
  float minimum, maximum, value, lo, hi, centre, expected;
};

TEST(MapParameterRange, PiecewiseLinearThroughTheMidpoint) {
  const MapCase cases[] = {
      {-100.f, 100.f, -100.f, 0.f, 2.f, 1.f, 0.f}, {-100.f, 100.f, 0.f, 0.f, 2.f, 1.f, 1.f},
      {-100.f, 100.f, 50.f, 0.f, 2.f, 1.f, 1.5f},  {-100.f, 100.f, 100.f, 0.f, 2.f, 1.f, 2.f},
      {0.f, 100.f, 0.f, 0.f, 1.f, 0.5f, 0.f},       {0.f, 100.f, 25.f, 0.f, 1.f, 0.5f, 0.25f},
      {0.f, 100.f, 100.f, 0.f, 1.f, 0.5f, 1.f},     {-100.f, 100.f, 100.f, 1.f, -1.f, 0.f, -1.f},
      {0.f, 100.f, 25.f, 0.f, 5.f, 1.f, 0.5f},      {0.f, 100.f, 75.f, 0.f, 5.f, 1.f, 3.f},
  };
  for (const MapCase& c : cases) {
    ParameterDescriptor p("P", c.minimum, c.maximum, 0.f);
    p.setValue(c.value);
    EXPECT_FLOAT_EQ(xkral::mapParameterRange(p, c.lo, c.hi, c.centre), c.expected)
        << "[" << c.minimum << ", " << c.maximum << "] at " << c.value;
  }
}

TEST(MapParameterRange, ByNameUsesTheMiddleOfLoAndHiAndThrowsForUnknownNames) {
  ParameterList list{ParameterDescriptor("A", -100.f, 100.f, 0.f), ParameterDescriptor("B", 0.f, 100.f, 0.f)};
  list[0].setValue(-50.f);
  EXPECT_FLOAT_EQ(xkral::mapParameterRange(list, "A", -1.f, 1.f), -0.5f);
  EXPECT_FLOAT_EQ(xkral::mapParameterRange(list, "A", -1.f, 1.f, 0.5f), -0.25f);
  EXPECT_THROW(xkral::mapParameterRange(list, "C", 0.f, 1.f), ParameterNotFound);
  EXPECT_THROW(xkral::mapParameterRange(list, "a", 0.f, 1.f, 0.5f), ParameterNotFound);
  EXPECT_THROW(xkral::getParameterValue(list, "B "), ParameterNotFound);
  try {
    xkral::getParameterValue(list, "Nope");
    FAIL();
  } catch (const ParameterNotFound& e) {
    EXPECT_EQ(e.message(), "Warning! Mapping parameter");
    EXPECT_EQ(e.name(), "Nope");
  }
}

TEST(FindParameter, FirstExactMatchFromTheFront) {
  ParameterList list{ParameterDescriptor("Boost", 0.f, 100.f, 1.f), ParameterDescriptor("Boost", 0.f, 100.f, 2.f)};
  ASSERT_NE(xkral::findParameter(list, "Boost"), nullptr);
  EXPECT_FLOAT_EQ(xkral::findParameter(list, "Boost")->defaultValue, 1.f);
  EXPECT_EQ(xkral::findParameter(list, "boost"), nullptr);
  EXPECT_EQ(xkral::findParameter(ParameterList{}, "Boost"), nullptr);
}

// ---------------------------------------------------------------------------------------
// Parameter lists of an effect (the LUT effect has four, with distinct bounds)

TEST(EffectParameters, SetParametersTakesMatchingListsAndResetsOthers) {
  auto e = EffectRegistry::instance().createEffect("KRALLUTMappingEffect");
  ASSERT_TRUE(e);
  ParameterList list = e->getParameters();
  ASSERT_EQ(list.size(), 4u);
  list[1].setValue(30.f);
  list[0].setPayload(std::string("/x/1.dat"));

  e->setDirty(false);
  e->setParameters(list);
  EXPECT_TRUE(e->isDirty());
  EXPECT_FLOAT_EQ(e->findParameter("Amount")->value, 30.f);
  EXPECT_EQ(e->findParameter("Texture")->payload, ParameterPayload(std::string("/x/1.dat")));
  EXPECT_TRUE(e->findParameter("Texture")->changed);

  // A list whose third entry has another maximum resets everything.
  ParameterList other = list;
  other[2].maximum = 50.f;
  e->setDirty(false);
  e->setParameters(other);
  EXPECT_TRUE(e->isDirty());
  EXPECT_FALSE(e->isActive());
  EXPECT_FLOAT_EQ(e->findParameter("Amount")->value, 100.f);

  // A shorter list and an empty list reset too.
  e->setParameters(list);
  e->setParameters(ParameterList(list.begin(), list.end() - 1));
  EXPECT_FALSE(e->isActive());
  e->setParameters(list);
  e->setParameters(ParameterList{});
  EXPECT_FALSE(e->isActive());
}

TEST(EffectParameters, SettingAValueLeavesTheDirtyFlagAndSourceResetsValues) {
  auto e = EffectRegistry::instance().createEffect("KRALSaturationEffect");
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->isDirty());
  e->setDirty(false);
  EXPECT_TRUE(e->setParameterValue("Saturation", 40.f));
  EXPECT_FALSE(e->isDirty());
  EXPECT_TRUE(e->isActive());

  auto source = std::make_shared<xkral::EffectParametersContext>();
  e->setSource(source);
  EXPECT_FALSE(e->isDirty());
  EXPECT_FALSE(e->isActive());
  EXPECT_EQ(e->getSource(), source);

  e->resetParameters();
  EXPECT_TRUE(e->isDirty());
}

TEST(EffectParameters, RunCallsApply) {
  auto e = EffectRegistry::instance().createEffect("KRALSaturationEffect");
  auto in = xkral::ImageRGB::create(_Size_int{2, 1}, xkral::PixelRGB<float>{0.25f, 0.5f, 0.75f}, 2);
  xkral::EffectRenderRecord r{in, xkral::ImageRGB::create(_Size_int{2, 1}, 2), nullptr, {0, 0, 2, 1}, nullptr, nullptr};
  EXPECT_TRUE(e->run(r));
  EXPECT_FLOAT_EQ(r.output->at(1, 0).b, 0.75f);
}

// ---------------------------------------------------------------------------------------
// Registry

TEST(EffectRegistry, HoldsTheNineIdentifiersInRegistrationOrder) {
  const std::vector<std::string> expected{
      "KRALContrastAutoEffect",          "KRALDenoiseLaplacianEffect", "KRALFaceEffect",
      "KRALHighlightsEffect",            "KRALTarselDynamicContrastEffect", "KRALSaturationEffect",
      "KRALVibranceEffect",              "KRALLensCorrectionEffect",   "KRALLUTMappingEffect"};
  EXPECT_EQ(xkral::registeredEffectIds(), expected);
  for (const auto& id : expected) {
    auto e = EffectRegistry::instance().createEffect(id);
    ASSERT_TRUE(e) << id;
    EXPECT_EQ(e->getName(), id);
    EXPECT_EQ(e->getSource(), nullptr);
  }
}

TEST(EffectRegistry, UnknownIdentifiersGiveNoEffect) {
  for (const char* id : {"kralsaturationeffect", "KRALSaturationEffect ", "", "KRALRawDevelopCommonEffectID",
                         "KRALEffect", " KRALSaturationEffect"}) {
    EXPECT_EQ(EffectRegistry::instance().createEffect(id), nullptr) << '"' << id << '"';
    EXPECT_FALSE(EffectRegistry::instance().isRegistered(id));
  }
}

TEST(EffectRegistry, SaturationHasItsOneParameter) {
  auto e = EffectRegistry::instance().createEffect("KRALSaturationEffect");
  ASSERT_TRUE(e);
  ASSERT_EQ(e->parameters().size(), 1u);
  const ParameterDescriptor& p = e->parameters()[0];
  EXPECT_EQ(p.name, "Saturation");
  EXPECT_FLOAT_EQ(p.minimum, -100.f);
  EXPECT_FLOAT_EQ(p.maximum, 100.f);
  EXPECT_FLOAT_EQ(p.defaultValue, 0.f);
  EXPECT_FALSE(p.flagged);
}

TEST(EffectRegistry, ASourceIsGivenAndTheParametersAreAtTheirDefaults) {
  auto source = std::make_shared<xkral::EffectParametersContext>();
  auto e = EffectRegistry::instance().createEffect("KRALTarselDynamicContrastEffect", source);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->getSource(), source);
  EXPECT_FALSE(e->isActive());
  EXPECT_FLOAT_EQ(e->findParameter("Mask radius")->value, 50.f);
}

// Identifiers, parameter counts and the flagged parameters of every registered effect, as
// the presets and the interface rely on them.
TEST(EffectRegistry, ParameterTablesOfEveryEffect) {
  struct Row {
    const char* id;
    std::size_t count;
    std::vector<std::string> flagged;
    const char* first;
    const char* last;
  };
  const Row rows[] = {
      {"KRALContrastAutoEffect", 1, {}, "ContrastAuto", "ContrastAuto"},
      {"KRALDenoiseLaplacianEffect", 4, {"Denoise"}, "Luminosity", "Denoise"},
      {"KRALFaceEffect", 31, {}, "AT amount", "Eyes sharpen mask"},
      {"KRALHighlightsEffect", 2, {}, "Highlights", "Shadows"},
      {"KRALTarselDynamicContrastEffect", 6, {}, "Boost", "Mask radius"},
      {"KRALSaturationEffect", 1, {}, "Saturation", "Saturation"},
      {"KRALVibranceEffect", 1, {}, "Vibrance", "Vibrance"},
      {"KRALLensCorrectionEffect",
       18,
       {"DefringeOn", "ChromaticAberrationOn", "AutoLensCorrectionOn", "Fisheye1", "Fisheye2"},
       "DefringeOn",
       "Vignette Midpoint"},
      {"KRALLUTMappingEffect", 4, {}, "Texture", "Saturation"},
  };
  for (const Row& row : rows) {
    auto e = EffectRegistry::instance().createEffect(row.id);
    ASSERT_TRUE(e) << row.id;
    const ParameterList& list = e->parameters();
    ASSERT_EQ(list.size(), row.count) << row.id;
    EXPECT_EQ(list.front().name, row.first) << row.id;
    EXPECT_EQ(list.back().name, row.last) << row.id;
    std::vector<std::string> flagged;
    for (const auto& p : list)
      if (p.flagged) flagged.push_back(p.name);
    EXPECT_EQ(flagged, row.flagged) << row.id;
  }
}

// Spot checks of bounds and defaults the presets depend on.
TEST(EffectRegistry, BoundsAndDefaultsOfSelectedParameters) {
  struct Row {
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
  };
  const Row rows[] = {
      {"KRALFaceEffect", "Highlights", -100.f, 100.f, -37.f},
      {"KRALFaceEffect", "Enlarge Eyes", 0.f, 100.f, 40.f},
      {"KRALFaceEffect", "Slim area", 0.f, 40.f, 20.f},
      {"KRALFaceEffect", "Teeth mask", 0.f, 1.f, 0.f},
      {"KRALTarselDynamicContrastEffect", "White threshold", 50.f, 100.f, 100.f},
      {"KRALTarselDynamicContrastEffect", "Black threshold", 0.f, 50.f, 0.f},
      {"KRALTarselDynamicContrastEffect", "Mask radius", 1.f, 100.f, 50.f},
      {"KRALLensCorrectionEffect", "Vignette", 0.f, 200.f, 0.f},
      {"KRALLUTMappingEffect", "Amount", 0.f, 100.f, 100.f},
      {"KRALDenoiseLaplacianEffect", "Boost", 0.f, 100.f, 50.f},
  };
  for (const Row& row : rows) {
    auto e = EffectRegistry::instance().createEffect(row.id);
    const ParameterDescriptor* p = e->findParameter(row.name);
    ASSERT_NE(p, nullptr) << row.id << " " << row.name;
    EXPECT_FLOAT_EQ(p->minimum, row.minimum) << row.name;
    EXPECT_FLOAT_EQ(p->maximum, row.maximum) << row.name;
    EXPECT_FLOAT_EQ(p->defaultValue, row.defaultValue) << row.name;
  }
}

}  // namespace
