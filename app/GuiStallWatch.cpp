/*
 * Times how long the event loop of the constructing thread takes to run a queued call, and logs
 * the slow answers. The constructor reads the limit and the thread's CPU clock, then starts the
 * helper, which loops in State::watch. Each round posts one numbered call, sleeps until that
 * number comes back and compares the elapsed time with the limit. The mutex guards the ticket
 * numbers and the quit flag, and one condition variable signals both.
 */
#include "app/GuiStallWatch.h"

#include "common/TextLog.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int kDefaultLimitMs = 50;
constexpr int kPauseMs = 10;

using Clock = std::chrono::steady_clock;

double cpuMs(clockid_t clock)
{
    timespec t{};
    if (clock_gettime(clock, &t) != 0)
        return 0.0;
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

}  // namespace

struct GuiStallWatch::State
{
    QObject answerer;   // lives on the GUI thread: what is posted to it runs there
    clockid_t guiClock{};
    bool haveClock = false;
    int limitMs = kDefaultLimitMs;
    std::mutex mutex;
    std::condition_variable changed;
    bool quit = false;
    quint64 asked = 0;
    quint64 answered = 0;
    std::thread helper;

    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!quit) {
            const quint64 ticket = ++asked;
            const Clock::time_point start = Clock::now();
            const double cpuStart = haveClock ? cpuMs(guiClock) : 0.0;
            lock.unlock();
            QMetaObject::invokeMethod(&answerer, [this, ticket] {
                {
                    std::lock_guard<std::mutex> l(mutex);
                    if (ticket > answered)
                        answered = ticket;
                }
                changed.notify_all();
            }, Qt::QueuedConnection);
            lock.lock();
            // Also wakes on quit: the destructor may be joining on the very thread that would have
            // to answer, so waiting for the ticket alone would deadlock.
            changed.wait(lock, [&] { return quit || answered >= ticket; });
            if (quit)
                break;
            const qint64 heldMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (heldMs >= limitMs && g_runLog) {
                // CPU time far below the held time means the thread was mostly waiting, not
                // computing.
                const double cpu = haveClock ? cpuMs(guiClock) - cpuStart : 0.0;
                g_runLog->write(CTextLog::Waring, QStringLiteral("GUI thread held for %1 ms (%2 ms of its CPU)")
                                                      .arg(heldMs)
                                                      .arg(qint64(cpu + 0.5)));
            }
            changed.wait_for(lock, std::chrono::milliseconds(kPauseMs), [&] { return quit; });
        }
    }
};

int GuiStallWatch::limitFrom(const QByteArray& text)
{
    bool ok = false;
    const int ms = text.trimmed().toInt(&ok);
    // " 80 " gives 80; "0", "abc" and "60001" give 50.
    return ok && ms >= 1 && ms <= 60000 ? ms : kDefaultLimitMs;
}

GuiStallWatch::GuiStallWatch() : m_state(std::make_unique<State>())
{
    m_state->limitMs = limitFrom(qgetenv("LUMARIS_STALL_LOG_MS"));
    // Must run on the watched thread, and before the helper starts, because the helper reads these
    // fields without locking.
    m_state->haveClock = pthread_getcpuclockid(pthread_self(), &m_state->guiClock) == 0;
    m_state->helper = std::thread([s = m_state.get()] { s->watch(); });
}

GuiStallWatch::~GuiStallWatch()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->quit = true;
    }
    m_state->changed.notify_all();
    if (m_state->helper.joinable())
        m_state->helper.join();
}
