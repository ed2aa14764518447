// The switches of Vexel_update_settings, progress and stop, and the strength-step images.
#include "engine/core/EngineState.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Tests the engine's shared settings: switches set by a kind number and a value, the progress and
// stop flag, and the map of slide images. The tests all work on the one object behind
// engineState(), so the fixture returns it to its defaults before and after each of them.
// Comparing a whole Switches snapshot shows that a change to one setting leaves the other four
// alone.
class EngineStateTest : public ::testing::Test {
protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Writes the fields directly, so the starting point does not depend on applySwitch, which is
  // under test.
  static void reset() {
    auto& s = xkral::engineState();
    s.autoCorrectionEnabled = s.faceEnhanceEnabled = s.eyesEnlargeEnabled = true;
    s.lutStyleIndex = -1;
    s.enhanceStrength = 10;
    xkral::setRunState(1, false);
    xkral::clearSlideImages();
  }
};

// Filled by position in current() and in the cases, so a new setting needs the same place in all
// of them, and a term in operator==.
struct Switches {
  bool autoCorrection, face, eyes;
  int32_t lut, strength;
  bool operator==(const Switches& o) const {
    return autoCorrection == o.autoCorrection && face == o.face && eyes == o.eyes && lut == o.lut &&
           strength == o.strength;
  }
};

Switches current() {
  const auto& s = xkral::engineState();
  return {s.autoCorrectionEnabled, s.faceEnhanceEnabled, s.eyesEnlargeEnabled, s.lutStyleIndex, s.enhanceStrength};
}

TEST_F(EngineStateTest, Defaults) {
  EXPECT_TRUE(current() == (Switches{true, true, true, -1, 10}));
  EXPECT_EQ(xkral::engineState().progress.load(), 1);
  EXPECT_FALSE(xkral::isStopRequested());
}

TEST_F(EngineStateTest, SwitchKindsAndRanges) {
  struct Case {
    int32_t kind, value;
    bool result;
    Switches after;  // starting from the defaults
  };
  // The result tells whether the kind is known, not whether anything was stored: kinds 1 and 5
  // change nothing, and style 7 is refused, yet all return true. For the on/off kinds any value
  // but 0 means on, as -7 shows.
  const Case cases[] = {
      {1, 0, true, {true, true, true, -1, 10}},
      {5, 123, true, {true, true, true, -1, 10}},
      {2, 0, true, {false, true, true, -1, 10}},
      {2, -7, true, {true, true, true, -1, 10}},
      {3, 0, true, {true, false, true, -1, 10}},
      {3, 5, true, {true, true, true, -1, 10}},
      {4, 0, true, {true, true, false, -1, 10}},
      {6, 0, true, {true, true, true, 0, 10}},
      {6, 5, true, {true, true, true, 5, 10}},
      {6, -1, true, {true, true, true, -1, 10}},
      {6, 7, true, {true, true, true, -1, 10}},
      {6, -2, true, {true, true, true, -1, 10}},
      {7, 3, true, {true, true, true, -1, 3}},
      {7, 0, true, {true, true, true, -1, 0}},
      {0, 1, false, {true, true, true, -1, 10}},
      {8, 1, false, {true, true, true, -1, 10}},
      {-1, 1, false, {true, true, true, -1, 10}},
  };
  for (const auto& c : cases) {
    // SetUp runs once for the whole test, so each case needs its own return to the defaults.
    reset();
    EXPECT_EQ(xkral::applySwitch(c.kind, c.value), c.result) << "kind " << c.kind << " value " << c.value;
    EXPECT_TRUE(current() == c.after) << "kind " << c.kind << " value " << c.value;
  }
}

TEST_F(EngineStateTest, LutStyleOutOfRangeKeepsTheFormerStyle) {
  // Starting from 3 tells keeping the old style apart from falling back to -1, which the cases
  // above cannot do.
  xkral::applySwitch(6, 3);
  xkral::applySwitch(6, 7);
  EXPECT_EQ(xkral::engineState().lutStyleIndex, 3);
  xkral::applySwitch(6, -1);
  EXPECT_EQ(xkral::engineState().lutStyleIndex, -1);
}

TEST_F(EngineStateTest, ProgressAndStopStores) {
  xkral::setStopRequested(true);
  EXPECT_TRUE(xkral::isStopRequested());
  xkral::setEngineProgress(40);
  EXPECT_EQ(xkral::engineState().progress.load(), 40);
  xkral::setRunState(1, false);
  EXPECT_FALSE(xkral::isStopRequested());
  EXPECT_EQ(xkral::engineState().progress.load(), 1);
}

TEST_F(EngineStateTest, SlideImages) {
  // A look-up records nothing: a key in 20 to 30 would set the next final blend's strength.
  EXPECT_EQ(xkral::slideImage(4), nullptr);
  EXPECT_EQ(xkral::slideImage(22), nullptr);
  EXPECT_TRUE(xkral::engineState().slideImageMap.empty());
  auto* bmp = static_cast<unsigned char*>(std::malloc(54));
  // The map now owns the block and releases it when cleared, so the test must not free it as well.
  xkral::engineState().slideImageMap[7] = bmp;
  EXPECT_EQ(xkral::slideImage(7), bmp);
  xkral::clearSlideImages();  // frees the block (the sanitizer build sees a leak otherwise)
  EXPECT_TRUE(xkral::engineState().slideImageMap.empty());
  EXPECT_EQ(xkral::slideImage(7), nullptr);
}

}  // namespace
