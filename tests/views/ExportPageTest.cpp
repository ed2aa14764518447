// The export progress page: counts and percentages, the finished layout, the opaque page and the
// buttons that leave the page.
#include "ViewsTestSupport.h"

#include "common/SystemUtils.h"
#include "common/TextLog.h"
#include "config/MyConfig.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Step {
    int num;
    QString text;
    int percent;
};

struct ExportCase {
    const char* name;
    int count;
    QList<Step> steps;
};

class ExportPage : public ::testing::TestWithParam<ExportCase> {
protected:
    void SetUp() override { ASSERT_TRUE(guitest::loadSkin()); }
};

QLabel* statusLabel(PhotoInfoWidget& w)
{
    for (QLabel* l : w.findChildren<QLabel*>())
        if (l->property(STYLE_KEY).toString() == QLatin1String("PHOTOINFO_NUM"))
            return l;
    return nullptr;
}

TEST_P(ExportPage, CountsAndPercent)
{
    const ExportCase c = GetParam();
    PhotoInfoWidget w(noPhotoActions());
    w.resize(960, 670);
    w.show();
    w.showExportPage(c.count);
    QLabel* status = statusLabel(w);
    auto* bar = w.findChild<QProgressBar*>();
    ASSERT_TRUE(status && bar);
    EXPECT_EQ(status->text(), QStringLiteral("Exporting 0/%1").arg(c.count));
    EXPECT_EQ(bar->value(), 0);
    for (const Step& s : c.steps) {
        w.SltSetMask(s.num);
        EXPECT_EQ(status->text(), s.text) << s.num;
        if (s.percent >= 0) {
            EXPECT_EQ(bar->value(), s.percent) << s.num;
        }
    }
    EXPECT_EQ(status->text(), QStringLiteral("Export Complete"));
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(w.isExportPageVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Exports, ExportPage,
    ::testing::Values(
        ExportCase{"twelve", 12,
                   {{5, QStringLiteral("Exporting 5/12"), 41}, {12, QStringLiteral("Export Complete"), -1}}},
        ExportCase{"three", 3,
                   {{1, QStringLiteral("Exporting 1/3"), 33},
                    {2, QStringLiteral("Exporting 2/3"), 66},
                    {3, QStringLiteral("Export Complete"), -1}}},
        ExportCase{"many", 150,
                   {{2, QStringLiteral("Exporting 2/150"), 1},
                    {75, QStringLiteral("Exporting 75/150"), 50},
                    {150, QStringLiteral("Export Complete"), -1}}}),
    [](const ::testing::TestParamInfo<ExportCase>& i) { return std::string(i.param.name); });

class ExportPageFlow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(guitest::loadSkin()); }
};

TEST_F(ExportPageFlow, OnePhotoFollowsTheEnginePercentage)
{
    PhotoInfoWidget w(noPhotoActions());
    w.show();
    w.showExportPage(1);
    auto* bar = w.findChild<QProgressBar*>();
    w.SltSetMask(0);
    EXPECT_EQ(statusLabel(w)->text(), QStringLiteral("Exporting 0/1"));
    w.SltTextChange(37);
    EXPECT_EQ(bar->value(), 37);
    w.SltSetMask(1);
    EXPECT_EQ(statusLabel(w)->text(), QStringLiteral("Export Complete"));
}

// One photo that failed after the engine reached 100 %: the page ends on what was written,
// and a late poll does not fill the bar again.
TEST_F(ExportPageFlow, AFailedPhotoEndsOnWhatWasWritten)
{
    PhotoInfoWidget w(noPhotoActions());
    w.show();
    w.showExportPage(1);
    auto* bar = w.findChild<QProgressBar*>();
    w.SltTextChange(100);
    w.showExportResult(0, 1);
    EXPECT_EQ(statusLabel(w)->text(), QStringLiteral("0 of 1 photos exported"));
    EXPECT_EQ(bar->value(), 0);
    w.SltTextChange(100);
    EXPECT_EQ(bar->value(), 0);
    w.retranslate();
    EXPECT_EQ(statusLabel(w)->text(), QStringLiteral("0 of 1 photos exported"));
    // The next export starts afresh.
    w.closeExportPage();
    w.showExportPage(2);
    w.SltTextChange(40);
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(statusLabel(w)->text(), QStringLiteral("Exporting 0/2"));
}

// A report before any export, or a second showing, must neither divide by zero nor lose the count.
TEST_F(ExportPageFlow, ReportsWithoutATotalAreHarmless)
{
    PhotoInfoWidget w(noPhotoActions());
    w.SltSetMask(3);
    w.SltTextChange(50);
    EXPECT_FALSE(w.isExportPageVisible());

    w.show();
    w.showExportPage(4);
    w.showExportPage(9);
    w.SltSetMask(2);
    EXPECT_EQ(statusLabel(w)->text(), QStringLiteral("Exporting 2/4"));
    EXPECT_EQ(w.findChild<QProgressBar*>()->value(), 50);
}

