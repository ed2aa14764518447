#include "config/Deployment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace deployment {

namespace {

QString folderOf(const QString& programDir)
{
    if (!programDir.isEmpty())
        return programDir;
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

}  // namespace

QString value(const char* envName, const QString& iniKey, const QString& defaultValue, const QString& programDir)
{
    if (envName && qEnvironmentVariableIsSet(envName))
        return qEnvironmentVariable(envName);
    const QString folder = folderOf(programDir);
    if (!folder.isEmpty()) {
        const QString file = QDir(folder).filePath(QString::fromLatin1(fileName()));
        if (QFileInfo::exists(file)) {
            const QSettings ini(file, QSettings::IniFormat);   // read only: never written back
            if (ini.contains(iniKey))
                return ini.value(iniKey).toString();
        }
    }
    return defaultValue;
}

MailRelaySettings mailRelay(const QString& programDir)
{
    MailRelaySettings s;
    s.host = value("LUMARIS_SMTP_HOST", QStringLiteral("Mail/Host"), QStringLiteral("smtp.example.invalid"), programDir);
    bool ok = false;
    const int port = value("LUMARIS_SMTP_PORT", QStringLiteral("Mail/Port"), QStringLiteral("465"), programDir).toInt(&ok);
    s.port = ok && port > 0 && port < 65536 ? port : 465;
    s.ssl = value("LUMARIS_SMTP_SSL", QStringLiteral("Mail/Ssl"), QStringLiteral("1"), programDir) != QLatin1String("0");
    s.user = value("LUMARIS_SMTP_USER", QStringLiteral("Mail/User"), QStringLiteral("bugreport@example.invalid"),
                   programDir);
    s.password = value("LUMARIS_SMTP_PASSWORD", QStringLiteral("Mail/Password"), QString(), programDir);
    return s;
}

QString updateHost(const QString& programDir)
{
    return value("LUMARIS_UPDATE_HOST", QStringLiteral("Update/Host"), QStringLiteral("update.example.invalid"),
                 programDir);
}

bool updatePlainHttp(const QString& programDir)
{
    return value("LUMARIS_UPDATE_PLAIN_HTTP", QStringLiteral("Update/PlainHttp"), QStringLiteral("0"), programDir) ==
           QLatin1String("1");
}

QString updateCaFile(const QString& programDir)
{
    return value("LUMARIS_UPDATE_CAFILE", QStringLiteral("Update/CaFile"), QString(), programDir);
}

QString updateBaseUrl(const QString& programDir)
{
    return QLatin1String(updatePlainHttp(programDir) ? "http://" : "https://") + updateHost(programDir);
}

QString defaultUpdateUrl(const QString& programDir)
{
    return updateBaseUrl(programDir) + QLatin1String("/update/update_Lumaris.xml");
}

QString updatePublicKeyFile(const QString& programDir)
{
    const QString name =
        value("LUMARIS_UPDATE_KEY", QStringLiteral("Update/PublicKey"), QStringLiteral("update_key.pem"), programDir);
    return QDir(folderOf(programDir)).absoluteFilePath(name);
}

QStringList patchHosts(const QString& programDir)
{
    QStringList hosts{updateHost(programDir)};
    const QString listed = value("LUMARIS_PATCH_HOSTS", QStringLiteral("Update/PatchHosts"), QString(), programDir);
    for (const QString& h : listed.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!h.trimmed().isEmpty())
            hosts << h.trimmed();
    return hosts;
}

QString patchLauncher(const QString& programDir)
{
    const QString folder = folderOf(programDir);
    const QString name = value("LUMARIS_PATCH_LAUNCHER", QStringLiteral("Update/Launcher"),
                               QStringLiteral("Launch.exe"), programDir);
    return QDir::toNativeSeparators(QDir(folder).absoluteFilePath(name));
}

QStringList updateEnvironmentOverrides()
{
    QStringList set;
    for (const char* name : {"LUMARIS_UPDATE_HOST", "LUMARIS_UPDATE_KEY", "LUMARIS_PATCH_HOSTS", "LUMARIS_UPDATE_CAFILE",
                             "LUMARIS_UPDATE_PLAIN_HTTP", "LUMARIS_PATCH_LAUNCHER"})
        if (qEnvironmentVariableIsSet(name))
            set << QString::fromLatin1(name);
    return set;
}

}  // namespace deployment
