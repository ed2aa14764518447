// Background work waits for preview renders: while one runs, for one to begin within the
// grace, never past its limit, and not at all once released.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "engine/core/PreviewRenders.h"

namespace xkral {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A grace or limit that must not be what ends a wait, and the ceiling on a wait that something
// else ends: far apart, so that a loaded machine never mistakes one for the other.
constexpr auto kLong = std::chrono::minutes(3);
constexpr auto kCeiling = std::chrono::seconds(60);

// A wait on a thread of its own; the future gives the moment it returned.
std::future<Clock::time_point> waitApart(Clock::duration grace, Clock::duration most,
                                         std::function<bool()> released = nullptr) {
  return std::async(std::launch::async, [=] {
    waitForPreviewRenders(grace, most, released);
    return Clock::now();
  });
}

TEST(PreviewRenders, AWaitEndsWithTheRenderItFound) {
  auto render = std::make_unique<PreviewRender>();
  auto waited = waitApart(Clock::duration(0), kLong);
  // Still waiting however long the render takes; it ends first.
  EXPECT_EQ(waited.wait_for(milliseconds(100)), std::future_status::timeout);
  const Clock::time_point ending = Clock::now();
  render.reset();
  ASSERT_EQ(waited.wait_for(kCeiling), std::future_status::ready);
  EXPECT_GE(waited.get(), ending);
}

TEST(PreviewRenders, TheGraceWaitsForARenderToBeginOrRunsOut) {
  // Nothing begins: the wait ends with its grace.
  const Clock::time_point start = Clock::now();
  waitForPreviewRenders(milliseconds(60), kLong, nullptr);
  const Clock::duration alone = Clock::now() - start;
  EXPECT_GE(alone, milliseconds(60));
  EXPECT_LT(alone, kCeiling) << "the wait went on past its grace";

  // A render that begins and ends within a long grace ends the wait with it. The release test
  // tells that the wait has begun; it runs under the lock a render takes to begin.
  std::atomic<bool> waiting{false};
  Clock::time_point ending;
  auto waited = waitApart(kLong, kLong, [&] { return !(waiting = true); });
  while (!waiting) std::this_thread::yield();
  {
    PreviewRender render;
    EXPECT_EQ(waited.wait_for(milliseconds(50)), std::future_status::timeout);
    ending = Clock::now();
  }
  ASSERT_EQ(waited.wait_for(kCeiling), std::future_status::ready);
  EXPECT_GE(waited.get(), ending);
}

TEST(PreviewRenders, AReleaseOrTheLimitEndsTheWaitDuringARender) {
  PreviewRender render;
  std::atomic<bool> wanted{false};
  auto waited = waitApart(kLong, kLong, [&] { return wanted.load(); });
  EXPECT_EQ(waited.wait_for(milliseconds(50)), std::future_status::timeout);
  wanted = true;
  wakePreviewWaits();
  EXPECT_EQ(waited.wait_for(kCeiling), std::future_status::ready);

  const Clock::time_point start = Clock::now();
  waitForPreviewRenders(kLong, milliseconds(80), nullptr);
  const Clock::duration limited = Clock::now() - start;
  EXPECT_GE(limited, milliseconds(80));
  EXPECT_LT(limited, kCeiling) << "the wait went on past its limit";
}

}  // namespace
}  // namespace xkral
