// The settings menu's dialogs in real windows: about, the update check against a local HTTPS
// server, the bug report, and a language change that retranslates the open views.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QGraphicsEffect>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <thread>
#include <chrono>
#include <atomic>
#include <functional>
#include <memory>

#include "app/MyFrame.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "config/MyConfig.h"
#include "controller/Controller.h"
#include "controller/TPartModel.h"
#include "controller/WorkFolders.h"
#include "gui/controls/CPushButton.h"
#include "gui/frame/SkinForTests.h"
#include "services/LocalServers.h"
#include "support/LoopWatch.h"
#include "services/update/RegApi.h"
#include "services/update/RequestClient.h"
#include "support/ProgramHome.h"
#include "support/TestData.h"
#include "views/dialogs/BugreportView.h"
#include "views/dialogs/MyAboutView.h"
#include "views/dialogs/MyOutputSettingView.h"
#include "views/dialogs/UpdateServices.h"
#include "views/dialogs/UpdateView.h"
#include "views/main/PhotoInfoWidget.h"

namespace {

using F = CAbstractFrame;

QByteArray replyXml(const QString& version, const QString& code)
{
    return "<?xml version=\"1.0\"?>\n<upd:Update xmlns:upd=\"urn:x\"><upd:ProductCode>" + code.toUtf8() +
           "</upd:ProductCode><upd:ProductDisplayName>Lumaris</upd:ProductDisplayName><upd:ProductVer>" +
           version.toUtf8() + "</upd:ProductVer><upd:DownloadURL>https://127.0.0.1:9/get</upd:DownloadURL>"
           "<upd:WhatsNew><upd:Description>" + QByteArray("Faster export").toBase64() +
           "</upd:Description></upd:WhatsNew></upd:Update>";
}

/** One program for all tests: settings in a scratch home, the update host a local server,
 *  the real main widget and frame bound to the controller as start-up binds them. */
class Program
{
public:
    static Program& get()
    {
        if (!instance)
            instance = new Program;
        return *instance;
    }
    /** The windows go while the application still exists. */
    static void end()
    {
        delete instance;
        instance = nullptr;
    }

