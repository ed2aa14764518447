/*
 * Runs programs on an X display of their own and reads back what they did through command-line
 * tools. start() must succeed first, since it sets the display name that environment() hands to
 * every program started here. Long-lived programs go through startProgram(), which leaves the
 * process with its caller, while short queries go through run(), which waits for the end and
 * returns the text that the window queries then parse. Failures come back as values, such as a
 * message, an empty list or exit code -1, so the caller has to check them.
 */
#include "e2e/program/Desktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <climits>

namespace e2e {

// The condition is tested before the clock, so it is looked at once even with ms at 0 and once
// more after the last sleep. The time the condition itself takes counts too. No Qt events are
// processed while this sleeps.
bool watchFor(const std::function<bool()>& happened, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!happened()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

bool waitUntil(const std::function<bool()>& done, int ms)
{
    // The product is formed in 64 bits because ms * 3 overflows an int once ms exceeds 715827882;
    // such waits are capped at INT_MAX.
    return watchFor(done, qint64(ms) * kLoadedMachine > INT_MAX ? INT_MAX : ms * kLoadedMachine);
}

Desktop::Desktop() = default;

Desktop::~Desktop()
{
    // The window manager goes before the server it is a client of. Either pointer may be null if
    // start() gave up early.
    for (auto* p : {m_wm.get(), m_xvfb.get()}) {
        if (p && p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }
}

QString Desktop::start(int width, int height)
{
    m_size = QSize(width, height);
    // Xvfb picks a free display itself and names it on stdout once it accepts clients: no
    // race with other servers for a number.
    auto xvfb = std::make_unique<QProcess>();
    // "-displayfd 1" makes the server write its number to stdout, the channel read below.
    xvfb->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb->waitForStarted(5000))
        return QStringLiteral("Xvfb does not start");
    QByteArray line;
    // The number may arrive in pieces, so reading goes on until the newline. The 20 s apply to
    // each piece, and the loop also ends if the server exits, which leaves no valid number.
    while (!line.contains('\n') && xvfb->waitForReadyRead(20000))
        line += xvfb->readAllStandardOutput();
    bool ok = false;
    const int number = line.trimmed().toInt(&ok);
    if (!ok)
        return QStringLiteral("Xvfb named no display");
    // Set before openbox starts, because environment() reads it: the number 5 gives ":5".
    m_display = QStringLiteral(":%1").arg(number);
    m_xvfb = std::move(xvfb);
    if (!m_xvfb)
        return QStringLiteral("no free display for Xvfb");
    // The window manager is ready once it names itself on the root window. Under heavy load
    // an openbox start was seen never to get there: give it three tries of 20 s.
    bool ready = false;
    // Only a window manager that hangs is tried again; one that exits ends the wait at once and is
    // reported with its exit code.
    for (int attempt = 0; attempt < 3 && !ready; ++attempt) {
        // A hung instance has to be gone before the next starts, as only one window manager can
        // manage a screen.
        if (m_wm && m_wm->state() != QProcess::NotRunning) {
            m_wm->kill();
            m_wm->waitForFinished(3000);
        }
        m_wm = startProgram(QStringLiteral("openbox"), {});
        ready = waitUntil([this] {
            return m_wm->state() == QProcess::NotRunning ||
                   run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                       .out.contains(QStringLiteral("window id"));
        }, 20000);
        if (m_wm->state() == QProcess::NotRunning)
            return QStringLiteral("openbox ended with %1").arg(m_wm->exitCode());
    }
    return ready ? QString() : QStringLiteral("openbox not ready on %1").arg(m_display);
}

QProcessEnvironment Desktop::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    // An inherited platform such as "offscreen" would keep Qt programs off this display, and an
    // inherited scale factor would change their window sizes.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.insert(QStringLiteral("APPDATA"), m_home.filePath(QStringLiteral("appdata")));
    // The program never sees the real user's home: settings, caches and the default output
    // folder all land in this desktop's own folder.
    const QString home = m_home.filePath(QStringLiteral("home"));
    for (const char* sub : {"", "/.config", "/.cache", "/.local/share"})
        QDir().mkpath(home + QLatin1String(sub));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    const QString runtime = m_home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // The XDG rules require the runtime folder to be accessible to its owner alone.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("TMPDIR"), runtime);
    return env;
}

std::unique_ptr<QProcess> Desktop::startProgram(const QString& program, const QStringList& args,
                                                const QProcessEnvironment& extra) const
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = environment();
    // Inserted last so that the caller's values win over the desktop's own.
    env.insert(extra);
    p->setProcessEnvironment(env);
    // Error output goes straight to the test's own stderr, while stdout stays readable through the
    // returned process.
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(program, args);
    // The result is not passed on: a program that failed to start shows as NotRunning, which
    // start() checks for.
    p->waitForStarted(10000);
    return p;
}

