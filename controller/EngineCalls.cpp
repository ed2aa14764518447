#include "controller/EngineCalls.h"

#include "engine/api/Vexel.h"

EngineCalls& EngineCalls::instance()
{
    static EngineCalls calls;
    return calls;
}

EngineCalls::EngineCalls() : m_engineStop([] { Vexel_stop(); }) {}

bool EngineCalls::enter(const void* job, const std::atomic<bool>& run)
{
    QMutexLocker locker(&m_lock);
    if (!run)
        return false;
    m_current = job;
    return true;
}

void EngineCalls::leave(const void* job)
{
    QMutexLocker locker(&m_lock);
    if (m_current == job)
        m_current = nullptr;
}

bool EngineCalls::stop(const void* job)
{
    QMutexLocker locker(&m_lock);
    if (!job || m_current != job)
        return false;
    m_engineStop();
    return true;
}

void EngineCalls::setEngineStop(std::function<void()> engineStop)
{
    QMutexLocker locker(&m_lock);
    m_engineStop = engineStop ? std::move(engineStop) : std::function<void()>([] { Vexel_stop(); });
}
