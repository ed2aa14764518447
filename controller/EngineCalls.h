#pragma once
// Which jobs' engine calls are under way. Vexel_stop ends whatever the engine does: the run
// under way (a render or an export; one at a time) and every before picture waiting for a
// RAW photo's development. So a stop is delivered only while the stopped job has a call under
// way, and a job leaves its call only once a stop being delivered has reached the engine: a
// call that begins after that never receives it. While another job's run is under way the
// stop waits until that run has left (it would end it too); a before picture of another job
// that a stop cuts short is asked for again.
#include <QMutex>

#include <atomic>
#include <functional>
#include <vector>

class EngineCalls
{
public:
    enum class Kind {
        Run,       // a render or an export
        Picture,   // a before picture, on a thread of its own, beside a run
    };

    static EngineCalls& instance();

    /** Marks a call of `job` as under way; false, with nothing marked, when `run` is cleared
     *  (a stop came first: the call is not to be made). */
    bool enter(const void* job, const std::atomic<bool>& run, Kind kind = Kind::Run);
    /** Ends the mark of `job`'s call of that kind. */
    void leave(const void* job, Kind kind = Kind::Run);
    /** Stops the engine for `job`'s calls under way; true when it did now. While a run of a
     *  job that is not stopped is under way the stop waits for that run to leave (false). */
    bool stop(const void* job);
    /** Stops every call under way, now (the end of the program). */
    void stopAll();
    /** After `job`'s before picture failed: true when a stop meant for another job cut it
     *  short and `job` is not stopped, so the picture is to be asked for again (the mark
     *  stays). */
    bool mayRetry(const void* job);

    /** What stops the engine (Vexel_stop; tests put their own). */
    void setEngineStop(std::function<void()> engineStop);

private:
    EngineCalls();

    struct Call {
        const void* job;
        Kind kind;
        bool stopped;   // its job was stopped
        bool hit;       // a stop for another job reached the engine meanwhile
    };
    /** No run of a job that is not stopped is under way. */
    bool mayDeliverLocked() const;
    void deliverLocked();

    QMutex m_lock;
    std::vector<Call> m_calls;
    bool m_pending = false;   // a stop waits for another job's run to leave
    std::function<void()> m_engineStop;
};
