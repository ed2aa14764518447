// The flows bound to the real main widget and enhancement view, offscreen.
#include "FlowsFixture.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <time.h>

#include "views/dialogs/MyOutputSettingView.h"
#include "views/main/PhotoInfoWidget.h"
#include "views/vivanto/Vivanto.h"

using namespace flows;

namespace {

TEST(FlowsWindow, OutputFromTheEnhancementViewExportsThePhotoOnShowOnly)
{
    FLOWS_NEED_DATA();
    Env::get().reset();
    Controller* c = Env::get().controller();
    QTemporaryDir out;
    g_config->setOutputPath(out.path());
    g_config->setFormat("JPEG");
    g_config->setResizeType("Original");
    g_config->setDetailedType("None");

    auto widget = std::make_unique<PhotoInfoWidget>(noPhotoActions());
    c->setMainWidget(widget.get());
    ASSERT_TRUE(addAndWait({data("nofaces/opencv_building.jpg"), data("faces/fr_obama.jpg")}));
    QAbstractItemModel* model = widget->listView()->model();
    ASSERT_EQ(model->rowCount(), 2);

    // The grid has the second photo selected while the first is opened.
    widget->listView()->selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select);
    QSignalSpy preview(c, &Controller::SglPreviewDone);
    c->SltShowVivanto(model->index(0, 0));
    auto* view = qobject_cast<Vivanto*>(c->previewWidget());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isBusy());   // the loading mask while the job runs
    ASSERT_TRUE(preview.wait(120000));
    EXPECT_FALSE(preview.at(0).at(0).toString().isEmpty());
    EXPECT_FALSE(view->isBusy());   // the mask is gone once the after picture shows
    // The panes' scaled copies lie in the temporary picture folder, which exit empties.
    EXPECT_TRUE(QFileInfo(picFolder() + "left.bmp").isFile());
    EXPECT_TRUE(QFileInfo(picFolder() + "right.bmp").isFile());
    EXPECT_FALSE(QFileInfo::exists(g_config->userDataDir() + "Pic"));

    QSignalSpy exported(c, &Controller::SglExportDone);
    QTimer::singleShot(300, c, [c] {   // the user presses the output dialog's export button
        if (MyOutputSettingView* output = c->outputSettingView())
            output->ExportBtn->click();
    });
    c->showOutputSettingView(view);   // returns when the dialog has closed
    EXPECT_FALSE(c->outputSettingView()->isVisible());
    ASSERT_TRUE(exported.wait(120000));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"opencv_building.jpg"});

    c->setMainWidget(nullptr);
}

}  // namespace

