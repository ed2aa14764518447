#include "config/AppServices.h"

#include "common/SystemUtils.h"
#include "common/TextLog.h"
#include "config/ApplicationData.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>

VivantoData* g_appData = nullptr;
MyConfig* g_config = nullptr;
const QStringList g_styleNames = QStringLiteral("Style1,Style2").split(QLatin1Char(','), Qt::KeepEmptyParts);
double g_scaleFactor = 1.0;
double g_pointScale = g_scaleFactor;

const char* const kEditionResource = ":/Norvale/Resources/Edition/Configuration.xml";

static void initEditionResource()
{
    // The resource lives in a static library: pull it in by name.
    Q_INIT_RESOURCE(edition);
}

bool createApplicationData()
{
    initEditionResource();
    destroyApplicationData();
    EditionInit init;
    init.xmlPath = QString::fromLatin1(kEditionResource);
    init.system = systemName();
    init.brand = brandName();
    init.edition = editionCode();
    init.language = systemLanguage();
    init.languages = supportedLanguages();
    g_appData = new VivantoData(init);
    return g_appData->load();
}

void destroyApplicationData()
{
    delete g_appData;
    g_appData = nullptr;
}

QString systemName() { return QStringLiteral("Win"); }
QString brandName() { return QStringLiteral("Norvale"); }
QString editionCode() { return QStringLiteral("KQ"); }
int skinIndex() { return 0; }

QStringList supportedLanguages()
{
    return {QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("jp"),
            QStringLiteral("de")};
}

QString limitLanguage(const QString& code, const QStringList& supported)
{
    if (!code.isEmpty() && !supported.contains(code))
        return supported.value(0);
    return code;
}

QString systemLanguage()
{
    return limitLanguage(localeLanguageCode(), supportedLanguages());
}

QString editionVersion()
{
    return g_appData ? g_appData->version : QString();
}

bool openWebLink(const QString& link)
{
    return QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

QNetworkProxy systemProxy()
{
    const QMap<QString, QString> settings = systemProxySettings();
    const QString enable = settings.value(QStringLiteral("ProxyEnable"));
    bool ok = false;
    const int port = settings.value(QStringLiteral("Port")).toInt(&ok, 10);
    QNetworkProxy proxy(enable == QLatin1String("1") ? QNetworkProxy::HttpProxy : QNetworkProxy::NoProxy,
                        settings.value(QStringLiteral("HostName")), static_cast<quint16>(ok ? port : 0));
    if (g_runLog)
        g_runLog->write(CTextLog::Info, QStringLiteral("tempProxyEnable : ") + enable, true);
    return proxy;
}

int compareVersions(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    const QStringList pa = a.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList pb = b.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const int n = qMax(pa.size(), pb.size());
    for (int i = 0; i < n; ++i) {
        const qlonglong x = pa.value(i).toLongLong(nullptr, 10);   // no number counts 0
        const qlonglong y = pb.value(i).toLongLong(nullptr, 10);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

qint64 waitMs(qint64 ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
    return timer.elapsed();
}
