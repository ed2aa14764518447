#pragma once
// A watch on the GUI thread: a helper thread asks it for an answer every few milliseconds
// and writes to the run log each time the answer came later than a limit, so a window that
// froze leaves a trace of how long it froze. The program runs it only when the
// LUMARIS_STALL_LOG_MS environment variable is set; its milliseconds are the limit (else 50).
#include <QByteArray>

#include <memory>

class GuiStallWatch
{
public:
    /** Starts watching the calling thread, which runs the GUI event loop. */
    GuiStallWatch();
    /** Stops and joins the helper (it never waits for the GUI thread to answer). */
    ~GuiStallWatch();

    GuiStallWatch(const GuiStallWatch&) = delete;
    GuiStallWatch& operator=(const GuiStallWatch&) = delete;

    /** The limit in milliseconds: `text` when it is a whole number from 1 to 60000, else 50. */
    static int limitFrom(const QByteArray& text);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
