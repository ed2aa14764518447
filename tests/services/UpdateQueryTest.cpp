// The update query against a real HTTPS server on 127.0.0.1 (a test CA), and the pages it
// leads to; plain HTTP only where the deployment allows it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <QTest>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "LocalServers.h"
#include "LogCapture.h"
#include "support/LoopWatch.h"
#include "support/Watchdog.h"
#include "config/AppServices.h"
#include "services/update/RegApi.h"
#include "services/update/RequestLog.h"
#include "services/update/RequestClient.h"
#include "services/update/UpdateCheck.h"

namespace {

QByteArray replyXml(const char* version, const char* code = "LUM7", const char* notes = "Neu: schneller\nZweite Zeile")
{
    QByteArray x = "<?xml version=\"1.0\"?>\n<upd:Update xmlns:upd=\"urn:x\">";
    if (code) x += QByteArray("<upd:ProductCode>") + code + "</upd:ProductCode>";
    x += "<upd:ProductDisplayName>Lumaris</upd:ProductDisplayName>";
    if (version) x += QByteArray("<upd:ProductVer>") + version + "</upd:ProductVer>";
    x += "<upd:DownloadURL>https://dl.example.org/get</upd:DownloadURL>";
    x += "<upd:WhatsNew><upd:Description>" + QByteArray(notes).toBase64() + "</upd:Description></upd:WhatsNew>";
    return x + "</upd:Update>";
}

class FakeView : public UpdatePageSink
{
public:
    void setPage(int p) override { page = p; }
    void setMessage(const QString& t) override { message = t; }
    void setNewestVersion(const QString& v) override { newest = v; }
    void setState(int s) override { busy = s; }
    int state() const override { return busy; }
    int page = -1, busy = 1;
    QString message, newest;
};

class UpdateQuery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(root.filePath("update-product-info"));
        const TestCertificates& certs = sharedCertificates();
        ASSERT_TRUE(certs.ok);
        server = startWebServer(root.path(), certs.serverPem, certs.serverKey);
        ASSERT_TRUE(server->ready());
        qputenv("LUMARIS_UPDATE_CAFILE", certs.caPem.toUtf8());
        qunsetenv("LUMARIS_UPDATE_PLAIN_HTTP");
        init(QStringLiteral("127.0.0.1:%1").arg(server->port()));
        // Far beyond any answer of a loaded machine: only a held answer meets them.
        RegSetTimeouts(kConnectMs, 60000, 60000);
        RegSetProxy(2, "", 0, "", "");
    }
    void TearDown() override
    {
        requestClientCleanup();
        qunsetenv("LUMARIS_UPDATE_HOST");
        qunsetenv("LUMARIS_UPDATE_CAFILE");
        qunsetenv("LUMARIS_UPDATE_PLAIN_HTTP");
    }

    void init(const QString& host, const QString& language = QStringLiteral("de"))
    {
        qputenv("LUMARIS_UPDATE_HOST", host.toUtf8());
        RequestIdentity id;
        id.updateName = QStringLiteral("Lumaris Pro");
        id.version = QStringLiteral("1.0.0.0");
        id.language = language;
        requestClientInit(id);
    }

    void serve(const QByteArray& body, const char* mode = nullptr)
    {
        const QString path = root.filePath("update-product-info/update.php");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        f.close();
        QFile::remove(path + ".mode");
        if (mode) {
            QFile m(path + ".mode");
            ASSERT_TRUE(m.open(QIODevice::WriteOnly));
            m.write(mode);
        }
    }

    /** Opens the server's gate `name` (see http_server.py): the answers it holds go out. */
    void openGate(const char* name)
    {
        QFile gate(root.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(gate.open(QIODevice::WriteOnly)) << name;
    }
    bool asked() { return requests().contains("update.php"); }

    QString requests()
    {
        QFile f(root.filePath("requests.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    int query() { return startUpdateQuery({QStringLiteral("LUM7")}); }

    // The connection's phase includes the TLS handshake with a Python server.
    static constexpr long kConnectMs = 30000;

    QTemporaryDir root;
    std::unique_ptr<ScriptServer> server;
};

int threadCount() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

}  // namespace

TEST_F(UpdateQuery, RepliesGiveTheirOwnResults)
{
    // The time-out: the server holds the answer (its gate is never opened), so the query's own
    // short time-out ends it, however slow the machine.
    struct Case { const char* name; QByteArray body; const char* mode; int result; const char* text; long tryMs = 60000; };
    const Case cases[] = {
        {"newer", replyXml("1.0.0.1"), nullptr, kRegUpdateAvailable, "Updateable"},
        {"same", replyXml("1.0.0.0"), nullptr, kRegUpToDate, "Update:you are using the newest version."},
        {"numeric parts", replyXml("0.10.0.0"), nullptr, kRegUpToDate, nullptr},
        {"broken xml", "<upd:Update><upd:ProductVer>2.0</upd:Update", nullptr, kRegBadXml, "Update:xml data error. (14)"},
        {"no product", replyXml("9.0", ""), nullptr, kRegNoProduct, "Update:failed to find product record."},
        {"empty body", "", nullptr, kRegPending, "Other errors. Please contact our Customer Service Center. (-69905)"},
        {"server error", replyXml("9.0"), "500", kRegGetFailed, nullptr},
        {"time-out", replyXml("9.0"), "gate never", kRegTimeout, "Time out in requesting background data. (-100)", 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.body, c.mode);
        RegSetTimeouts(kConnectMs, c.tryMs, c.tryMs);
        EXPECT_EQ(query(), c.result);
        if (c.text) {
            EXPECT_EQ(requestResultText(c.result).toStdString(), c.text);
        }
    }
}

TEST_F(UpdateQuery, WhatsNewSkipsLineBreaksStopsAtAForeignCharacterAndKeepsItsLimit)
{
    const QByteArray notes = "Neu: schneller\nZweite Zeile";
    QByteArray wrapped;
    for (int i = 0; i < notes.toBase64().size(); i += 8)
        wrapped += notes.toBase64().mid(i, 8) + "\r\n";
    struct Case { const char* name; QByteArray description; QByteArray text; };
    const Case cases[] = {
        {"wrapped lines", wrapped, notes},
        {"foreign character", QByteArray("abcdef").toBase64() + "*" + QByteArray("zzz").toBase64(), "abcdef"},
        {"unpadded end", "QUJDRA", "ABCD"},
        {"over the limit", QByteArray(6000, 'a').toBase64(), QByteArray(5120, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray body = replyXml("1.0.0.1");
        body.replace(notes.toBase64(), c.description);
        serve(body);
        ASSERT_EQ(query(), kRegUpdateAvailable);
        EXPECT_EQ(updateWhatsNew(), QString::fromUtf8(c.text));
    }
}

// The version is the one text of the reply that is shown as it comes: dotted digits, or the
// reply is refused and the record keeps the version it had.
TEST_F(UpdateQuery, AVersionThatIsNoDottedNumberIsRefused)
{
    serve(replyXml("1.0.0.1"));
    ASSERT_EQ(query(), kRegUpdateAvailable);
    for (const char* version : {"2.&lt;img src=\"file:///dev/zero\"&gt;", "2.1b", "1.0.0.0.1", " 2.0", "2..0", "2.",
                                "12345678901"}) {
        serve(replyXml(version));
        EXPECT_EQ(query(), kRegBadXml) << version;
        EXPECT_EQ(latestVersion(), QStringLiteral("1.0.0.1")) << version;
    }
}

TEST_F(UpdateQuery, RecordAndQueryCarryProductVersionAndLanguage)
{
    serve(replyXml("1.0.0.1"));
    ASSERT_EQ(query(), kRegUpdateAvailable);
    EXPECT_EQ(latestVersion(), QStringLiteral("1.0.0.1"));
    EXPECT_EQ(updateWhatsNew(), QStringLiteral("Neu: schneller\nZweite Zeile"));
    EXPECT_EQ(updateDownloadUrl(), QStringLiteral("https://dl.example.org/get?product=LUM7&lang=de"));
    EXPECT_TRUE(requests().contains(
        "GET /update-product-info/update.php?action=getinfo&product=Lumaris%20Pro&versioncur=1.0.0.0&lang=de HTTP/1.1"))
        << requests().toStdString();

    // A later reply without a version keeps the record's; an up-to-date reply keeps the link.
    serve(replyXml(nullptr));
    requestClientSetLanguage(QStringLiteral("fr"));
    EXPECT_EQ(query(), kRegUpdateAvailable);
    EXPECT_EQ(latestVersion(), QStringLiteral("1.0.0.1"));
    EXPECT_TRUE(requests().contains("&lang=fr HTTP/1.1"));
    EXPECT_EQ(updateDownloadUrl(), QStringLiteral("https://dl.example.org/get?product=LUM7&lang=fr"));
    EXPECT_EQ(RegUpdateInfo(3), std::string());
}

TEST_F(UpdateQuery, ThroughAProxyAndWithADeadOne)
{
    // The test server answers absolute addresses too, so a plain one serves as the proxy of a
    // plain-HTTP deployment. Blanks and colons in the credentials reach it intact.
    serve(replyXml("1.0.0.1"));
    const auto proxy = startWebServer(root.path());
    ASSERT_TRUE(proxy->ready());
    qputenv("LUMARIS_UPDATE_PLAIN_HTTP", "1");
    init(QStringLiteral("update.lumaris.invalid"));
    RegSetProxy(3, "127.0.0.1", proxy->port(), "proxy user", "p:w d");
    EXPECT_EQ(query(), kRegUpdateAvailable);
    const QString log = requests();
    EXPECT_TRUE(log.contains("GET http://update.lumaris.invalid/update-product-info/update.php?action=getinfo"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Proxy-Authorization: Basic " + QByteArray("proxy user:p:w d").toBase64()))
        << log.toStdString();
    EXPECT_EQ(lastRequestLogMessage().find("p:w"), std::string::npos);

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int deadPort = closed.serverPort();
    closed.close();
    RegSetProxy(3, "127.0.0.1", deadPort, "", "");
    const int result = query();
    EXPECT_EQ(result, kRegCannotConnect);
    EXPECT_TRUE(requestResultText(result).contains(QStringLiteral("Proxy")));
}

// The query goes over HTTPS and trusts the deployment's CA file beside the system's; a
// certificate from elsewhere, a plain server or an http:// endpoint is refused unless the
// deployment allows plain HTTP, and then the log says so.
TEST_F(UpdateQuery, TransportIsVerifiedHttpsUnlessPlainHttpIsAllowed)
{
    enum Kind { Good, Stranger, Plain };
    struct Case { const char* name; Kind kind; bool caFile; bool plainHttp; bool httpEndpoint; int result; const char* log; };
    const Case cases[] = {
        {"certificate from the test CA", Good, true, false, false, kRegUpdateAvailable, nullptr},
        {"certificate not from the CA", Stranger, true, false, false, kRegGetFailed, nullptr},
        {"system authorities only", Good, false, false, false, kRegGetFailed, nullptr},
        {"plain server, HTTPS required", Plain, true, false, false, kRegGetFailed, nullptr},
        {"http endpoint, HTTPS required", Plain, true, false, true, kRegGetFailed, "refused, not https"},
        {"plain HTTP allowed", Plain, true, true, false, kRegUpdateAvailable, "plain HTTP"},
    };
    const TestCertificates& certs = sharedCertificates();
    serve(replyXml("1.0.0.1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ScriptServer> s = c.kind == Plain ? startWebServer(root.path())
                                          : c.kind == Stranger ? startWebServer(root.path(), certs.strangerPem, certs.strangerKey)
                                                               : startWebServer(root.path(), certs.serverPem, certs.serverKey);
        ASSERT_TRUE(s->ready());
        QFile::remove(root.filePath("requests.log"));
        setUpdateTransport(c.caFile ? certs.caPem : QString(), c.plainHttp);
        RequestLogCapture log;
        ASSERT_TRUE(log.isOpen());
        requestClientCleanup();   // a fresh connection for each server
        init(QStringLiteral("127.0.0.1:%1").arg(s->port()));
        EXPECT_EQ(requestClientEndpoint().startsWith(c.plainHttp ? "http://" : "https://"), true)
            << requestClientEndpoint().toStdString();
        if (c.httpEndpoint)
            RegSetEndpoint(QStringLiteral("http://127.0.0.1:%1/update-product-info/update.php").arg(s->port()).toUtf8());
        EXPECT_EQ(query(), c.result);
        EXPECT_EQ(requests().contains("update.php"), c.result == kRegUpdateAvailable) << requests().toStdString();
        if (c.log) {
            EXPECT_TRUE(log.text().contains(QLatin1String(c.log))) << log.text().toStdString();
        }
        // The application log names a plain-HTTP deployment too.
        EXPECT_EQ(log.runLog().contains("Update road over plain HTTP"), c.plainHttp) << log.runLog().toStdString();
    }
}

// The link handed to the browser is a download too: http:// only where plain HTTP is allowed.
TEST_F(UpdateQuery, AnHttpDownloadLinkNeedsPlainHttp)
{
    QByteArray reply = replyXml("1.0.0.1");
    reply.replace("https://dl.example.org", "http://dl.example.org");
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain);
        RegSetTransport(plain ? 1 : 0, "");
        ASSERT_EQ(RegParseUpdateReply(reply.constData(), reply.size()), kRegUpdateAvailable);
        EXPECT_EQ(RegUpdateInfo(2), plain ? std::string("http://dl.example.org/get?product=LUM7") : std::string());
    }
}

// While the start-up query waits for its answer (the server holds it until the test lets it
// go), the GUI thread's calls into the update road (the update dialog's check and its known
// answer, a language change, the link) return and the loop goes on turning; only then is the
// answer let go. A call that waited for the network would hold the loop until the watchdog
// opened the gate.
TEST_F(UpdateQuery, GuiCallsNeverWaitForTheNetwork)
{
    serve(replyXml("1.0.0.1"), "gate answer");
    RegSetTimeouts(kConnectMs, 600000, 600000);
    RegThread first(2, QStringLiteral("0"), {QStringLiteral("LUM7")});
    first.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked(); }, 60000)) << "the start-up query never reached the server";

    testsupport::Watchdog held(std::chrono::seconds(60), [this] { openGate("answer"); });
    testsupport::LoopWatch loop;

    FakeView view;
    UpdateCheck check;
    check.setView(&view);
    check.setRunningVersion([] { return QStringLiteral("1.0.0.0"); });
    check.setSkippedVersion([] { return QString(); });
    check.setArguments([] { return QStringList{QStringLiteral("LUM7")}; });
    check.setProxySource([] { requestClientSetProxy(QNetworkProxy(QNetworkProxy::NoProxy)); });
    QSignalSpy done(&check, &UpdateCheck::queryFinished);
    int ticksAfterCalls = -1;
    QTimer::singleShot(200, [&] { check.checkForUpdate(0); });
    QTimer::singleShot(400, [&] { requestClientSetLanguage(QStringLiteral("fr")); });
    QTimer::singleShot(600, [&] {
        check.checkForUpdate(1);
        updateDownloadUrl();
        updateWhatsNew();
        ticksAfterCalls = loop.ticks();
    });
    // Ten turns of the loop after the calls, with the answer still held.
    const bool turned = QTest::qWaitFor([&] { return ticksAfterCalls >= 0 && loop.ticks() >= ticksAfterCalls + 10; }, 60000);
    EXPECT_FALSE(held.done()) << "a call on the GUI thread waited for the held answer";
    ASSERT_TRUE(turned) << "the GUI calls never returned";
    openGate("answer");
    ASSERT_TRUE(done.wait(60000)) << "the dialog's check never finished";
    loop.stop();
    first.wait();
    EXPECT_EQ(first.result(), kRegUpdateAvailable);
    EXPECT_EQ(done.first().first().toInt(), kRegUpdateAvailable);
    EXPECT_EQ(view.page, UpdatePageSink::UpdateAvailable);
    EXPECT_TRUE(requests().contains("&lang=fr HTTP/1.1")) << "the check asks in the new language";
}

TEST_F(UpdateQuery, EmptyArgumentsAndCallbacks)
{
    EXPECT_EQ(startUpdateQuery({}), kRequestNoArguments);
    static std::atomic<int> seen{0};
    static std::atomic<int> seenMode{0};
    auto* receiver = reinterpret_cast<TPartModel*>(this);
    auto callback = [](int mode, int result, TPartModel*) { seenMode = mode; seen = result; };
    EXPECT_EQ(startUpdateQuery({}, receiver, callback), -1);
    EXPECT_TRUE(QTest::qWaitFor([] { return seen.load() != 0; }, 30000)) << "the callback never came";
    EXPECT_EQ(seen.load(), kRequestNoArguments);
    EXPECT_EQ(seenMode.load(), 1);
    // A callback without a receiver runs synchronously.
    serve(replyXml("1.0.0.0"));
    EXPECT_EQ(startUpdateQuery({QStringLiteral("x")}, nullptr, callback), kRegUpToDate);
}
// A service that never stops sending: the reply ends at its cap as a failed GET (not by the
// time-out, which is set far beyond the run), and no retry asks for more.
TEST_F(UpdateQuery, AnEndlessReplyEndsAtItsCap)
{
    serve(replyXml("9.0"), "endless");
    RegSetTimeouts(kConnectMs, 600000, 600000);
    EXPECT_EQ(query(), kRegGetFailed);
    QFile sent(root.filePath("update-product-info/update.php.sent"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent.exists(); }, 60000)) << "the server never saw the client go";
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_LT(sent.readAll().toLongLong(), 64ll << 20);
    EXPECT_EQ(requests().count("GET /update-product-info/update.php"), 1);
}

// The server holds its answer and the query's own time-outs lie far beyond the test: only
// the clean-up can end the query before the watchdog opens the gate.
TEST_F(UpdateQuery, CleanupStopsARunningQuery)
{
    serve(replyXml("9.0"), "gate answer");
    RegSetTimeouts(kConnectMs, 600000, 600000);
    std::atomic<int> result{0};
    std::thread worker([&] {
        char arg[] = "x";
        char* argv[] = {arg};
        result = RegRequest(2, "0", argv, 1);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked(); }, 60000)) << "the query never reached the server";
    testsupport::Watchdog held(std::chrono::seconds(60), [this] { openGate("answer"); });
    RegCleanup();
    worker.join();
    EXPECT_FALSE(held.done()) << "the clean-up waited for the server's answer";
    EXPECT_EQ(result.load(), kRegCancelled);
}

