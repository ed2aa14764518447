#pragma once
// What the program tests share: the program, the two display scales it runs at, the skin's
// colours, and a fixture with its own desktop for each scale and the steps of a person on it.
#include "e2e/program/Desktop.h"
#include "e2e/program/ScreenLook.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QThread>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace e2e {

// The test program itself needs no screen; Lumaris gets its own X servers.
inline const bool kOffscreen = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

inline const QString kProgram = QStringLiteral(LUMARIS_PROGRAM_DIR "/Lumaris");
inline const QString kData = QStringLiteral(VEXEL_TESTDATA_DIR);

// Sanitizers make the engine's work many times slower: waits on it grow alike.
#ifdef LUMARIS_SANITIZED
constexpr int kSlow = 8;
#else
constexpr int kSlow = 1;
#endif

struct Scale {
    double factor;
    int width, height;
    const char* tag;
    const char* language = "en";   // for the tests that walk each language
};
inline void PrintTo(const Scale& s, std::ostream* os) { *os << "scale " << s.tag; }

/** Scale 1.0 on a 1920 x 1080 screen and 1.5 on 2880 x 1620, named Scale100 and Scale150. */
#define E2E_INSTANTIATE_AT_BOTH_SCALES(fixture)                                                                 \
    INSTANTIATE_TEST_SUITE_P(Scales, fixture,                                                                   \
                             ::testing::Values(e2e::Scale{1.0, 1920, 1080, "1.0"},                              \
                                               e2e::Scale{1.5, 2880, 1620, "1.5"}),                             \
                             [](const auto& info) {                                                             \
                                 return std::string(info.param.factor == 1.0 ? "Scale100" : "Scale150");        \
                             })

// The skin's page behind every view, and its accent: buttons to press, selection, focus.
inline const QColor kPage(0x1e, 0x22, 0x28);
inline const QColor kAccent(0x1f, 0xb5, 0xa3);
// Panels on the page: menus, input fields, boxes.
inline const QColor kPanel(0x27, 0x2c, 0x34);

