#pragma once
// Watches the calling thread's event loop: a 50 ms timer records the longest time between two
// of its ticks, so a test can tell that nothing on that thread waited meanwhile.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace testsupport {

class LoopWatch
{
public:
    LoopWatch()
    {
        m_clock.start();
        m_tick.setInterval(50);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_worstGap = std::max(m_worstGap, m_clock.elapsed() - m_last);
            m_last = m_clock.elapsed();
        });
        m_tick.start();
    }
    void stop() { m_tick.stop(); }
    /** Longest stand-still of the loop so far, in ms. */
    qint64 worstGap() const { return m_worstGap; }
    /** Time since the watch started, in ms. */
    qint64 elapsed() const { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0;
    qint64 m_worstGap = 0;
};

}  // namespace testsupport
