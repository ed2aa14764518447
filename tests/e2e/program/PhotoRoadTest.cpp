// A person's road through the real Lumaris, at display scale 1.0 and 1.5: add five photos
// (JPEG, PNG, HEIC, RAW, portrait) and a broken file through the file dialog; the broken
// one is refused with a message, no source photo is touched, five thumbnails show; the
// portrait opens in the enhancement view, whose after pane follows the strength slider and
// face enhancement; all five export to JPEG and export again with "Replace".
#include "e2e/program/ProgramSteps.h"
#include "e2e/program/ScreenLook.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <map>

namespace {

using e2e::colourDistance;
using e2e::kAccent;
using e2e::kData;
using e2e::kProgram;
using e2e::meanColour;
using e2e::near;

// Bounding box of the pixels near `colour` inside `area`.
QRect regionOf(const QImage& img, const QRect& area, const QColor& colour)
{
    return e2e::inkBox(img, area, e2e::nearTo(colour, 10));
}


QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Mean over `area` of the per-pixel distance between two pictures of one screen.
double meanDifference(const QImage& a, const QImage& b, const QRect& area)
{
    const QRect r = area.intersected(a.rect()).intersected(b.rect());
    qint64 sum = 0, n = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
            ++n;
        }
    return n ? double(sum) / double(n) : 0.0;
}

