// A stop reaches the engine only during the stopped job's own calls, never the next job's run
// nor another job's run beside them.
#include "controller/EngineCalls.h"

#include <QSemaphore>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>

namespace {

class PartsEngineCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EngineCalls::instance().setEngineStop([this] {
            ++stops;
            if (holdStop) {
                stopBegun.release();
                stopMayEnd.acquire();
                stopEnded = true;
            }
        });
    }
    void TearDown() override { EngineCalls::instance().setEngineStop(nullptr); }

    EngineCalls& calls() { return EngineCalls::instance(); }

    std::atomic<int> stops{0};
    std::atomic<bool> stopEnded{false};
    bool holdStop = false;
    QSemaphore stopBegun, stopMayEnd;
    std::atomic<bool> running{true}, stopped{false};
    const int a = 0, b = 0;   // two jobs, told apart by address
};

}  // namespace

TEST_F(PartsEngineCalls, AStopReachesOnlyTheRunOfItsOwnJob)
{
    EXPECT_FALSE(calls().stop(&a)) << "no run under way";
    ASSERT_TRUE(calls().enter(&a, running));
    EXPECT_FALSE(calls().stop(&b));
    EXPECT_TRUE(calls().stop(&a));
    calls().leave(&a);
    EXPECT_FALSE(calls().stop(&a)) << "a's run has ended";

    ASSERT_TRUE(calls().enter(&b, running));
    EXPECT_FALSE(calls().stop(&a)) << "b's run is another job's";
    calls().leave(&a);   // a leaving again does not end b's mark
    EXPECT_TRUE(calls().stop(&b));
    calls().leave(&b);
    EXPECT_EQ(stops, 2);

    // A job stopped before its run is not let in, and a stop then has nothing to reach.
    EXPECT_FALSE(calls().enter(&a, stopped));
    EXPECT_FALSE(calls().stop(&a));
    EXPECT_EQ(stops, 2);
}

// The job's run returns while its stop is on the way to the engine: the job leaves only
// after the stop got there, so the next job cannot begin a run that the stop would end.
TEST_F(PartsEngineCalls, AJobLeavesItsRunOnlyAfterItsStopReachedTheEngine)
{
    holdStop = true;
    ASSERT_TRUE(calls().enter(&a, running));
    std::thread stopper([this] { calls().stop(&a); });
    ASSERT_TRUE(stopBegun.tryAcquire(1, 10000));

    std::atomic<bool> bEntered{false}, leftAfterTheStop{false};
    QSemaphore leaving;
    std::thread worker([&] {
        leaving.release();
        calls().leave(&a);   // a's run returned
        leftAfterTheStop = stopEnded.load();
        bEntered = calls().enter(&b, running);
    });
    ASSERT_TRUE(leaving.tryAcquire(1, 10000));
    stopMayEnd.release();
    stopper.join();
    worker.join();
    EXPECT_TRUE(leftAfterTheStop) << "a left, and b could begin, while a's stop was still on its way";
    EXPECT_TRUE(bEntered);
    EXPECT_EQ(stops, 1);
    holdStop = false;
    EXPECT_TRUE(calls().stop(&b));
    calls().leave(&b);
}

// A before picture of one job beside another job's run: the picture's stop waits for the run
// to leave (Vexel_stop would end the run too), and the run's stop, which cuts the picture
// short, lets it be asked for again. The end of the program stops whatever is under way.
TEST_F(PartsEngineCalls, AStopNeverEndsAnotherJobsRunAndAPictureItCutShortIsAskedAgain)
{
    const auto picture = EngineCalls::Kind::Picture;
    ASSERT_TRUE(calls().enter(&a, running, picture));
    ASSERT_TRUE(calls().enter(&b, running));
    EXPECT_FALSE(calls().stop(&a));
    EXPECT_EQ(stops, 0) << "a's stop ended b's run";
    calls().leave(&b);
    EXPECT_EQ(stops, 1) << "a's stop never reached its picture";
    EXPECT_FALSE(calls().mayRetry(&a)) << "a stopped is not asked again";
    calls().leave(&a, picture);

    ASSERT_TRUE(calls().enter(&a, running, picture));
    ASSERT_TRUE(calls().enter(&b, running));
    EXPECT_TRUE(calls().stop(&b));
    calls().leave(&b);
    EXPECT_TRUE(calls().mayRetry(&a)) << "a's picture, cut short by b's stop";
    EXPECT_FALSE(calls().mayRetry(&a)) << "once for each stop";
    // A stop that waited for a run is dropped when its own call has left meanwhile.
    ASSERT_TRUE(calls().enter(&b, running));
    EXPECT_FALSE(calls().stop(&a));
    calls().leave(&a, picture);
    calls().leave(&b);
    EXPECT_EQ(stops, 2);

    calls().stopAll();
    EXPECT_EQ(stops, 2) << "nothing under way";
    ASSERT_TRUE(calls().enter(&a, running, picture));
    ASSERT_TRUE(calls().enter(&b, running));
    calls().stopAll();
    EXPECT_EQ(stops, 3);
    EXPECT_FALSE(calls().mayRetry(&a));
    calls().leave(&b);
    calls().leave(&a, picture);
}
