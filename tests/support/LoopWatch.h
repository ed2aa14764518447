#pragma once
// Watches the calling thread's event loop: a 50 ms timer counts its ticks and records the
// longest time between two of them, so a test can tell that nothing on that thread waited
// meanwhile (ticks that came while something was held: the loop turned; no clock needed).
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
            ++m_ticks;
        });
        m_tick.start();
    }
    void stop() { m_tick.stop(); }
    /** Longest stand-still of the loop so far, in ms. */
    qint64 worstGap() const { return m_worstGap; }
    /** Ticks so far. */
    int ticks() const { return m_ticks; }
    /** Time since the watch started, in ms. */
    qint64 elapsed() const { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0;
    qint64 m_worstGap = 0;
    int m_ticks = 0;
};

}  // namespace testsupport
