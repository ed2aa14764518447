#pragma once
// Follows the engine's progress of a one-photo export: it reads the progress a few
// times a second and reports a value only when it changed.
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class ChangeValueThraed : public QThread
{
    Q_OBJECT
public:
    explicit ChangeValueThraed(QObject* parent = nullptr);
    ~ChangeValueThraed() override;

    void stop();
    static constexpr int kPollMs = 40;

signals:
    void SglValueChanged(int num);

protected:
    void run() override;

private:
    std::atomic<bool> m_run{true};
    QMutex m_lock;
    QWaitCondition m_cond;
};
