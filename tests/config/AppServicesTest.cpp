// Process-wide values, version comparison, language limit, proxy and the event wait.
#include "common/TextLog.h"
#include "config/AppServices.h"

#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void handle(const QUrl& url) { urls.append(url); }
};

TEST(AppServices, ProcessWideValuesAndEditionKeys)
{
    EXPECT_EQ(g_styleNames, (QStringList{"Style1", "Style2"}));
    EXPECT_EQ(g_scaleFactor, 1.0);
    EXPECT_EQ(g_pointScale, 1.0);
    EXPECT_EQ(systemName(), "Win");
    EXPECT_EQ(brandName(), "Norvale");
    EXPECT_EQ(editionCode(), "KQ");
    EXPECT_EQ(skinIndex(), 0);
    EXPECT_EQ(supportedLanguages(), (QStringList{"zh", "en", "fr", "jp", "de"}));
    EXPECT_EQ(QString(kEditionResource), ":/Norvale/Resources/Edition/Configuration.xml");
}

TEST(AppServices, CompareVersions)
{
    const struct { const char* a; const char* b; int result; } cases[] = {
        {"1.0.0.0", "1.0.0.0", 0}, {"1.10", "1.9", 1},  {"1.2", "1.2.0", 0}, {"1.2", "1.3", -1},
        {"1.x", "1.0", 0},         {"2", "10", -1},     {"", "0", 0},        {"1..2", "1.0.2", 0},
        {"1.0.0.1", "1.0.0", 1},   {"0.9", "1", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
        EXPECT_EQ(compareVersions(c.b, c.a), -c.result) << c.b << " vs " << c.a;
    }
}

TEST(AppServices, SystemLanguageIsLimitedToTheEdition)
{
    const QStringList five = supportedLanguages();
    EXPECT_EQ(limitLanguage("ru", five), "zh");
    EXPECT_EQ(limitLanguage("ptBR", five), "zh");
    EXPECT_EQ(limitLanguage("de", five), "de");
    EXPECT_EQ(limitLanguage(QString(), five), QString());
    EXPECT_TRUE(five.contains(systemLanguage()));
}

TEST(AppServices, SystemProxyLogsOnlyTheEnableFlag)
{
    const QByteArray saved = qgetenv("http_proxy");
    const bool had = qEnvironmentVariableIsSet("http_proxy");
    QTemporaryDir dir;
    g_runLog = new CTextLog(dir.filePath("run.log"));

    qunsetenv("http_proxy");
    EXPECT_EQ(systemProxy().type(), QNetworkProxy::NoProxy);
    qputenv("http_proxy", "http://me:pa55@proxy.example.invalid:8081");
    const QNetworkProxy proxy = systemProxy();
    EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(proxy.hostName(), "proxy.example.invalid");
    EXPECT_EQ(proxy.port(), 8081);
    EXPECT_TRUE(proxy.user().isEmpty());
    EXPECT_TRUE(proxy.password().isEmpty());

    delete g_runLog;
    g_runLog = nullptr;
    QFile log(dir.filePath("run.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("[Info]tempProxyEnable : 0 <date time="));
    EXPECT_TRUE(lines[1].startsWith("[Info]tempProxyEnable : 1 <date time="));
    EXPECT_FALSE(lines.join().contains("pa55"));
    if (had)
        qputenv("http_proxy", saved);
    else
        qunsetenv("http_proxy");
}

TEST(AppServices, WaitTurnsTheEventLoop)
{
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    EXPECT_GE(waitMs(20), 20);
    EXPECT_TRUE(ran);
}

TEST(AppServices, WebLinksGoToTheDesktop)
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("https", &recorder, "handle");
    openWebLink("https://www.example.invalid/lumaris/guide/?a=b c");
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls[0].host(), "www.example.invalid");
    EXPECT_EQ(recorder.urls[0].query(), "a=b c");
}

}  // namespace

#include "AppServicesTest.moc"
