// What a new user meets in the real Lumaris, beyond the photo road: the example photo, the
// settings menu's guide, bug report and update dialogs, the start-up update offer that waits
// for an open dialog, and an export of a list that lost a photo on disk.
#include "e2e/program/ProgramSteps.h"
#include "e2e/program/ScreenLook.h"
#include "services/LocalServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QVector>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

using e2e::kAccent;
using e2e::kData;
using e2e::kPage;
using e2e::near;
using e2e::Scale;
using e2e::str;

using e2e::kSlow;

bool accent(const QColor& c) { return near(c, kAccent, 24); }
// The accent as the dialogs show it, drawn at 90 % opacity over the window.
bool teal(const QColor& c) { return c.green() > c.red() + 60 && c.blue() > c.red() + 50; }
// The astronaut's suit.
bool orange(const QColor& c) { return c.red() > 170 && c.green() > 50 && c.green() < 150 && c.blue() < 100; }
bool red(const QColor& c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; }

// A port where nothing listens: what is sent there fails at once.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

QByteArray updateReply(const QString& version)
{
    return "<?xml version=\"1.0\"?>\n<upd:Update xmlns:upd=\"urn:x\"><upd:ProductCode>Norvale Lumaris"
           "</upd:ProductCode><upd:ProductDisplayName>Lumaris</upd:ProductDisplayName><upd:ProductVer>" +
           version.toUtf8() + "</upd:ProductVer><upd:DownloadURL>http://127.0.0.1:9/get</upd:DownloadURL>"
           "<upd:WhatsNew><upd:Description>" + QByteArray("Faster export").toBase64() +
           "</upd:Description></upd:WhatsNew></upd:Update>";
}

