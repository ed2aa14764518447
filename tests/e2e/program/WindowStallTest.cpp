// The real Lumaris keeps its window answering while photos open in the enhancement view: two
// photos opened one after the other never make the GUI thread rescale the panes' outgoing
// pictures, and the run log's GUI-thread watch (LUMARIS_STALL_LOG_MS) names the longest
// time the window did not answer during each opening.
#include "e2e/program/ProgramSteps.h"
#include "e2e/program/ScreenLook.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

using e2e::kAccent;
using e2e::kData;
using e2e::kProgram;

QVector<QRect> accentBoxes(const QImage& img, const QRect& area, int minSide)
{
    QVector<QRect> boxes = e2e::sampledRegions(img, area, 2, minSide, e2e::nearTo(kAccent, 24));
    std::sort(boxes.begin(), boxes.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    return boxes;
}

/** What the run log says about one stretch of the program's run. */
struct LogStretch {
    QStringList rescales;   // "left pane rescaled ..." lines
    int longestHeldMs = 0;  // the watch's longest "GUI thread held for N ms"
    int longestCpuMs = 0;   // the GUI thread's own CPU in that longest hold
    int holds = 0;
    int mostCpuMs = 0;      // the most CPU the GUI thread spent in any one hold
};

LogStretch readStretch(const QByteArray& text)
{
    static const QRegularExpression held(QStringLiteral("GUI thread held for (\\d+) ms \\((\\d+) ms of its CPU\\)"));
    LogStretch s;
    for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("pane rescaled")))
            s.rescales.append(line.trimmed());
        const QRegularExpressionMatch m = held.match(line);
        if (m.hasMatch()) {
            ++s.holds;
            s.mostCpuMs = qMax(s.mostCpuMs, m.captured(2).toInt());
            const int ms = m.captured(1).toInt();
            if (ms > s.longestHeldMs) {
                s.longestHeldMs = ms;
                s.longestCpuMs = m.captured(2).toInt();
            }
        }
    }
    return s;
}

