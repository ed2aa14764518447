// The controller's end at exit while work is under way: every worker is stopped (it does at
// most the step it was in after the end began) and joined, no engine handle and no
// half-written export is left. Run under
// AddressSanitizer, the leak check at exit sees any record, handle or object left behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QListView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "config/AppServices.h"
#include "config/MyConfig.h"
#include "controller/Controller.h"
#include "controller/OpenHandleMap.h"
#include "controller/OriginalPictureCall.h"
#include "controller/TPartModel.h"
#include "controller/ThreadList.h"
#include "controller/WorkFolders.h"
#include "controller/engine/EngineSession.h"
#include "services/LocalServers.h"
#include "support/ProgramHome.h"
#include "support/TestData.h"
#include "views/CTableItem.h"
#include "views/TableModel.h"
#include "views/main/PhotoInfoWidget.h"
#include "views/vivanto/PreviewPanes.h"
#include "views/vivanto/Vivanto.h"

namespace {

// An end that has not returned by then hangs: far above the slowest end seen.
constexpr int kHangMs = 120000;

QString data(const char* relative) { return testsupport::dataFile(relative); }

void answerEverything(Controller* c)
{
    c->setMessageHandler([](const Controller::Message& m) { return int(m.buttons & 0x4000 ? 0x4000 : 0x400); });
}

/** Runs `end`; a hang aborts the program with a word instead of waiting for the test's
 *  time limit. Returns the milliseconds it took. */
qint64 timedEnd(const char* what, const std::function<void()>& end)
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> l(lock);
        if (!ended.wait_for(l, std::chrono::milliseconds(kHangMs), [&] { return done; })) {
            std::fprintf(stderr, "%s hangs\n", what);
            std::abort();
        }
    });
    QElapsedTimer timer;
    timer.start();
    end();
    const qint64 ms = timer.elapsed();
    {
        std::lock_guard<std::mutex> l(lock);
        done = true;
    }
    ended.notify_all();
    watchdog.join();
    return ms;
}

qint64 endController()
{
    return timedEnd("Controller::destroyInstance", [] { Controller::destroyInstance(); });
}

int filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files).size(); }

bool addAndWait(Controller* c, const QStringList& paths)
{
    QSignalSpy done(c, &Controller::SglAddDone);
    return c->addPhotos(paths) == 0 && done.wait(120000);
}