// Boxes of the connected areas near `colour` in `area`, left to right.
QVector<QRect> colourBoxes(const QImage& img, const QRect& area, const QColor& colour, int minSide)
{
    QVector<QRect> boxes = e2e::sampledRegions(img, area, 2, minSide, e2e::nearTo(colour, 24));
    std::sort(boxes.begin(), boxes.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    return boxes;
}

class PhotoRoadTest : public e2e::ProgramOnDesktop {
protected:
    PhotoRoadTest() : ProgramOnDesktop("road") {}

    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(kData + "/MANIFEST.md")) << "test data missing";
        ASSERT_NO_FATAL_FAILURE(ProgramOnDesktop::SetUp());
        photos = makeFolder("photos");
        out = makeFolder("out");
        auto copy = [this](const QString& from, const QString& name) {
            ASSERT_TRUE(QFile::copy(kData + "/" + from, photos + "/" + name)) << from.toStdString();
        };
        copy("nofaces/opencv_building.jpg", "building.jpg");
        copy("heic/exiv2_IMG_3578.heic", "chart.heic");
        copy("raw/boostgil_RAW_CANON_D30_SRGB.CRW", "lighter.crw");
        copy("faces/fr_obama.jpg", "portrait.jpg");
        // The PNG is a real photo saved as PNG (the data's own PNGs are below 800 x 600).
        ASSERT_TRUE(QImage(kData + "/nofaces/dlib_dogs.jpg").save(photos + "/dogs.png"));
        QFile broken(photos + "/broken.jpg");
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray("\xff\xd8\xff\xe0 this is no picture", 24).repeated(40));
        broken.close();
        for (const QString& f : QDir(photos).entryList(QDir::Files))
            sources[f] = digest(photos + "/" + f);
    }

    QString otherWindow(qint64 pid, const QString& main) const
    {
        for (const QString& w : desktop.windowsOf(pid))
            if (w != main && desktop.geometry(w).width() >= px(200))
                return w;
        return QString();
    }

    void addPhotos(qint64 pid, const QString& main, const QRect& g)
    {
        addPhotos(pid, main, g, "\"building.jpg\" \"dogs.png\" \"chart.heic\" \"lighter.crw\" \"portrait.jpg\" \"broken.jpg\"",
                  true);
    }

    // The file dialog's names typed as `names`; `refused`: the broken file's refusal comes.
    void addPhotos(qint64 pid, const QString& main, const QRect& g, const QString& names, bool refused)
    {
        // "Add Photo" is the accent-coloured button of the empty page, once the page is drawn
        // (the window fades in).
        QRect add;
        ASSERT_TRUE(e2e::waitUntil([&] {
            add = regionOf(desktop.screenshot(shotName("1_empty")), g, kAccent);
            return add.width() > px(60);
        }, 30000)) << "no Add Photo button";
        clickAt(add.center());

        // Each step waits for what it needs to see: typed too early, the keys went to a
        // dialog that had not taken the focus yet, and its completion replaced the text.
        QString dialog;
        ASSERT_TRUE(e2e::waitUntil([&] { return !(dialog = otherWindow(pid, main)).isEmpty(); }, 30000));
        ASSERT_TRUE(e2e::waitUntil([&] {
            if (desktop.activeWindow() != dialog)
                desktop.xdo({"windowactivate", "--sync", dialog});
            return desktop.activeWindow() == dialog && nameFieldFocused(dialog, "2_file_dialog");
        }, 30000)) << "the file dialog's name field never took the focus";
        type(photos + "/");
        key("Return");
        type(names);
        // The dialog selects each file as its name comes in: the six rows (four at least,
        // whatever the row height) once the keys are in.
        int selected = 0;
        const int rows = int(names.count(QLatin1Char('"')) / 2);
        EXPECT_TRUE(e2e::waitUntil([&] { return (selected = selectionHeight(dialog, "2_file_dialog_typed")) >= px(10 * rows); },
                                   30000)) << "the typed names select a block of " << selected << " pixels only";
        key("Return");

        // The broken file alone is refused, with a message box of 360 design pixels.
        if (refused) {
            ASSERT_NO_FATAL_FAILURE(answerQuestion(pid, main, dialog, "3_refused", false));
        }
    }

    // Waits for the program's question or message (a window other than `main` and `before`),
    // checks its width of 360 design pixels and answers it: with its first accent button, or
    // with Return. Returns the question's screenshot.
    QImage answerQuestion(qint64 pid, const QString& main, const QString& before, const char* step, bool accent = true)
    {
        QString question;
        EXPECT_TRUE(e2e::waitUntil(
            [&] { return !(question = otherWindow(pid, main)).isEmpty() && question != before; }, 60000))
            << "no question";
        if (question.isEmpty() || question == before)
            return QImage();
        const QRect qg = desktop.geometry(question);
        // Drawn once its accent answer shows.
        QImage asked;
        QVector<QRect> answers;
        EXPECT_TRUE(e2e::waitUntil([&] {
            asked = desktop.screenshot(shotName(step));
            answers = colourBoxes(asked, QRect(qg.left(), qg.bottom() - px(70), qg.width(), px(68)), kAccent, px(10));
            return !answers.isEmpty();
        }, 20000)) << "no accent answer in the question";
        EXPECT_EQ(qg.width(), px(360)) << "question box width";
        const QRect g = desktop.geometry(main);
        EXPECT_LE(qAbs(qg.center().x() - g.center().x()), px(4))
            << "question at " << qg.x() << "," << qg.y() << " over the main window at " << g.x() << "," << g.y();
        EXPECT_TRUE(g.contains(qg.center())) << "the question is not over the main window";
        if (accent && !answers.isEmpty())
            clickAt(answers.first().center());
        else
            key("Return");
        EXPECT_TRUE(e2e::waitUntil([&] { return otherWindow(pid, main) != question; }, 20000)) << "the question stays";
        return asked;
    }

    // The five thumbnails in the grid, in reading order (empty after `ms` without them).
    QVector<QRect> waitForThumbnails(const QString& main, const char* step, int ms = 60000)
    {
        const QRect grid = desktop.geometry(main).adjusted(px(10), px(80), -px(10), -px(60));
        QVector<QRect> boxes;
        EXPECT_TRUE(e2e::waitUntil([&] {
            boxes = e2e::photoAreas(desktop.screenshot(shotName(step)), grid, px(80));
            return boxes.size() == 5;
        }, ms)) << boxes.size() << " thumbnails";
        return boxes.size() == 5 ? boxes : QVector<QRect>();
    }

    // The photo at `path` as a picture; a RAW file as LibRaw's own sample program develops it
    // (at half size), for the comparison of colours.
    QImage referencePicture(const QString& path) const
    {
        QImage picture(path);
        if (!picture.isNull() || !path.endsWith(".crw", Qt::CaseInsensitive))
            return picture;
        const QString copy = makeFolder("reference") + "/" + QFileInfo(path).fileName();
        QFile::remove(copy);
        if (!QFile::copy(path, copy))
            return picture;
        desktop.run("dcraw_emu", {"-h", copy}, 60000);
        return QImage(copy + ".ppm");
    }

    // The grid cell of the photo `name` (whose file `own` shows it): the cell whose colours
    // are nearest the photo's own, for the grid's order is that in which the photos finished
    // loading. Empty without the five thumbnails.
    QRect cellOf(const QString& main, const QString& name, const QString& own = QString())
    {
        const QVector<QRect> boxes = waitForThumbnails(main, "5_grid");
        if (boxes.isEmpty())
            return QRect();
        const QImage grid = shot("5_grid");
        const QImage picture = referencePicture(own.isEmpty() ? photos + "/" + name : own);
        // A thumbnail is the photo's centred square: their 3 x 3 blocks' colours are compared.
        const int side = qMin(picture.width(), picture.height());
        const QRect square((picture.width() - side) / 2, (picture.height() - side) / 2, side, side);
        const auto block = [](const QRect& r, int i) {
            return QRect(r.left() + r.width() * (i % 3) / 3, r.top() + r.height() * (i / 3) / 3, r.width() / 3,
                         r.height() / 3);
        };
        const auto distance = [&](const QRect& cell) {
            int sum = 0;
            for (int i = 0; i < 9; ++i)
                sum += colourDistance(meanColour(grid, block(cell, i)), meanColour(picture, block(square, i)));
            return sum;
        };
        // The cells that the other photos QImage reads match best are not this one's.
        QVector<QRect> left = boxes;
        for (const QString& other : QDir(photos).entryList(QDir::Files)) {
            const QImage o(photos + "/" + other);
            if (other == name || o.isNull() || left.size() < 2)
                continue;
            const int oside = qMin(o.width(), o.height());
            const QRect osquare((o.width() - oside) / 2, (o.height() - oside) / 2, oside, oside);
            int bestAt = 0, bestSum = INT_MAX;
            for (int k = 0; k < left.size(); ++k) {
                int sum = 0;
                for (int i = 0; i < 9; ++i)
                    sum += colourDistance(meanColour(grid, block(left[k], i)), meanColour(o, block(osquare, i)));
                if (sum < bestSum) {
                    bestSum = sum;
                    bestAt = k;
                }
            }
            left.remove(bestAt);
        }
        const QRect* best = &left.first();
        for (const QRect& b : left)
            if (distance(b) < distance(*best))
                best = &b;
        return *best;
    }

    // Double-clicks the photo `name` in the grid and returns the enhancement view's window.
    QString openPhoto(qint64 pid, const QString& main, const QString& name)
    {
        const QRect cell = cellOf(main, name);
        if (cell.isEmpty())
            return QString();
        openCell(cell.center());
        QString view;
        EXPECT_TRUE(e2e::waitUntil([&] { return !(view = otherWindow(pid, main)).isEmpty(); }, 30000));
        return view;
    }

    // Double-clicks the portrait and returns the enhancement view's window once its panes
    // show the picture.
    QString openPortrait(qint64 pid, const QString& main)
    {
        const QString view = openPhoto(pid, main, "portrait.jpg");
        if (view.isEmpty())
            return view;
        const QRect vg = desktop.geometry(view);
        // Before and after panes fill with the picture once the preview is done: the
        // portrait's red curtain shows in the view.
        EXPECT_TRUE(e2e::waitUntil([&] {
            const QImage shot = desktop.screenshot(shotName("6_enhancement_view"));
            return !regionOf(shot, vg, QColor(0xa0, 0x20, 0x20)).isEmpty() || e2e::photoAreas(shot, vg, px(200)).size() >= 2;
        }, 60000 * e2e::kSlow));
        return view;
    }

    // The after pane's mean colour once two screenshots 400 ms apart agree (the preview
    // is done and the mask gone), saved under `step`.
    QColor settledAfterPane(const QRect& vg, const char* step)
    {
        const QRect pane(vg.left() + vg.width() * 62 / 100, vg.top() + vg.height() * 15 / 100, vg.width() * 28 / 100,
                         vg.height() * 50 / 100);
        // While a render runs the view dims its pane evenly, so a steady colour alone can be
        // the veil: the output button at the right must also be lit again.
        const QRect buttons(vg.left(), vg.bottom() - px(60), vg.width(), px(55));
        QColor last, now;
        e2e::waitUntil([&] {
            QThread::msleep(400);
            const QImage shot = desktop.screenshot(shotName(step));
            now = meanColour(shot, pane);
            const QVector<QRect> lit = colourBoxes(shot, buttons, kAccent, px(16));
            const bool idle = !lit.isEmpty() && lit.last().right() > vg.right() - vg.width() / 5;
            const bool same = idle && last.isValid() && colourDistance(last, now) <= 1;
            last = now;
            return same;
        }, 120000);
        return now;
    }

    // The strength ruler: the band of light ticks above the feature buttons of the view at `vg`.
    QRect rulerOf(const QImage& img, const QRect& vg) const
    {
        const QRect band(vg.left(), vg.bottom() - px(115), vg.width(), px(45));
        return regionOf(img, band, QColor(0x75, 0x7d, 0x88)) | regionOf(img, band, QColor(0x54, 0x5a, 0x64));
    }
    // The slider's handle: the pure white bar on the ruler's band (the ticks are greyer).
    QRect handleOf(const QImage& img, const QRect& ruler) const
    {
        return e2e::inkBox(img, ruler.adjusted(-px(30), -px(15), px(30), px(15)), [](const QColor& c) {
            return c.red() >= 245 && c.green() >= 245 && c.blue() >= 245;
        });
    }

    // Drags the strength slider's handle from one end of the ruler past the other.
    void dragSlider(const QRect& ruler, bool toFull)
    {
        const int y = ruler.center().y();
        const int from = toFull ? ruler.left() + px(3) : ruler.right() - px(2);
        const int to = toFull ? ruler.right() + px(30) : ruler.left() - px(30);
        desktop.moveTo(QPoint(from, y));
        QThread::msleep(100);
        desktop.xdo({"mousedown", "1"});
        for (int i = 1; i <= 8; ++i)
            desktop.moveTo(QPoint(from + (to - from) * i / 8, y));
        desktop.xdo({"mouseup", "1"});
    }

    // Expected size of each photo's export at the original size, by base name.
    std::map<QString, QSize> originalSizes() const
    {
        std::map<QString, QSize> sizes;
        for (const char* name : {"building.jpg", "dogs.png", "portrait.jpg"})
            sizes[QFileInfo(name).completeBaseName()] = QImage(photos + "/" + name).size();
        // Read by the peers the data's own reference sizes come from.
        const e2e::Run heic = desktop.run("identify", {"-format", "%w %h", photos + "/chart.heic"});
        sizes["chart"] = QSize(heic.out.section(' ', 0, 0).toInt(), heic.out.section(' ', 1, 1).toInt());
        const e2e::Run raw = desktop.run("raw-identify", {"-v", photos + "/lighter.crw"});
        for (const QString& line : raw.out.split('\n'))
            if (line.startsWith("Output size:")) {
                const QStringList wh = line.section(':', 1).split('x');
                sizes["lighter"] = QSize(wh.value(0).trimmed().toInt(), wh.value(1).trimmed().toInt());
            }
        return sizes;
    }

    // The export folder: the default output folder below the private HOME.
    QString exportFolder() const { return desktop.homeDir() + "/Pictures/Lumaris"; }

    // How long five photos may take to export. The bound is for a stalled program, not a
    // speed check: a loaded CI disk can hold a write up for a minute, and sanitizers make
    // the engine many times slower.