class FirstWalk : public e2e::ProgramOnDesktop {
protected:
    FirstWalk() : ProgramOnDesktop("walk") {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramOnDesktop::SetUp());
        ASSERT_TRUE(QFileInfo::exists(kData + "/MANIFEST.md")) << "test data missing";
        // No program here opens web pages or folders; 7z stays reachable for the bug report.
        bin = makeFolder("bin");
        QFile::link(QStringLiteral("/usr/bin/7z"), bin + "/7z");
        env = desktop.environment();
        env.insert("PATH", bin);
        env.insert("LUMARIS_SMTP_HOST", "127.0.0.1");
        env.insert("LUMARIS_SMTP_PORT", QString::number(closedPort()));
        env.insert("LUMARIS_SMTP_SSL", "0");
        env.insert("LUMARIS_UPDATE_HOST", QStringLiteral("127.0.0.1:%1").arg(closedPort()));
    }
    void TearDown() override
    {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(5000);
        }
        if (server && server->state() != QProcess::NotRunning) {
            server->kill();
            server->waitForFinished(3000);
        }
    }

    void startProgram()
    {
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(e2e::kProgram, QStringList());
        ASSERT_TRUE(program->waitForStarted(10000));
        pid = program->processId();
        ASSERT_TRUE(e2e::waitUntil([&] { return !(main = mainWindow(pid)).isEmpty(); }, 60000 * kSlow)) << "no main window";
        // Drawn once the window has faded in: its title bar in the skin's colour.
        ASSERT_TRUE(e2e::waitUntil([&] {
            const QRect g = desktop.geometry(main);
            return near(shot("0_start").pixelColor(g.left() + g.width() / 3, g.top() + px(8)), QColor(0x17, 0x1a, 0x1f), 8);
        }, 20000));
    }
    /** The one other window of the program, once there is one (empty after `ms`). */
    QString waitForOther(int ms = 30000 * kSlow, const QString& besides = QString()) const
    {
        QString other;
        e2e::waitUntil([&] {
            for (const QString& w : desktop.windowsOf(pid))
                if (w != main && w != besides && desktop.geometry(w).width() >= px(200))
                    return !(other = w).isEmpty();
            return false;
        }, ms);
        return other;
    }
    bool onlyMainLeft(int ms = 20000) const
    {
        return e2e::waitUntil([&] { return desktop.windowsOf(pid) == QStringList{main}; }, ms);
    }
    void closeWindow(const QString& w) { clickAt(closeButton(desktop.geometry(w))); }

    /** The settings menu of the main window, then `keys` in it. */
    void settingsMenu(const QStringList& keys)
    {
        ASSERT_TRUE(ProgramOnDesktop::settingsMenu(pid, main, keys, shotName("menu"))) << "no settings menu";
    }

    /** From the grid: "Output" (the last accent button at the bottom), then the settings
     *  window's own output button (its accent button at the bottom right). */
    void startExport(const char* step)
    {
        const QRect g = desktop.geometry(main);
        const QRect bottom(g.left() + g.width() / 2, g.bottom() - px(70), g.width() / 2, px(68));
        const QRect output = e2e::inkBox(shot(step), bottom, accent);
        ASSERT_GT(output.width(), px(40)) << "no Output button";
        clickAt(QPoint(output.right() - px(30), output.center().y()));
        const QString settings = waitForOther();
        ASSERT_FALSE(settings.isEmpty()) << "no output settings";
        QRect own;
        ASSERT_TRUE(e2e::waitUntil([&] {
            const QRect sg = desktop.geometry(settings);
            own = e2e::inkBox(shot(step), QRect(sg.center().x(), sg.bottom() - px(70), sg.width() / 2, px(68)), teal);
            return own.width() > px(60);
        }, 30000)) << "no export button in the output settings";
        clickAt(own.center());
        ASSERT_TRUE(e2e::waitUntil([&] { return !desktop.windowsOf(pid).contains(settings); }, 20000));
    }

    /** The bug report from the settings menu, filled with `address`, a name and a text, then
     *  Submit: the report's window (empty when it never showed). */
    QString submitBugReport(const char* step, const char* address)
    {
        settingsMenu({"Up", "Up", "Up", "Return"});
        const QString report = waitForOther();
        EXPECT_FALSE(report.isEmpty()) << "no bug report";
        if (report.isEmpty())
            return report;
        const QRect r = desktop.geometry(report);
        auto at = [&](double x, double y) { return QPoint(r.left() + int(r.width() * x), r.top() + int(r.height() * y)); };
        if (!e2e::waitUntil([&] { return e2e::count(shot(step), r.adjusted(0, r.height() * 3 / 4, 0, 0), teal) > px(60) * px(15); },
                            20000)) {
            ADD_FAILURE() << "the bug report's Submit does not show";
            return QString();
        }
        clickAt(at(0.36, 0.27));
        type(address);
        clickAt(at(0.84, 0.27));
        type("Tester");
        clickAt(at(0.5, 0.55));
        type("The export stops.");
        clickAt(at(0.84, 0.92));
        return report;
    }

    /** A message box of 360 design pixels over the main window, drawn: its window. */
    QString waitForMessage(const char* step, QImage* picture = nullptr, const QString& besides = QString())
    {
        const QString box = waitForOther(30000 * kSlow, besides);
        EXPECT_FALSE(box.isEmpty()) << "no message at " << step;
        if (box.isEmpty())
            return box;
        const QRect b = desktop.geometry(box);
        EXPECT_EQ(b.width(), px(360)) << step;
        QImage s;
        EXPECT_TRUE(e2e::waitUntil([&] {
            s = shot(step);
            return e2e::count(s, QRect(b.left(), b.bottom() - px(70), b.width(), px(68)), accent) > px(40) * px(10);
        }, 20000)) << "the message at " << step << " shows no answer";
        if (picture)
            *picture = s;
        return box;
    }

    /** A local update service whose answer names `version`, given as `mode` says (see
     *  http_server.py: "gate <name> ..." holds it until release(<name>)). The program's HTTP
     *  time-outs are stretched far past the test's steps, so a held answer is the test's to
     *  release and never a race with the program's clock. */
    void serveUpdate(const QString& version, const QByteArray& mode)
    {
        www = desktop.dataDir() + "/www";
        QDir().mkpath(www + "/update-product-info");
        QFile reply(www + "/update-product-info/update.php");
        ASSERT_TRUE(reply.open(QIODevice::WriteOnly));
        reply.write(updateReply(version));
        reply.close();
        ASSERT_NO_FATAL_FAILURE(answerUpdatesAs(mode));
        server = std::make_unique<QProcess>();
        server->start(QStringLiteral("python3"),
                      {QStringLiteral(VEXEL_SOURCE_DIR "/tests/services/http_server.py"), "--root", www});
        ASSERT_TRUE(server->waitForStarted(10000));
        QByteArray line;
        while (!line.contains('\n') && server->waitForReadyRead(30000))
            line += server->readAllStandardOutput();
        ASSERT_TRUE(line.startsWith("READY ")) << line.constData();
        env.insert("LUMARIS_UPDATE_HOST", QStringLiteral("127.0.0.1:%1").arg(line.mid(6).trimmed().toInt()));
        env.insert("LUMARIS_UPDATE_PLAIN_HTTP", "1");   // this server is plain; the deployment says so
        // 3 s become 10 minutes: the server's gate, not the program's time-out, ends a wait.
        env.insert("LD_PRELOAD", QStringLiteral(CURL_TIME_STRETCH));
        env.insert("LUMARIS_TEST_CURL_STRETCH", "200");
        env.insert("LUMARIS_TEST_CURL_LOG", desktop.dataDir() + "/curl.log");
#ifdef LUMARIS_SANITIZED
        // The stretch comes before the sanitizer's run-time in the list of libraries.
        const QString asan = env.value("ASAN_OPTIONS");
        env.insert("ASAN_OPTIONS", (asan.isEmpty() ? asan : asan + ":") + "verify_asan_link_order=0");
#endif
    }
    /** How the update service answers from now on. */
    void answerUpdatesAs(const QByteArray& mode)
    {
        QFile file(www + "/update-product-info/update.php.mode");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(mode);
    }
    /** Opens the server's gate `name`: a held answer goes out. */
    void release(const char* name)
    {
        QFile gate(www + "/" + name);
        ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
    }
    /** Update queries the server has received so far. */
    int queries() const
    {
        QFile log(www + "/requests.log");
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count("GET /update-product-info/update.php")) : 0;
    }
    /** Update queries whose answer the program has read whole (curl's code 0). */
    int answersRead() const
    {
        QFile log(desktop.dataDir() + "/curl.log");
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        int n = 0;
        for (const QByteArray& line : log.readAll().split('\n'))
            n += line.startsWith("0 ") && line.contains("/update-product-info/update.php");
        return n;
    }

    QProcessEnvironment env;
    QString www;
    QString bin;
    std::unique_ptr<QProcess> program;
    std::unique_ptr<QProcess> server;
    qint64 pid = 0;
    QString main;
};

}  // namespace