TEST(ControllerLifetime, EndsWhileAnExportAPreviewAndAHandleOpenerRun)
{
    if (!testsupport::haveTestData())
        GTEST_SKIP() << "no test data";
    testsupport::programHome();
    QTemporaryDir out;
    g_config->setOutputPath(out.path());
    g_config->setFormat("JPEG");
    g_config->setResizeType("Original");

    // As in the program: the main widget outlives the controller, which made the engine
    // service object and the enhancement view.
    auto widget = std::make_unique<PhotoInfoWidget>(noPhotoActions());
    Controller* c = Controller::instance();
    answerEverything(c);
    c->setMainWidget(widget.get());
    ASSERT_TRUE(c->partModel());
    ASSERT_TRUE(addAndWait(c, {data("raw/boostgil_RAW_CANON_D30_SRGB.CRW"), data("faces/fr_obama.jpg"),
                               data("nofaces/opencv_building.jpg")}));
    QAbstractItemModel* model = widget->listView()->model();
    ASSERT_EQ(model->rowCount(), 3);

    ASSERT_TRUE(c->exportItems(c->allItems()));
    c->SltShowVivanto(model->index(0, 0));   // the RAW photo: its opener takes a while
    ASSERT_TRUE(c->previewWidget());
    ASSERT_TRUE(QTest::qWaitFor([] { return EngineSession::instance().isOpening(); }, 10000));
    ASSERT_TRUE(c->isExporting());

    // The export is stopped: it finishes no more than the photo it was writing (three
    // photos are exported when nothing stops it).
    const int writtenBefore = filesIn(out.path());
    endController();
    EXPECT_LE(filesIn(out.path()) - writtenBefore, 1) << "the export went on after the end";
    EXPECT_EQ(OpenHandleMap::instance().size(), 0);
    EXPECT_EQ(widget->listView()->model(), nullptr);   // the grid holds no deleted model
    // What the export wrote is whole: an unfinished target is removed by its worker.
    for (const QFileInfo& f : QDir(out.path()).entryInfoList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(QImageReader(f.filePath()).canRead()) << f.fileName().toStdString();

    // A later use finds a fresh controller.
    EXPECT_TRUE(Controller::instance()->allItems().isEmpty());
    endController();
}

// The end while a RAW photo develops for its preview's before picture: the end stops the
// development and waits for it, so nothing of it runs on while the process goes down.
TEST(ControllerLifetime, EndsWhileARawPhotoDevelopsForItsPreview)
{
    if (!testsupport::haveTestData())
        GTEST_SKIP() << "no test data";
    testsupport::programHome();
    TPartModel part;   // starts the engine
    Controller* c = Controller::instance();
    answerEverything(c);
    c->setPartModel(&part);
    ASSERT_TRUE(addAndWait(c, {data("raw/boostgil_RAW_CANON_D30_SRGB.CRW")}));
    ASSERT_EQ(c->allItems().size(), 1);
    c->setCurrentItem(c->allItems().first());
    c->startPreview(0);
    ASSERT_TRUE(QTest::qWaitFor([] { return OriginalPictureCall::running() == 1; }, 60000))
        << "the preview never asked for its before picture";
    endController();
    EXPECT_EQ(OriginalPictureCall::running(), 0) << "the before picture goes on developing after the end";
    EXPECT_EQ(OpenHandleMap::instance().size(), 0);
}

// Yes to the exit empties the temporary picture folder: a pane's picture still being made then
// writes nothing into it afterwards.
TEST(ControllerLifetime, TheExitLeavesNoPanePictureInTheEmptiedFolder)
{
    if (!testsupport::haveTestData())
        GTEST_SKIP() << "no test data";
    testsupport::programHome();
    auto widget = std::make_unique<PhotoInfoWidget>(noPhotoActions());
    Controller* c = Controller::instance();
    answerEverything(c);
    c->setMainWidget(widget.get());
    ASSERT_TRUE(addAndWait(c, {data("faces/fr_obama.jpg")}));
    QSignalSpy shown(c, &Controller::SglPreviewDone);
    c->SltShowVivanto(widget->listView()->model()->index(0, 0));
    auto* view = qobject_cast<Vivanto*>(c->previewWidget());
    ASSERT_TRUE(view);
    ASSERT_TRUE(shown.wait(120000));

    // A picture that takes a while to read and scale is on its way to the after pane.
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.jpg"));
    QImage picture(4000, 3000, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    ASSERT_TRUE(picture.save(large, "JPG", 95));
    view->setAfterImage(large);
    ASSERT_FALSE(view->afterPane()->isPictureReady());
    ASSERT_TRUE(c->confirmExit());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->afterPane()->isPictureReady(); }, 60000));
    QCoreApplication::processEvents();
    const auto left = [] { return QDir(picFolder()).entryList(QDir::Files).join(' ').toStdString(); };
    EXPECT_EQ(left(), "") << "written after the folder was emptied";
    endController();
    EXPECT_EQ(left(), "");
}

TEST(ControllerLifetime, EndsWhileTheAddWorkerHandsOverRecords)
{
    if (!testsupport::haveTestData())
        GTEST_SKIP() << "no test data";
    testsupport::programHome();
    TPartModel part;   // the caller's: the controller must not delete it
    Controller* c = Controller::instance();
    answerEverything(c);
    c->setPartModel(&part);
    qRegisterMetaType<CTableItem*>("CTableItem*");
    QSignalSpy first(c, &Controller::SglRecordAdded);
    ASSERT_EQ(c->addPhotos({data("faces"), data("nofaces")}), 0);
    ASSERT_TRUE(first.wait(60000));
    ASSERT_TRUE(c->isAdding());   // records still on their way when the controller ends
    // The add is stopped: no more than the photo being prepared (and one that was done as
    // the count was taken) gets its list thumbnail; fourteen do when nothing stops it.
    const int preparedBefore = filesIn(prefixFolder());
    endController();
    EXPECT_LE(filesIn(prefixFolder()) - preparedBefore, 2) << "the add went on after the end";
    EXPECT_TRUE(part.engineStarted());   // still there to be used
}

