// How the downloader reaches the update server: HTTPS verified against the system's
// authorities and the deployment's CA file; http:// only where the deployment allows it.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "LocalServers.h"
#include "LogCapture.h"
#include "services/update/CDownloader.h"

namespace {

void put(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A web server on a folder of its own, so its request log shows what reached it.
struct Site
{
    QTemporaryDir root;
    std::unique_ptr<ScriptServer> server;
    QString scheme;

    Site(const QString& cert, const QString& key)
    {
        put(root.filePath("update_Lumaris.xml"), "<update/>");
        server = startWebServer(root.path(), cert, key);
        scheme = cert.isEmpty() ? "http" : "https";
    }
    QString url(const char* path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/%3").arg(scheme).arg(server->port()).arg(path);
    }
    bool reached() const
    {
        QFile f(root.filePath("requests.log"));
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("GET ");
    }
    void forget() const { QFile::remove(root.filePath("requests.log")); }
};

}  // namespace

TEST(DownloaderTransport, VerifiedHttpsUnlessTheDeploymentAllowsPlainHttp)
{
    const TestCertificates& certs = sharedCertificates();
    ASSERT_TRUE(certs.ok);
    const Site good{certs.serverPem, certs.serverKey}, stranger{certs.strangerPem, certs.strangerKey},
        plain{QString(), QString()};
    ASSERT_TRUE(good.server->ready() && stranger.server->ready() && plain.server->ready());
    put(good.root.filePath("down.xml.mode"), "redirect " + plain.url("update_Lumaris.xml").toUtf8());

    struct Case { const char* name; const Site& site; const char* path; bool caFile; bool plainHttp;
                  bool ok; const Site& reached; const char* log; };
    const Case cases[] = {
        {"certificate from the test CA", good, "update_Lumaris.xml", true, false, true, good, nullptr},
        {"certificate not from the CA", stranger, "update_Lumaris.xml", true, false, false, stranger, "certificate not trusted"},
        {"system authorities only", good, "update_Lumaris.xml", false, false, false, good, "certificate not trusted"},
        {"http address", plain, "update_Lumaris.xml", true, false, false, plain, "refused, not https"},
        {"redirect to http", good, "down.xml", true, false, false, plain, "refused, not https"},
        {"plain HTTP allowed", plain, "update_Lumaris.xml", true, true, true, plain, "plain HTTP, as the deployment allows"},
        {"plain HTTP allowed, HTTPS still verified", stranger, "update_Lumaris.xml", true, true, false, stranger,
         "certificate not trusted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Site* s : {&good, &stranger, &plain})
            s->forget();
        setUpdateTransport(c.caFile ? certs.caPem : QString(), c.plainHttp);
        RequestLogCapture log;
        ASSERT_TRUE(log.isOpen());
        QTemporaryDir target;
        CDownloader d;
        d.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QSignalSpy done(&d, &CDownloader::signalFinished);
        d.download(c.site.url(c.path), target.path());
        if (done.isEmpty()) {
            ASSERT_TRUE(done.wait(20000));
        }
        EXPECT_EQ(!d.hasError(), c.ok);
        EXPECT_EQ(QDir(target.path()).entryList(QDir::Files),
                  c.ok ? QStringList{"update_Lumaris.xml"} : QStringList());
        // A refused certificate ends the handshake before a request is sent.
        EXPECT_EQ(c.reached.reached(), c.ok);
        if (c.log) {
            EXPECT_TRUE(log.text().contains(QLatin1String(c.log))) << log.text().toStdString();
            EXPECT_TRUE(log.runLog().contains(QLatin1String(c.log))) << log.runLog().toStdString();
        }
    }
    qunsetenv("LUMARIS_UPDATE_CAFILE");
    qunsetenv("LUMARIS_UPDATE_PLAIN_HTTP");
}