    void serve(const QString& version)
    {
        QFile f(root.filePath("www/update-product-info/update.php"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(replyXml(version, productCode()));
    }
    /** The k-th query from now waits the k-th of `waits` seconds; empty: all answer at once. */
    void delayAnswers(const QByteArray& waits)
    {
        const QString mode = root.filePath("www/update-product-info/update.php.mode");
        QFile::remove(mode);
        QFile f(mode);
        if (!waits.isEmpty() && f.open(QIODevice::WriteOnly))
            f.write("delays " + waits);
    }
    /** Every query from now is held until release(`gate`). */
    void holdAnswers(const QByteArray& gate)
    {
        QFile::remove(root.filePath("www/" + QString::fromLatin1(gate)));
        QFile f(root.filePath("www/update-product-info/update.php.mode"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("gate " + gate);
    }
    /** Opens the gate: held answers go out (from any thread). */
    void release(const QByteArray& gate)
    {
        QFile f(root.filePath("www/" + QString::fromLatin1(gate)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    }
    /** Update queries the server has received so far. */
    int queries()
    {
        QFile log(root.filePath("www/requests.log"));
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count("GET /update-product-info/update.php")) : 0;
    }
    static QString productCode()
    {
        return g_appData && !g_appData->productNames.isEmpty() ? g_appData->productNames.keys().value(0)
                                                                : QStringLiteral("LUM7");
    }

    Controller* c() const { return Controller::instance(); }
    MyFrame* frame() const { return mainFrame.get(); }
    PhotoInfoWidget* widget() const { return mainWidget; }

private:
    Program()
    {
        QDir().mkpath(root.filePath("www/update-product-info"));
        // The update server speaks HTTPS with a certificate from the CA the deployment names.
        const TestCertificates& certs = sharedCertificates();
        EXPECT_TRUE(certs.ok);
        server = startWebServer(root.filePath("www"), certs.serverPem, certs.serverKey);
        EXPECT_TRUE(server->ready());
        qputenv("LUMARIS_UPDATE_HOST", QStringLiteral("127.0.0.1:%1").arg(server->port()).toUtf8());
        qputenv("LUMARIS_UPDATE_CAFILE", certs.caPem.toUtf8());
        {
            // Reports go to a port where nothing listens: every send fails at once.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            qputenv("LUMARIS_SMTP_PORT", QByteArray::number(probe.serverPort()));
        }
        qputenv("LUMARIS_SMTP_HOST", "127.0.0.1");
        qputenv("LUMARIS_SMTP_SSL", "0");
        EXPECT_TRUE(guitest::loadSkin());
        testsupport::startProgramSettings();
        g_appData->statLink.clear();   // no statistics visit leaves this machine
        g_config->setLanguage(QStringLiteral("en"));
        // The program reads its translations beside itself; the test program lives elsewhere.
        const QString language = g_config->programDir() + QStringLiteral("Language");
        if (!QFileInfo::exists(language))
            QFile::link(QStringLiteral(LUMARIS_PROGRAM_DIR "/Language"), language);
        serve(g_appData->version);

        installUpdateServices();
        mainWidget = new PhotoInfoWidget(noPhotoActions(), nullptr, Qt::WindowFlags());
        mainFrame = std::make_unique<MyFrame>(mainWidget, nullptr,
                                              F::MainFrameHint | F::ResizableHint | F::CloseHint |
                                                  F::MaximizeHint | F::MinimizeHint,
                                              QPixmap(), 0);
        c()->setMainWidget(mainWidget);
        c()->setMainFrame(mainFrame.get(), mainFrame->settingsMenu());
        mainFrame->resize(1000, 700);
        mainFrame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(mainFrame->topWidget()));
    }

    static inline Program* instance = nullptr;
    testsupport::UserFolders root;
    std::unique_ptr<ScriptServer> server;
    PhotoInfoWidget* mainWidget = nullptr;
    std::unique_ptr<MyFrame> mainFrame;
};

/** Runs `act` once `ready` holds (polled on the event loop, inside modal dialogs too);
 *  after `timeoutMs` closes every open dialog frame and file dialog instead so the test
 *  cannot hang. */
class WhenReady : public QObject
{
public:
    WhenReady(std::function<bool()> ready, std::function<void()> act, int timeoutMs = 60000)
        : ready_(std::move(ready)), act_(std::move(act))
    {
        timer_.setInterval(30);
        QObject::connect(&timer_, &QTimer::timeout, this, [this, timeoutMs] {
            if (ready_()) {
                timer_.stop();
                done = true;
                act_();
            } else if (++ticks_ * 30 > timeoutMs) {
                timer_.stop();
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w != Program::get().frame()->topWidget() &&
                        (qobject_cast<CCommonFrame*>(w) || qobject_cast<QFileDialog*>(w)))
                        w->close();
            }
        });
        timer_.start();
    }
    bool done = false;

private:
    std::function<bool()> ready_;
    std::function<void()> act_;
    QTimer timer_;
    int ticks_ = 0;
};

/** Opens the settings menu with a real click and chooses `action` with the keyboard. */
void chooseFromMenu(QAction* action)
{
    MyFrame* frame = Program::get().frame();
    QMenu* menu = frame->settingsMenu();
    QTimer::singleShot(0, [frame] { QTest::mouseClick(frame->settingsButton(), Qt::LeftButton); });
    WhenReady pick([menu] { return QApplication::activePopupWidget() == menu; },
                   [menu, action] {
                       menu->setActiveAction(action);
                       QTest::keyClick(menu, Qt::Key_Return);
                   });
    EXPECT_TRUE(QTest::qWaitFor([&] { return pick.done; }, 60000));
}

QAction* menuAction(const QString& text)
{
    for (QAction* a : Program::get().frame()->settingsMenu()->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

CCommonFrame* frameOf(QWidget* view)
{
    return view ? qobject_cast<CCommonFrame*>(view->window()) : nullptr;
}

bool shownInFrame(QWidget* view)
{
    CCommonFrame* f = frameOf(view);
    return f && f != Program::get().frame() && view->isVisible() && f->isVisible();
}

/** The grabbed dialog frame: saved, and not one flat colour (something was drawn). */
void shoot(QWidget* frame, const QString& name)
{
    const QImage shot = frame->grab().toImage();
    EXPECT_TRUE(shot.save(guitest::screenshotDir() + name + QStringLiteral(".png")));
    const QRgb corner = shot.pixel(shot.width() / 2, shot.height() / 2);
    bool varied = false;
    for (int y = 0; y < shot.height() && !varied; y += 4)
        for (int x = 0; x < shot.width() && !varied; x += 4)
            varied = shot.pixel(x, y) != corner;
    EXPECT_TRUE(varied) << name.toStdString();
}

class ProgramEnd : public ::testing::Environment
{
public:
    void TearDown() override { Program::end(); }
};
const auto* const kProgramEnd = ::testing::AddGlobalTestEnvironment(new ProgramEnd);

class DialogsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server";
        Program::get();
    }
};

}  // namespace

TEST_F(DialogsWindow, AboutOpensFromTheMenuOverTheBlurredMainWindowAndIsKept)
{
    Program& p = Program::get();
    bool checked = false;
    WhenReady inside([&] { return shownInFrame(p.c()->aboutView()); }, [&] {
        MyAboutView* view = p.c()->aboutView();
        CCommonFrame* f = frameOf(view);
        EXPECT_EQ(f->property(STYLE_KEY).toString(), QStringLiteral("ABOUT_FRAME"));
        EXPECT_EQ(view->size(), QSize(int(516 * g_scaleFactor), int(396 * g_scaleFactor)));
        EXPECT_TRUE(f->isModal());
        EXPECT_NE(p.widget()->graphicsEffect(), nullptr);   // the main window is blurred under it
        EXPECT_NEAR(f->windowOpacity(), 0.9, 0.01);
        // Centred over the main widget's pages.
        const QRect pages(p.widget()->stackedWidget->mapToGlobal(QPoint(0, 0)), p.widget()->stackedWidget->size());
        EXPECT_LE(qAbs(f->geometry().center().x() - pages.center().x()), 2);
        shoot(f, QStringLiteral("dialog_about_1.0"));
        checked = true;
        f->close();
    });
    chooseFromMenu(menuAction(QStringLiteral("About")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return inside.done; }, 60000));
    EXPECT_TRUE(checked);
    ASSERT_NE(p.c()->aboutView(), nullptr);
    EXPECT_FALSE(p.c()->aboutView()->isVisible());
    EXPECT_EQ(p.c()->aboutView()->parentWidget(), p.widget());   // outlives its frame
    EXPECT_EQ(p.widget()->graphicsEffect(), nullptr);
}

TEST_F(DialogsWindow, UpdateCheckAsksTheServerEachTime)
{
    Program& p = Program::get();
    struct Case { const char* name; QString served; int page; QString shows; };
    const Case cases[] = {
        {"newer", QStringLiteral("99.0.0.0"), 1, QStringLiteral("99.0.0.0")},
        {"same", g_appData->version, 2, g_appData->version},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.serve(c.served);
        int page = -1;
        QString texts;
        WhenReady inside(
            [&] {
                MyUpdateView* v = p.c()->updateView();
                return shownInFrame(v) && v->state() == 0 && v->stackedWidget->currentIndex() != 0;
            },
            [&] {
                MyUpdateView* v = p.c()->updateView();
                page = v->stackedWidget->currentIndex();
                texts = v->LastLabel->text() + v->PresentLabel->text();
                EXPECT_EQ(frameOf(v)->property(STYLE_KEY).toString(), QStringLiteral("UPDATE_FRAME"));
                shoot(frameOf(v), QStringLiteral("dialog_update_%1_1.0").arg(c.name));
                frameOf(v)->close();
            });
        chooseFromMenu(menuAction(QStringLiteral("Check for update")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return inside.done; }, 60000));
        EXPECT_EQ(page, c.page);
        EXPECT_TRUE(texts.contains(c.shows)) << texts.toStdString();
        EXPECT_EQ(latestVersion(), c.served);
    }
}

// A query like the start-up one whose answer the server holds. Meanwhile a language change
// from the menu and "Check for update" return at once: the GUI thread's loop keeps turning
// while the answer is held, and the check shows the answer once the server has given it.
TEST_F(DialogsWindow, LanguageChangeAndUpdateCheckNeverWaitForASlowServer)
{
    Program& p = Program::get();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.c()->partModel()->firstUpdateQueryDone(); }, 60000));
    p.serve(QStringLiteral("99.0.0.0"));
    p.holdAnswers("held-answer");
    RegSetTimeouts(5000, 600000, 600000);   // the gate ends the held try, never a time-out
    // The way out should the GUI thread wait on the query after all: the gate opens by
    // itself after this ceiling, and the test then fails on what it counted.
    std::atomic<bool> released{false};
    auto release = [&] {
        if (!released.exchange(true))
            p.release("held-answer");
    };
    std::atomic<bool> over{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 240 * 20 && !released && !over; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release();
    });
    const int before = p.queries();
    RegThread slow(2, QStringLiteral("0"), {Program::productCode()});
    slow.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.queries() > before; }, 60000)) << "the query never reached the server";

    testsupport::LoopWatch loop;
    auto chooseLanguage = [&](const char* code) {
        for (QAction* a : p.frame()->languageGroup()->actions())
            if (a->data().toString() == QLatin1String(code))
                a->trigger();
    };
    chooseLanguage("de");
    chooseLanguage("en");
    EXPECT_FALSE(released) << "the language change waited for the held answer";

    // The check's own query waits behind the held one; its dialog shows and the loop turns
    // twenty times before the server is let go.
    int shownAt = -1, heldTicks = 0, page = -1;
    bool answeredAfterRelease = false;
    WhenReady held(
        [&] {
            if (!shownInFrame(p.c()->updateView()))
                return false;
            if (shownAt < 0)
                shownAt = loop.ticks();
            return loop.ticks() - shownAt >= 20;
        },
        [&] {
            heldTicks = released ? 0 : loop.ticks() - shownAt;
            release();
        },
        240000);
    WhenReady answered(
        [&] {
            MyUpdateView* v = p.c()->updateView();
            return shownInFrame(v) && v->state() == 0 && v->stackedWidget->currentIndex() != 0;
        },
        [&] {
            answeredAfterRelease = released;
            page = p.c()->updateView()->stackedWidget->currentIndex();
            frameOf(p.c()->updateView())->close();
        },
        300000);
    chooseFromMenu(menuAction(QStringLiteral("Check for update")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered.done; }, 300000)) << "the check never showed its answer";
    loop.stop();
    over = true;
    release();
    watchdog.join();
    slow.wait();
    p.delayAnswers(QByteArray());
    RegSetTimeouts(5000, 3000, 5000);
    EXPECT_EQ(slow.result(), kRegUpdateAvailable);
    EXPECT_EQ(page, 1);
    EXPECT_TRUE(answeredAfterRelease) << "the check answered while the server still held the answer: the test means nothing";
    EXPECT_GE(heldTicks, 20) << "the GUI thread stood still while the server held its answer";
}

