// The progress of a one-photo export as its bar gets it: from the export's own run on.
#include "controller/ChangeValueThraed.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

// The engine's progress as read one after the other; the last value stays.
struct Readings {
    std::mutex mutex;
    std::vector<int> values;
    size_t next = 0;
    int read()
    {
        std::lock_guard<std::mutex> lock(mutex);
        const int v = values[std::min(next, values.size() - 1)];
        ++next;
        return v;
    }
};

TEST(PartsProgressPoll, ReportsTheExportsOwnRunNotTheEndOfTheOneBefore)
{
    struct Case {
        const char* what;
        std::vector<int> read;
        QList<int> reported;
    };
    const QList<Case> cases = {
        {"after a preview, the export not begun yet", {100, 100, 100, 1, 10, 10, 60, 100}, {1, 10, 60, 100}},
        {"after a failed run", {0, 1, 50, 100}, {0, 1, 50, 100}},
        {"begun at once", {1, 90, 100}, {1, 90, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto readings = std::make_shared<Readings>();
        readings->values = c.read;
        ChangeValueThraed poll(nullptr, [readings] { return readings->read(); });
        QSignalSpy values(&poll, &ChangeValueThraed::SglValueChanged);
        poll.start();
        ASSERT_TRUE(poll.wait(60000)) << "the poll did not end at its run's 100";
        QList<int> got;
        for (const QList<QVariant>& v : values)
            got << v.at(0).toInt();
        EXPECT_EQ(got, c.reported);
    }
}

// The export ended before the poll saw it begin: nothing is reported, and the stop ends it.
TEST(PartsProgressPoll, AStaleEndIsNeverReportedAndTheStopEndsThePoll)
{
    ChangeValueThraed poll(nullptr, [] { return 100; });
    QSignalSpy values(&poll, &ChangeValueThraed::SglValueChanged);
    poll.start();
    EXPECT_FALSE(poll.wait(300));
    poll.stop();
    ASSERT_TRUE(poll.wait(60000));
    EXPECT_TRUE(values.isEmpty());
}

}  // namespace