namespace {

// The dimensions page names the size the one listed photo comes out at: a portrait fitted
// inside a wide box keeps its proportions, as the export writes it.
TEST(FlowsWindow, DimensionsPageNamesTheFittedSizeOfThePhoto)
{
    FLOWS_NEED_DATA();
    Env::get().reset();
    Controller* c = Env::get().controller();
    g_config->setOutputPath(QDir::tempPath());
    g_config->setResizeType("Dimentions");
    g_config->setDimensionsWidth(1800);
    g_config->setDimensionsHeight(600);
    auto widget = std::make_unique<PhotoInfoWidget>(noPhotoActions());
    c->setMainWidget(widget.get());
    ASSERT_TRUE(addAndWait({data("faces/fr_obama.jpg")}));   // 910 x 1137

    QString example;
    QTimer::singleShot(300, c, [c, &example] {
        if (MyOutputSettingView* output = c->outputSettingView()) {
            example = output->DimensionsPage->toolTip();
            output->window()->close();
        }
    });
    c->showOutputSettingView(widget.get());   // returns when the dialog has closed
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Example: (\\d+) X (\\d+) PX$")).match(example);
    ASSERT_TRUE(m.hasMatch()) << example.toStdString();
    EXPECT_EQ(m.captured(2).toInt(), 600);
    EXPECT_NEAR(m.captured(1).toInt(), 600.0 * 910 / 1137, 1.0) << "stretched to the box, or cut";

    c->setMainWidget(nullptr);
}

}  // namespace

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// A folder dropped on the main window adds its own photos, not those of its subfolders, and
// the drop hands the folder to the add worker: the GUI thread's CPU time in the drop is a
// small part of one listing of the folder (it listed the folder itself before).
TEST(FlowsWindow, ADroppedFolderAddsItsOwnPhotosListedByTheAddWorker)
{
    FLOWS_NEED_DATA();
    Env::get().reset();
    Controller* c = Env::get().controller();
    auto widget = std::make_unique<PhotoInfoWidget>(noPhotoActions());
    c->setMainWidget(widget.get());
    widget->show();
    // The first add makes the loading overlay: not what is measured.
    ASSERT_TRUE(addAndWait({data("nofaces/opencv_building.jpg")}));
    c->deleteAll();
    QTemporaryDir folder;
    ASSERT_TRUE(QDir().mkpath(folder.filePath("sub")));
    ASSERT_TRUE(QFile::copy(data("faces/fr_obama.jpg"), folder.filePath("own.jpg")));
    ASSERT_TRUE(QFile::copy(data("nofaces/opencv_building.jpg"), folder.filePath("sub/deeper.jpg")));
    for (int i = 0; i < 20000; ++i) {
        QFile note(folder.filePath(QStringLiteral("note%1.txt").arg(i)));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    }
    const std::atomic<bool> run{true};
    const QStringList formats = c->supportedFormats();
    ASSERT_EQ(supportedFilesIn(folder.path(), formats, FolderDepth::DirectFiles, run).size(), 1);   // warms the caches
    double start = threadCpuMs();
    ASSERT_EQ(supportedFilesIn(folder.path(), formats, FolderDepth::DirectFiles, run).size(), 1);
    const double listMs = threadCpuMs() - start;

    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(folder.path())});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(widget.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QSignalSpy done(c, &Controller::SglAddDone);
    QDropEvent release(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    start = threadCpuMs();
    QApplication::sendEvent(widget.get(), &release);
    const double dropMs = threadCpuMs() - start;
    ASSERT_TRUE(done.wait(60000)) << "the add of the drop did not end";
    std::printf("[ drop ] one listing of 20002 entries: %.2f ms of CPU; the drop on the GUI thread: %.2f ms\n",
                listMs, dropMs);
    EXPECT_LT(dropMs, listMs / 4) << "the GUI thread listed the dropped folder";
    ASSERT_EQ(c->allItems().size(), 1);
    EXPECT_EQ(c->allItems()[0]->fileName(), "own.jpg");
    c->setMainWidget(nullptr);
}

// While the list is exported, what the user drops on the main window or deletes with the
// Delete key leaves it as it is; once the export has ended, a drop adds again.
TEST(FlowsWindow, TheListBeingExportedTakesNoDropAndNoDelete)
{
    FLOWS_NEED_DATA();
    Env::get().reset();
    Controller* c = Env::get().controller();
    QTemporaryDir out;
    g_config->setOutputPath(out.path());
    g_config->setResizeType("Original");
    auto widget = std::make_unique<PhotoInfoWidget>(noPhotoActions());
    c->setMainWidget(widget.get());
    widget->show();
    ASSERT_TRUE(addAndWait({data("raw/boostgil_RAW_CANON_D30_SRGB.CRW"), data("nofaces/opencv_building.jpg")}));
    widget->listView()->selectAll();

    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(data("faces/fr_obama.jpg"))});
    auto drop = [&] {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(widget.get(), &enter);
        QDropEvent release(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &release);
        return enter.isAccepted();
    };
    QSignalSpy done(c, &Controller::SglExportDone);
    c->exportAll();
    ASSERT_TRUE(c->isExporting());
    ASSERT_TRUE(widget->isExportPageVisible());
    EXPECT_FALSE(drop()) << "the drop is taken during the export";
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(widget.get(), &del);
    EXPECT_EQ(c->allItems().size(), 2);
    ASSERT_TRUE(done.wait(240000));
    EXPECT_EQ(c->allItems().size(), 2);

    widget->closeExportPage();
    EXPECT_TRUE(drop());
    EXPECT_TRUE(QTest::qWaitFor([&] { return c->allItems().size() == 3; }, 120000)) << "a drop after the export adds nothing";

    c->setMainWidget(nullptr);
}

}  // namespace
