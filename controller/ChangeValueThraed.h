#pragma once
// Follows the engine's progress of a one-photo export: it reads the progress a few
// times a second and reports a value only when it changed, from the export's own run on.
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>

class ChangeValueThraed : public QThread
{
    Q_OBJECT
public:
    /** `schedule` reads the progress (Vexel_get_schedule; tests give their own). */
    explicit ChangeValueThraed(QObject* parent = nullptr, std::function<int()> schedule = {});
    ~ChangeValueThraed() override;

    void stop();
    static constexpr int kPollMs = 40;

signals:
    void SglValueChanged(int num);

protected:
    void run() override;

private:
    std::function<int()> m_schedule;
    std::atomic<bool> m_run{true};
    QMutex m_lock;
    QWaitCondition m_cond;
};
