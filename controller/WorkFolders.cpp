/*
 * Works out the folders that other code writes into and the names that tell photos apart. Folder
 * text passes through asFolder, so callers can append a file name directly. photoTag hashes
 * photoKey, so two spellings of one path that clean to the same key share a tag.
 */
#include "controller/WorkFolders.h"

#include "common/FileUtils.h"
#include "config/AppServices.h"
#include "config/MyConfig.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace {

QMutex& overrideLock()
{
    static QMutex lock;
    return lock;
}

QString& programOverride()
{
    static QString folder;
    return folder;
}

QString asFolder(const QString& path)
{
    QString folder = QDir::toNativeSeparators(path);
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}

QString madeFolder(const QString& path)
{
    const QString folder = asFolder(path);
    QDir().mkpath(folder);
    return folder;
}

void removePlainFiles(const QString& folder)
{
    const QDir dir(folder);
    // Hidden and system files are listed too; subfolders and what they hold are left alone.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(info.absoluteFilePath());
}

}  // namespace

QString programFolder()
{
    {
        // The lock covers only the override; the block ends before the settings are read.
        QMutexLocker locker(&overrideLock());
        if (!programOverride().isEmpty())
            return programOverride();
    }
    if (g_config)
        return asFolder(g_config->programDir());
    return asFolder(QCoreApplication::applicationDirPath());
}

void setProgramFolder(const QString& folder)
{
    QMutexLocker locker(&overrideLock());
    // Stored in folder form, so programFolder() can return it as it is.
    programOverride() = folder.isEmpty() ? QString() : asFolder(folder);
}

QString picFolder()
{
    return madeFolder(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/Pic"));
}

QString prefixFolder()
{
    const QString base = g_config ? g_config->userDataDir()
                                  : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return madeFolder(asFolder(base) + QStringLiteral("Prefix"));
}

QString photoKey(const QString& sourcePath)
{
    if (sourcePath.isEmpty())
        return QString();
    // "/a/x/../b.jpg" becomes "/a/b.jpg". This works on the text of the path, so the photo need
    // not exist.
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(sourcePath).absoluteFilePath()));
}

QString photoTag(const QString& sourcePath)
{
    const QByteArray digest =
        QCryptographicHash::hash(photoKey(sourcePath).toUtf8(), QCryptographicHash::Sha1);
    // Ten hex digits are the first 40 of the digest's 160 bits.
    return QString::fromLatin1(digest.toHex().left(10));
}

void emptyTemporaryFolders()
{
    removePlainFiles(picFolder());
    removePlainFiles(prefixFolder());
}