class WindowStallTest : public e2e::ProgramOnDesktop {
protected:
    WindowStallTest() : ProgramOnDesktop("stall") {}

    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(kData + "/MANIFEST.md")) << "test data missing";
        // Every hold of 10 ms or more goes into the run log.
        qputenv("LUMARIS_STALL_LOG_MS", "10");
        ASSERT_NO_FATAL_FAILURE(ProgramOnDesktop::SetUp());
        photos = makeFolder("photos");
        ASSERT_TRUE(QFile::copy(kData + "/nofaces/opencv_building.jpg", photos + "/building.jpg"));
        ASSERT_TRUE(QFile::copy(kData + "/nofaces/dlib_dogs.jpg", photos + "/dogs.jpg"));
    }

    void TearDown() override { qunsetenv("LUMARIS_STALL_LOG_MS"); }

    QString otherWindow(const QString& main) const
    {
        for (const QString& w : desktop.windowsOf(pid))
            if (w != main && desktop.geometry(w).width() >= px(200))
                return w;
        return QString();
    }

    /** The program's run log, below its private folders (empty until it is written). */
    QString runLog() const
    {
        QDirIterator it(desktop.dataDir(), {QStringLiteral("run.log")}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
    qint64 logSize() const { return QFileInfo(runLog()).size(); }
    QByteArray logFrom(qint64 offset) const
    {
        QFile f(runLog());
        if (!f.open(QIODevice::ReadOnly) || !f.seek(offset))
            return QByteArray();
        return f.readAll();
    }

    // The file dialog's name field has the focus: the accent along one row of its lower part.
    bool nameFieldFocused(const QString& dialog)
    {
        const QImage img = shot("2_file_dialog");
        const QRect d = desktop.geometry(dialog);
        const QRect band = QRect(d.left() + d.width() / 10, d.top() + d.height() * 7 / 10, d.width() * 7 / 10,
                                 d.height() / 4).intersected(img.rect());
        for (int y = band.top(); y <= band.bottom(); ++y) {
            int n = 0;
            for (int x = band.left(); x <= band.right(); ++x)
                n += e2e::near(img.pixelColor(x, y), kAccent, 24);
            if (n > band.width() / 2)
                return true;
        }
        return false;
    }

    // The height of the tallest block of the file list's selection (the accent, or its lighter
    // look on the current row) above the dialog's name field.
    int selectionHeight(const QString& dialog)
    {
        const QRect d = desktop.geometry(dialog);
        const auto teal = [](const QColor& c) { return c.green() > c.red() + 80 && c.blue() > c.red() + 60; };
        int tallest = 0;
        for (const QRect& b : e2e::sampledRegions(shot("2_file_dialog_typed"),
                                                  QRect(d.left(), d.top(), d.width(), d.height() * 3 / 4), 2, px(20), teal))
            tallest = qMax(tallest, b.height());
        return tallest;
    }

    void addTwoPhotos(const QString& main)
    {
        const QRect g = desktop.geometry(main);
        QRect add;
        ASSERT_TRUE(e2e::waitUntil([&] {
            add = e2e::inkBox(shot("1_empty"), g, e2e::nearTo(kAccent, 10));
            return add.width() > px(60);
        }, 30000)) << "no Add Photo button";
        clickAt(add.center());
        QString dialog;
        ASSERT_TRUE(e2e::waitUntil([&] { return !(dialog = otherWindow(main)).isEmpty(); }, 30000)) << "no file dialog";
        ASSERT_TRUE(e2e::waitUntil([&] { return activate(dialog) && nameFieldFocused(dialog); }, 30000))
            << "the file dialog's name field never took the focus";
        type(photos + "/");
        key("Return");
        type("\"building.jpg\" \"dogs.jpg\"");
        // The dialog selects each file as its name comes in: both rows, once the keys are in.
        int selected = 0;
        EXPECT_TRUE(e2e::waitUntil([&] { return (selected = selectionHeight(dialog)) >= px(20); }, 30000))
            << "the typed names select a block of " << selected << " pixels only";
        key("Return");
        ASSERT_TRUE(e2e::waitUntil([&] { return otherWindow(main).isEmpty(); }, 30000)) << "the file dialog stays";
    }

    QVector<QRect> thumbnails(const QString& main, const char* step)
    {
        const QRect grid = desktop.geometry(main).adjusted(px(10), px(80), -px(10), -px(60));
        QVector<QRect> boxes;
        EXPECT_TRUE(e2e::waitUntil([&] {
            boxes = e2e::photoAreas(shot(step), grid, px(80));
            return boxes.size() == 2;
        }, 60000 * e2e::kSlow)) << boxes.size() << " thumbnails";
        return boxes;
    }

    /** Double-clicks the cell and waits for the view to show the photo in both panes with the
     *  mask gone: first for the run log to say so, then until two screenshots 400 ms apart agree
     *  and the output button is lit again. */
    QString openAndSettle(const QString& main, const QRect& cell, const char* step, qint64 from)
    {
        openCell(cell.center());
        QString view;
        EXPECT_TRUE(e2e::waitUntil([&] { return !(view = otherWindow(main)).isEmpty(); }, 30000 * e2e::kSlow)) << "no view";
        if (view.isEmpty())
            return view;
        // No screenshot until the view says it shows the preview: each one holds the X server,
        // and with it every paint of the program, for a tenth of a second.
        EXPECT_TRUE(e2e::waitUntil([&] { return logFrom(from).contains("Preview shown"); }, 120000 * e2e::kSlow))
            << "the view never showed the preview";
        QImage last;
        const bool settled = e2e::waitUntil([&] {
            QThread::msleep(400);
            const QRect vg = desktop.geometry(view);
            const QImage now = shot(step);
            const QVector<QRect> lit = accentBoxes(now, QRect(vg.left(), vg.bottom() - px(60), vg.width(), px(55)), px(16));
            const bool idle = !lit.isEmpty() && lit.last().right() > vg.right() - vg.width() / 5;
            const QRect pane = vg.adjusted(px(20), px(40), -px(20), -px(150));
            const bool same = idle && !last.isNull() &&
                              e2e::colourDistance(e2e::meanColour(last, pane), e2e::meanColour(now, pane)) <= 1;
            last = now;
            return same;
        }, 120000 * e2e::kSlow);
        EXPECT_TRUE(settled) << "the view never settled\n" << desktop.whereIs(pid).toStdString();
        return view;
    }

    QString photos;
    qint64 pid = 0;
};

}  // namespace

