// The real Lumaris as a person meets it, at display scale 1.0 and 1.5: splash, then the
// main window; a second start brings the first to the front and ends; the title bar drags
// the window under a real window manager; the close button ends the program.
#include "e2e/program/Desktop.h"

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The test program itself needs no screen; Lumaris gets its own X servers.
const bool kOffscreen = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

const QString kProgram = QStringLiteral(LUMARIS_PROGRAM_DIR "/Lumaris");

struct Scale {
    double factor;
    int width, height;
    const char* tag;
};
void PrintTo(const Scale& s, std::ostream* os) { *os << "scale " << s.tag; }

bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

int countNear(const QImage& img, const QRect& area, const QColor& colour)
{
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += near(img.pixelColor(x, y), colour, 10);
    return n;
}

std::string str(const QColor& c) { return c.name().toStdString(); }
std::string str(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

class ProgramTest : public ::testing::TestWithParam<Scale> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(kProgram)) << kProgram.toStdString();
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "import"})
            ASSERT_EQ(QProcess::execute(QStringLiteral("sh"), {"-c", QStringLiteral("command -v %1 >/dev/null").arg(tool)}), 0)
                << tool << " is missing (scripts/deps.sh installs it)";
        const QString failed = desktop.start(GetParam().width, GetParam().height);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    }

    QString shotName(const char* step) const
    {
        return QStringLiteral("program_%1_%2").arg(QLatin1String(GetParam().tag), QLatin1String(step));
    }
    int px(double design) const { return int(design * GetParam().factor); }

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

    e2e::Desktop desktop;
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
    ASSERT_TRUE(e2e::waitUntil([&] { return windowOfSize(pid, splashSize).isEmpty(); }, 5000));
    QRect g = desktop.geometry(main);
    const QColor titleColour(0x17, 0x1a, 0x1f), edge(0x3a, 0x41, 0x4c);
    // The fade-in takes 1000 ms: the title bar reaches its colour once it is over.
    QImage shot2;
    EXPECT_TRUE(e2e::waitUntil([&] {
        shot2 = desktop.screenshot(shotName("2_main"));
        return near(shot2.pixelColor(g.left() + g.width() / 3, g.top() + px(8)), titleColour);
    }, 10000)) << str(shot2.pixelColor(g.left() + g.width() / 3, g.top() + px(8)));
    shot = shot2;
    // Title bar and body in the skin's colours, the edge one pixel wide.
    EXPECT_TRUE(near(shot.pixelColor(g.left(), g.center().y()), edge));
    EXPECT_FALSE(near(shot.pixelColor(g.left() + 2, g.center().y()), edge));
    // The empty page offers "Add Photo" in the accent colour.
    EXPECT_GT(countNear(shot, g, QColor(0x1f, 0xb5, 0xa3)), px(60) * px(20));

    // A second start while the first is minimised: it ends, the first comes to the front.
    desktop.xdo({"windowminimize", main});
    ASSERT_TRUE(e2e::waitUntil([&] { return mainWindow(pid).isEmpty(); }, 5000));
    const e2e::Run second = desktop.run(kProgram, {}, 20000);
    EXPECT_EQ(second.exitCode, 0);
    ASSERT_TRUE(e2e::waitUntil([&] { return mainWindow(pid) == main; }, 5000));
    EXPECT_TRUE(e2e::waitUntil([&] { return desktop.activeWindow() == main; }, 5000));
    g = desktop.geometry(main);
    EXPECT_TRUE(titleShows("3_raised", g));

    // Dragging the title bar moves the window by the whole way, first step included.
    const QPoint grip(g.left() + g.width() / 3, g.top() + px(12));
    desktop.xdo({"mousemove", QString::number(grip.x()), QString::number(grip.y())});
    desktop.xdo({"mousedown", "1"});
    for (int i = 1; i <= 5; ++i) {
        QThread::msleep(60);
        desktop.xdo({"mousemove", QString::number(grip.x() + 40 * i), QString::number(grip.y() + 10 * i)});
    }
    QThread::msleep(100);
    desktop.xdo({"mouseup", "1"});
    EXPECT_TRUE(e2e::waitUntil([&] { return desktop.geometry(main).topLeft() == g.topLeft() + QPoint(200, 50); }, 6000))
        << str(desktop.geometry(main)) << " from " << str(g);
    g = desktop.geometry(main);
    EXPECT_TRUE(titleShows("4_dragged", g));

    // The close button (rightmost in the title bar) ends the program cleanly.
    desktop.xdo({"mousemove", QString::number(g.right() - px(16)), QString::number(g.top() + px(14))});
    desktop.xdo({"click", "1"});
    ASSERT_TRUE(first->waitForFinished(15000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, ProgramTest,
                         ::testing::Values(Scale{1.0, 1920, 1080, "1.0"}, Scale{1.5, 2880, 1620, "1.5"}),
                         [](const auto& info) { return std::string(info.param.factor == 1.0 ? "Scale100" : "Scale150"); });
