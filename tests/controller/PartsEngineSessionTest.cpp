// The engine session's opens with a stand-in engine: one open at a time, and a caller that
// is stopped leaves its wait while the open under way goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "controller/WorkFolders.h"
#include "controller/engine/EngineSession.h"

namespace {

constexpr std::chrono::seconds kCeiling{60};   // far above any loaded run

/** Opens nothing: each open waits at a gate the test opens, and counts itself. */
class GatedSession : public EngineSession
{
public:
    ~GatedSession() override
    {
        openGate();
        shutdown();
    }
    void openGate()
    {
        std::lock_guard<std::mutex> l(lock);
        gateOpen = true;
        changed.notify_all();
    }
    bool waitForOpens(int count)
    {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, kCeiling, [&] { return started == count; });
    }
    std::mutex lock;
    std::condition_variable changed;
    bool gateOpen = false;
    int started = 0;
    int running = 0;
    int mostAtOnce = 0;
    QStringList opened;

protected:
    SharedHandle openInEngine(const QString& path) override
    {
        std::unique_lock<std::mutex> l(lock);
        ++started;
        mostAtOnce = std::max(mostAtOnce, ++running);
        opened.append(path);
        changed.notify_all();
        changed.wait_for(l, kCeiling, [this] { return gateOpen; });
        --running;
        return nullptr;
    }
};

}  // namespace

TEST(PartsEngineSession, OpensOneAtATimeAndAStoppedCallerLeavesWhileTheOpenGoesOn)
{
    OpenHandleMap::instance().clear();
    GatedSession session;
    std::atomic<bool> runA{true}, runB{true}, runC{true};
    auto a = std::async(std::launch::async, [&] { return session.openPhoto("/photos/a.jpg", runA); });
    ASSERT_TRUE(session.waitForOpens(1)) << "the first open did not start";
    auto b = std::async(std::launch::async, [&] { return session.openPhoto("/photos/b.jpg", runB); });
    auto c = std::async(std::launch::async, [&] { return session.openPhoto("/photos/c.jpg", runC); });
    EXPECT_TRUE(session.isOpening());

    // B is stopped while A's open holds the engine: B leaves at once, empty-handed.
    runB = false;
    ASSERT_EQ(b.wait_for(kCeiling), std::future_status::ready) << "a stopped caller waited for the open";
    EXPECT_FALSE(b.get());
    EXPECT_EQ(a.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    session.openGate();
    ASSERT_EQ(a.wait_for(kCeiling), std::future_status::ready);
    ASSERT_EQ(c.wait_for(kCeiling), std::future_status::ready);
    EXPECT_FALSE(a.get());   // the stand-in opens nothing
    EXPECT_FALSE(c.get());
    // B's open was never made: nobody waited for it any more.
    EXPECT_EQ(session.opened, (QStringList{"/photos/a.jpg", "/photos/c.jpg"}));
    EXPECT_EQ(session.mostAtOnce, 1);
    EXPECT_FALSE(session.isOpening());
    EXPECT_TRUE(OpenHandleMap::instance().contains(photoKey("/photos/c.jpg")));
    OpenHandleMap::instance().clear();
}

TEST(PartsEngineSession, ACallerStoppedFirstOpensNothingAndTheEndLetsTheOpenUnderWayFinish)
{
    OpenHandleMap::instance().clear();
    GatedSession session;
    const std::atomic<bool> stopped{false};
    EXPECT_FALSE(session.openPhoto("/photos/a.jpg", stopped));
    std::atomic<bool> run{true};
    auto b = std::async(std::launch::async, [&] { return session.openPhoto("/photos/b.jpg", run); });
    ASSERT_TRUE(session.waitForOpens(1));
    auto ending = std::async(std::launch::async, [&] { session.shutdown(); });
    session.openGate();
    ASSERT_EQ(ending.wait_for(kCeiling), std::future_status::ready) << "the end did not return";
    ASSERT_EQ(b.wait_for(kCeiling), std::future_status::ready);
    EXPECT_EQ(session.opened, QStringList{"/photos/b.jpg"});
    EXPECT_FALSE(session.isOpening());
    OpenHandleMap::instance().clear();
}