TEST_P(WindowStallTest, OpeningPhotosNeverRescalesTheOutgoingPanesOnTheGuiThread)
{
    auto program = desktop.startProgram(kProgram, {});
    pid = program->processId();
    QString main;
    ASSERT_TRUE(e2e::waitUntil([&] { return !(main = mainWindow(pid)).isEmpty(); }, 60000));
    ASSERT_NO_FATAL_FAILURE(addTwoPhotos(main));
    const QVector<QRect> cells = thumbnails(main, "3_grid");
    ASSERT_EQ(cells.size(), 2);

    const char* steps[] = {"4_first_photo", "5_second_photo"};
    for (int i = 0; i < 2; ++i) {
        const qint64 from = logSize();
        const QString view = openAndSettle(main, cells[i], steps[i], from);
        ASSERT_FALSE(view.isEmpty());
        const QByteArray stretch = logFrom(from);
        const LogStretch s = readStretch(stretch);
        // The opening itself, from the double-click to the preview shown, before any screenshot.
        const LogStretch opening = readStretch(stretch.left(stretch.indexOf("Preview shown")));
        std::printf("[ opening %d ] before the first screenshot: longest GUI-thread hold %d ms (%d ms of its CPU), "
                    "%d holds of 10 ms or more\n",
                    i + 1, opening.longestHeldMs, opening.longestCpuMs, opening.holds);
        // The hold also counts the X server's time (slow on a loaded machine, and the test's own
        // screenshots take it); the CPU figure is the program's own work.
        std::printf("[ opening %d ] longest GUI-thread hold %d ms (%d ms of its CPU); most CPU in one hold %d ms; "
                    "%d holds of 10 ms or more\n",
                    i + 1, s.longestHeldMs, s.longestCpuMs, s.mostCpuMs, s.holds);
        // The window's own work in any one hold: reading, scaling and saving the panes'
        // pictures run on the panes' threads. The bound is far above what the program spends
        // (10-22 ms measured at scale 1.5) and far below the old freeze (about 1.5 s of
        // rescaling); the rest of a long hold is the X server's, answering the screenshots.
        EXPECT_LT(s.mostCpuMs, 250 * e2e::kSlow) << "opening " << i + 1 << " held the GUI thread for "
                                                  << s.mostCpuMs << " ms of its own work";
        // The view's own resize handling never runs in its frame: the panes keep what they show
        // until the new pictures come, scaled once to the size shown.
        EXPECT_TRUE(s.rescales.isEmpty()) << "opening " << i + 1 << " rescaled the panes on the GUI thread:\n"
                                          << s.rescales.join('\n').toStdString();

        // The photo shows in both halves of the view (not a mask, not an empty pane).
        const QRect vg = desktop.geometry(view);
        const QImage shown = shot(steps[i]);
        const QRect left(vg.left(), vg.top() + px(40), vg.width() / 2, vg.height() - px(190));
        const QRect right(vg.center().x(), vg.top() + px(40), vg.width() / 2, vg.height() - px(190));
        EXPECT_FALSE(e2e::photoAreas(shown, left, px(150)).isEmpty()) << "no photo in the before pane";
        EXPECT_FALSE(e2e::photoAreas(shown, right, px(150)).isEmpty()) << "no photo in the after pane";

        clickAt(closeButton(vg));
        ASSERT_TRUE(e2e::waitUntil([&] { return otherWindow(main).isEmpty(); }, 30000)) << "the view stays";
    }

    clickAt(closeButton(desktop.geometry(main)));
    EXPECT_TRUE(program->waitForFinished(30000 * e2e::kSlow)) << desktop.whereIs(pid).toStdString();
    EXPECT_EQ(program->exitCode(), 0);
}

E2E_INSTANTIATE_AT_BOTH_SCALES(WindowStallTest);
