// The real Lumaris as a person meets it, at display scale 1.0 and 1.5: splash, then the
// main window; a second start brings the first to the front and ends; the title bar drags
// the window under a real window manager; the close button ends the program.
#include "e2e/program/ProgramSteps.h"
#include "e2e/program/ScreenLook.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using e2e::kProgram;
using e2e::near;

int countNear(const QImage& img, const QRect& area, const QColor& colour)
{
    return e2e::count(img, area, e2e::nearTo(colour, 10));
}

std::string str(const QColor& c) { return c.name().toStdString(); }
using e2e::str;

class ProgramTest : public e2e::ProgramOnDesktop {
protected:
    ProgramTest() : ProgramOnDesktop("program") {}

    // The one visible window of the program that has this size; empty when none (yet).
    QString windowOfSize(qint64 pid, const QSize& size) const
    {
        for (const QString& w : desktop.windowsOf(pid))
            if (desktop.geometry(w).size() == size)
                return w;
        return QString();
    }
    QString mainWindow(qint64 pid) const
    {
        const QSize splash(px(604), px(308));
        for (const QString& w : desktop.windowsOf(pid)) {
            const QRect g = desktop.geometry(w);
            if (g.size() != splash && g.width() > px(400))
                return w;
        }
        return QString();
    }

    // Screenshots until the title bar of the window at `g` shows its colour (a window
    // mapped again paints a moment later).
    bool titleShows(const char* step, const QRect& g) const
    {
        return e2e::waitUntil([&] {
            const QImage shot = desktop.screenshot(shotName(step));
            return near(shot.pixelColor(g.left() + g.width() / 3, g.top() + px(8)), QColor(0x17, 0x1a, 0x1f));
        }, 10000);
    }
};

}  // namespace