Run Desktop::run(const QString& program, const QStringList& args, int ms) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, args);
    Run r;
    // Also false when the program could not be started, so that case and a time-out both return
    // exit code -1 with no output. A crash gives -1 too, but keeps its output.
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(2000);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return r;
}

QString Desktop::whereIs(qint64 pid) const
{
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    if (!QFileInfo::exists(proc))
        return QStringLiteral("process %1 has ended").arg(pid);
    QString where = QStringLiteral("process %1 runs; its threads wait in:").arg(pid);
    const QStringList tasks = QDir(proc + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile wchan(proc + QStringLiteral("/task/") + task + QStringLiteral("/wchan"));
        QFile stat(proc + QStringLiteral("/task/") + task + QStringLiteral("/stat"));
        const QString w = wchan.open(QIODevice::ReadOnly) ? QString::fromLatin1(wchan.readAll()) : QString();
        // The state letter follows the name in parentheses.
        const QString s = stat.open(QIODevice::ReadOnly) ? QString::fromLatin1(stat.readAll()) : QString();
        // Cutting after the last ')' copes with names that contain parentheses: "12 (a (b)) S 1"
        // leaves "S 1", and its first field is "S".
        const QString state = s.section(QLatin1Char(')'), -1).trimmed().section(QLatin1Char(' '), 0, 0);
        where += QStringLiteral(" %1:%2:%3").arg(task, state, w.isEmpty() ? QStringLiteral("-") : w);
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty()) {
        const Run gdb = run(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"),
                                                    QStringLiteral("-ex"), QStringLiteral("thread apply all bt 16")},
                            120000);
        QStringList frames;
        // Keeps thread headings and stack frames only, each cut to 200 characters, to leave out
        // gdb's other messages.
        for (const QString& line : gdb.out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1String("Thread ")))
                frames.append(line.left(200));
        where += QLatin1Char('\n') + frames.join(QLatin1Char('\n'));
    }
    return where;
}

QStringList Desktop::windowsOf(qint64 pid) const
{
    const Run r = xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(pid)});
    return r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QRect Desktop::geometry(const QString& window) const
{
    // The shell form prints one KEY=value pair per line, such as "WIDTH=800". Values that are
    // missing stay 0, so a failed query gives an empty rectangle.
    const Run r = xdo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    int x = 0, y = 0, w = 0, h = 0;
    for (const QString& line : r.out.split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const int v = line.section(QLatin1Char('='), 1).toInt();
        if (key == QLatin1String("X")) x = v;
        else if (key == QLatin1String("Y")) y = v;
        else if (key == QLatin1String("WIDTH")) w = v;
        else if (key == QLatin1String("HEIGHT")) h = v;
    }
    return QRect(x, y, w, h);
}

QString Desktop::activeWindow() const
{
    return xdo({QStringLiteral("getactivewindow")}).out.trimmed();
}

QStringList Desktop::stackingOrder() const
{
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400007, 0x600012"
    const Run r = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QStringList order;
    // Without a '#' in the answer the section is empty, and so is the list.
    for (const QString& id : r.out.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        // Base 16 accepts the 0x prefix. The id is written back in decimal to match xdotool's
        // output: 0x400007 becomes "4194311".
        const qulonglong value = id.trimmed().toULongLong(&ok, 16);
        if (ok)
            order.append(QString::number(value));
    }
    return order;
}

QImage Desktop::screenshot(const QString& name) const
{
    const QString dir = QStringLiteral(VEXEL_BINARY_DIR "/screenshots/");
    QDir().mkpath(dir);
    const QString path = dir + name + QStringLiteral(".png");
    run(QStringLiteral("import"), {QStringLiteral("-display"), m_display, QStringLiteral("-window"),
                                   QStringLiteral("root"), path});
    // Read back from the file that import wrote; the image is null if it cannot be loaded.
    return QImage(path);
}

}  // namespace e2e