inline std::string str(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

/** A desktop of the scale's size with a window manager, started for each test. */
class ProgramOnDesktop : public ::testing::TestWithParam<Scale> {
protected:
    /** `shots` begins the names of the test's screenshots. */
    explicit ProgramOnDesktop(const char* shots) : m_shots(shots) {}

    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(kProgram)) << kProgram.toStdString();
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "import"})
            ASSERT_EQ(QProcess::execute(QStringLiteral("sh"),
                                        {"-c", QStringLiteral("command -v %1 >/dev/null").arg(tool)}), 0)
                << tool << " is missing (scripts/deps.sh installs it)";
        const QString failed = desktop.start(GetParam().width, GetParam().height);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    }

    int px(double design) const { return int(design * GetParam().factor); }
    QString shotName(const char* step) const
    {
        return QStringLiteral("%1_%2_%3").arg(QLatin1String(m_shots), QLatin1String(GetParam().tag), QLatin1String(step));
    }
    /** The close button, rightmost in the title bar of the window at `g`. */
    QPoint closeButton(const QRect& g) const { return QPoint(g.right() - px(16), g.top() + px(14)); }
    /** A folder of this name in the desktop's private folder, made; its path. */
    QString makeFolder(const char* name) const
    {
        const QString path = desktop.dataDir() + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(path);
        return path;
    }
    /** The whole screen now, saved under the test's name for `step`. */
    QImage shot(const char* step) const { return desktop.screenshot(shotName(step)); }

    /** The main window of the program `pid`: its window wider than 900 design pixels. */
    QString mainWindow(qint64 pid) const
    {
        for (const QString& w : desktop.windowsOf(pid))
            if (desktop.geometry(w).width() > px(900))
                return w;
        return QString();
    }

    void key(const QString& k) const { desktop.xdo({"key", k}); }
    void type(const QString& text) const { desktop.xdo({"type", "--delay", "5", text}); }
    /** The pointer to `p`, and a moment for the hover look. */
    void pointAt(const QPoint& p) const
    {
        desktop.moveTo(p);
        QThread::msleep(100);
    }
    /** `count` clicks at `p`, then the pointer off every window, so no hover look lingers
     *  into the next screenshot. */
    void clickAt(const QPoint& p, int count = 1) const
    {
        pointAt(p);
        desktop.xdo({"click", "--repeat", QString::number(count), "--delay", "80", "1"});
        QThread::msleep(100);
        desktop.moveTo(QPoint(1, 1));
    }
    /** Asks the window manager for the focus on `window`, where it lacks it; whether it has it. */
    bool activate(const QString& window) const
    {
        if (desktop.activeWindow() != window)
            desktop.xdo({"windowactivate", "--sync", window});
        return desktop.activeWindow() == window;
    }
    /** The settings menu of the program `pid`'s main window `main`, once drawn (it takes the
     *  keys only then), and then `keys` in it; false when no menu showed. */
    bool settingsMenu(qint64 pid, const QString& main, const QStringList& keys, const QString& step) const
    {
        const QRect g = desktop.geometry(main);
        const QStringList before = desktop.windowsOf(pid);
        // The settings button, left of the minimise, maximise and close buttons.
        clickAt(QPoint(g.right() - px(115), g.top() + px(14)));
        QString menu;
        const bool shown = waitUntil([&] {
            for (const QString& w : desktop.windowsOf(pid))
                if (!before.contains(w))
                    menu = w;
            if (menu.isEmpty())
                return false;
            // Its panel colour at its left edge.
            const QRect m = desktop.geometry(menu);
            return near(desktop.screenshot(step).pixelColor(m.left() + px(3), m.center().y()), kPanel, 8);
        }, 20000);
        if (shown)
            for (const QString& k : keys)
                key(k);
        return shown;
    }
    // The file dialog's parts, by their place in its window (the same at both scales).
    static QRect dialogPart(const QRect& d, double left, double top, double right, double bottom)
    {
        return QRect(QPoint(d.left() + int(d.width() * left), d.top() + int(d.height() * top)),
                     QPoint(d.left() + int(d.width() * right), d.top() + int(d.height() * bottom)));
    }
    /** The file dialog's name field has the focus: its edge shows the accent colour along one
     *  whole row. Keys typed before went to a dialog that had not taken the focus yet. */
    bool nameFieldFocused(const QString& dialog, const char* step) const
    {
        const QImage shot = desktop.screenshot(shotName(step));
        const QRect band = dialogPart(desktop.geometry(dialog), 0.1, 0.7, 0.8, 0.95).intersected(shot.rect());
        for (int y = band.top(); y <= band.bottom(); ++y) {
            int n = 0;
            for (int x = band.left(); x <= band.right(); ++x)
                n += near(shot.pixelColor(x, y), kAccent, 24);
            if (n > band.width() / 2)
                return true;
        }
        return false;
    }
    /** The height of the tallest selected block in the file dialog's list (above its name
     *  field): the accent, or its lighter look on the current row. */
    int selectionHeight(const QString& dialog, const char* step) const
    {
        const QRect d = desktop.geometry(dialog);
        int tallest = 0;
        auto selected = [](const QColor& c) { return c.green() > c.red() + 80 && c.blue() > c.red() + 60; };
        for (const QRect& b : sampledRegions(shot(step), dialogPart(d, 0, 0, 1, 0.75), 2, px(40), selected))
            tallest = qMax(tallest, b.height());
        return tallest;
    }
    /** Opens a grid cell: a first click selects it and gives the grid the focus, then the
     *  double click. */
    void openCell(const QPoint& p) const
    {
        pointAt(p);
        desktop.xdo({"click", "1"});
        QThread::msleep(600);
        desktop.xdo({"click", "--repeat", "2", "--delay", "60", "1"});
    }

    Desktop desktop;

private:
    const char* m_shots;
};

}  // namespace e2e