#ifdef LUMARIS_SANITIZED
    static constexpr int kExportMs = 600000;
#else
    static constexpr int kExportMs = 180000;
#endif

    // Files in the export folder that QImage reads, by name, once there are `count` of them
    // and nothing half-written beside them.
    QStringList waitForExports(int count, int ms)
    {
        QStringList names;
        e2e::waitUntil([&] {
            names = QDir(exportFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
            if (names.size() != count)
                return false;
            // A temporary file is hidden; a whole one may even read as a picture just
            // before it takes its target's name, and a cut one reads with a grey rest.
            for (const QString& n : names)
                if (n.startsWith('.') || QImage(exportFolder() + "/" + n).isNull())
                    return false;
            return true;
        }, ms);
        return names;
    }

    // What the export folder holds, with sizes, and where the program is: for a wait that ran out.
    std::string exportState(qint64 pid) const
    {
        QStringList files;
        for (const QFileInfo& f : QDir(exportFolder()).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
            files.append(QStringLiteral("%1 (%2 bytes)").arg(f.fileName()).arg(f.size()));
        return ("export folder: " + files.join(", ") + "\n" + desktop.whereIs(pid)).toStdString();
    }

    // Checks the exported files: one JPEG per photo (the broken one none), each of its
    // photo's size; and every source photo as it was.
    void checkExports(const QStringList& names)
    {
        const std::map<QString, QSize> sizes = originalSizes();
        ASSERT_EQ(names.size(), 5) << names.join(", ").toStdString();
        for (const auto& [base, size] : sizes) {
            QStringList matching;
            for (const QString& n : names)
                if (n.contains(base))
                    matching.append(n);
            ASSERT_EQ(matching.size(), 1) << base.toStdString() << " in " << names.join(", ").toStdString();
            const QString path = exportFolder() + "/" + matching.first();
            EXPECT_TRUE(matching.first().endsWith(".jpg", Qt::CaseInsensitive)) << matching.first().toStdString();
            QImageReader reader(path);
            EXPECT_EQ(reader.format(), QByteArray("jpeg")) << path.toStdString();
            const QSize got = QImage(path).size();
            // The RAW developer trims a few edge pixels LibRaw keeps; the rest keep their size.
            const int slack = base == "lighter" ? 24 : 0;
            const QSize want = qAbs(got.width() - size.width()) <= slack ? size : size.transposed();
            EXPECT_TRUE(qAbs(got.width() - want.width()) <= slack && qAbs(got.height() - want.height()) <= slack)
                << base.toStdString() << ": " << got.width() << "x" << got.height() << ", not " << size.width() << "x"
                << size.height();
        }
        for (const auto& [name, sum] : sources)
            EXPECT_EQ(digest(photos + "/" + name), sum) << name.toStdString() << " was touched";
    }

    // The main window's accent-coloured buttons along its bottom edge, left to right.
    QVector<QRect> bottomButtons(const QImage& shot, const QRect& g) const
    {
        return colourBoxes(shot, QRect(g.left(), g.bottom() - px(70), g.width(), px(68)), kAccent, px(14));
    }

    // From the grid: "Output", then the settings window's own output button; returns the
    // settings window's screenshot.
    QImage startExport(qint64 pid, const QString& main, const char* step)
    {
        const QRect g = desktop.geometry(main);
        const QVector<QRect> buttons = bottomButtons(desktop.screenshot(shotName(step)), g);
        EXPECT_EQ(buttons.size(), 2) << "Add Files and Output";
        if (buttons.isEmpty())
            return QImage();
        clickAt(buttons.last().center());
        QString settings;
        EXPECT_TRUE(e2e::waitUntil([&] { return !(settings = otherWindow(pid, main)).isEmpty(); }, 30000));
        if (settings.isEmpty())
            return QImage();
        // The whole settings view, every time (a second opening once showed a bare title bar),
        // with its output button: the accent one at the bottom right, naming the count.
        const QRect sg = desktop.geometry(settings);
        EXPECT_GT(sg.width(), px(450));
        EXPECT_GT(sg.height(), px(400));
        QImage shot;
        QVector<QRect> own;
        EXPECT_TRUE(e2e::waitUntil([&] {
            shot = desktop.screenshot(shotName(step) + "_settings");
            own = colourBoxes(shot, QRect(sg.left(), sg.bottom() - px(70), sg.width(), px(68)), kAccent, px(14));
            return !own.isEmpty();
        }, 30000)) << "no output button in the settings window";
        if (own.isEmpty())
            return shot;
        EXPECT_GT(own.last().width(), px(100));
        clickAt(own.last().center());
        EXPECT_TRUE(e2e::waitUntil([&] { return otherWindow(pid, main) != settings; }, 30000));
        return shot;
    }

    // Waits on the export page for "Complete" (the plain button at the bottom right, where
    // the grid's buttons are gone) and goes back to the grid.
    void completeExport(const QString& main, const char* step)
    {
        const QRect g = desktop.geometry(main);
        const QRect corner(g.right() - px(200), g.bottom() - px(70), px(195), px(68));
        QRect complete;
        EXPECT_TRUE(e2e::waitUntil([&] {
            // Its grey-blue face, plain (#272c34) or with the focus look (#3d4550).
            const QImage shot = desktop.screenshot(shotName(step));
            complete = regionOf(shot, corner, QColor(0x27, 0x2c, 0x34)) | regionOf(shot, corner, QColor(0x3d, 0x45, 0x50));
            return complete.width() > px(60) && complete.height() > px(16);
        }, 60000)) << "no Complete button";
        // "Export Complete" stands on the page alone: no thumbnail shows through it.
        EXPECT_EQ(e2e::photoAreas(shot(step), g.adjusted(px(10), px(80), -px(10), -px(80)), px(80)).size(), 0)
            << "the grid shows through the finished export page";
        if (complete.width() > px(60))
            clickAt(complete.center());
        EXPECT_TRUE(e2e::waitUntil([&] { return bottomButtons(desktop.screenshot(shotName(step) + "_back"), g).size() == 2; },
                                   30000)) << "the grid's buttons are not back";
    }

    void closeProgram(QProcess* program, const QString& main)
    {
        // The close button (rightmost in the title bar) ends the program.
        clickAt(closeButton(desktop.geometry(main)));
        EXPECT_TRUE(program->waitForFinished(20000));
        EXPECT_EQ(program->exitCode(), 0);
    }

    QString photos, out;
    std::map<QString, QByteArray> sources;
};

}  // namespace

