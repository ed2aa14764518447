// How the real Lumaris looks to a person, in French, at display scale 1.0 and 1.5: the file
// dialog in the skin's colours with whole columns; refused files named one a line in one
// box at a time; the spinner without a black square; dimmed placeholders in the bug report;
// whole texts, a read-only folder field and dropping lists in the output settings; crisp
// skin icons; in the enhancement view the hint clear of the ruler, no square around a round
// button and no caption half under the divider; and at 1.5 on a 1080-line screen a view no
// smaller than at 1.0.
#include "e2e/program/ProgramSteps.h"
#include "e2e/program/ScreenLook.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using e2e::kAccent;
using e2e::kData;
using e2e::kPage;
using e2e::kPanel;
using e2e::kProgram;
using e2e::Scale;
using e2e::str;


const QColor kPathField(0x1a, 0x1d, 0x22);

// Refused by name: long names with no space to wrap at.
const QStringList kBrokenNames = {"broken.jpg", "vacances_a_la_montagne_2019_premier_jour.jpg",
                                  "vacances_a_la_montagne_2019_dernier_jour.jpg",
                                  "diner_de_famille_chez_grand_mere_noel.jpg"};
// Every file carries this time, so the dialog's date column has a known text.
const QDateTime kFileTime(QDate(2024, 12, 28), QTime(23, 58, 59));

class LooksTest : public e2e::ProgramOnDesktop {
protected:
    LooksTest() : ProgramOnDesktop("looks") {}
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(kData + "/MANIFEST.md")) << "test data missing";
        ASSERT_NO_FATAL_FAILURE(ProgramOnDesktop::SetUp());
        photos = makeFolder("photos");
    }

    // The interface font as the program chooses it for a Latin language, at a design size.
    QFontMetrics metrics(int design) const
    {
        QString family = QStringLiteral("DejaVu Sans");
        const QStringList installed = QFontDatabase().families();
        for (const char* f : {"Segoe UI", "Noto Sans", "DejaVu Sans"})
            if (installed.contains(QLatin1String(f))) {
                family = QLatin1String(f);
                break;
            }
        QFont font(family);
        font.setPixelSize(int(std::lround(design * GetParam().factor)));
        return QFontMetrics(font);
    }

    void copyPhoto(const QString& from, const QString& name)
    {
        ASSERT_TRUE(QFile::copy(kData + "/" + from, photos + "/" + name)) << from.toStdString();
    }
    void writeBroken(const QString& name)
    {
        QFile f(photos + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xff\xd8\xff\xe0 this is no picture", 24).repeated(40));
    }
    void stampFiles()
    {
        for (const QString& name : QDir(photos).entryList(QDir::Files)) {
            QFile f(photos + "/" + name);
            f.open(QIODevice::ReadWrite);
            f.setFileTime(kFileTime, QFileDevice::FileModificationTime);
        }
    }
    /** The settings a returning French user has: TIFF in 16 bits, a custom prefix, a deep
     *  output folder. */
    void writeSettings(const QString& language)
    {
        outputFolder = desktop.homeDir() + "/Pictures/Lumaris/Vacances en montagne 2024/Exportations finales";
        QDir().mkpath(outputFolder);
        const QString dir = desktop.dataDir() + "/appdata/Norvale/Lumaris";
        QDir().mkpath(dir);
        QFile f(dir + "/config.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><Options>"
                               "<IsFirstRun>0</IsFirstRun><Language>%1</Language><Format>TIFF</Format>"
                               "<Depth>16 bits</Depth><NamingType>Prefix</NamingType>"
                               "<DetailedType>Custom text</DetailedType><CustomText>Vacances</CustomText>"
                               "<OpenAdvance>1</OpenAdvance><OutputPath>%2</OutputPath></Options></config>\n")
                    .arg(language, outputFolder)
                    .toUtf8());
    }

    // The program's windows other than the main one that are at least `minWidth` wide.
    QStringList others(int minWidth) const
    {
        QStringList found;
        for (const QString& w : desktop.windowsOf(pid))
            if (w != main && desktop.geometry(w).width() >= minWidth)
                found.append(w);
        return found;
    }
    QString waitForOther(int minWidth, const QStringList& before = {}, int ms = 30000) const
    {
        QString found;
        e2e::waitUntil([&] {
            for (const QString& w : others(minWidth))
                if (!before.contains(w))
                    found = w;
            return !found.isEmpty();
        }, ms);
        return found;
    }
    QVector<QRect> accentAreas(const QImage& img, const QRect& area, int minSide) const
    {
        return e2e::regions(img, area, e2e::nearTo(kAccent, 24), minSide, minSide);
    }

    void startProgram(const QString& language)
    {
        ASSERT_NO_FATAL_FAILURE(writeSettings(language));
        ASSERT_NO_FATAL_FAILURE(launch());
    }
    void launch(const QProcessEnvironment& extra = QProcessEnvironment())
    {
        program = desktop.startProgram(kProgram, {}, extra);
        pid = program->processId();
        ASSERT_TRUE(e2e::waitUntil([&] { return !(main = mainWindow(pid)).isEmpty(); }, 60000));
    }

    // Opens the add dialog from the empty page, waits for its name field to take the keys and
    // goes to the photos' folder.
    QString openAddDialog(const char* step)
    {
        const QRect g = desktop.geometry(main);
        QVector<QRect> add;
        EXPECT_TRUE(e2e::waitUntil([&] { return !(add = accentAreas(shot(step), g, px(20))).isEmpty(); }, 30000))
            << "no Add Photo button";
        if (add.isEmpty())
            return QString();
        clickAt(add.first().center());
        const QString dialog = waitForOther(px(300));
        EXPECT_FALSE(dialog.isEmpty()) << "no file dialog";
        // Typed too early, the keys go to a dialog that has not taken the focus yet.
        EXPECT_TRUE(e2e::waitUntil([&] {
            const bool active = activate(dialog);
            const QRect d = desktop.geometry(dialog);
            const QImage img = shot(step);
            const QRect field = e2e::inkBox(img, QRect(d.left(), d.top() + d.height() * 2 / 3, d.width(), d.height() / 3),
                                            e2e::nearTo(kAccent, 24));
            return active && field.width() > d.width() / 3;
        }, 30000)) << "the file dialog's name field never took the focus";
        type(photos + "/");
        key("Return");
        // The folder is taken once the field is empty again: names typed before that are lost.
        EXPECT_TRUE(e2e::waitUntil([&] {
            const QRect d = desktop.geometry(dialog);
            const QImage img = shot(step);
            const QRect field = e2e::inkBox(img, QRect(d.left(), d.top() + d.height() * 2 / 3, d.width(), d.height() / 3),
                                            e2e::nearTo(kAccent, 24));
            return field.width() > d.width() / 3 &&
                   e2e::count(img, field.adjusted(px(4), px(4), -px(4), -px(4)), e2e::brighterThan(150)) == 0;
        }, 30000)) << "the file dialog never took the photos' folder";
        return dialog;
    }

    // The enhancement view at `v` once its output button at the right is lit again (the
    // mask is gone); its screenshot in `img`.
    bool settled(const QRect& v, const char* step, QImage* img) const
    {
        return e2e::waitUntil([&] {
            QThread::msleep(300);
            *img = shot(step);
            const QVector<QRect> lit = accentAreas(*img, QRect(v.left(), v.bottom() - px(60), v.width(), px(55)), px(16));
            return !lit.isEmpty() && lit.last().right() > v.right() - v.width() / 5;
        }, 120000);
    }

    // A file dialog opened from another window: the skin's page under its labels, with
    // light text on it; cancelled with Escape.
    void checkFileDialog(const QStringList& before, const char* step)
    {
        const QString dialog = waitForOther(px(450), before);
        ASSERT_FALSE(dialog.isEmpty()) << "no file dialog at " << step;
        const QRect d = desktop.geometry(dialog);
        const QRect labels(d.left() + px(4), d.bottom() - d.height() / 7, d.width() / 7, d.height() / 7 - px(4));
        QImage img;
        EXPECT_TRUE(e2e::waitUntil([&] {
            img = shot(step);
            return e2e::near(img.pixelColor(labels.left() + 1, labels.top() + 1), kPage, 8);
        }, 10000)) << step << ": dialog background " << img.pixelColor(labels.left() + 1, labels.top() + 1).name().toStdString();
        EXPECT_GE(e2e::inkLines(img, labels, e2e::brighterThan(150)).size(), 1) << step << ": the labels do not show";
        EXPECT_GE(d.width(), px(640)) << step << ": " << str(d);
        key("Escape");
        EXPECT_TRUE(e2e::waitUntil([&] { return !others(1).contains(dialog); }, 10000)) << step << ": the dialog stays";
    }

    // Return until the dialog is gone: a first one may only close the name completion.
    bool acceptDialog(const QString& dialog)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            key("Return");
            // The list names the main window at least, so an empty one is no answer.
            if (e2e::waitUntil([&] {
                    const QStringList w = desktop.windowsOf(pid);
                    return !w.isEmpty() && !w.contains(dialog);
                }, 3000))
                return true;
        }
        return false;
    }

    // Waits for a message box and answers it with Return; its screenshot.
    QImage answerBox(const char* step, QRect* where = nullptr)
    {
        const QString box = waitForOther(px(300), {}, 60000);
        EXPECT_FALSE(box.isEmpty()) << "no message box at " << step;
        if (box.isEmpty())
            return QImage();
        const QRect b = desktop.geometry(box);
        QImage img;
        EXPECT_TRUE(e2e::waitUntil([&] {
            img = shot(step);
            return !accentAreas(img, QRect(b.left(), b.bottom() - px(70), b.width(), px(68)), px(10)).isEmpty();
        }, 20000)) << "the box at " << step << " never showed its button";
        // One box at a time: none lies under this one.
        EXPECT_EQ(others(px(300)).size(), 1) << "boxes stacked at " << step;
        if (where)
            *where = b;
        key("Return");
        EXPECT_TRUE(e2e::waitUntil([&] { return !others(px(300)).contains(box); }, 20000));
        return img;
    }

    void closeProgram()
    {
        clickAt(closeButton(desktop.geometry(main)));
        EXPECT_TRUE(program->waitForFinished(30000));
        EXPECT_EQ(program->exitCode(), 0);
    }

    std::unique_ptr<QProcess> program;
    qint64 pid = 0;
    QString main, photos, outputFolder;
};

}  // namespace