TEST_P(ProgramTest, SplashMainWindowSecondStartDragAndClose)
{
    auto first = desktop.startProgram(kProgram, {});
    ASSERT_EQ(first->state(), QProcess::Running);
    const qint64 pid = first->processId();

    // Splash: centred, 604 x 308 design pixels, the skin's splash colour.
    const QSize splashSize(px(604), px(308));
    QString splash;
    ASSERT_TRUE(e2e::waitUntil([&] { return !(splash = windowOfSize(pid, splashSize)).isEmpty(); }, 20000));
    const QRect sg = desktop.geometry(splash);
    EXPECT_EQ(sg.topLeft(), QPoint((GetParam().width - sg.width()) / 2, (GetParam().height - sg.height()) / 2)) << str(sg);
    // A window paints a moment after it is mapped: screenshots until it shows.
    QImage shot;
    const QPoint inSplash(sg.left() + px(20), sg.top() + px(20));
    EXPECT_TRUE(e2e::waitUntil([&] {
        shot = desktop.screenshot(shotName("1_splash"));
        return near(shot.pixelColor(inSplash), QColor(0x17, 0x1a, 0x1f));
    }, 5000)) << str(shot.pixelColor(inSplash));

    // Main window after the splash (at least 6 s), faded in, splash gone.
    QString main;
    ASSERT_TRUE(e2e::waitUntil([&] { return !(main = mainWindow(pid)).isEmpty(); }, 30000));
    ASSERT_TRUE(e2e::waitUntil([&] { return windowOfSize(pid, splashSize).isEmpty(); }, 30000));
    QRect g = desktop.geometry(main);
    // The frame's edge is the outer ring of the skin's shadow picture.
    const QImage shadow(QStringLiteral(LUMARIS_PROGRAM_DIR "/Skin/Style1/SplashScreen/main_shadow.png"));
    ASSERT_FALSE(shadow.isNull());
    const QColor titleColour(0x17, 0x1a, 0x1f), edge = shadow.pixelColor(0, shadow.height() / 2);
    // The fade-in takes 1000 ms: the title bar reaches its colour once it is over.
    QImage shot2;
    EXPECT_TRUE(e2e::waitUntil([&] {
        shot2 = desktop.screenshot(shotName("2_main"));
        return near(shot2.pixelColor(g.left() + g.width() / 3, g.top() + px(8)), titleColour);
    }, 10000)) << str(shot2.pixelColor(g.left() + g.width() / 3, g.top() + px(8)));
    shot = shot2;
    // Title bar and body in the skin's colours, the edge one pixel wide.
    EXPECT_TRUE(near(shot.pixelColor(g.left(), g.center().y()), edge)) << str(shot.pixelColor(g.left(), g.center().y()));
    EXPECT_TRUE(near(shot.pixelColor(g.right(), g.center().y()), edge));
    EXPECT_FALSE(near(shot.pixelColor(g.left() + 2, g.center().y()), edge));
    // The empty page offers "Add Photo" in the accent colour.
    EXPECT_GT(countNear(shot, g, QColor(0x1f, 0xb5, 0xa3)), px(60) * px(20));

    // A second start while the first is minimised: it ends, the first comes to the front.
    desktop.xdo({"windowminimize", main});
    ASSERT_TRUE(e2e::waitUntil([&] { return mainWindow(pid).isEmpty(); }, 30000));
    const e2e::Run second = desktop.run(kProgram, {}, 60000);
    EXPECT_EQ(second.exitCode, 0);
    ASSERT_TRUE(e2e::waitUntil([&] { return mainWindow(pid) == main; }, 30000));
    EXPECT_TRUE(e2e::waitUntil([&] { return desktop.activeWindow() == main; }, 30000));
    g = desktop.geometry(main);
    EXPECT_TRUE(titleShows("3_raised", g));

    // Dragging the title bar moves the window by the whole way, first step included.
    const QPoint grip(g.left() + g.width() / 3, g.top() + px(12));
    desktop.moveTo(grip);
    desktop.xdo({"mousedown", "1"});
    for (int i = 1; i <= 5; ++i) {
        QThread::msleep(60);
        desktop.moveTo(grip + QPoint(40 * i, 10 * i));
    }
    QThread::msleep(100);
    desktop.xdo({"mouseup", "1"});
    EXPECT_TRUE(e2e::waitUntil([&] { return desktop.geometry(main).topLeft() == g.topLeft() + QPoint(200, 50); }, 30000))
        << str(desktop.geometry(main)) << " from " << str(g);
    g = desktop.geometry(main);
    EXPECT_TRUE(titleShows("4_dragged", g));

    // The close button (rightmost in the title bar) ends the program cleanly.
    desktop.click(closeButton(g));
    ASSERT_TRUE(first->waitForFinished(15000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
}

// The settings menu's About opens centred on the main window, where the window manager
// really has it: at its first place and again after the window was dragged elsewhere.
TEST_P(ProgramTest, AboutOpensCentredOnTheMainWindowWhereverItIs)
{
    auto program = desktop.startProgram(kProgram, {});
    const qint64 pid = program->processId();
    QString main;
    ASSERT_TRUE(e2e::waitUntil([&] { return !(main = mainWindow(pid)).isEmpty() && windowOfSize(pid, QSize(px(604), px(308))).isEmpty(); },
                               40000));
    QRect g = desktop.geometry(main);
    ASSERT_TRUE(titleShows("5_before_about", g));

    const QSize aboutSize(px(516), px(396));
    auto openAbout = [&](const char* step) {
        g = desktop.geometry(main);
        // About is the second entry from the menu's end.
        EXPECT_TRUE(settingsMenu(pid, main, {"Up", "Up", "Return"}, shotName(step) + QStringLiteral("_menu")))
            << "no settings menu";
        QString about;
        QStringList seen;
        EXPECT_TRUE(e2e::waitUntil([&] {
            seen.clear();
            for (const QString& w : desktop.windowsOf(pid)) {
                const QRect r = desktop.geometry(w);
                seen << QString::fromStdString(str(r));
                if (w != main && qAbs(r.width() - aboutSize.width()) <= 4 && r.height() > aboutSize.height())
                    return !(about = w).isEmpty();
            }
            return false;
        }, 20000)) << "no About dialog among " << seen.join(" | ").toStdString();
        if (about.isEmpty())
            return;
        // Where the window manager has it, against where it has the main window; the
        // screenshot once its title bar is drawn.
        const QRect a = desktop.geometry(about);
        EXPECT_TRUE(titleShows(step, a));
        EXPECT_LE(qAbs(a.center().x() - g.center().x()), 3) << "about " << str(a) << " over main " << str(g);
        EXPECT_TRUE(g.contains(a)) << "about " << str(a) << " over main " << str(g);
        desktop.xdo({"key", "Escape"});
        if (!e2e::waitUntil([&] { return desktop.windowsOf(pid).size() == 1; }, 3000))
            desktop.click(closeButton(a));
        EXPECT_TRUE(e2e::waitUntil([&] { return desktop.windowsOf(pid).size() == 1; }, 20000)) << "About did not close";
    };
    openAbout("6_about_first");

    // Dragged by the title bar, then About again.
    g = desktop.geometry(main);
    const QPoint grip(g.left() + g.width() / 3, g.top() + px(12));
    desktop.moveTo(grip);
    desktop.xdo({"mousedown", "1"});
    // Each step waits for the window to follow (a motion before the window manager took the
    // pointer is lost; the next one catches up).
    for (int i = 1; i <= 5; ++i) {
        desktop.moveTo(grip + QPoint(-30 * i, 20 * i));
        e2e::watchFor([&] { return desktop.geometry(main).topLeft() == g.topLeft() + QPoint(-30 * i, 20 * i); }, 3000);
    }
    desktop.xdo({"mouseup", "1"});
    // (How far exactly is the drag test's; here the window only has to be elsewhere.)
    ASSERT_TRUE(e2e::waitUntil([&] { return (desktop.geometry(main).topLeft() - g.topLeft()).manhattanLength() > 100; },
                               20000)) << str(desktop.geometry(main));
    openAbout("7_about_after_drag");

    desktop.click(closeButton(desktop.geometry(main)));
    EXPECT_TRUE(program->waitForFinished(20000));
}

// A settings file damaged half way: the program says so once, over the main window, in a
// message of 360 design pixels, and keeps what could still be read of it.
TEST_P(ProgramTest, ADamagedSettingsFileIsReportedAndItsReadableKeysKept)
{
    const QString folder = desktop.environment().value("APPDATA") + "/Norvale/Lumaris/";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray damaged = "<config><Options><IsFirstRun>0</IsFirstRun><Format>PNG</Format><Quality>70</Qual";
    {
        QFile f(folder + "config.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    auto program = desktop.startProgram(kProgram, {});
    const qint64 pid = program->processId();
    QString main;
    ASSERT_TRUE(e2e::waitUntil([&] { return !(main = mainWindow(pid)).isEmpty(); }, 40000));
    QString message;
    ASSERT_TRUE(e2e::waitUntil([&] {
        for (const QString& w : desktop.windowsOf(pid))
            if (w != main && desktop.geometry(w).width() == px(360))
                message = w;
        return !message.isEmpty();
    }, 20000)) << "no message about the settings";
    const QRect m = desktop.geometry(message);
    const QRect g = desktop.geometry(main);
    EXPECT_LE(qAbs(m.center().x() - g.center().x()), px(4)) << str(m) << " over " << str(g);
    EXPECT_TRUE(g.contains(m)) << str(m) << " over " << str(g);
    // Drawn once its OK button shows the accent; the text's light pixels fill several lines.
    QImage shot;
    const QColor accent(0x1f, 0xb5, 0xa3), text(0xee, 0xf1, 0xf5);
    EXPECT_TRUE(e2e::waitUntil([&] {
        shot = desktop.screenshot(shotName("8_damaged_settings"));
        return countNear(shot, m.adjusted(0, m.height() / 2, 0, 0), accent) > px(40) * px(12);
    }, 20000));
    int lines = 0;
    for (int y = m.top() + px(40); y < m.bottom() - px(60); ++y) {
        int lit = 0;
        for (int x = m.left(); x <= m.right(); ++x)
            lit += near(shot.pixelColor(x, y), text, 40);
        lines += lit > 0 ? 1 : 0;
    }
    EXPECT_GT(lines, px(40)) << "the message's text takes a few lines";
    desktop.xdo({"key", "Return"});
    ASSERT_TRUE(e2e::waitUntil([&] { return !desktop.windowsOf(pid).contains(message); }, 20000));
    // The main window goes on as usual: its empty page offers "Add Photo".
    const QRect g2 = desktop.geometry(main);
    EXPECT_TRUE(e2e::waitUntil([&] {
        return countNear(desktop.screenshot(shotName("9_after_message")), g2, accent) > px(60) * px(20);
    }, 10000));

    desktop.click(closeButton(g2));
    ASSERT_TRUE(program->waitForFinished(20000));
    QFile kept(folder + "config.xml");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray fresh = kept.readAll();
    EXPECT_TRUE(fresh.contains("<Format>PNG</Format>")) << fresh.constData();
    EXPECT_TRUE(fresh.contains("<Quality>100</Quality>")) << fresh.constData();
    const QStringList aside = QDir(folder).entryList({"config.xml.damaged-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile old(folder + aside.first());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), damaged);
}

E2E_INSTANTIATE_AT_BOTH_SCALES(ProgramTest);
