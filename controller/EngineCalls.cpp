/*
 * Keeps the engine calls under way in one locked list and decides when a stop may go out. A job
 * enters before its call and leaves after it; stop marks the job's entries and either delivers at
 * once or sets m_pending, which a later enter or leave acts on. Methods ending in Locked expect
 * the caller to hold m_lock.
 */
#include "controller/EngineCalls.h"

#include <algorithm>

#include "engine/api/Vexel.h"

EngineCalls& EngineCalls::instance()
{
    static EngineCalls calls;
    return calls;
}

EngineCalls::EngineCalls() : m_engineStop([] { Vexel_stop(); }) {}

bool EngineCalls::mayDeliverLocked() const
{
    return std::none_of(m_calls.begin(), m_calls.end(),
                        [](const Call& c) { return c.kind == Kind::Run && !c.stopped; });
}

// The engine stop runs under the lock, so no call enters or leaves meanwhile; the function must
// not call back into this class, or it would deadlock.
void EngineCalls::deliverLocked()
{
    m_pending = false;
    for (Call& c : m_calls)
        if (!c.stopped)
            c.hit = true;
    m_engineStop();
}

bool EngineCalls::enter(const void* job, const std::atomic<bool>& run, Kind kind)
{
    QMutexLocker locker(&m_lock);
    if (!run)
        return false;
    // A stop that waited goes first: this call begins after it.
    if (m_pending && mayDeliverLocked())
        deliverLocked();
    m_calls.push_back(Call{job, kind, false, false});
    return true;
}

void EngineCalls::leave(const void* job, Kind kind)
{
    QMutexLocker locker(&m_lock);
    const auto it = std::find_if(m_calls.begin(), m_calls.end(),
                                 [&](const Call& c) { return c.job == job && c.kind == kind; });
    if (it != m_calls.end())
        m_calls.erase(it);
    // Say picture A is stopped while run B goes on. If B leaves first, the stop goes out now; if A
    // does, it is dropped.
    const bool stoppedLeft = std::any_of(m_calls.begin(), m_calls.end(), [](const Call& c) { return c.stopped; });
    if (!stoppedLeft)
        m_pending = false;   // nothing left to stop
    else if (m_pending && mayDeliverLocked())
        deliverLocked();
}

bool EngineCalls::stop(const void* job)
{
    QMutexLocker locker(&m_lock);
    bool found = false;
    for (Call& c : m_calls)
        if (job && c.job == job) {
            c.stopped = true;
            found = true;
        }
    if (!found)
        return false;
    if (!mayDeliverLocked()) {
        m_pending = true;
        return false;
    }
    deliverLocked();
    return true;
}

void EngineCalls::stopAll()
{
    QMutexLocker locker(&m_lock);
    if (m_calls.empty())
        return;
    for (Call& c : m_calls)
        c.stopped = true;
    deliverLocked();
}

bool EngineCalls::mayRetry(const void* job)
{
    QMutexLocker locker(&m_lock);
    for (Call& c : m_calls)
        if (c.job == job && c.kind == Kind::Picture) {
            if (!c.hit || c.stopped)
                return false;
            // Cleared, so each further retry needs a new hit.
            c.hit = false;
            return true;
        }
    return false;
}

void EngineCalls::setEngineStop(std::function<void()> engineStop)
{
    QMutexLocker locker(&m_lock);
    m_engineStop = engineStop ? std::move(engineStop) : std::function<void()>([] { Vexel_stop(); });
}