TEST_F(ExportPageFlow, PageCoversTheWidgetOpaquelyAfterResize)
{
    PhotoInfoWidget w(noPhotoActions());
    w.resize(960, 670);
    w.show();
    w.showExportPage(2);
    w.resize(1100, 760);
    QApplication::processEvents();
    QWidget* page = w.findChild<QProgressBar*>()->parentWidget();
    EXPECT_EQ(page->size(), QSize(1100, 760));

    // Opaque, in the window's colour: what lies under it (white here, the grid in the
    // program) never shows through.
    QImage out(page->size(), QImage::Format_ARGB32);
    out.fill(Qt::white);
    page->render(&out, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const QRgb window = w.palette().color(QPalette::Window).rgb();
    EXPECT_NE(window, QColor(Qt::white).rgb());
    for (const QPoint p : {QPoint(3, 3), QPoint(1096, 756), QPoint(3, 756)})
        EXPECT_EQ(out.pixel(p), window) << p.x() << "," << p.y();
}

TEST_F(ExportPageFlow, CancelLeavesThePageAndAsksOnce)
{
    PhotoInfoWidget w(noPhotoActions());
    w.show();
    QSignalSpy cancelled(&w, &PhotoInfoWidget::SglCancelExport);
    w.showExportPage(5);
    QPushButton* cancel = nullptr;
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Cancel"))
            cancel = b;
    ASSERT_TRUE(cancel);
    cancel->click();
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_FALSE(w.isExportPageVisible());
    EXPECT_FALSE(w.AddFilesBtn->isHidden() && w.DragLabel->isHidden());
}

TEST_F(ExportPageFlow, FinishedPageSwapsCancelForComplete)
{
    PhotoInfoWidget w(noPhotoActions());
    w.show();
    w.showExportPage(1);
    auto* stack = w.findChild<QProgressBar*>()->parentWidget()->findChild<QStackedWidget*>();
    ASSERT_TRUE(stack);
    w.SltSetMask(1);
    EXPECT_EQ(stack->currentIndex(), 0);
    // The grid is out of sight under the finished page (its shadow effect painted it over
    // the page), and back once the page goes.
    EXPECT_FALSE(w.stackedWidget->isVisible());
    w.setExportResultPage(1);
    EXPECT_EQ(qobject_cast<QPushButton*>(stack->currentWidget()->findChild<QPushButton*>())->text(),
              QStringLiteral("Complete"));
    w.grab().save(guitest::screenshotDir() + QStringLiteral("main_export_done_1.0.png"));
    stack->currentWidget()->findChild<QPushButton*>()->click();
    EXPECT_FALSE(w.isExportPageVisible());
    EXPECT_TRUE(w.stackedWidget->isVisible());
}

// "Open the save folder" is wider in French, whose caption is the longest, and as wide as
// the others' in every other language: the main widget built in each language, at scale 1.5,
// and each caption whole inside its button.
TEST_F(ExportPageFlow, FolderButtonWidthByLanguage)
{
    viewtest::OwnSettings settings;
    MyConfig& config = settings.config();
    viewtest::PinnedScale pin(1.5);
    struct Case { const char* language; QSize size; const char* caption; };
    const Case cases[] = {
        {"en", QSize(279, 57), "Open the save folder"},
        {"de", QSize(279, 57), "Speicherordner öffnen"},
        {"fr", QSize(330, 57), "Ouvrir le dossier d'enregistrement"},
        {"jp", QSize(279, 57), "保存フォルダーを開く"},
        {"zh", QSize(279, 57), "打开保存文件夹"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        config.setLanguage(QString::fromLatin1(c.language));
        ASSERT_TRUE(loadTranslators(QString::fromLatin1(c.language), QStringLiteral(LUMARIS_PROGRAM_DIR "/Language"),
                                    QStringLiteral("vivanto")));
        PhotoInfoWidget w(noPhotoActions());
        QPushButton* folder = nullptr;
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->property(STYLE_KEY).toString() == QLatin1String("PHOTOINFO_OPEN"))
                folder = b;
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->text(), QString::fromUtf8(c.caption)) << "not built in its language";
        EXPECT_EQ(folder->size(), c.size);
        EXPECT_LE(QFontMetrics(folder->font()).horizontalAdvance(folder->text()), folder->width())
            << "the caption is cut";
    }
    loadTranslators(QStringLiteral("en"), QStringLiteral(LUMARIS_PROGRAM_DIR "/Language"), QStringLiteral("vivanto"));
}

// The folder button on a save folder removed since the export says that it is gone, not
// that no program could open it.
TEST_F(ExportPageFlow, FolderButtonTellsAFolderThatNoLongerExists)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(PhotoInfoWidget::openFolderFailureText(folder),
              QStringLiteral("No program could open the save folder:\n") + QDir::toNativeSeparators(folder));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(PhotoInfoWidget::openFolderFailureText(folder),
              QStringLiteral("The save folder no longer exists:\n") + QDir::toNativeSeparators(folder));
}

}  // namespace