// Starts the program, adds the six files through the file dialog and answers the refusal;
// the program is left running with its main window.
#define ADD_PHOTOS_THROUGH_THE_DIALOG()                                                                     \
    auto program = desktop.startProgram(kProgram, {});                                                    \
    const qint64 pid = program->processId();                                                              \
    QString main;                                                                                         \
    ASSERT_TRUE(e2e::waitUntil([&] { return !(main = mainWindow(pid)).isEmpty(); }, 60000));              \
    QRect g = desktop.geometry(main);                                                                     \
    ASSERT_NO_FATAL_FAILURE(addPhotos(pid, main, g))

TEST_P(PhotoRoadTest, AddsPhotosAndRefusesABrokenFileWithAMessage)
{
    ADD_PHOTOS_THROUGH_THE_DIALOG();
    for (const auto& [name, sum] : sources)
        EXPECT_EQ(digest(photos + "/" + name), sum) << name.toStdString() << " was touched";
    closeProgram(program.get(), main);
}

TEST_P(PhotoRoadTest, FiveThumbnailsShow)
{
    ADD_PHOTOS_THROUGH_THE_DIALOG();
    EXPECT_FALSE(waitForThumbnails(main, "4_thumbnails").isEmpty());
    closeProgram(program.get(), main);
}

