#include "services/update/LaunchFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace launchfolder {

namespace {

bool fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

// A folder above ours: nobody but this user or root may rename or replace its entries.
bool safeAbove(const QString& path, QString* why)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(why, QStringLiteral("\"%1\" cannot be read").arg(path));
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return fail(why, QStringLiteral("\"%1\" belongs to another account").arg(path));
    const bool sticky = (st.st_mode & S_ISVTX) != 0;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !sticky)
        return fail(why, QStringLiteral("others may write to \"%1\"").arg(path));
    return true;
}

}  // namespace

bool isPrivate(const QString& path, QString* why)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return fail(why, QStringLiteral("no absolute folder"));
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return fail(why, QStringLiteral("\"%1\" does not exist").arg(path));
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        return fail(why, QStringLiteral("\"%1\" is no folder (a link or a file)").arg(path));
    if (st.st_uid != ::geteuid())
        return fail(why, QStringLiteral("\"%1\" belongs to another account").arg(path));
    if ((st.st_mode & 07777) != 0700)
        return fail(why, QStringLiteral("\"%1\" has mode %2, not 0700").arg(path).arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
    // The folders above, as they really are: a link among them leads somewhere whose
    // owners are checked instead.
    const QString real = QFileInfo(QFileInfo(QDir::cleanPath(path)).absolutePath()).canonicalFilePath();
    if (real.isEmpty())
        return fail(why, QStringLiteral("the folder above \"%1\" cannot be resolved").arg(path));
    for (QString up = real;; up = QFileInfo(up).absolutePath()) {
        if (!safeAbove(up, why))
            return false;
        if (up == QLatin1String("/"))
            break;
    }
    return true;
}

bool ensurePrivate(const QString& path, QString* why)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail(why, QStringLiteral("\"%1\" cannot be made: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st;
    // Ours and a real folder: an earlier version or the umask may have left another mode.
    if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 07777) != 0700)
        ::chmod(native.constData(), 0700);
    return isPrivate(path, why);
}

QString makeFresh(const QString& parent, const QString& prefix)
{
    QByteArray pattern = QFile::encodeName(QDir::cleanPath(parent) + QLatin1Char('/') + prefix) + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return QString();
    return QFile::decodeName(pattern);
}

}  // namespace launchfolder
