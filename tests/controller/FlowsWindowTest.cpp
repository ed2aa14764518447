// The flows bound to the real main widget and enhancement view, offscreen.
#include "FlowsFixture.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <time.h>

#include "engine/api/Vexel.h"
#include "views/dialogs/MyOutputSettingView.h"
#include "views/main/PhotoInfoWidget.h"
#include "views/vivanto/MySlider.h"
#include "views/vivanto/PreviewPanes.h"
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

namespace {

// Bytes the calling thread has written with write calls since it began (Linux's count).
qint64 threadBytesWritten()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

void sendMouse(QWidget* to, QEvent::Type type, int x)
{
    const QPoint at(x, to->height() / 2);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, to->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

// The strength slider dragged to and fro, one move every 8 ms and each move to the next
// strength, with the real controller and engine: the after pane makes only pictures it then
// shows (what a newer move replaced before its turn is skipped), and once the work is done
// it shows the last strength. The view says "preview done" when it has caught up, never
// once per move. The GUI thread writes none of the pictures.
TEST(FlowsWindow, TheAfterPaneFollowsADraggedSliderAndEndsAtItsLastStrength)
{
    FLOWS_NEED_DATA();
    Env::get().reset();
    Controller* c = Env::get().controller();
    auto widget = std::make_unique<PhotoInfoWidget>(noPhotoActions());
    c->setMainWidget(widget.get());
    ASSERT_TRUE(addAndWait({data("faces/fr_obama_and_biden.jpg")}));
    QSignalSpy preview(c, &Controller::SglPreviewDone);
    c->SltShowVivanto(widget->listView()->model()->index(0, 0));
    auto* view = qobject_cast<Vivanto*>(c->previewWidget());
    ASSERT_TRUE(view);
    ASSERT_TRUE(preview.wait(120000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isBusy() && view->afterPane()->isPictureReady(); }, 60000));
    MySlider* slider = view->slider();
    PreviewPane* after = view->afterPane();
    const int rulerWidth = slider->rulerLabel()->width();
    ASSERT_GT(rulerWidth, 100);
    const auto xFor = [&](int strength) {
        return strength >= 10 ? slider->rulerEnd() + 5 : slider->rulerStart() + (strength * 10 + 5) * rulerWidth / 100;
    };

    // The engine's picture for a strength: its file, and as the pane scales it.
    const auto stepFile = [](int strength) {
        const unsigned char* block = Vexel_get_slide_img(strength);
        if (!block)
            return QByteArray();
        const uint32_t bytes = uint32_t(block[2]) | uint32_t(block[3]) << 8 | uint32_t(block[4]) << 16 |
                               uint32_t(block[5]) << 24;
        return QByteArray(reinterpret_cast<const char*>(block), int(bytes));
    };
    const auto showsStrength = [&](int strength) {
        const QByteArray file = stepFile(strength);
        if (file.isEmpty() || !after->isPictureReady() || after->picture().isNull())
            return false;
        const QImage engine = QImage::fromData(file, "BMP");
        return after->picture() ==
               engine.scaled(after->picture().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };

    // The view outlives the test: what the test hears of it goes with the test's own object.
    QObject listener;
    // Every step of the ruler within one turn of the event loop: the view catches up once,
    // with the last, and answers once.
    int madeBefore = after->picturesMade();
    int shown = 0;
    QObject::connect(after, &PreviewPane::pictureReady, &listener, [&] { ++shown; });
    preview.clear();
    const qint64 writtenBefore = threadBytesWritten();
    ASSERT_GE(writtenBefore, 0) << "no write count for the thread";
    sendMouse(slider, QEvent::MouseButtonPress, xFor(0));
    for (int strength = 1; strength <= 10; ++strength)
        sendMouse(slider, QEvent::MouseMove, xFor(strength));
    sendMouse(slider, QEvent::MouseButtonRelease, xFor(10));
    ASSERT_TRUE(preview.wait(60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(preview.size(), 1) << "\"preview done\" for pictures the view never showed";
    EXPECT_TRUE(showsStrength(10));
    EXPECT_EQ(after->picturesMade() - madeBefore, shown) << "pictures were made that a newer step had replaced";
    const qint64 pictureBytes = stepFile(10).size();
    ASSERT_GT(pictureBytes, 0);
    // A few log lines at most: one picture is hundreds of kilobytes.
    EXPECT_LT(threadBytesWritten() - writtenBefore, pictureBytes / 2)
        << "the GUI thread wrote pictures of the slider's steps";

    madeBefore = after->picturesMade();
    shown = 0;
    preview.clear();
    QElapsedTimer clock;
    clock.start();
    qint64 released = -1, lastShown = -1;
    int shownDuringDrag = 0;
    QObject::connect(after, &PreviewPane::pictureReady, &listener, [&] {
        shownDuringDrag += released < 0;
        lastShown = clock.elapsed();
    });
    QSignalSpy moves(slider, &MySlider::ValueChanged);

    const qint64 writtenBeforeDrag = threadBytesWritten();
    constexpr int kMoves = 250;
    int sent = 0, strength = 0, step = 1;
    sendMouse(slider, QEvent::MouseButtonPress, xFor(strength));
    QTimer mover;
    mover.setInterval(8);
    QObject::connect(&mover, &QTimer::timeout, &listener, [&] {
        if (strength + step < 0 || strength + step > 10)
            step = -step;
        strength += step;
        sendMouse(slider, QEvent::MouseMove, xFor(strength));
        if (++sent == kMoves) {
            mover.stop();
            sendMouse(slider, QEvent::MouseButtonRelease, xFor(strength));
            released = clock.elapsed();
        }
    });
    mover.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return released >= 0; }, 120000));
    ASSERT_EQ(moves.size(), kMoves + 1);
    ASSERT_EQ(moves.last().at(1).toInt() / 10, strength);
    EXPECT_EQ(c->currentItem()->aiValue(), strength);

    EXPECT_TRUE(QTest::qWaitFor([&] { return showsStrength(strength); }, 120000))
        << "the after pane never showed the last strength";
    const qint64 guiWritten = threadBytesWritten() - writtenBeforeDrag;
    EXPECT_LT(guiWritten, pictureBytes / 2) << "the GUI thread wrote pictures of the slider's steps";
    const int made = after->picturesMade() - madeBefore;
    std::printf("[ drag ] %d moves, one every 8 ms, pictures of %d x %d: %d pictures made, %d shown (%d during "
                "the drag), \"preview done\" %d times; the last strength %lld ms after the release; the GUI "
                "thread wrote %lld bytes\n",
                kMoves, after->picture().width(), after->picture().height(), made, shown, shownDuringDrag,
                int(preview.size()), lastShown >= 0 ? lastShown - released : -1, guiWritten);
    EXPECT_EQ(made, shown) << "pictures were made that a newer move had replaced";
    ASSERT_GE(preview.size(), 1);
    EXPECT_LE(preview.size(), shown) << "\"preview done\" for pictures the view never showed";
    // The after picture's file holds the last strength too.
    QFile right(preview.last().at(0).toString());
    ASSERT_TRUE(right.open(QIODevice::ReadOnly)) << right.fileName().toStdString();
    EXPECT_TRUE(right.readAll() == stepFile(strength)) << "the after picture's file holds another strength";
    EXPECT_FALSE(view->isBusy());

    c->stopPreview();
    EXPECT_TRUE(QTest::qWaitFor([c] { return c->threadList()->count() == 0; }, 10000));
    c->setMainWidget(nullptr);
}

}  // namespace