TEST_P(PhotoRoadTest, DoubleClickOpensThePortraitInTheEnhancementView)
{
    ADD_PHOTOS_THROUGH_THE_DIALOG();
    const QString view = openPortrait(pid, main);
    ASSERT_FALSE(view.isEmpty());
    const QRect vg = desktop.geometry(view);
    // The view takes the portrait's shape: taller than wide, the whole picture shown.
    EXPECT_GT(vg.height(), vg.width());
    EXPECT_GT(vg.height(), px(700));
    closeProgram(program.get(), main);
}

// The strength slider dragged to 0 and back to 10, and face enhancement off (which takes eye
// enlargement with it) and both on again through the eyes button: the after pane follows each.
TEST_P(PhotoRoadTest, StrengthAndFaceEnhancementChangeTheAfterPane)
{
    ADD_PHOTOS_THROUGH_THE_DIALOG();
    const QString view = openPortrait(pid, main);
    ASSERT_FALSE(view.isEmpty());
    const QRect vg = desktop.geometry(view);
    const QColor full = settledAfterPane(vg, "7_strength_start");

    const QImage start = shot("7_strength_start");
    const QRect ruler = rulerOf(start, vg);
    ASSERT_NEAR(ruler.width(), px(500), px(20)) << "ruler width";

    dragSlider(ruler, false);
    const QColor none = settledAfterPane(vg, "8_strength_0");
    dragSlider(ruler, true);
    const QColor back = settledAfterPane(vg, "9_strength_10");
    EXPECT_GT(colourDistance(none, back), 6) << "strength 0 and 10 look alike: " << none.name().toStdString() << " "
                                              << back.name().toStdString();
    EXPECT_LE(colourDistance(full, back), 3) << "strength 10 again differs from the first preview";

    // Buttons, left to right: the enhance indicator, eye enlargement, face enhancement (a JPEG
    // has no lens button); then the output button at the right.
    QVector<QRect> buttons = colourBoxes(start, QRect(vg.left(), vg.bottom() - px(60), vg.width(), px(55)),
                                         kAccent, px(16));
    ASSERT_EQ(buttons.size(), 4) << "feature buttons";
    const QRect eyes = buttons.at(1), face = buttons.at(2);
    const QRect faceArea(vg.left() + vg.width() / 2 + px(10), vg.top() + vg.height() / 10, vg.width() / 6,
                         vg.height() / 6);
    auto faceLook = [&](const char* step) {
        settledAfterPane(vg, step);
        return desktop.screenshot(shotName(step));
    };
    const QImage on = faceLook("10_face_start");
    clickAt(face.center());
    const QImage off = faceLook("10_face_off");
    // Face enhancement off took eye enlargement with it; eyes on again brings both back.
    EXPECT_GT(meanDifference(on, off, eyes), 20) << "eye enlargement stays on without face enhancement";
    clickAt(eyes.center());
    const QImage onAgain = faceLook("11_face_on");
    const double changed = meanDifference(on, off, faceArea), restored = meanDifference(on, onAgain, faceArea);
    EXPECT_GT(meanDifference(on, off, face), 20) << "the face button does not show its state";
    EXPECT_GT(changed, 3 * restored + 1) << "face enhancement off leaves the face as it was: " << changed << " vs "
                                         << restored;
    EXPECT_GT(meanDifference(off, onAgain, face), 20) << "the face button does not show it is on again";
    EXPECT_GT(meanDifference(off, onAgain, eyes), 20) << "the eyes button does not show it is on again";
    closeProgram(program.get(), main);
}

