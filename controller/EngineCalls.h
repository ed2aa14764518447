#pragma once
// Which job's engine run is under way. Vexel_stop ends whatever run the engine has, so a
// stop is delivered only while the stopped job's own run is under way, and a job leaves
// its run only once a stop being delivered to it has reached the engine: the next job's
// run, which can begin only after that, never receives it.
#include <QMutex>

#include <atomic>
#include <functional>

class EngineCalls
{
public:
    static EngineCalls& instance();

    /** Marks `job`'s run as under way; false, with nothing marked, when `run` is cleared
     *  (a stop came first: the run is not to be made). */
    bool enter(const void* job, const std::atomic<bool>& run);
    /** Ends the mark of `job`'s run. */
    void leave(const void* job);
    /** Stops the engine when `job`'s run is under way; true when it did. */
    bool stop(const void* job);

    /** What stops the engine (Vexel_stop; tests put their own). */
    void setEngineStop(std::function<void()> engineStop);

private:
    EngineCalls();

    QMutex m_lock;
    const void* m_current = nullptr;
    std::function<void()> m_engineStop;
};