TEST_P(LooksTest, AFrenchWalkThroughDialogsMessagesSettingsAndTheEnhancementView)
{
    copyPhoto("nofaces/opencv_building.jpg", "building.jpg");
    for (int i = 1; i <= 3; ++i)
        copyPhoto("heic/exiv2_IMG_3578.heic", QStringLiteral("charte%1.heic").arg(i));
    ASSERT_TRUE(QImage(kData + "/nofaces/opencv_building.jpg").scaled(640, 480).save(photos + "/petite.jpg"));
    for (const QString& n : kBrokenNames)
        ASSERT_NO_FATAL_FAILURE(writeBroken(n));
    stampFiles();
    ASSERT_NO_FATAL_FAILURE(startProgram("fr"));

    // ---- the add dialog: the skin's colours, its labels legible, its columns whole ----
    const QString dialog = openAddDialog("1_file_dialog");
    ASSERT_FALSE(dialog.isEmpty());
    const QRect d = desktop.geometry(dialog);
    const QString date = QLocale::system().toString(kFileTime, QLocale::ShortFormat);
    const int dateWidth = metrics(12).horizontalAdvance(date);
    QImage img;
    QRect dateInk;
    // The rows of the list: the date ends each of them, after the widest gap of the row.
    ASSERT_TRUE(e2e::waitUntil([&] {
        img = shot("2_file_dialog_folder");
        const QRect list(d.left() + d.width() / 4, d.top() + px(60), d.width() * 3 / 4 - px(12), px(60));
        const QVector<QRect> lines = e2e::inkLines(img, list, e2e::brighterThan(140));
        if (lines.size() < 2)
            return false;
        const QRect row = lines.at(1);
        // Clusters of ink along the row, separated by gaps wider than a space.
        QVector<QRect> words;
        for (int x = row.left(); x <= row.right(); ++x) {
            const QRect col = e2e::inkBox(img, QRect(x, row.top(), 1, row.height()), e2e::brighterThan(140));
            if (col.isEmpty())
                continue;
            if (!words.isEmpty() && x - words.last().right() <= px(8))
                words.last() |= col;
            else
                words.append(col);
        }
        if (words.isEmpty())
            return false;
        dateInk = words.last();
        return true;
    }, 20000)) << "no file rows in the dialog";
    EXPECT_GE(dateInk.width(), dateWidth - px(4)) << "the date \"" << date.toStdString() << "\" is cut: "
                                                  << dateInk.width() << " of " << dateWidth << " pixels";
    EXPECT_LE(dateInk.right(), d.right() - px(8));
    // The labels' column at the bottom left: the skin's page, with light text on it.
    const QRect labels(d.left() + px(4), d.bottom() - d.height() / 7, d.width() / 7, d.height() / 7 - px(4));
    const QColor under = img.pixelColor(labels.left() + 1, labels.top() + 1);
    EXPECT_TRUE(e2e::near(under, kPage, 8)) << "dialog background " << under.name().toStdString();
    EXPECT_GE(e2e::inkLines(img, labels, e2e::brighterThan(150)).size(), 2) << "the labels do not show";

    // ---- adding: the spinner, then the refusals one box at a time ----
    QString names;
    for (const QString& n : QStringList{"building.jpg", "petite.jpg", "charte1.heic", "charte2.heic", "charte3.heic"} +
                                kBrokenNames)
        names += QStringLiteral("\"%1\" ").arg(n);
    type(names.trimmed());
    ASSERT_TRUE(acceptDialog(dialog)) << "the dialog stays";
    const QSize spinnerSize(px(40), px(40));
    QRect spinner;
    // (A fast add can end before the spinner is seen: it is looked for, not waited for.)
    e2e::watchFor([&] {
        for (const QString& w : desktop.windowsOf(pid))
            if (desktop.geometry(w).size() == spinnerSize)
                return !(spinner = desktop.geometry(w)).isEmpty();
        return false;
    }, 20000);
    if (!spinner.isEmpty() && others(px(300)).isEmpty()) {
        // A round badge: its corners show the page, never black.
        const QImage s = shot("3_spinner");
        for (const QPoint& p : {spinner.topLeft(), spinner.topRight(), spinner.bottomLeft(), spinner.bottomRight()})
            EXPECT_GT(e2e::luminance(s.pixelColor(p)), 12) << "black at the spinner's corner " << p.x() << "," << p.y();
        EXPECT_GT(e2e::luminance(s.pixelColor(spinner.center() + QPoint(0, px(3)))), 12);
    }
    QRect box;
    const QImage refused = answerBox("4_refused", &box);
    // Each refused name on a line of its own below the sentence, inside the box.
    const QRect text(box.left() + px(8), box.top() + px(70), box.width() - px(16), box.height() - px(130));
    const QVector<QRect> lines = e2e::inkLines(refused, text, e2e::brighterThan(150));
    EXPECT_GE(lines.size(), kBrokenNames.size() + 2) << "the refused names are not one a line";
    for (const QRect& l : lines)
        EXPECT_LE(l.right(), box.right() - px(16)) << "a line runs to the box's edge: " << str(l);
    answerBox("5_too_small");

    // ---- crisp skin icons on the grid page ----
    const QRect g = desktop.geometry(main);
    QVector<QRect> bottom;
    ASSERT_TRUE(e2e::waitUntil([&] {
        img = shot("6_grid");
        bottom = accentAreas(img, QRect(g.left(), g.bottom() - px(70), g.width(), px(68)), px(14));
        return bottom.size() == 2;
    }, 60000)) << "no Add Files and Export buttons";
    const QRect addFiles = bottom.first();
    // The icon left of the text (resampled from double size it held no pure white at all at
    // 1.0, a fifth at 1.5).
    const QRect icon(addFiles.left() + px(4), addFiles.top(), px(24), addFiles.height());
    EXPECT_GE(e2e::pureWhiteShare(img, icon, e2e::brighterThan(150)), GetParam().factor > 1 ? 0.35 : 0.15)
        << "the Add Files icon is blurred";

    // ---- the bug report: placeholders dimmer than typed text ----
    ASSERT_TRUE(settingsMenu(pid, main, {"Up", "Up", "Up", "Return"}, shotName("7_menu"))) << "no settings menu";
    const QString report = waitForOther(px(450));
    ASSERT_FALSE(report.isEmpty()) << "no bug report";
    const QRect r = desktop.geometry(report);
    QVector<QRect> fields;
    ASSERT_TRUE(e2e::waitUntil([&] {
        img = shot("7_bug_report");
        fields = e2e::regions(img, QRect(r.left(), r.top() + px(40), r.width(), px(100)), e2e::nearTo(kPanel, 3),
                              px(60), px(16));
        return fields.size() >= 2;
    }, 20000)) << "no e-mail and name fields";
    const QRect email = fields.first().adjusted(2, 2, -2, -2);
    EXPECT_LT(e2e::brightest(img, email), 150) << "the e-mail placeholder is as bright as typed text";
    clickAt(email.center());
    type("ab@cd.ef");
    EXPECT_TRUE(e2e::waitUntil([&] { return e2e::brightest(shot("8_bug_report_typed"), email) > 200; }, 10000))
        << "typed text is not bright";
    // "Joindre un fichier" below the description opens the attachment picker.
    const QVector<QRect> boxes = e2e::regions(img, r, e2e::nearTo(kPanel, 3), px(200), px(80));
    ASSERT_EQ(boxes.size(), 1) << "no description field";
    QStringList open = others(1);
    clickAt(QPoint(boxes.first().left() + px(50), boxes.first().bottom() + px(25)));
    ASSERT_NO_FATAL_FAILURE(checkFileDialog(open, "8_attachment_dialog"));
    clickAt(closeButton(r));
    ASSERT_TRUE(e2e::waitUntil([&] { return others(px(450)).isEmpty(); }, 20000));

    // ---- the output settings ----
    clickAt(bottom.last().center());
    const QString settings = waitForOther(px(450));
    ASSERT_FALSE(settings.isEmpty()) << "no output settings";
    const QRect s = desktop.geometry(settings);
    QVector<QRect> accents;
    ASSERT_TRUE(e2e::waitUntil([&] {
        img = shot("9_output_settings");
        accents = accentAreas(img, s, px(14));
        return accents.size() >= 4;
    }, 20000)) << "the settings are not drawn";
    const QRect tiff = accents.at(0), advanced = accents.at(1), prefix = accents.at(2);
    // The folder field: flat on the page, not an input; its whole path shows as tool tip.
    const QVector<QRect> path = e2e::regions(img, QRect(s.left(), s.top() + px(40), s.width(), tiff.top() - s.top() - px(40)),
                                             e2e::nearTo(kPathField, 3), px(120), px(12));
    ASSERT_EQ(path.size(), 1) << "the folder field does not look read-only";
    open = others(1);
    pointAt(path.first().center());
    const QString tip = waitForOther(1, open, 10000);
    EXPECT_FALSE(tip.isEmpty()) << "the folder field has no tool tip";
    if (!tip.isEmpty()) {
        shot("10_folder_tip");
        EXPECT_GT(desktop.geometry(tip).width(), path.first().width()) << "the tool tip is not the whole path";
    }
    desktop.xdo({"mousemove", "1", "1"});
    // Its button opens the folder picker, in the skin too.
    open = others(1);
    clickAt(QPoint(path.first().right() + px(45), path.first().center().y()));
    ASSERT_NO_FATAL_FAILURE(checkFileDialog(open, "10_folder_dialog"));

    // A box's text as wide as the same text in its own list, where nothing cuts it.
    auto checkBox = [&](const QRect& band, bool rightmost, int row, const char* step) {
        QVector<QRect> boxes = e2e::regions(img, band, e2e::nearTo(kPanel, 3), px(40), px(14));
        ASSERT_FALSE(boxes.isEmpty()) << "no box at " << step;
        std::sort(boxes.begin(), boxes.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
        const QRect b = rightmost ? boxes.last() : boxes.first();
        const QRect textArea(b.left() + 1, b.top() + 1, b.width() - px(18), b.height() - 2);
        const int closed = e2e::inkBox(img, textArea, e2e::brighterThan(150)).width();
        const QStringList shown = others(1);
        clickAt(b.center());
        const QString popup = waitForOther(1, shown, 10000);
        ASSERT_FALSE(popup.isEmpty()) << "no list at " << step;
        const QRect p = desktop.geometry(popup);
        // Drawn once its rows show, the same in two screenshots running.
        QImage list;
        QVector<QRect> items, last;
        EXPECT_TRUE(e2e::waitUntil([&] {
            last = items;
            list = shot(step);
            items = e2e::inkLines(list, p.adjusted(2, 2, -2, -2), e2e::brighterThan(150));
            return items.size() > row && items == last;
        }, 10000)) << step << ": the list's rows never showed still";
        // Below the box, not over it or its label, with rows of 24 design pixels.
        EXPECT_GE(p.top(), b.bottom() - 2) << step << ": list " << str(p) << " over box " << str(b);
        ASSERT_GT(items.size(), row) << step;
        EXPECT_GE(p.height(), int(items.size()) * px(24)) << step << ": cramped list";
        EXPECT_NEAR(closed, items.at(row).width(), 1) << step << ": the box cuts its text";
        key("Escape");
        EXPECT_TRUE(e2e::waitUntil([&] { return !others(1).contains(popup); }, 10000));
    };
    checkBox(QRect(s.left() + s.width() / 4, tiff.bottom() + 1, s.width() * 3 / 4, advanced.top() - tiff.bottom() - 2),
             true, 1, "11_depth_list");   // "16 bits"
    const QRect namingBand(s.left() + s.width() / 4, prefix.bottom() + px(8), s.width() * 3 / 4, px(40));
    checkBox(namingBand, false, 2, "12_naming_list");   // "Texte personnalisé"

    // The example line, whole and inside the view.
    img = shot("13_example");
    const QVector<QRect> naming = e2e::regions(img, namingBand, e2e::nearTo(kPanel, 3), px(40), px(14));
    ASSERT_FALSE(naming.isEmpty());
    const QRect exampleBand(naming.first().left(), naming.first().bottom() + 2, s.right() - naming.first().left(), px(24));
    const QRect example = e2e::inkBox(img, exampleBand, e2e::brighterThan(110));
    const int exampleWidth = metrics(12).horizontalAdvance(QStringLiteral("Exemple: Vacances_NomDeFichier"));
    EXPECT_GE(example.width(), exampleWidth - px(4)) << "the example is cut: " << example.width() << " of "
                                                      << exampleWidth;
    EXPECT_LE(example.right(), s.right() - px(16));
    clickAt(closeButton(s));
    ASSERT_TRUE(e2e::waitUntil([&] { return others(px(450)).isEmpty(); }, 20000));

    // ---- the enhancement view of the building ----
    img = shot("14_grid");
    const QRect grid = g.adjusted(px(10), px(80), -px(10), -px(80));
    const QVector<QRect> cells = e2e::photoAreas(img, grid, px(120));
    ASSERT_FALSE(cells.isEmpty());
    // The building is the cell with the most green (grass along its bottom); the charts
    // stand on a pale card.
    const QRect* building = &cells.first();
    auto notGreen = [&](const QRect& c) {
        int greener = 0;
        for (int y = c.top() + c.height() * 3 / 4; y < c.bottom(); y += 2)
            for (int x = c.left(); x < c.right(); x += 2) {
                const QColor m = img.pixelColor(x, y);
                greener += m.green() > m.red() + 20 && m.green() > m.blue() + 20;
            }
        return -greener;
    };
    for (const QRect& c : cells)
        if (notGreen(c) < notGreen(*building))
            building = &c;
    openCell(building->center());
    const QString view = waitForOther(px(600));
    ASSERT_FALSE(view.isEmpty()) << "no enhancement view";
    const QRect v = desktop.geometry(view);
    EXPECT_TRUE(QRect(QPoint(0, 0), desktop.screenSize()).contains(v)) << "the view leaves the screen: " << str(v);
    QVector<QRect> buttons;
    QRect ruler, picture;
    auto settle = [&](const char* step) { return settled(v, step, &img); };
    ASSERT_TRUE(settle("15_view")) << "the view never settled";
    buttons = accentAreas(img, QRect(v.left(), v.bottom() - px(60), v.width(), px(55)), px(16));
    ASSERT_EQ(buttons.size(), 4) << "AI, eyes and face buttons and the output button";
    picture = e2e::inkBox(img, QRect(v.left(), v.top() + px(40), v.width(), v.height() - px(190)),
                          [](const QColor& c) { return !e2e::near(c, kPage, 14); });
    const QRect band(v.left(), v.bottom() - px(115), v.width(), px(45));
    ruler = e2e::inkBox(img, band, e2e::nearTo(QColor(0x75, 0x7d, 0x88), 24)) |
            e2e::inkBox(img, band, e2e::nearTo(QColor(0x54, 0x5a, 0x64), 24));
    ASSERT_FALSE(ruler.isEmpty()) << "no ruler";

    // The hint over the face button lies between the ruler and the buttons.
    const QRect face = buttons.at(2);
    pointAt(face.center());
    QRect hint;
    EXPECT_TRUE(e2e::waitUntil([&] {
        const QImage h = shot("16_hint");
        // Its ground, a shade darker than the page (the ruler's ticks are lighter).
        hint = e2e::inkBox(h, QRect(v.left() + px(4), ruler.top() - px(40), v.width() - px(8), face.top() - ruler.top() + px(40)),
                           e2e::nearTo(QColor(0x18, 0x1b, 0x20), 2));
        return hint.width() > px(60);
    }, 10000)) << "no hint";
    EXPECT_GT(hint.top(), ruler.bottom()) << "the hint " << str(hint) << " covers the ruler " << str(ruler);

    // Clicked, the round button shows no square around it.
    desktop.xdo({"click", "1"});
    QThread::msleep(100);
    desktop.xdo({"mousemove", "1", "1"});
    // The view is judged settled only once it has taken the click (the button no longer lit):
    // a loaded sanitized build can show the view as before for a while, and a drag made then
    // lands while the view is busy and its divider hidden.
    ASSERT_TRUE(e2e::waitUntil([&] {
        QThread::msleep(200);
        const QVector<QRect> lit = accentAreas(shot("17_face_clicked"), QRect(v.left(), v.bottom() - px(60), v.width(), px(55)), px(16));
        return std::none_of(lit.begin(), lit.end(), [&](const QRect& r) { return r.contains(face.center()); });
    }, 60000)) << "the face button stays lit after its click";
    ASSERT_TRUE(settle("17_face_clicked")) << "the view never settled after face enhancement off";
    const QRect square(face.center() - QPoint(px(19), px(19)), QSize(px(38), px(38)));
    for (const QPoint& p : {square.topLeft(), square.topRight(), square.bottomLeft(), square.bottomRight()})
        EXPECT_TRUE(e2e::near(img.pixelColor(p), kPage, 8))
            << "a square around the round button at " << p.x() << "," << p.y() << ": "
            << img.pixelColor(p).name().toStdString();

    // The divider dragged almost to the left edge: "Avant" shows whole or not at all.
    const QRect captionBand(picture.left(), picture.bottom() - px(80), picture.width(), px(80));
    auto white = [&](const QImage& i, const QRect& area) {
        return e2e::inkBox(i, area, [](const QColor& c) { return c == QColor(Qt::white); });
    };
    const QRect caption = white(img, QRect(captionBand.left(), captionBand.top(), picture.width() / 2, captionBand.height()));
    ASSERT_FALSE(caption.isEmpty()) << "no caption";
    const QPoint divider(picture.center().x(), picture.top() + picture.height() / 3);
    pointAt(divider);
    desktop.xdo({"mousedown", "1"});
    for (int i = 1; i <= 6; ++i)
        desktop.xdo({"mousemove", QString::number(divider.x() - (divider.x() - caption.center().x()) * i / 6),
                     QString::number(divider.y())});
    desktop.xdo({"mouseup", "1"});
    desktop.xdo({"mousemove", "1", "1"});
    // Until the divider has followed the drag, the caption's left half shows: a sanitized
    // build under load can take seconds for it.
    QRect cut;
    auto whole = [&] { return cut.isEmpty() || cut.width() >= caption.width() - 1; };
    e2e::waitUntil([&] {
        QThread::msleep(300);
        img = shot("18_divider_over_caption");
        cut = white(img, QRect(captionBand.left(), captionBand.top(), caption.center().x() - captionBand.left(),
                               captionBand.height()));
        return whole();
    }, 20000);
    EXPECT_TRUE(whole()) << "half a caption: " << str(cut);
    clickAt(closeButton(v));
    ASSERT_TRUE(e2e::waitUntil([&] { return others(px(600)).isEmpty(); }, 20000));
    closeProgram();
}

E2E_INSTANTIATE_AT_BOTH_SCALES(LooksTest);

// A 5760 x 1080 screen gives scale 1.5 with only 1080 lines: the enhancement view of a
// portrait still has the room a 1920 x 1080 screen gives it at 1.0 (680 x 940).
class LowScreenLooks : public LooksTest {};

TEST_P(LowScreenLooks, ThePortraitIsNoSmallerThanAtScale10)
{
    copyPhoto("faces/fr_obama.jpg", "portrait.jpg");
    ASSERT_NO_FATAL_FAILURE(startProgram("en"));
    const QString dialog = openAddDialog("1_file_dialog");
    ASSERT_FALSE(dialog.isEmpty());
    type("\"portrait.jpg\"");
    ASSERT_TRUE(acceptDialog(dialog)) << "the dialog stays";
    const QRect g = desktop.geometry(main);
    QVector<QRect> cells;
    ASSERT_TRUE(e2e::waitUntil([&] {
        cells = e2e::photoAreas(shot("2_grid"), g.adjusted(px(10), px(80), -px(10), -px(80)), px(120));
        return cells.size() == 1;
    }, 60000));
    openCell(cells.first().center());
    const QString view = waitForOther(px(400));
    ASSERT_FALSE(view.isEmpty());
    const QRect v = desktop.geometry(view);
    QImage img;
    EXPECT_TRUE(settled(v, "3_view", &img));
    EXPECT_GE(v.width(), 680) << str(v);
    EXPECT_GE(v.height(), 940) << str(v);
    EXPECT_TRUE(QRect(QPoint(0, 0), desktop.screenSize()).contains(v)) << "the view leaves the screen: " << str(v);
    closeProgram();
}

INSTANTIATE_TEST_SUITE_P(Wide, LowScreenLooks, ::testing::Values(Scale{1.5, 5760, 1080, "1.5_wide"}),
                         [](const auto&) { return std::string("Scale150On1080Lines"); });

namespace {

// The title bar's button face under the pointer, a shade lighter than the bar.
const QColor kLitButton(0x31, 0x34, 0x38);

bool isPhoto(const QColor& c) { return e2e::colourDistance(c, kPage) > 60; }

// The program as a returning user starts it in `language`, exporting JPEG under the file's own
// name into `out`.
class FinishedLooks : public LooksTest {
protected:
    void writePlainSettings(const QString& out)
    {
        const QString dir = desktop.dataDir() + "/appdata/Norvale/Lumaris";
        QDir().mkpath(dir);
        QFile f(dir + "/config.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><Options>"
                               "<IsFirstRun>0</IsFirstRun><Language>%1</Language><Format>JPEG</Format>"
                               "<NamingType>Prefix</NamingType><DetailedType>None</DetailedType>"
                               "<OpenAdvance>0</OpenAdvance><OutputPath>%2</OutputPath></Options></config>\n")
                    .arg(QLatin1String(GetParam().language), out)
                    .toUtf8());
    }

    // Adds the photos named through the add dialog (from the empty page or "Add Files").
    void addThroughTheDialog(const QStringList& names, const char* step, const QPoint& addButton = QPoint())
    {
        QString dialog;
        if (addButton.isNull()) {
            dialog = openAddDialog(step);
        } else {
            const QStringList before = others(1);
            clickAt(addButton);
            dialog = waitForOther(px(300), before);
            ASSERT_FALSE(dialog.isEmpty()) << "no file dialog at " << step;
            EXPECT_TRUE(e2e::waitUntil([&] { return activate(dialog) && nameFieldFocused(dialog, step); }, 30000));
            type(photos + "/");
            key("Return");
            QThread::msleep(500);
        }
        ASSERT_FALSE(dialog.isEmpty());
        QString typed;
        for (const QString& n : names)
            typed += QStringLiteral("\"%1\" ").arg(n);
        type(typed.trimmed());
        ASSERT_TRUE(acceptDialog(dialog)) << "the dialog stays at " << step;
    }

    // Waits for a box of the program other than `before` and its accent buttons; its
    // screenshot, its place and the buttons, left to right.
    QImage waitForBox(const char* step, QRect* where, QVector<QRect>* buttons, const QStringList& before = {})
    {
        const QString box = waitForOther(px(300), before, 60000);
        EXPECT_FALSE(box.isEmpty()) << "no box at " << step;
        if (box.isEmpty())
            return QImage();
        *where = desktop.geometry(box);
        QImage img;
        EXPECT_TRUE(e2e::waitUntil([&] {
            img = shot(step);
            *buttons = accentAreas(img, QRect(where->left(), where->bottom() - px(70), where->width(), px(68)), px(10));
            return !buttons->isEmpty();
        }, 20000)) << "the box at " << step << " never showed its buttons";
        std::sort(buttons->begin(), buttons->end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
        return img;
    }

    // The export page's progress bar shows whole beside the box at `box`: its track (and
    // what is done of it) at its full height, the box's edge nowhere across it.
    void expectBarWhole(const QImage& img, const QRect& box, const char* step)
    {
        const QRect g = desktop.geometry(main);
        const e2e::PixelTest bar = [](const QColor& c) { return e2e::near(c, kPanel, 3) || e2e::near(c, kAccent, 24); };
        // Above the box, across the page's middle.
        const QRect above(g.left() + g.width() / 4, g.top() + px(40), g.width() / 2, box.top() - g.top() - px(40));
        ASSERT_GT(above.height(), 0) << step << ": the box " << str(box) << " covers the page's top";
        const QVector<QRect> found = e2e::regions(img, above, bar, px(200), 2);
        ASSERT_EQ(found.size(), 1) << step << ": no progress bar above the box " << str(box);
        const QRect b = found.first();
        EXPECT_GE(b.height(), px(20) - 1) << step << ": the bar " << str(b) << " is cut by the box " << str(box);
        EXPECT_GT(box.top(), b.bottom()) << step;
        // Its percentage, light on the track, in full.
        const QRect text = e2e::inkBox(img, b, e2e::brighterThan(170));
        EXPECT_GE(text.height(), px(7)) << step << ": the percentage " << str(text);
    }
};

class LanguageLooks : public FinishedLooks {};

// In each language at scale 1.0: "Add Files" keeps room around its caption; choosing PNG
// closes the quality row up; the question about existing files and the exit question over
// the export page leave its bar and percentage whole.
TEST_P(LanguageLooks, AddFilesThePngRowAndTheQuestionsOverTheExport)
{
    const QStringList names = {"building.jpg", "dogs.png", "portrait.jpg", "lighter.crw"};
    copyPhoto("nofaces/opencv_building.jpg", "building.jpg");
    copyPhoto("faces/fr_obama.jpg", "portrait.jpg");
    copyPhoto("raw/boostgil_RAW_CANON_D30_SRGB.CRW", "lighter.crw");
    ASSERT_TRUE(QImage(kData + "/nofaces/dlib_dogs.jpg").save(photos + "/dogs.png"));
    // Their exports are there already: the export starts with the question.
    const QString out = makeFolder("out");
    for (const QString& n : names)
        ASSERT_TRUE(QFile::copy(photos + "/building.jpg", out + "/" + QFileInfo(n).completeBaseName() + ".jpg"));
    ASSERT_NO_FATAL_FAILURE(writePlainSettings(out));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addThroughTheDialog(names, "1_file_dialog"));

    // ---- "Add Files": its icon and caption clear of both ends ----
    const QRect g = desktop.geometry(main);
    QImage img;
    QVector<QRect> bottom;
    ASSERT_TRUE(e2e::waitUntil([&] {
        img = shot("2_grid");
        bottom = accentAreas(img, QRect(g.left(), g.bottom() - px(70), g.width(), px(68)), px(14));
        return bottom.size() == 2 && e2e::photoAreas(img, g.adjusted(px(10), px(80), -px(10), -px(80)), px(80)).size() == 4;
    }, 120000 * e2e::kSlow)) << "no four thumbnails with Add Files and Output";
    const QRect addFiles = bottom.first();
    const QRect ink = e2e::inkBox(img, addFiles, e2e::brighterThan(215));
    ASSERT_FALSE(ink.isEmpty()) << "no caption on Add Files";
    EXPECT_GE(ink.left() - addFiles.left(), px(6)) << "the icon touches the left end: " << str(ink) << " in " << str(addFiles);
    EXPECT_GE(addFiles.right() - ink.right(), px(6)) << "the caption touches the right end: " << str(ink) << " in "
                                                     << str(addFiles);

    // ---- the output settings: PNG leaves no gap ----
    clickAt(bottom.last().center());
    const QString settings = waitForOther(px(450));
    ASSERT_FALSE(settings.isEmpty()) << "no output settings";
    // The rows of the titles' column, the advanced button's caption among them.
    struct Rows {
        QVector<QRect> lines;
        QRect output;
    };
    // The column ends before the format buttons, as JPEG's (the first) shows them.
    int column = 0;
    auto rows = [&](const char* step, int accents) {
        Rows r;
        QVector<QRect> found;
        EXPECT_TRUE(e2e::waitUntil([&] {
            const QRect s = desktop.geometry(settings);
            img = shot(step);
            found = accentAreas(img, s, px(14));
            if (found.size() != accents)
                return false;
            if (column == 0)
                column = found.first().left() - s.left() - px(12);
            r.output = found.last();
            r.lines = e2e::inkLines(img, QRect(s.left() + px(8), s.top() + px(40), column, r.output.top() - s.top() - px(44)),
                                    e2e::brighterThan(110));
            return true;
        }, 20000)) << step << ": " << found.size() << " accent areas";
        return r;
    };
    // JPEG: the folder, format and quality titles and the advanced button.
    const Rows jpeg = rows("3_output_settings_jpeg", 3);
    ASSERT_EQ(jpeg.lines.size(), 4) << "folder, format, quality and advanced rows";
    QVector<QRect> accents = accentAreas(img, desktop.geometry(settings), px(14));
    clickAt(QPoint(accents.first().right() + accents.first().width() / 2, accents.first().center().y()));
    const Rows png = rows("4_output_settings_png", 2);
    ASSERT_EQ(png.lines.size(), 3) << "folder, format and advanced rows";
    // The advanced button follows the format row as the quality row followed it.
    EXPECT_LE(png.lines.at(2).top() - png.lines.at(1).bottom(), jpeg.lines.at(2).top() - jpeg.lines.at(1).bottom() + px(4))
        << "a gap of " << png.lines.at(2).top() - png.lines.at(1).bottom() << " pixels where the quality was";
    // ... and the view keeps its space above the output button.
    EXPECT_NEAR(png.output.top() - png.lines.at(2).bottom(), jpeg.output.top() - jpeg.lines.at(3).bottom(), 2);
    accents = accentAreas(img, desktop.geometry(settings), px(14));
    clickAt(QPoint(accents.first().left() - accents.first().width() / 2, accents.first().center().y()));   // JPEG
    const Rows back = rows("4_output_settings_jpeg_again", 3);
    ASSERT_EQ(back.lines.size(), 4);
    clickAt(back.output.center());

    // ---- the question about the existing files, over the export page ----
    QRect box;
    QVector<QRect> answers;
    img = waitForBox("5_existing_names", &box, &answers);
    ASSERT_FALSE(img.isNull());
    ASSERT_NO_FATAL_FAILURE(expectBarWhole(img, box, "existing names"));
    ASSERT_EQ(answers.size(), 2) << "Replace and Keep Both";
    const QStringList before = others(1);
    clickAt(answers.first().center());   // "Replace": the export runs

    // ---- the exit question while it runs ----
    clickAt(closeButton(desktop.geometry(main)));
    img = waitForBox("6_exit_question", &box, &answers, before);
    ASSERT_FALSE(img.isNull());
    ASSERT_NO_FATAL_FAILURE(expectBarWhole(img, box, "exit question"));
    ASSERT_FALSE(answers.isEmpty());
    clickAt(answers.first().center());   // "Exit"
    EXPECT_TRUE(program->waitForFinished(60000 * e2e::kSlow));
    EXPECT_EQ(program->exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageLooks,
                         ::testing::Values(Scale{1.0, 1920, 1080, "1.0_en", "en"}, Scale{1.0, 1920, 1080, "1.0_zh", "zh"},
                                           Scale{1.0, 1920, 1080, "1.0_fr", "fr"}, Scale{1.0, 1920, 1080, "1.0_jp", "jp"},
                                           Scale{1.0, 1920, 1080, "1.0_de", "de"}),
                         [](const auto& info) { return std::string(info.param.language); });

class GridAndTitleLooks : public FinishedLooks {
protected:
    // Where the grid shows no thumbnail at its `edge` (the viewport's last row of pixels, or
    // its first), the page beyond it is the page's own colour: no shadow of a tile stays
    // where the tile has gone. Tiles cut at the edge rightly cast theirs.
    void expectEdgeClean(const QImage& img, int edge, bool below, const char* step)
    {
        const QRect g = desktop.geometry(main);
        const int left = g.left() + px(20), right = g.right() - px(60);
        QVector<bool> tile(right - left + 1, false);
        const int inside = below ? edge - 1 : edge + 1;
        for (int x = left; x <= right; ++x)
            if (isPhoto(img.pixelColor(x, inside)))
                for (int n = qMax(left, x - px(40)); n <= qMin(right, x + px(40)); ++n)
                    tile[n - left] = true;
        int stale = 0;
        QPoint first;
        for (int d = 1; d <= px(16); ++d) {
            const int y = below ? edge + d : edge - d;
            for (int x = left; x <= right; ++x)
                if (!tile[x - left] && e2e::colourDistance(img.pixelColor(x, y), kPage) > 6 && stale++ == 0)
                    first = QPoint(x, y);
        }
        EXPECT_EQ(stale, 0) << step << ": " << stale << " pixels of an old shadow " << (below ? "below" : "above")
                            << " the grid, the first at " << first.x() << "," << first.y() << ": "
                            << img.pixelColor(first).name().toStdString();
    }
    // The grid's viewport edge where it cuts its tiles: the last (or first) row of the
    // tile nearest that edge that still shows the photo.
    int cutEdge(const QImage& img, bool bottomEdge)
    {
        const QRect g = desktop.geometry(main);
        const QVector<QRect> tiles = e2e::photoAreas(img, g.adjusted(px(10), px(40), -px(10), -px(60)), px(60));
        EXPECT_FALSE(tiles.isEmpty());
        if (tiles.isEmpty())
            return -1;
        QRect t = tiles.first();
        for (const QRect& r : tiles)
            if (bottomEdge ? r.bottom() > t.bottom() : r.top() < t.top())
                t = r;
        auto photoRow = [&](int y) {
            int n = 0;
            for (int x = t.left(); x <= t.right(); ++x)
                n += isPhoto(img.pixelColor(x, y));
            return n > t.width() / 4;
        };
        int y = bottomEdge ? t.bottom() - px(8) : t.top() + px(8);
        while (photoRow(bottomEdge ? y + 1 : y - 1))
            y += bottomEdge ? 1 : -1;
        return y;
    }
    void scroll(bool down)
    {
        const QRect g = desktop.geometry(main);
        pointAt(g.center());
        for (int i = 0; i < 12; ++i)
            desktop.xdo({"click", down ? "5" : "4"});
        desktop.moveTo(QPoint(1, 1));
        QThread::msleep(500);
    }
    // No title-bar button around `centre` shows its mouse-over face, a lighter square behind
    // the icon, in whole or in part (a row of it left where a repaint did not reach). Only
    // around the icon: its smoothed edges pass through the face's shade.
    void expectUnlit(const QImage& img, const QPoint& centre, const char* what)
    {
        const QRect face(centre - QPoint(px(16), px(14)), QSize(px(32), px(28)));
        const QRect icon(centre - QPoint(px(8), px(7)), centre + QPoint(px(8), px(7)));
        int lit = 0;
        for (int y = face.top(); y <= face.bottom(); ++y)
            for (int x = face.left(); x <= face.right(); ++x)
                lit += !icon.contains(x, y) && e2e::near(img.pixelColor(x, y), kLitButton, 5);
        EXPECT_EQ(lit, 0) << what << " stays lit after use: " << lit << " pixels of its face around " << centre.x() << ","
                          << centre.y();
    }
};

// Ten photos, three rows: scrolled, a photo deleted, a repeated one skipped, the grid's
// edges show no shadow of a tile that is gone; the maximise, restore and settings buttons
// do not stay lit once used.
TEST_P(GridAndTitleLooks, NoOldShadowsAtTheGridsEdgesAndNoButtonLeftLit)
{
    QImage building(kData + "/nofaces/opencv_building.jpg");
    ASSERT_FALSE(building.isNull());
    QStringList names;
    for (int i = 0; i < 10; ++i) {
        QImage tinted = building.scaled(1000, 700).convertToFormat(QImage::Format_RGB32);
        QPainter p(&tinted);
        p.fillRect(tinted.rect(), QColor::fromHsv(i * 36, 200, 200, 90));
        p.end();
        names << QStringLiteral("tile%1.jpg").arg(i);
        ASSERT_TRUE(tinted.save(photos + "/" + names.last()));
    }
    ASSERT_NO_FATAL_FAILURE(writePlainSettings(makeFolder("out")));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addThroughTheDialog(names, "1_file_dialog"));
    const QRect g = desktop.geometry(main);
    QImage img;
    QVector<QRect> bottom;
    ASSERT_TRUE(e2e::waitUntil([&] {
        img = shot("2_grid");
        bottom = accentAreas(img, QRect(g.left(), g.bottom() - px(70), g.width(), px(68)), px(14));
        return bottom.size() == 2 && others(px(30)).isEmpty();
    }, 120000 * e2e::kSlow)) << "the photos never settled in the grid";

    // Scrolled to the end the first row is cut at the top, back at the start the last row at
    // the bottom: there the viewport's edges lie.
    scroll(true);
    const int top = cutEdge(shot("3_scrolled_down"), false);
    scroll(false);
    img = shot("4_scrolled_up");
    const int edge = cutEdge(img, true);
    ASSERT_GT(edge, top + px(300));
    expectEdgeClean(img, top, false, "scrolled back up");

    // A photo deleted: the last one, in the row the bottom edge cuts.
    const QVector<QRect> tiles = e2e::photoAreas(img, g.adjusted(px(10), px(40), -px(10), -px(60)), px(60));
    QRect last = tiles.first();
    for (const QRect& t : tiles)
        if (t.bottom() > last.bottom() || (t.bottom() >= last.bottom() - px(4) && t.left() > last.left()))
            last = t;
    const QPoint cell(last.center().x(), last.top() + px(20));
    clickAt(cell);
    pointAt(cell);
    QStringList before = others(1);
    desktop.xdo({"click", "3"});
    const QString menu = waitForOther(1, before, 10000);
    ASSERT_FALSE(menu.isEmpty()) << "no context menu";
    const QRect m = desktop.geometry(menu);
    clickAt(QPoint(m.left() + m.width() / 2, m.top() + m.height() / 4));   // "Delete 1 sheet"
    ASSERT_TRUE(e2e::waitUntil([&] { return others(1).isEmpty(); }, 10000));
    QThread::msleep(800);
    img = shot("5_deleted");
    expectEdgeClean(img, edge, true, "after the delete");
    expectEdgeClean(img, top, false, "after the delete");

    // The first photo again: "Skip" in the question about repeated photos.
    scroll(false);
    ASSERT_NO_FATAL_FAILURE(addThroughTheDialog({names.first()}, "6_add_again", bottom.first().center()));
    QRect box;
    QVector<QRect> answers;
    ASSERT_FALSE(waitForBox("7_repeated", &box, &answers).isNull());
    ASSERT_EQ(answers.size(), 2) << "Replace and Skip";
    clickAt(answers.last().center());
    ASSERT_TRUE(e2e::waitUntil([&] { return others(px(30)).isEmpty(); }, 20000));
    QThread::msleep(800);
    img = shot("8_skipped");
    expectEdgeClean(img, edge, true, "after Skip");
    expectEdgeClean(img, top, false, "after Skip");

    // ---- the title bar's buttons after use ----
    // Maximised and restored under a still pointer: the button moves away from it.
    const QPoint maximise(g.right() - px(49), g.top() + px(14));
    desktop.click(maximise);
    QRect full;
    ASSERT_TRUE(e2e::waitUntil([&] { return (full = desktop.geometry(main)).width() > g.width(); }, 20000)) << "not maximised";
    QThread::msleep(500);
    const QPoint restore(full.right() - px(49), full.top() + px(14));
    ASSERT_NE(restore, maximise) << "the window filled the screen already";
    expectUnlit(shot("9_maximised"), restore, "restore");
    desktop.click(restore);
    ASSERT_TRUE(e2e::waitUntil([&] { return desktop.geometry(main).width() == g.width(); }, 20000)) << "not restored";
    QThread::msleep(500);
    const QRect again = desktop.geometry(main);
    expectUnlit(shot("10_restored"), QPoint(again.right() - px(49), again.top() + px(14)), "maximise");
    // The settings menu, About chosen by its keys, About closed.
    ASSERT_TRUE(settingsMenu(pid, main, {"Up", "Up", "Return"}, shotName("11_menu"))) << "no settings menu";
    const QString about = waitForOther(px(450));
    ASSERT_FALSE(about.isEmpty()) << "no About";
    key("Escape");
    ASSERT_TRUE(e2e::waitUntil([&] { return others(1).isEmpty(); }, 20000)) << "About stays";
    QThread::msleep(500);
    expectUnlit(shot("12_after_menu"), QPoint(again.right() - px(115), again.top() + px(14)), "the settings button");
    closeProgram();
}

E2E_INSTANTIATE_AT_BOTH_SCALES(GridAndTitleLooks);

// A 2880 x 1620 screen where Qt scales the interface itself (QT_SCALE_FACTOR=1.5, as a
// desktop's 150 % sets it): the program's own scale stays 1.0, so every window is 1.5 times
// its 1920 x 1080 size, not 2.25, and lies on the screen.
class QtScaledLooks : public FinishedLooks {};

TEST_P(QtScaledLooks, QtsScaleAndOursNeverMultiply)
{
    ASSERT_NO_FATAL_FAILURE(writePlainSettings(makeFolder("out")));
    QProcessEnvironment qtScale;
    qtScale.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
    ASSERT_NO_FATAL_FAILURE(launch(qtScale));
    const QRect g = desktop.geometry(main);
    // The main widget's least size, 960 x 670, with the title bar and the frame's ring.
    EXPECT_NEAR(g.width(), px(962), 3) << str(g);
    EXPECT_NEAR(g.height(), px(702), 3) << str(g);
    EXPECT_TRUE(QRect(QPoint(0, 0), desktop.screenSize()).contains(g)) << "the window leaves the screen: " << str(g);
    // Drawn at that size: "Add Photo" is 1.5 times its design size.
    QVector<QRect> add;
    ASSERT_TRUE(e2e::waitUntil([&] { return !(add = accentAreas(shot("1_empty_page"), g, px(20))).isEmpty(); }, 30000));
    EXPECT_NEAR(add.first().height(), px(32), 3) << str(add.first());
    closeProgram();
}

INSTANTIATE_TEST_SUITE_P(QtScale, QtScaledLooks, ::testing::Values(Scale{1.5, 2880, 1620, "1.5_qt"}),
                         [](const auto&) { return std::string("QtScale150On2880x1620"); });

}  // namespace
