#include "controller/ChangeValueThraed.h"

#include "engine/api/Vexel.h"

ChangeValueThraed::ChangeValueThraed(QObject* parent, std::function<int()> schedule)
    : QThread(parent), m_schedule(schedule ? std::move(schedule) : std::function<int()>([] { return Vexel_get_schedule(); }))
{
}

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
    // Until the export's run begins the engine still reads the end of the run before it (100
    // after the preview): that is not this export's progress, nor its end.
    bool begun = false;
    while (m_run) {
        const int value = m_schedule();
        begun = begun || value < 100;
        if (begun) {
            if (value != last)
                emit SglValueChanged(value);
            last = value;
            if (value >= 100)
                break;
        }
        QMutexLocker locker(&m_lock);
        if (m_run)
            m_cond.wait(&m_lock, kPollMs);
    }
}