TEST_F(DialogsWindow, StartUpOffersANewerVersionUnlessItIsSkipped)
{
    Program& p = Program::get();
    // The start-up query runs beside the start; its answer is in before the test asks anew.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.c()->partModel()->firstUpdateQueryDone(); }, 90000));
    p.serve(QStringLiteral("98.0.0.0"));
    ASSERT_EQ(startUpdateQuery({Program::productCode()}), kRegUpdateAvailable);

    g_config->setSkipVersion(QStringLiteral("98.0.0.0"));
    {
        WhenReady never([&] { return shownInFrame(p.c()->updateView()); },
                        [&] { frameOf(p.c()->updateView())->close(); });
        p.c()->checkNewVersionAtStart();
        EXPECT_FALSE(never.done);   // a skipped version opens nothing
    }

    g_config->setSkipVersion(QString());
    int page = -1;
    WhenReady offered([&] { return shownInFrame(p.c()->updateView()); }, [&] {
        page = p.c()->updateView()->stackedWidget->currentIndex();
        frameOf(p.c()->updateView())->close();
    });
    p.c()->checkNewVersionAtStart();   // returns when the dialog has closed
    EXPECT_TRUE(offered.done);
    EXPECT_EQ(page, 1);   // the start-up answer, without a new query
}

// The start-up offer that comes while the list is exported waits for the export's end.
TEST_F(DialogsWindow, StartUpOfferWaitsForARunningExport)
{
    if (!testsupport::haveTestData())
        GTEST_SKIP() << "no test data";
    Program& p = Program::get();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.c()->partModel()->firstUpdateQueryDone(); }, 90000));
    p.serve(QStringLiteral("98.0.0.0"));
    ASSERT_EQ(startUpdateQuery({Program::productCode()}), kRegUpdateAvailable);
    g_config->setSkipVersion(QString());
    QTemporaryDir out;
    g_config->setOutputPath(out.path());
    g_config->setResizeType(QStringLiteral("Original"));
    ASSERT_EQ(p.c()->addPhotos({QString::fromStdString(testsupport::testDataPath("raw/boostgil_RAW_CANON_D30_SRGB.CRW"))}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.c()->allItems().size() == 1 && !p.c()->isAdding(); }, 120000));

    QSignalSpy exported(p.c(), &Controller::SglExportDone);
    p.c()->exportAll();
    ASSERT_TRUE(p.c()->isExporting());
    bool overExport = false;
    WhenReady offered([&] { return shownInFrame(p.c()->updateView()); }, [&] {
        overExport = p.c()->isExporting();
        frameOf(p.c()->updateView())->close();
    }, 240000);
    p.c()->checkNewVersionAtStart();
    ASSERT_TRUE(exported.wait(240000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return offered.done; }, 30000)) << "no offer after the export";
    EXPECT_FALSE(overExport) << "the offer came over the running export";

    p.widget()->closeExportPage();
    p.c()->deleteAll();
}

