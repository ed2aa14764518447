#pragma once
// A ceiling for a step that could otherwise wait for ever on something the test holds (a
// server's held answer, a relay that never replies): when the step has not ended within the
// ceiling, the rescue lets it go (opens the gate, ends the session), and the test can tell
// that it had to. The verdict is whether the rescue ran, never how long the step took.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace testsupport {

class Watchdog
{
public:
    Watchdog(std::chrono::milliseconds ceiling, std::function<void()> rescue)
        : m_thread([this, ceiling, rescue = std::move(rescue)] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (m_cv.wait_for(lock, ceiling, [this] { return m_done; }))
                  return;
              m_fired = true;
              lock.unlock();
              rescue();
          })
    {
    }
    ~Watchdog() { done(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    /** The step has ended: the rescue will not run (or has run, and is waited for).
     *  True when it ran. */
    bool done()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;   // last: it starts once the members it uses are there
};

}  // namespace testsupport
