// Statistics visits: a local page is loaded with the event's query, and a page that
// never answers is given up after the time-out.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "LocalServers.h"
#include "services/stats/QMyWeb.h"

namespace {

// Before the first page makes the web engine: root in CI has no sandbox.
const bool kNoSandbox = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    return true;
}();

QString requests(const QTemporaryDir& root)
{
    QFile f(root.filePath("requests.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST(StatsVisit, QueryOfEachEvent)
{
    struct Case { int mode; const char* query; };
    for (const Case c : {Case{0, "open"}, Case{1, "open&first"}, Case{2, "install"}, Case{3, "uninstall"}}) {
        EXPECT_EQ(QMyWeb::visitUrl("http://stats.example.org/c.html?ver=1&lang=de", c.mode).query().toStdString(), c.query);
    }
    EXPECT_EQ(QMyWeb::visitUrl("http://stats.example.org/c.html?ver=1", 7).query(), QStringLiteral("ver=1"));
}

TEST(StatsVisit, LoadsTheLocalPageAndReportsOnce)
{
    ASSERT_TRUE(kNoSandbox);
    QTemporaryDir root;
    QFile page(root.filePath("count.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body>counted</body></html>");
    page.close();
    QFile hang(root.filePath("slow.html.mode"));
    ASSERT_TRUE(hang.open(QIODevice::WriteOnly));
    hang.write("hang");
    hang.close();
    ScriptServer server(servicesScript("http_server.py"), {"--root", root.path()});
    ASSERT_TRUE(server.ready());
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());

    {
        QMyWeb visit(base + "count.html?ver=1.0", QMyWeb::FirstOpen);
        visit.setTimings(20000, 100, 100);
        QSignalSpy done(&visit, &QMyWeb::sglFreeWebView);
        visit.Start();
        ASSERT_TRUE(done.wait(25000));
        EXPECT_EQ(done.at(0).at(0).toString(), QStringLiteral("AccessTime"));
        EXPECT_TRUE(requests(root).contains("GET /count.html?open&first HTTP/1.1")) << requests(root).toStdString();
        QTest::qWait(300);
        EXPECT_EQ(done.size(), 1);
    }
    {
        QMyWeb visit(base + "slow.html", QMyWeb::Open);
        visit.setTimings(1500, 100, 100);
        QSignalSpy done(&visit, &QMyWeb::sglFreeWebView);
        QElapsedTimer t;
        t.start();
        visit.Start();
        ASSERT_TRUE(done.wait(10000));
        EXPECT_EQ(done.at(0).at(0).toString(), QStringLiteral("ConnectTimeOut"));
        EXPECT_LT(t.elapsed(), 8000);
    }
    {
        // The owner frees the visit on its report; a second report finds nothing to free.
        auto* visit = new QMyWeb(base + "count.html", QMyWeb::Open);
        visit->setTimings(20000, 100, 100);
        QPointer<QMyWeb> alive(visit);
        QObject::connect(visit, &QMyWeb::sglFreeWebView, [visit] { freeVisitLater(visit); });
        visit->Start();
        QElapsedTimer t;
        t.start();
        while (alive && t.elapsed() < 20000) QTest::qWait(50);
        EXPECT_TRUE(alive.isNull());
    }
}