TEST_F(DialogsWindow, BugReportViewIsMadePerOpeningAndGoesWithIt)
{
    Program& p = Program::get();
    EXPECT_EQ(p.c()->fileDialogFilter(), QStringLiteral("Supported Files (*.png *.jpg *.jpeg *.bmp *.heic);;"));
    QPointer<MyBugReportView> seen;
    WhenReady inside([&] { return shownInFrame(p.c()->bugReportView()); }, [&] {
        seen = p.c()->bugReportView();
        CCommonFrame* f = frameOf(seen);
        EXPECT_EQ(f->property(STYLE_KEY).toString(), QStringLiteral("BUG_FRAME"));
        EXPECT_EQ(seen->size(), QSize(int(516 * g_scaleFactor), int(396 * g_scaleFactor)));
        shoot(f, QStringLiteral("dialog_bugreport_1.0"));
        f->close();
    });
    chooseFromMenu(menuAction(QStringLiteral("Bug report")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return inside.done; }, 60000));
    EXPECT_EQ(p.c()->bugReportView(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.isNull(); }, 30000));
}

/** The names a file dialog lists in its current folder, sorted. */
QStringList listedFiles(QFileDialog* dialog)
{
    QStringList names;
    auto* view = dialog ? dialog->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
    if (!view || !view->model())
        return names;
    const QModelIndex folder = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(folder); ++row)
        names << view->model()->index(row, 0, folder).data().toString();
    names.sort();
    return names;
}

