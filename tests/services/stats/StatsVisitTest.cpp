// Statistics visits: only https pages are loaded, and none as root; a local page is loaded
// with the event's query, and a page that never answers is given up after the time-out.
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include "LocalServers.h"
#include "common/TextLog.h"
#include "services/stats/QMyWeb.h"

namespace {

// Before the first page makes the web engine: this test program runs its pages without
// the sandbox (CI is root), and trusts the test CA through the NSS database of a HOME
// of its own.
QTemporaryDir& home()
{
    static QTemporaryDir dir;
    return dir;
}
const bool kEngineEnvironment = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    qputenv("HOME", home().path().toUtf8());
    return true;
}();

bool claimsRoot() { return true; }
bool claimsNoRoot() { return false; }

QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// One HTTPS and one plain server on the same folder, and the run log in a file.
class StatsVisitServed : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        certDir = new QTemporaryDir;
        certs = makeCertificates(certDir->path());
        const QString db = QStringLiteral("sql:") + home().filePath(QStringLiteral(".pki/nssdb"));
        QDir().mkpath(home().filePath(QStringLiteral(".pki/nssdb")));
        trusted = certs.ok && runProgram(QStringLiteral("certutil"), {"-N", "-d", db, "--empty-password"}) == 0 &&
                  runProgram(QStringLiteral("certutil"),
                             {"-A", "-d", db, "-n", "Lumaris Test CA", "-t", "C,,", "-i", certs.caPem}) == 0;
    }
    static void TearDownTestSuite()
    {
        delete certDir;
        certDir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(trusted) << "openssl or certutil could not make the trusted test CA";
        writeFile(root.filePath("count.html"), "<html><body>counted</body></html>");
        // Held for ever (its gate is never opened): only the visit's own time-out ends it.
        writeFile(root.filePath("slow.html.mode"), "gate never");
        secure = startWebServer(root.path(), certs.serverPem, certs.serverKey);
        plain = startWebServer(root.path());
        ASSERT_TRUE(secure->ready() && plain->ready());
        https = QStringLiteral("https://127.0.0.1:%1/").arg(secure->port());
        http = QStringLiteral("http://127.0.0.1:%1/").arg(plain->port());
        g_runLog = new CTextLog(root.filePath("run.log"));
    }
    void TearDown() override
    {
        QMyWeb::setRootCheck(nullptr);
        delete g_runLog;
        g_runLog = nullptr;
    }

    static constexpr int kLoadMs = 120000;

    QString requests() const { return readFile(root.filePath("requests.log")); }
    QString runLog() const { return readFile(root.filePath("run.log")); }

    static QTemporaryDir* certDir;
    static TestCertificates certs;
    static bool trusted;
    QTemporaryDir root;
    std::unique_ptr<ScriptServer> secure, plain;
    QString https, http;
};

QTemporaryDir* StatsVisitServed::certDir = nullptr;
TestCertificates StatsVisitServed::certs;
bool StatsVisitServed::trusted = false;

}  // namespace

TEST(StatsVisit, QueryOfEachEvent)
{
    struct Case { int mode; const char* query; };
    for (const Case c : {Case{0, "open"}, Case{1, "open&first"}, Case{2, "install"}, Case{3, "uninstall"}}) {
        EXPECT_EQ(QMyWeb::visitUrl("https://stats.example.org/c.html?ver=1&lang=de", c.mode).query().toStdString(),
                  c.query);
    }
    EXPECT_EQ(QMyWeb::visitUrl("https://stats.example.org/c.html?ver=1", 7).query(), QStringLiteral("ver=1"));
}

TEST(StatsVisit, OnlyHttpsLinksAndNeverAsRoot)
{
    struct Case { const char* link; bool asRoot; bool visited; };
    for (const Case c : {Case{"https://stats.example.org/c.html?ver=1", false, true},
                         Case{"HTTPS://stats.example.org/c.html", false, true},
                         Case{"https://stats.example.org/c.html", true, false},
                         Case{"http://stats.example.org/c.html", false, false},
                         Case{"file:///etc/passwd", false, false},
                         Case{"ftp://stats.example.org/c.html", false, false},
                         Case{"javascript:alert(1)", false, false},
                         Case{"stats.example.org/c.html", false, false},   // taken as http
                         Case{"https:///c.html", false, false}}) {
        QMyWeb::setRootCheck(c.asRoot ? claimsRoot : claimsNoRoot);
        EXPECT_EQ(QMyWeb::refusalFor(QString::fromLatin1(c.link)).isEmpty(), c.visited)
            << c.link << (c.asRoot ? " as root" : "");
    }
    QMyWeb::setRootCheck(nullptr);
}