// The strength handle keeps to the ruler from photo to photo: the portrait set to 0, the
// building in its wider view at full strength, then the portrait again with its handle at
// the ruler's start (a handle placed for the full-strength photo once stayed off the track).
TEST_P(PhotoRoadTest, TheStrengthHandleStaysOnTheRulerFromPhotoToPhoto)
{
    ADD_PHOTOS_THROUGH_THE_DIALOG();
    const struct {
        const char* photo;
        const char* step;
        bool takeDown;   // the user drags the strength to 0 first
        bool full;       // where the handle then stands: the ruler's end, or its start
    } visits[] = {{"portrait.jpg", "20_portrait_0", true, false},
                  {"building.jpg", "21_building", false, true},
                  {"portrait.jpg", "22_portrait_again", false, false}};
    std::map<QString, int> widths;
    for (const auto& v : visits) {
        const QString view = openPhoto(pid, main, v.photo);
        ASSERT_FALSE(view.isEmpty()) << v.photo << " did not open";
        const QRect vg = desktop.geometry(view);
        widths[v.photo] = vg.width();
        settledAfterPane(vg, v.step);
        const QRect ruler = rulerOf(shot(v.step), vg);
        ASSERT_NEAR(ruler.width(), px(500), px(20)) << v.step << ": ruler " << e2e::str(ruler);
        if (v.takeDown) {
            dragSlider(ruler, false);
            settledAfterPane(vg, v.step);
        }
        const QRect handle = handleOf(shot(v.step), ruler);
        EXPECT_GE(handle.height(), px(30)) << v.step << ": handle " << e2e::str(handle);
        EXPECT_NEAR(handle.center().x(), v.full ? ruler.right() : ruler.left(), px(5))
            << v.step << ": handle " << e2e::str(handle) << " on ruler " << e2e::str(ruler);
        clickAt(closeButton(vg));
        ASSERT_TRUE(e2e::waitUntil([&] { return desktop.windowsOf(pid) == QStringList{main}; }, 20000))
            << "the view stays";
    }
    // The two views differ in width, or the walk tests nothing.
    EXPECT_GT(widths["building.jpg"], widths["portrait.jpg"]);
    closeProgram(program.get(), main);
}

TEST_P(PhotoRoadTest, ExportsAllFiveToJpegAndThenReplacesThem)
{
    ADD_PHOTOS_THROUGH_THE_DIALOG();
    ASSERT_FALSE(waitForThumbnails(main, "5_grid").isEmpty());
    ASSERT_NO_FATAL_FAILURE(startExport(pid, main, "12_output"));
    const QStringList first = waitForExports(5, kExportMs);
    ASSERT_NO_FATAL_FAILURE(checkExports(first)) << exportState(pid);
    ASSERT_NO_FATAL_FAILURE(completeExport(main, "13_exported"));

    std::map<QString, QDateTime> written;
    for (const QString& n : first)
        written[n] = QFileInfo(exportFolder() + "/" + n).lastModified();
    QThread::msleep(1100);   // a replaced file gets a later modification time
    ASSERT_NO_FATAL_FAILURE(startExport(pid, main, "14_again"));
    // The same names are there: the question, answered "Replace" (its first, accent button).
    ASSERT_NO_FATAL_FAILURE(answerQuestion(pid, main, QString(), "15_replace_question"));

    QStringList second;
    EXPECT_TRUE(e2e::waitUntil([&] {
        second = waitForExports(5, 1000);
        if (second != first)
            return false;
        for (const QString& n : second)
            if (QFileInfo(exportFolder() + "/" + n).lastModified() <= written[n])
                return false;
        return true;
    }, kExportMs)) << "not all five replaced: " << second.join(", ").toStdString() << "\n" << exportState(pid);
    ASSERT_NO_FATAL_FAILURE(checkExports(second));
    ASSERT_NO_FATAL_FAILURE(completeExport(main, "16_replaced"));
    closeProgram(program.get(), main);
}