// "Add attachment" opens a real file dialog with the picture filter: in a folder of pictures
// and other files it lists the pictures, whatever the case of their suffix, and nothing else;
// the one chosen is attached to the report.
TEST_F(DialogsWindow, AttachmentDialogListsThePicturesAndAttachesTheChosenOne)
{
    Program& p = Program::get();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList pictures{"a.png", "b.JPG", "c.jpeg", "d.bmp", "e.heic"};
    for (const QString& name : pictures + QStringList{"notes.txt", "scan.tiff", "photo.crw", "report.7z"}) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QStringList listed;
    QString attached;
    WhenReady open([&] { return shownInFrame(p.c()->bugReportView()); }, [&] {
        QTimer::singleShot(0, [&] { QTest::mouseClick(p.c()->bugReportView()->AddButton, Qt::LeftButton); });
    });
    bool moved = false;
    // The folder fills as the dialog's model reads it: the list is looked at until it holds
    // what the filter lets through (or the ceiling closes the dialog).
    WhenReady choose(
        [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return false;
            if (!moved) {
                dialog->setDirectory(folder.path());
                moved = true;
            }
            listed = listedFiles(dialog);
            return listed == pictures;
        },
        [&] {
            // The name typed into its name field, then Return.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setFocus();
            QTest::keyClicks(name, QStringLiteral("b.JPG"));
            QTest::keyClick(name, Qt::Key_Return);
        },
        60000);
    WhenReady done([&] { return choose.done && shownInFrame(p.c()->bugReportView()) &&
                                !p.c()->bugReportView()->PathLabel->text().isEmpty(); },
                   [&] {
                       attached = p.c()->bugReportView()->PathLabel->text();
                       frameOf(p.c()->bugReportView())->close();
                   },
                   90000);
    chooseFromMenu(menuAction(QStringLiteral("Bug report")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.done; }, 90000)) << "the attachment was never chosen";
    EXPECT_TRUE(open.done) << "no bug report";
    EXPECT_EQ(listed, pictures) << "the dialog lists " << listed.join(", ").toStdString();
    EXPECT_EQ(attached, QStringLiteral("b.JPG"));
}