TEST_F(StatsVisitServed, RefusedVisitsReachNoServerAndAreLogged)
{
    ASSERT_TRUE(kEngineEnvironment);
    struct Case { QString link; bool asRoot; };
    // As root the real test decides when the test runs as root, as in CI.
    for (const Case& c : {Case{http + "count.html", false}, Case{"file://" + root.filePath("count.html"), false},
                          Case{https + "count.html", true}}) {
        SCOPED_TRACE(c.link.toStdString());
        QMyWeb::setRootCheck(c.asRoot ? (geteuid() == 0 ? nullptr : claimsRoot) : claimsNoRoot);
        QMyWeb visit(c.link, QMyWeb::Open);
        QSignalSpy done(&visit, &QMyWeb::sglFreeWebView);
        visit.Start();
        ASSERT_TRUE(done.wait(30000)) << "the refused visit never reported";
        EXPECT_EQ(done.at(0).at(0).toString(), QStringLiteral("Refused"));
        QTest::qWait(200);
        EXPECT_EQ(done.size(), 1);
        EXPECT_TRUE(runLog().contains(QStringLiteral("Statistics visit skipped"))) << runLog().toStdString();
        QFile::remove(root.filePath("run.log"));
        delete g_runLog;
        g_runLog = new CTextLog(root.filePath("run.log"));
    }
    EXPECT_EQ(requests(), QString());
}

TEST_F(StatsVisitServed, LoadsTheLocalHttpsPageAndReportsOnce)
{
    ASSERT_TRUE(kEngineEnvironment);
    QMyWeb::setRootCheck(claimsNoRoot);   // this program has switched the sandbox off itself
    {
        // The load's time-out lies far beyond a loaded machine's first start of the web engine.
        QMyWeb visit(https + "count.html?ver=1.0", QMyWeb::FirstOpen);
        visit.setTimings(kLoadMs, 100, 100);
        QSignalSpy done(&visit, &QMyWeb::sglFreeWebView);
        visit.Start();
        ASSERT_TRUE(done.wait(kLoadMs + 60000)) << "the visit never reported";
        EXPECT_EQ(done.at(0).at(0).toString(), QStringLiteral("AccessTime"));
        EXPECT_TRUE(requests().contains("GET /count.html?open&first HTTP/1.1")) << requests().toStdString();
        QTest::qWait(300);
        EXPECT_EQ(done.size(), 1);
    }
    {
        QMyWeb visit(https + "slow.html", QMyWeb::Open);
        visit.setTimings(1500, 100, 100);
        QSignalSpy done(&visit, &QMyWeb::sglFreeWebView);
        visit.Start();
        ASSERT_TRUE(done.wait(60000)) << "the visit of a page that never answers never ended";
        EXPECT_EQ(done.at(0).at(0).toString(), QStringLiteral("ConnectTimeOut"));
    }
    {
        // The owner frees the visit on its report; a second report finds nothing to free.
        auto* visit = new QMyWeb(https + "count.html", QMyWeb::Open);
        visit->setTimings(kLoadMs, 100, 100);
        QPointer<QMyWeb> alive(visit);
        QObject::connect(visit, &QMyWeb::sglFreeWebView, [visit] { freeVisitLater(visit); });
        visit->Start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, kLoadMs + 60000)) << "the visit was never freed";
    }
}

// The real program's counting command as root, with nobody switching the sandbox off:
// it skips the visit and says so, and never starts the web engine's processes.
TEST(StatsVisitProgram, AsRootTheProgramKeepsTheSandboxAndStartsNoWebEngine)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, as in CI";
    QTemporaryDir user;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    for (const char* v : {"HOME", "APPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(v), user.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(LUMARIS_PROGRAM_DIR) + QStringLiteral("/Lumaris"),
                  {QStringLiteral("--count--url--"), QStringLiteral("install")});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString parent = QString::number(program.processId());

    // A web engine would be a child of the program: look for one while it runs. (Under the
    // sanitizers the leak check at exit starts a symbolizer, which is no web engine.)
    int childSightings = 0;
    QElapsedTimer t;
    t.start();
    while (program.state() != QProcess::NotRunning && t.elapsed() < 120000) {
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            const QString stat = readFile(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
            const QStringList fields = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
            const bool engine = stat.contains(QStringLiteral("(QtWebEngine"));
            childSightings += engine && fields.size() > 1 && fields.at(1) == parent;
        }
        program.waitForFinished(20);
    }
    ASSERT_EQ(program.state(), QProcess::NotRunning) << "the counting command did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(childSightings, 0);
    const QString output = QString::fromUtf8(program.readAllStandardError() + program.readAllStandardOutput());
    EXPECT_TRUE(output.contains(QStringLiteral("Statistics visit skipped"))) << output.toStdString();
}