// Closing the program while an export runs: the question, answered "Exit"; the program
// ends with 0 in time and leaves only whole JPEG files, its sources as they were.
TEST_P(PhotoRoadTest, ClosesCleanlyWhileAnExportRuns)
{
    ADD_PHOTOS_THROUGH_THE_DIALOG();
    ASSERT_FALSE(waitForThumbnails(main, "5_grid").isEmpty());
    ASSERT_NO_FATAL_FAILURE(startExport(pid, main, "17_output"));
    // The first photo is written; the RAW file behind it takes seconds more.
    ASSERT_TRUE(e2e::waitUntil([&] { return !waitForExports(1, 0).isEmpty(); }, kExportMs)) << exportState(pid);
    g = desktop.geometry(main);
    const QImage running = desktop.screenshot(shotName("18_exporting"));
    EXPECT_TRUE(bottomButtons(running, g).isEmpty()) << "the export page hides the grid's buttons";
    // The export page covers the grid: no thumbnail shows through it.
    EXPECT_EQ(e2e::photoAreas(running, g.adjusted(px(10), px(80), -px(10), -px(60)), px(80)).size(), 0)
        << "the grid shows through the export page";
    clickAt(closeButton(g));
    ASSERT_NO_FATAL_FAILURE(answerQuestion(pid, main, QString(), "19_exit_question"));   // "Exit"
#ifdef LUMARIS_SANITIZED
    constexpr int kExitSeconds = 90;   // a feature band of the face detection takes seconds there
#else
    constexpr int kExitSeconds = 20;
#endif
    ASSERT_TRUE(program->waitForFinished(kExitSeconds * 1000)) << "still running " << kExitSeconds << " s after Exit";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);

    const QStringList left = QDir(exportFolder()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_GE(left.size(), 1);
    EXPECT_LT(left.size(), 5) << "the export was not cut short";
    for (const QString& n : left) {
        QFile f(exportFolder() + "/" + n);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // A whole JPEG ends with its end-of-image marker.
        EXPECT_TRUE(n.endsWith(".jpg") && bytes.startsWith("\xff\xd8") && bytes.endsWith("\xff\xd9"))
            << n.toStdString() << " is not a whole JPEG (" << bytes.size() << " bytes)";
    }
    for (const auto& [name, sum] : sources)
        EXPECT_EQ(digest(photos + "/" + name), sum) << name.toStdString() << " was touched";
}

E2E_INSTANTIATE_AT_BOTH_SCALES(PhotoRoadTest);

