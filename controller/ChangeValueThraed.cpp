#include "controller/ChangeValueThraed.h"

#include "engine/api/Vexel.h"

ChangeValueThraed::ChangeValueThraed(QObject* parent) : QThread(parent) {}

ChangeValueThraed::~ChangeValueThraed()
{
    stop();
    wait();
}

void ChangeValueThraed::stop()
{
    m_run = false;
    QMutexLocker locker(&m_lock);
    m_cond.wakeAll();
}

void ChangeValueThraed::run()
{
    int last = -1;
    while (m_run) {
        const int value = Vexel_get_schedule();
        if (value != last)
            emit SglValueChanged(value);
        last = value;
        if (value >= 100)
            break;
        QMutexLocker locker(&m_lock);
        if (m_run)
            m_cond.wait(&m_lock, kPollMs);
    }
}