// Closing with a bug report whose final reply the relay holds back, as the program ends
// its controller at exit: the engine service object drops the connection instead of
// waiting out the reply's time-outs.
TEST(ControllerLifetime, EndsAtOnceWhileTheRelayHoldsABugReportsFinalReply)
{
    if (QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty())
        GTEST_SKIP() << "7z is not installed";
    testsupport::programHome();
    QTemporaryDir work;
    const TestCertificates certs = makeCertificates(work.path());
    ASSERT_TRUE(certs.ok);
    const QString maildir = work.filePath(QStringLiteral("mail"));
    QDir().mkpath(maildir);
    const QString user = QStringLiteral("reports@lumaris.test"), password = QStringLiteral("pw");
    ScriptServer relay(servicesScript("smtp_server.py"),
                       {"--mode", "implicit", "--cert", certs.serverPem, "--key", certs.serverKey, "--maildir",
                        maildir, "--user", user, "--password", password, "--data-delay", "600"});
    ASSERT_TRUE(relay.ready()) << relay.output().toStdString();

    const QList<QPair<const char*, QString>> env{{"LUMARIS_SMTP_HOST", "127.0.0.1"},
                                                 {"LUMARIS_SMTP_PORT", QString::number(relay.port())},
                                                 {"LUMARIS_SMTP_SSL", "1"},
                                                 {"LUMARIS_SMTP_USER", user},
                                                 {"LUMARIS_SMTP_PASSWORD", password},
                                                 {"LUMARIS_SMTP_CAFILE", certs.caPem}};
    auto widget = std::make_unique<PhotoInfoWidget>(noPhotoActions());
    Controller* c = Controller::instance();
    answerEverything(c);
    for (const auto& e : env) qputenv(e.first, e.second.toUtf8());
    c->setMainWidget(widget.get());   // makes the engine service object, which reads the relay
    for (const auto& e : env) qunsetenv(e.first);
    ASSERT_TRUE(c->partModel());

    c->partModel()->sendBugReport(nullptr);
    ASSERT_TRUE(c->partModel()->isSendingBugReport());
    const QString held = QDir(maildir).filePath(QStringLiteral("1.held"));
    const bool inFinalPhase = QTest::qWaitFor([&] { return QFileInfo::exists(held); }, 30000);
    EXPECT_TRUE(inFinalPhase) << relay.output().toStdString();
    // A close that waited would last the final reply's 30 s time-out (BugReportParam.h):
    // half of it tells the two apart on a loaded machine too.
    EXPECT_LT(endController(), 15000) << "the end waited on the relay's held reply";
}

// The main widget outlives its controller: bound, it asks that controller; once the
// controller has ended or let it go, the set that does nothing.
TEST(ControllerLifetime, TheMainWidgetAsksOnlyTheControllerItIsBoundTo)
{
    testsupport::programHome();
    auto widget = std::make_unique<PhotoInfoWidget>(noPhotoActions());
    Controller* c = Controller::instance();
    answerEverything(c);
    c->setMainWidget(widget.get());
    EXPECT_EQ(&widget->actions(), static_cast<IPhotoActions*>(c));
    endController();
    EXPECT_EQ(&widget->actions(), &noPhotoActions());

    Controller* next = Controller::instance();
    answerEverything(next);
    next->setMainWidget(widget.get());
    EXPECT_EQ(&widget->actions(), static_cast<IPhotoActions*>(next));
    next->setMainWidget(nullptr);
    EXPECT_EQ(&widget->actions(), &noPhotoActions());
    endController();
}

TEST(ControllerLifetime, EndsTwiceAndWithNothingMade)
{
    testsupport::programHome();
    Controller::instance();
    endController();
    endController();   // nothing left: returns (a hang aborts)
    EXPECT_TRUE(Controller::instance()->allItems().isEmpty());
    endController();
}

}  // namespace