namespace {

// The preview's behaviour in the user's hands; the display scale changes nothing of it, so
// one scale is enough.
class PreviewRoadTest : public PhotoRoadTest {
protected:
    // The picture area of the enhancement view at `vg`: below the title bar (30) and the
    // view's margin (10), 20 in from the sides, above the slider and the buttons (130).
    QRect pictureArea(const QRect& vg) const
    {
        return QRect(vg.left() + px(20), vg.top() + px(40), vg.width() - px(40), vg.height() - px(170));
    }
    // The middle half of `r`.
    static QRect middle(const QRect& r)
    {
        return QRect(r.left() + r.width() / 4, r.top() + r.height() / 4, r.width() / 2, r.height() / 2);
    }
};

// The portrait shown, then the building, whose file went since it was added: the box says it
// could not be opened, and the view shows the building's own picture, not the portrait's
// before and after (the curtain's red). The box stands over the view the user opened, which
// stays in front of the main window once the box is answered.
TEST_P(PreviewRoadTest, APhotoThatCannotBeOpenedShowsItsOwnPictureNotThePreviousOne)
{
    ADD_PHOTOS_THROUGH_THE_DIALOG();
    QString view = openPortrait(pid, main);
    ASSERT_FALSE(view.isEmpty());
    settledAfterPane(desktop.geometry(view), "30_portrait_shown");
    clickAt(closeButton(desktop.geometry(view)));
    ASSERT_TRUE(e2e::waitUntil([&] { return desktop.windowsOf(pid) == QStringList{main}; }, 20000)) << "the view stays";

    // Its thumbnail and screen copy were made at the add; the file itself is gone now.
    const QString kept = makeFolder("kept") + "/building.jpg";
    ASSERT_TRUE(QFile::rename(photos + "/building.jpg", kept));
    const QRect cell = cellOf(main, "building.jpg", kept);
    ASSERT_FALSE(cell.isEmpty());
    openCell(cell.center());
    // The box: 360 design pixels wide, over the main window, answered with its button.
    QString box;
    ASSERT_TRUE(e2e::waitUntil([&] {
        shot("31_open_failed");
        for (const QString& w : desktop.windowsOf(pid))
            if (w != main && desktop.geometry(w).width() == px(360))
                box = w;
        return !box.isEmpty();
    }, 60000)) << "no message that the photo could not be opened";
    const QRect bg = desktop.geometry(box);
    QVector<QRect> answers;
    ASSERT_TRUE(e2e::waitUntil([&] {
        answers = colourBoxes(shot("31_open_failed"), QRect(bg.left(), bg.bottom() - px(70), bg.width(), px(68)),
                              kAccent, px(10));
        return !answers.isEmpty();
    }, 20000)) << "the message has no button";
    view.clear();
    for (const QString& w : desktop.windowsOf(pid))
        if (w != main && w != box)
            view = w;
    ASSERT_FALSE(view.isEmpty()) << "no view of the building";
    const QRect vg = desktop.geometry(view);
    EXPECT_TRUE(vg.contains(bg.center())) << "the message is not over the view: " << e2e::str(bg) << " on "
                                          << e2e::str(vg);
    const auto above = [&](const QString& upper, const QString& lower) {
        const QStringList order = desktop.stackingOrder();
        return order.indexOf(upper) > order.indexOf(lower) && order.indexOf(lower) >= 0;
    };
    EXPECT_TRUE(above(box, view) && above(view, main)) << "stack, bottom first: "
                                                      << desktop.stackingOrder().join(", ").toStdString();
    clickAt(answers.first().center());
    ASSERT_TRUE(e2e::waitUntil([&] { return !desktop.windowsOf(pid).contains(box); }, 20000)) << "the message stays";
    // The user goes on where they were: the view in front, with the focus.
    EXPECT_TRUE(above(view, main)) << "the view went behind the main window; stack, bottom first: "
                                   << desktop.stackingOrder().join(", ").toStdString() << ", view " << view.toStdString();
    EXPECT_TRUE(e2e::waitUntil([&] { return desktop.activeWindow() == view; }, 5000))
        << "the focus is on " << desktop.activeWindow().toStdString() << ", not on the view";
    QImage after;
    QColor shown;
    const QImage own(kept);
    const QColor ownColour = meanColour(own, middle(own.rect()));
    // Once the mask has gone: the view's picture settles.
    EXPECT_TRUE(e2e::waitUntil([&] {
        after = shot("32_failed_view");
        const QColor now = meanColour(after, middle(pictureArea(vg)));
        const bool same = shown.isValid() && colourDistance(now, shown) <= 1;
        shown = now;
        return same;
    }, 30000));
    EXPECT_TRUE(regionOf(after, pictureArea(vg), QColor(0xa0, 0x20, 0x20)).isEmpty())
        << "the portrait's red shows in the building's view";
    EXPECT_LE(colourDistance(shown, ownColour), 16)
        << "the view shows " << shown.name().toStdString() << ", the building is " << ownColour.name().toStdString();
    closeProgram(program.get(), main);
}

// Dragged to and fro across the ruler as fast as the pointer goes and let go at its start:
// the after pane ends at strength 0, as a plain drag to 0 leaves it.
TEST_P(PreviewRoadTest, AFastDragEndsOnTheStrengthItWasLetGoAt)
{
    ADD_PHOTOS_THROUGH_THE_DIALOG();
    const QString view = openPortrait(pid, main);
    ASSERT_FALSE(view.isEmpty());
    const QRect vg = desktop.geometry(view);
    settledAfterPane(vg, "33_drag_start");
    const QRect ruler = rulerOf(shot("33_drag_start"), vg);
    ASSERT_NEAR(ruler.width(), px(500), px(20)) << "ruler width";
    dragSlider(ruler, false);
    const QColor none = settledAfterPane(vg, "34_drag_to_0");
    dragSlider(ruler, true);
    const QColor full = settledAfterPane(vg, "35_drag_to_10");
    ASSERT_GT(colourDistance(none, full), 6) << "strength 0 and 10 look alike";

    const int y = ruler.center().y();
    desktop.moveTo(QPoint(ruler.right() - px(2), y));
    QThread::msleep(100);
    desktop.xdo({"mousedown", "1"});
    constexpr int kMoves = 60;
    for (int i = 1; i <= kMoves; ++i) {
        // Six sweeps of ten steps each, alternately leftwards and rightwards.
        const int step = i % 10, sweep = i / 10;
        const int at = sweep % 2 == 0 ? ruler.right() - ruler.width() * step / 10 : ruler.left() + ruler.width() * step / 10;
        desktop.moveTo(QPoint(at, y));
    }
    desktop.moveTo(QPoint(ruler.left() - px(30), y));
    desktop.xdo({"mouseup", "1"});
    QElapsedTimer settling;
    settling.start();
    // For the figures only: when the after pane first shows strength 0's colour.
    const QRect pane(vg.left() + vg.width() * 62 / 100, vg.top() + vg.height() * 15 / 100, vg.width() * 28 / 100,
                     vg.height() * 50 / 100);
    qint64 reached = -1;
    while (reached < 0 && settling.elapsed() < 20000)
        if (colourDistance(meanColour(shot("36_fast_drag_released"), pane), none) <= 3)
            reached = settling.elapsed();
    const QColor end = settledAfterPane(vg, "36_fast_drag_released");
    std::printf("[ drag ] %d pointer moves with xdotool: the after pane showed strength 0 %lld ms after the "
                "release (-1: not within 20 s)\n", kMoves + 1, reached);
    EXPECT_LE(colourDistance(end, none), 3) << "after the fast drag " << end.name().toStdString()
                                            << ", at strength 0 " << none.name().toStdString();
    closeProgram(program.get(), main);
}

// The RAW photo opened and the program closed at once, while the photo develops for the
// view: the program ends with 0 in time and leaves no window.
TEST_P(PreviewRoadTest, ClosesCleanlyWhileARawPhotoDevelopsForItsPreview)
{
    ADD_PHOTOS_THROUGH_THE_DIALOG();
    const QString view = openPhoto(pid, main, "lighter.crw");
    ASSERT_FALSE(view.isEmpty());
    const QRect vg = desktop.geometry(view);
    const QImage opened = shot("37_raw_opened");
    EXPECT_GT(e2e::count(opened, pictureArea(vg), [](const QColor& c) { return !near(c, e2e::kPage, 4); }),
              pictureArea(vg).width() * pictureArea(vg).height() / 40)
        << "the view shows nothing of the photo";
    ASSERT_TRUE(activate(main));
    key("alt+F4");
#ifdef LUMARIS_SANITIZED
    constexpr int kExitSeconds = 90;
#else
    constexpr int kExitSeconds = 20;
#endif
    ASSERT_TRUE(program->waitForFinished(kExitSeconds * 1000)) << "still running " << kExitSeconds << " s after the close";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    const QImage closed = shot("38_raw_closed");
    EXPECT_EQ(e2e::count(closed, vg, [](const QColor& c) { return near(c, e2e::kAccent, 24); }), 0)
        << "a window of the program stays on the screen";
}

INSTANTIATE_TEST_SUITE_P(Scale100, PreviewRoadTest, ::testing::Values(e2e::Scale{1.0, 1920, 1080, "1.0"}),
                         [](const auto&) { return std::string("Scale100"); });

}  // namespace
