// The rendering-size rule of previews and exports.
#include <gtest/gtest.h>

#include "engine/api/Runs.h"

namespace {

TEST(VexelRenderPlan, SizeRuleAtItsEnds) {
  struct Case {
    _Size_int requested;
    _Size_int render;
    bool reduce;
  };
  const _Size_int own{4000, 3000};
  const Case cases[] = {
      {{1080, 720}, {1440, 960}, true},     {{1439, 959}, {1918, 1278}, true},
      {{1439, 720}, {1918, 960}, true},     {{1080, 959}, {1440, 1278}, true},
      {{1440, 960}, {1440, 960}, false},    {{1080, 960}, {1080, 960}, false},
      {{1079, 720}, {1079, 720}, false},    {{1080, 719}, {1080, 719}, false},
      {{0, 500}, own, false},               {{500, 0}, own, false},
      {{0, 0}, own, false},                 {{-1080, 720}, {-1080, 720}, false},
      {{640, 480}, {640, 480}, false},
  };
  for (const Case& c : cases) {
    const auto plan = xkral::api::planRender(c.requested, own);
    SCOPED_TRACE(::testing::Message() << c.requested.width << " x " << c.requested.height);
    EXPECT_EQ(plan.renderSize.width, c.render.width);
    EXPECT_EQ(plan.renderSize.height, c.render.height);
    EXPECT_EQ(plan.reduce, c.reduce);
    // Steps take the requested size only when the result is reduced to it.
    EXPECT_EQ(plan.stepImageSize.width, c.reduce ? c.requested.width : 0);
    EXPECT_EQ(plan.stepImageSize.height, c.reduce ? c.requested.height : 0);
  }
}

}  // namespace