// The empty page's "Open Example" shows the example portrait; "User guide" with no browser
// names the guide's address; the bug report marks a bad address and keeps a failed send's
// reason out of its box; the update dialog's Retry shows that it checks again.
TEST_P(FirstWalk, ExampleGuideBugReportAndUpdateRetry)
{
    // The update service fails every query at once, the start-up one too.
    ASSERT_NO_FATAL_FAILURE(serveUpdate(QStringLiteral("99.0.0.0"), "500"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    QRect g = desktop.geometry(main);

    // "Open Example" is the plain button left of the accent "Add Photo", as wide as it.
    const QRect add = e2e::inkBox(shot("1_empty"), g, accent);
    ASSERT_GT(add.width(), px(60)) << "no Add Photo button";
    clickAt(QPoint(add.center().x() - add.width() - px(24), add.center().y()));
    const QString view = waitForOther();
    ASSERT_FALSE(view.isEmpty()) << "Open Example opened nothing";
    const QRect vg = desktop.geometry(view);
    EXPECT_GE(vg.width(), 512) << str(vg);   // the 512-pixel portrait whole
    // Both panes show the portrait once the preview is done: the orange suit left and right.
    QImage example;
    const QRect left(vg.left(), vg.top(), vg.width() / 2, vg.height()), right(vg.center().x(), vg.top(), vg.width() / 2, vg.height());
    EXPECT_TRUE(e2e::waitUntil([&] {
        example = shot("2_example");
        // (The 512-pixel picture is shown at its own size at either scale.)
        return e2e::count(example, left, orange) > 60 * 60 && e2e::count(example, right, orange) > 60 * 60;
    }, 60000 * kSlow)) << "the example portrait does not show in both panes";
    closeWindow(view);
    ASSERT_TRUE(onlyMainLeft()) << "the enhancement view stays";

    // "User guide" (fourth from the menu's end) with nothing to open it: the address instead.
    ASSERT_NO_FATAL_FAILURE(settingsMenu({"Up", "Up", "Up", "Up", "Return"}));
    QImage guide;
    const QString guideBox = waitForMessage("3_user_guide", &guide);
    if (!guideBox.isEmpty()) {
        // Its text stays inside the box: nothing light in the box's right margin.
        const QRect b = desktop.geometry(guideBox);
        EXPECT_EQ(e2e::count(guide, QRect(b.right() - px(14), b.top() + px(40), px(12), b.height() - px(110)),
                             [](const QColor& c) { return c.lightness() > 150; }),
                  0) << "the guide's address runs past the box";
        key("Return");
    }
    ASSERT_TRUE(onlyMainLeft()) << "the guide message stays";

    // Bug report (third from the end): a bad address, a name and a text, then Submit.
    const QString report = submitBugReport("4_report", "ab@cde");
    ASSERT_FALSE(report.isEmpty());
    const QRect r = desktop.geometry(report);
    auto at = [&](double x, double y) { return QPoint(r.left() + int(r.width() * x), r.top() + int(r.height() * y)); };
    // The address field gets a red frame and the warning below it.
    const QRect emailBand(r.left(), r.top() + int(r.height() * 0.2), int(r.width() * 0.75), int(r.height() * 0.18));
    QImage marked;
    EXPECT_TRUE(e2e::waitUntil([&] { return e2e::count(marked = shot("5_report_bad_address"), emailBand, red) > px(500); }, 10000))
        << "the bad address is not marked";
    const QRect frame = e2e::inkBox(marked, emailBand, red);
    EXPECT_GT(frame.width(), px(250)) << "red frame " << str(frame);
    // A good address: the send fails (nothing listens), and the box says so in one sentence.
    clickAt(at(0.36, 0.27));
    key("ctrl+a");
    type("tester@example.org");
    clickAt(at(0.84, 0.92));
    QImage failedShot;
    const QString failed = waitForMessage("6_report_failed", &failedShot, report);
    if (!failed.isEmpty()) {
        // Title and one line of text: no technical reason appended below the sentence.
        EXPECT_LE(desktop.geometry(failed).height(), px(168)) << str(desktop.geometry(failed));
        key("Return");
    }
    closeWindow(report);
    ASSERT_TRUE(onlyMainLeft()) << "the bug report stays";

    // Check for update (the last entry): the service fails, the failed page offers Retry.
    ASSERT_NO_FATAL_FAILURE(settingsMenu({"Up", "Return"}));
    const QString update = waitForOther();
    ASSERT_FALSE(update.isEmpty()) << "no update dialog";
    QRect u = desktop.geometry(update);
    auto retryButton = [&](const char* step) {
        u = desktop.geometry(update);
        return e2e::inkBox(shot(step), QRect(u.center().x(), u.bottom() - px(70), u.width() / 2, px(68)), teal);
    };
    QRect retry;
    ASSERT_TRUE(e2e::waitUntil([&] { return (retry = retryButton("7_update_failed")).width() > px(60); }, 30000 * kSlow))
        << "no Retry";
    // Retry's query is held until the checking page has been seen: its busy bar in the
    // middle and no Retry.
    ASSERT_NO_FATAL_FAILURE(answerUpdatesAs("gate retry-seen 500"));
    const int before = queries();
    clickAt(retry.center());
    const QRect middle(u.left() + u.width() / 3, u.top() + px(60), u.width() * 2 / 3 - px(10), px(90));
    EXPECT_TRUE(e2e::waitUntil([&] {
        const QImage checking = shot("8_update_checking");
        return e2e::count(checking, middle, teal) > px(40) * px(6) &&
               e2e::inkBox(checking, QRect(u.center().x(), u.bottom() - px(70), u.width() / 2, px(68)), teal).width() < px(20);
    }, 60000 * kSlow)) << "Retry shows no checking state; " << queries() - before << " queries since Retry";
    ASSERT_NO_FATAL_FAILURE(release("retry-seen"));
    EXPECT_TRUE(e2e::waitUntil([&] { return retryButton("9_update_failed_again").width() > px(60); }, 60000 * kSlow))
        << "no Retry after the released query failed";
    EXPECT_GT(queries(), before) << "Retry asked the service nothing";
    closeWindow(update);
    ASSERT_TRUE(onlyMainLeft());

    closeWindow(main);
    EXPECT_TRUE(program->waitForFinished(20000));
    EXPECT_EQ(program->exitCode(), 0);
}

E2E_INSTANTIATE_AT_BOTH_SCALES(FirstWalk);

namespace {
// What does not change with the display scale runs at 1.0 only.
class FirstWalkOnce : public FirstWalk {};
}  // namespace

// The start-up update offer answers late while the About dialog is open: it waits, and comes
// once About is closed.
TEST_P(FirstWalkOnce, StartUpUpdateOfferWaitsForTheOpenDialog)
{
    // The start-up query is held until About shows.
    ASSERT_NO_FATAL_FAILURE(serveUpdate(QStringLiteral("99.0.0.0"), "gate about-shown"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(e2e::waitUntil([&] { return queries() == 1; }, 60000 * kSlow)) << "no start-up update query";
    ASSERT_NO_FATAL_FAILURE(settingsMenu({"Up", "Up", "Return"}));   // About
    const QString about = waitForOther();
    ASSERT_FALSE(about.isEmpty()) << "no About";
    const QRect a = desktop.geometry(about);
    ASSERT_TRUE(e2e::waitUntil([&] {
        return e2e::count(shot("10_about"), a, [](const QColor& c) { return c.lightness() > 150; }) > px(200);
    }, 30000 * kSlow)) << "About is not drawn";
    ASSERT_EQ(answersRead(), 0) << "the start-up query had its answer before About showed";
    ASSERT_NO_FATAL_FAILURE(release("about-shown"));
    ASSERT_TRUE(e2e::waitUntil([&] { return answersRead() == 1; }, 120000 * kSlow))
        << "the program never read the update answer; " << queries() << " queries";
    // The answer is in: its offer is due at the next turns of the program's event loop, which
    // must keep it back while About is open. (On a slow machine the offer could come after
    // this look; it can then only pass, never fail falsely: the look after About closes still
    // needs the offer.)
    QStringList seen;
    e2e::watchFor([&] { return (seen = desktop.windowsOf(pid)).size() > 2; }, 3000 * kSlow);
    shot("10_about_while_offered");
    EXPECT_EQ(seen.size(), 2) << "the update offer came over the open About";
    EXPECT_EQ(queries(), 1) << "one try, answered: no time-out, no second try";
    key("Escape");
    if (!e2e::waitUntil([&] { return !desktop.windowsOf(pid).contains(about); }, 10000 * kSlow))
        closeWindow(about);
    // Now the offer: the update page of the dialog, drawn.
    const QString offer = waitForOther(30000 * kSlow, about);
    ASSERT_FALSE(offer.isEmpty()) << "no update offer after About closed";
    const QRect o = desktop.geometry(offer);
    EXPECT_GE(o.height(), px(436)) << "not the update-available page: " << str(o);
    EXPECT_TRUE(e2e::waitUntil([&] {
        return e2e::count(shot("11_offer_after_about"), QRect(o.left(), o.bottom() - px(70), o.width(), px(68)), teal) >
               px(60) * px(15);
    }, 30000 * kSlow)) << "the offer's buttons do not show";
    closeWindow(offer);
    ASSERT_TRUE(onlyMainLeft());
    closeWindow(main);
    EXPECT_TRUE(program->waitForFinished(30000 * kSlow)) << "the program does not end";
}

// A list with a RAW file and a JPEG on show: the settings menu keeps "Automatic Lens
// Correction" off. Then an export of a list that lost a photo on disk: the list cannot be
// edited meanwhile, the page ends on what was written, follows a language change, and the
// save folder with no program to open it is named; closing during the next export asks, and
// the question answers itself once that export has ended.
TEST_P(FirstWalkOnce, ExportOfAListThatLostAPhoto)
{
    const QString photos = makeFolder("photos");
    for (const auto& [from, name] : std::vector<std::pair<QString, QString>>{
             {"faces/fr_obama.jpg", "portrait.jpg"},
             {"nofaces/opencv_building.jpg", "building.jpg"},
             {"raw/boostgil_RAW_CANON_D30_SRGB.CRW", "lighter.crw"},
             {"nofaces/dlib_dogs.jpg", "gone.jpg"}})
        ASSERT_TRUE(QFile::copy(kData + "/" + from, photos + "/" + name)) << from.toStdString();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    QRect g = desktop.geometry(main);

    // Add Photo, then the four names typed into the file dialog.
    const QRect add = e2e::inkBox(shot("20_empty"), g, accent);
    ASSERT_GT(add.width(), px(60));
    clickAt(add.center());
    const QString dialog = waitForOther();
    ASSERT_FALSE(dialog.isEmpty()) << "no file dialog";
    // The name field takes the focus a moment after the window: keys typed before it are lost.
    ASSERT_TRUE(e2e::waitUntil([&] { return activate(dialog) && nameFieldFocused(dialog, "20_file_dialog"); }, 30000 * kSlow))
        << "the file dialog's name field never took the focus";
    type(photos + "/");
    key("Return");
    type("\"portrait.jpg\" \"building.jpg\" \"lighter.crw\" \"gone.jpg\"");
    // The dialog selects each file as its name comes in: three rows at least once the keys are in.
    int selected = 0;
    EXPECT_TRUE(e2e::waitUntil([&] { return (selected = selectionHeight(dialog, "20_file_dialog_typed")) >= px(40); },
                               30000 * kSlow))
        << "the typed names select a block of " << selected << " pixels only";
    key("Return");
    const QRect grid = g.adjusted(px(10), px(80), -px(10), -px(60));
    QVector<QRect> cells;
    ASSERT_TRUE(e2e::waitUntil([&] { return (cells = e2e::photoAreas(shot("21_grid"), grid, px(80))).size() == 4; }, 90000 * kSlow))
        << cells.size() << " thumbnails";

    // The portrait's cell (nearest its own colours) opens the JPEG in the enhancement view.
    const QImage gridShot = shot("21_grid");
    const QColor own = e2e::meanColour(QImage(photos + "/portrait.jpg").scaled(64, 64), QRect(0, 0, 64, 64));
    QRect portrait = cells.first();
    for (const QRect& c : cells)
        if (e2e::colourDistance(e2e::meanColour(gridShot, c), own) < e2e::colourDistance(e2e::meanColour(gridShot, portrait), own))
            portrait = c;
    clickAt(portrait.center(), 2);
    const QString view = waitForOther();
    ASSERT_FALSE(view.isEmpty()) << "the portrait did not open";
    ASSERT_TRUE(e2e::waitUntil([&] {
        const QRect v = desktop.geometry(view);
        return e2e::count(shot("22_portrait"), v.adjusted(v.width() / 2, v.height() / 4, 0, -v.height() / 3),
                          [](const QColor& c) { return c.lightness() > 60; }) > px(100) * px(100);
    }, 60000 * kSlow)) << "the portrait does not show";
    // Settings, its "Settings" submenu: the lens entry stays off for the JPEG on show, so
    // the keys pass it by and the highlight opens on the second entry.
    const QStringList before = desktop.windowsOf(pid);
    ASSERT_NO_FATAL_FAILURE(settingsMenu({"Down", "Down", "Right"}));
    QRect sub;
    QRect highlight;
    EXPECT_TRUE(e2e::waitUntil([&] {
        for (const QString& w : desktop.windowsOf(pid))
            if (!before.contains(w) && desktop.geometry(w).x() > sub.x())
                sub = desktop.geometry(w);
        highlight = e2e::inkBox(shot("23_settings_submenu"), sub, accent);
        return sub.width() > 0 && highlight.height() > px(10);
    }, 10000)) << "no Settings submenu";
    EXPECT_GT(highlight.top() - sub.top(), px(20)) << "the lens entry takes the keys: it is on. Submenu " << str(sub)
                                                   << ", highlight " << str(highlight);
    key("Escape");
    key("Escape");
    ASSERT_TRUE(e2e::waitUntil([&] { return desktop.windowsOf(pid).size() == 2; }, 30000));
    closeWindow(view);
    ASSERT_TRUE(onlyMainLeft());

    // The photo goes from the disk; the list exports: Output, then the settings' own button.
    ASSERT_TRUE(QFile::remove(photos + "/gone.jpg"));
    desktop.xdo({"windowactivate", "--sync", main});
    key("ctrl+a");   // all four, not the one the double click selected
    ASSERT_NO_FATAL_FAILURE(startExport("24_output"));
    // Select all and Delete while it runs: the list being exported stays.
    desktop.xdo({"windowactivate", "--sync", main});
    key("ctrl+a");
    key("Delete");
    // The lost photo is reported, once the other three are written.
    const QString failure = waitForMessage("25_export_failed", nullptr);
    ASSERT_FALSE(failure.isEmpty());
    key("Return");
    ASSERT_TRUE(onlyMainLeft());
    // The bar stands at three of four: its filled part three quarters of the whole.
    g = desktop.geometry(main);
    const QRect middle = g.adjusted(g.width() / 4, g.height() / 4, -g.width() / 4, -g.height() / 3);
    QImage result;
    QRect filled;
    ASSERT_TRUE(e2e::waitUntil([&] { return (filled = e2e::inkBox(result = shot("26_export_result"), middle, accent)).width() > px(40); },
                               20000 * kSlow)) << "no export bar once the message closed";
    int end = filled.right();
    while (end + 1 < result.width() && !near(result.pixelColor(end + 1, filled.top() + 2), kPage, 6))
        ++end;
    const double share = double(filled.width()) / (end - filled.left() + 1);
    EXPECT_NEAR(share, 0.75, 0.03) << "the bar shows " << share << " of the export";
    // The status line under it, then a language change: the page follows it.
    const QRect line(middle.left(), filled.bottom() + px(15), middle.width(), px(30));
    const QImage lineBefore = result.copy(line);
    ASSERT_NO_FATAL_FAILURE(settingsMenu({"Down", "Right", "Up", "Return"}));   // the last language
    ASSERT_TRUE(onlyMainLeft());
    QImage switched;
    EXPECT_TRUE(e2e::waitUntil([&] { return (switched = shot("27_export_result_language")).copy(line) != lineBefore; }, 10000))
        << "the export page keeps the old language";
    // "Open the save folder", with nothing to open it: a message names the folder.
    clickAt(QPoint(filled.left() + (end - filled.left()) / 2, filled.bottom() + px(106)));
    const QString folderBox = waitForMessage("28_save_folder");
    ASSERT_FALSE(folderBox.isEmpty());
    key("Return");
    ASSERT_TRUE(onlyMainLeft());
    // "Complete" (bottom right): the grid again, all four photos kept.
    clickAt(QPoint(g.right() - px(60), g.bottom() - px(30)));
    EXPECT_TRUE(e2e::waitUntil([&] { return e2e::photoAreas(shot("29_grid_after"), grid, px(80)).size() == 4; }, 20000))
        << "the list lost photos during the export";

    // Again, into the same names: "Replace"; then the close button while it runs.
    desktop.xdo({"windowactivate", "--sync", main});
    key("ctrl+a");
    ASSERT_NO_FATAL_FAILURE(startExport("30_output_again"));
    const QString replace = waitForMessage("31_replace");
    ASSERT_FALSE(replace.isEmpty());
    const QRect rq = desktop.geometry(replace);
    clickAt(e2e::inkBox(shot("31_replace"), QRect(rq.left(), rq.bottom() - px(70), rq.width() / 2, px(68)), accent).center());
    ASSERT_TRUE(e2e::waitUntil([&] { return !desktop.windowsOf(pid).contains(replace); }, 10000));
    closeWindow(main);
    const QString question = waitForMessage("32_exit_question");
    ASSERT_FALSE(question.isEmpty()) << "no question on closing during the export";
    // Left unanswered: the lost photo is reported over it once the export ends...
    const QString failedAgain = waitForMessage("33_failed_over_question", nullptr, question);
    ASSERT_FALSE(failedAgain.isEmpty());
    key("Return");
    // ...and the question answers itself: the program ends.
    EXPECT_TRUE(program->waitForFinished(30000 * kSlow)) << "the question stays after the export ended";
    EXPECT_EQ(program->exitCode(), 0);
}

// A bug report whose final reply the relay holds back: closing the window ends the program
// at once, since it drops the connection instead of waiting out the reply's time-outs.
TEST_P(FirstWalkOnce, ClosingWithABugReportInFlightEndsAtOnce)
{
    const QString certDir = desktop.dataDir() + "/certs", maildir = desktop.dataDir() + "/mail";
    QDir().mkpath(certDir);
    QDir().mkpath(maildir);
    const TestCertificates certs = makeCertificates(certDir);
    ASSERT_TRUE(certs.ok) << "openssl could not make the test certificates";
    const QString user = QStringLiteral("reports@lumaris.test"), password = QStringLiteral("pw");
    ScriptServer relay(servicesScript("smtp_server.py"),
                       {"--mode", "implicit", "--cert", certs.serverPem, "--key", certs.serverKey, "--maildir",
                        maildir, "--user", user, "--password", password, "--data-delay", "600"});
    ASSERT_TRUE(relay.ready()) << relay.output().toStdString();
    env.insert("LUMARIS_SMTP_PORT", QString::number(relay.port()));
    env.insert("LUMARIS_SMTP_SSL", "1");
    env.insert("LUMARIS_SMTP_USER", user);
    env.insert("LUMARIS_SMTP_PASSWORD", password);
    env.insert("LUMARIS_SMTP_CAFILE", certs.caPem);
    ASSERT_NO_FATAL_FAILURE(startProgram());

    const QString report = submitBugReport("40_report", "tester@example.org");
    ASSERT_FALSE(report.isEmpty());
    const QString held = maildir + "/1.held";
    ASSERT_TRUE(e2e::waitUntil([&] { return QFileInfo::exists(held); }, 60000 * kSlow))
        << "the mail never reached its final dot\n" << relay.output().toStdString();

    // The report's window goes first (its stop is refused this late), then the main one.
    closeWindow(report);
    ASSERT_TRUE(onlyMainLeft()) << "the bug report stays";
    // Without the drop it would wait out the final reply's 30 s time-out (BugReportParam.h):
    // a bound of half that tells the two apart and holds for a loaded or sanitized close.
    constexpr qint64 kFinalReplyTimeoutMs = 30000;
    QElapsedTimer clock;
    clock.start();
    closeWindow(main);
    EXPECT_TRUE(program->waitForFinished(120000)) << "the program waits on the relay";
    EXPECT_LT(clock.elapsed(), kFinalReplyTimeoutMs / 2) << "the close waited on the relay's held reply";
    EXPECT_EQ(program->exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, FirstWalkOnce, ::testing::Values(Scale{1.0, 1920, 1080, "1.0"}),
                         [](const auto&) { return std::string("Scale100"); });