// A check that ends (with the program) while its query waits for a server that holds its
// answer cancels the query and joins its thread: nothing runs on past its end.
TEST_F(UpdateQuery, AnEndingCheckCancelsAndJoinsItsQuery)
{
    serve(replyXml("9.0"), "gate answer");
    RegSetTimeouts(kConnectMs, 600000, 600000);
    const int before = threadCount();
    FakeView view;
    std::unique_ptr<testsupport::Watchdog> held;
    {
        UpdateCheck check;
        check.setView(&view);
        check.setArguments([] { return QStringList{QStringLiteral("LUM7")}; });
        check.setProxySource(nullptr);
        check.checkForUpdate(0);
        ASSERT_TRUE(check.isRunning());
        held = std::make_unique<testsupport::Watchdog>(std::chrono::seconds(120), [this] { openGate("answer"); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked(); }, 60000)) << "the query never reached the server";
    }
    EXPECT_FALSE(held->done()) << "the ending check waited for its query's answer";
    EXPECT_TRUE(QTest::qWaitFor([&] { return threadCount() == before; }, 60000))
        << threadCount() - before << " thread(s) left running";
    // Whatever the ended query posted is queued by now: deliver it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.page, UpdatePageSink::Checking) << "the cancelled query's result reached the view";
}

TEST_F(UpdateQuery, PagesOfTheUpdateView)
{
    FakeView view;
    UpdateCheck check;
    check.setView(&view);
    check.setRunningVersion([] { return QStringLiteral("1.0.0.9"); });
    QString skipped;
    check.setSkippedVersion([&] { return skipped; });
    check.setArguments([] { return QStringList{QStringLiteral("LUM7")}; });
    check.setProxySource(nullptr);

    struct Case { const char* name; QByteArray body; const char* skip; int page; const char* message; };
    const Case cases[] = {
        {"newer", replyXml("1.0.0.10"), "", UpdatePageSink::UpdateAvailable, nullptr},
        {"newer but skipped", replyXml("1.0.0.10"), "1.0.0.10", UpdatePageSink::Newest,
         "Update:you are using the newest version."},
        {"broken", "<x", "", UpdatePageSink::Failed, "Update:xml data error. (14)"},
        {"no product", replyXml("2.0", ""), "", UpdatePageSink::Failed, "Update:failed to find product record."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.body);
        skipped = QString::fromLatin1(c.skip);
        view = FakeView();
        QSignalSpy done(&check, &UpdateCheck::queryFinished);
        check.checkForUpdate(0);
        EXPECT_EQ(view.page, UpdatePageSink::Checking);
        ASSERT_TRUE(done.wait(10000));
        EXPECT_EQ(view.page, c.page);
        EXPECT_EQ(view.busy, 0);
        if (c.message) {
            EXPECT_EQ(view.message.toStdString(), c.message);
        }
        if (c.page == UpdatePageSink::UpdateAvailable) {
            EXPECT_EQ(view.newest, QStringLiteral("1.0.0.10"));
        }
    }

    // The start-up answer: shown without a query, and the view is not left busy.
    serve(replyXml("1.0.0.10"));
    ASSERT_EQ(query(), kRegUpdateAvailable);
    view = FakeView();
    skipped.clear();
    check.checkForUpdate(1);
    EXPECT_EQ(view.page, UpdatePageSink::UpdateAvailable);
    EXPECT_EQ(view.busy, 0);
}

TEST(UpdateVersions, BothComparisonsAgree)
{
    struct Case { const char* a; const char* b; int expected; };
    for (const Case c : {Case{"1.0.1", "1.0", 1}, Case{"1.0", "1.0.0", 0}, Case{"1.01", "1.1", 0},
                         Case{"2.0", "10.0", -1}, Case{"1.0.0.10", "1.0.0.9", 1}, Case{"1.x", "1.0", 0}}) {
        EXPECT_EQ(RegCompareVersion(c.a, c.b), c.expected) << c.a << " " << c.b;
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected) << c.a << " " << c.b;
    }
}
