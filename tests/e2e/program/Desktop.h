#pragma once
// A private X desktop for one test: an Xvfb server of a given size with openbox on it, the
// program started on it, real input through xdotool and screenshots of the whole screen.
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace e2e {

struct Run {
    int exitCode = -1;
    QString out;
};

class Desktop {
public:
    Desktop();
    ~Desktop();

    /** Starts Xvfb at width x height and openbox on it; empty, or what failed. */
    QString start(int width, int height);
    QString display() const { return m_display; }
    QSize screenSize() const { return m_size; }

    /** Environment of programs on this desktop: its display, and private folders for the
     *  settings, caches, the instance lock and the local socket (HOME and the XDG folders
     *  too), so no other run interferes and the real user's settings are never touched. */
    QProcessEnvironment environment() const;
    QString dataDir() const { return m_home.path(); }
    /** The HOME programs on this desktop see. */
    QString homeDir() const { return m_home.filePath(QStringLiteral("home")); }

    /** Runs a program on this desktop to its end (at most `ms`). */
    Run run(const QString& program, const QStringList& args, int ms = 20000) const;
    Run xdo(const QStringList& args) const { return run(QStringLiteral("xdotool"), args); }
    /** The pointer to `at`; a left click there. */
    void moveTo(const QPoint& at) const { xdo({"mousemove", QString::number(at.x()), QString::number(at.y())}); }
    void click(const QPoint& at) const
    {
        moveTo(at);
        xdo({"click", "1"});
    }
    /** Starts a program on this desktop; `extra` adds to (or replaces in) its environment. */
    std::unique_ptr<QProcess> startProgram(const QString& program, const QStringList& args,
                                           const QProcessEnvironment& extra = QProcessEnvironment()) const;

    /** Visible top-level windows of a process. */
    QStringList windowsOf(qint64 pid) const;
    QRect geometry(const QString& window) const;
    QString activeWindow() const;
    /** The window manager's windows from the bottom of its stack to the top, as windowsOf
     *  names them. */
    QStringList stackingOrder() const;

    /** Where a running process is: each thread's kernel wait and, where gdb is installed,
     *  its stack. For the failure message of a wait that ran out. */
    QString whereIs(qint64 pid) const;

    /** Whole-screen picture, also saved as build/screenshots/<name>.png. */
    QImage screenshot(const QString& name) const;

private:
    QString m_display;
    QSize m_size;
    QTemporaryDir m_home;
    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_wm;
};

/** A loaded two-core machine (other builds and tests beside this one) takes this many times
 *  as long for a step as a quiet one: every ceiling of waitUntil is stretched by it. */
constexpr int kLoadedMachine = 3;

/** Turns nothing: polls `done` every 50 ms until it holds, or for at most `ms` times
 *  kLoadedMachine. `ms` is ten times what the step takes on a quiet machine; a wait that
 *  reaches it fails its caller's assertion, which names the condition. */
bool waitUntil(const std::function<bool()>& done, int ms);

/** Looks for `happened` for `ms` (not stretched): for what must NOT happen once its cause is
 *  known to have come, such as an offer held back. A slow machine can only make the look
 *  miss a late event, never fail one that does not come. True as soon as it happened. */
bool watchFor(const std::function<bool()>& happened, int ms);

}  // namespace e2e
