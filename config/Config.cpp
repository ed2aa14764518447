#include "config/Config.h"

#include "common/FileUtils.h"
#include "common/XmlDocument.h"
#include "common/XmlReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString asFolder(const QString& base)
{
    QString folder = toNativePath(base);
    const QString sep = QDir::separator();
    if (!folder.endsWith(sep))
        folder += sep;
    return folder;
}

QString userBase()
{
    if (!qEnvironmentVariableIsEmpty("APPDATA"))
        return qEnvironmentVariable("APPDATA");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// Without ALLUSERSPROFILE the first shared data location we may write is taken,
// else the per-user one: the folder must be usable, not merely named.
QString commonBase()
{
    if (!qEnvironmentVariableIsEmpty("ALLUSERSPROFILE"))
        return qEnvironmentVariable("ALLUSERSPROFILE");
    const QStringList shared = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (int i = 1; i < shared.size(); ++i) {
        const QFileInfo info(shared.at(i));
        if (info.isDir() && info.isWritable())
            return shared.at(i);
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

}  // namespace

Config::Config(QObject* parent) : QObject(parent)
{
    commonFolder = asFolder(commonBase());
    userFolder = asFolder(userBase());
    programFolder = QDir(QCoreApplication::applicationDirPath()).absolutePath();
    if (!programFolder.endsWith(QDir::separator()))
        programFolder += QDir::separator();
}

Config::~Config() = default;

void Config::setFilePath(const QString& path)
{
    settingsFile = toNativePath(path);
}

QString Config::readValue(const QString& key) const
{
    if (settingsFile.isEmpty())
        return QString();
    CXmlReader reader;
    return reader.readElementValue(settingsFile, QStringLiteral("Options"), key);
}

bool Config::writeValue(const QString& key, const QString& value)
{
    if (settingsFile.isEmpty())
        return true;
    CXmlDocument document(settingsFile);
    document.setElementText(QStringLiteral("Options"), key, value, true);
    return true;   // the document is saved as it goes out of scope
}