TEST_F(DialogsWindow, SubmitSendsThroughTheServiceObjectAndTellsTheFailure)
{
    Program& p = Program::get();
    std::vector<Controller::Message> told;
    p.c()->setMessageHandler([&](const Controller::Message& m) {
        told.push_back(m);
        return 0x400;
    });
    bool sent = false;
    WhenReady fill([&] { return shownInFrame(p.c()->bugReportView()); }, [&] {
        MyBugReportView* v = p.c()->bugReportView();
        QTest::keyClicks(v->EmailEdit, QStringLiteral("ann@example.org"));
        QTest::keyClicks(v->NameEdit, QStringLiteral("Ann"));
        v->textEdit->setPlainText(QStringLiteral("The export stops at the third photo."));
        QTest::mouseClick(v->SubmitButton, Qt::LeftButton);
        sent = v->sendResult();   // the service object took it
    });
    WhenReady answered([&] { return fill.done && !p.c()->partModel()->isSendingBugReport() && !told.empty(); },
                       [&] { frameOf(p.c()->bugReportView())->close(); }, 90000);
    p.c()->showBugReportView();
    p.c()->setMessageHandler(nullptr);
    EXPECT_TRUE(sent);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].text.startsWith(QStringLiteral("Failed."))) << told[0].text.toStdString();
}

TEST_F(DialogsWindow, FailedReportIsToldEvenWhenItsArchiveIsGone)
{
    std::vector<Controller::Message> told;
    Program& p = Program::get();
    p.c()->setMessageHandler([&](const Controller::Message& m) {
        told.push_back(m);
        return 0x400;
    });
    p.c()->partModel()->SltUpdateSendResultFun(false, QStringLiteral("/nonexistent/report.7z"), nullptr);
    p.c()->setMessageHandler(nullptr);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].text.startsWith(QStringLiteral("Failed."))) << told[0].text.toStdString();
}

TEST_F(DialogsWindow, LanguageChangeRetranslatesOpenViewsAndKeepsExportSettings)
{
    Program& p = Program::get();
    g_config->setFormat(QStringLiteral("PNG"));
    g_config->setOutputPath(QDir::tempPath());
    // The output settings view exists from an earlier opening.
    WhenReady output([&] { return p.c()->outputSettingView() && p.c()->outputSettingView()->isVisible(); },
                     [&] { p.c()->outputSettingView()->window()->close(); });
    p.c()->showOutputSettingView(p.widget());
    ASSERT_TRUE(output.done);

    QAction* german = nullptr;
    for (QAction* a : p.frame()->languageGroup()->actions())
        if (a->data().toString() == QLatin1String("de"))
            german = a;
    ASSERT_NE(german, nullptr);
    QString aboutTitle, menuAbout;
    WhenReady inside([&] { return shownInFrame(p.c()->aboutView()); }, [&] {
        german->trigger();   // as the language menu does while the about view is open
        aboutTitle = p.c()->aboutView()->windowTitle();
        menuAbout = menuAction(QString::fromUtf8("Über")) ? QString::fromUtf8("Über") : QString();
        shoot(frameOf(p.c()->aboutView()), QStringLiteral("dialog_about_de_1.0"));
        frameOf(p.c()->aboutView())->close();
    });
    p.c()->showAboutView();
    ASSERT_TRUE(inside.done);
    EXPECT_EQ(g_config->language(), QStringLiteral("de"));
    EXPECT_EQ(aboutTitle, QString::fromUtf8("Über"));
    EXPECT_EQ(menuAbout, QString::fromUtf8("Über"));
    EXPECT_EQ(g_config->format(), QStringLiteral("PNG"));
    EXPECT_EQ(g_config->outputPath(), QDir::tempPath());

    // Back to English: every text returns.
    for (QAction* a : p.frame()->languageGroup()->actions())
        if (a->data().toString() == QLatin1String("en"))
            a->trigger();
    EXPECT_NE(menuAction(QStringLiteral("About")), nullptr);
    EXPECT_EQ(p.c()->aboutView()->windowTitle(), QStringLiteral("About"));
}