namespace {

// Photo A shown, then photo B whose file went since it was added: after "could not be
// opened" B's view shows B's own picture, never A's before and after.
TEST(FlowsWindow, AFailedPreviewShowsItsOwnPhotoNotThePreviousOnes)
{
    FLOWS_NEED_DATA();
    Env::get().reset();
    Controller* c = Env::get().controller();
    QTemporaryDir dir;
    const QString gone = dir.filePath("gone.jpg");
    ASSERT_TRUE(QFile::copy(data("nofaces/opencv_building.jpg"), gone));
    auto widget = std::make_unique<PhotoInfoWidget>(noPhotoActions());
    c->setMainWidget(widget.get());
    ASSERT_TRUE(addAndWait({data("faces/fr_obama.jpg"), gone}));
    QAbstractItemModel* model = widget->listView()->model();
    ASSERT_EQ(model->rowCount(), 2);
    const auto rowOf = [&](const QString& name) {
        for (int row = 0; row < model->rowCount(); ++row)
            if (c->allItems().value(row) && c->allItems().value(row)->fileName() == name)
                return row;
        return -1;
    };
    ASSERT_GE(rowOf("gone.jpg"), 0);

    QSignalSpy preview(c, &Controller::SglPreviewDone);
    c->SltShowVivanto(model->index(rowOf("fr_obama.jpg"), 0));
    auto* view = qobject_cast<Vivanto*>(c->previewWidget());
    ASSERT_TRUE(view);
    ASSERT_TRUE(preview.wait(120000));
    ASSERT_FALSE(preview.last().at(0).toString().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isBusy(); }, 60000));

    QFile::remove(gone);
    preview.clear();
    c->SltShowVivanto(model->index(rowOf("gone.jpg"), 0));
    ASSERT_TRUE(preview.wait(120000));
    EXPECT_TRUE(preview.last().at(0).toString().isEmpty());
    ASSERT_EQ(Env::get().asked.size(), 1u);
    EXPECT_EQ(Env::get().asked[0].text, "The photo could not be opened.");
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isBusy()) << "the loading mask stays over the failed photo";

    // What the view shows is B's own screen copy, as loadImage sized the picture for it.
    const QImage own = QImage(c->currentItem()->imagePath())
                           .scaled(view->container()->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    ASSERT_FALSE(own.isNull());
    const QImage shown = view->container()->grab().toImage();
    ASSERT_EQ(shown.size(), own.size());
    int same = 0, checked = 0;
    for (int y = own.height() / 4; y < own.height() * 3 / 4; y += 7)
        for (int x = own.width() / 4; x < own.width() * 3 / 4; x += 7, ++checked)
            same += shown.pixelColor(x, y) == own.pixelColor(x, y);
    EXPECT_EQ(same, checked) << "the view shows another photo's pictures";

    c->stopPreview();
    EXPECT_TRUE(QTest::qWaitFor([c] { return c->threadList()->count() == 0; }, 10000));
    c->setMainWidget(nullptr);
}

}  // namespace
