#include "services/update/LaunchFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace launchfolder {

namespace {

bool fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

// The user's own group of one: named as the user, the user's primary group, no other
// member. Where users get such groups, their folders are group-writable as a rule.
bool isOwnPrivateGroup(gid_t gid)
{
    if (gid != ::getegid())
        return false;
    std::vector<char> userBuffer(16384), groupBuffer(16384);
    struct passwd user;
    struct passwd* userFound = nullptr;
    struct group group;
    struct group* groupFound = nullptr;
    if (::getpwuid_r(::geteuid(), &user, userBuffer.data(), userBuffer.size(), &userFound) != 0 || !userFound ||
        ::getgrgid_r(gid, &group, groupBuffer.data(), groupBuffer.size(), &groupFound) != 0 || !groupFound)
        return false;
    if (std::strcmp(user.pw_name, group.gr_name) != 0)
        return false;
    for (char** member = group.gr_mem; member && *member; ++member)
        if (std::strcmp(*member, user.pw_name) != 0)
            return false;
    return true;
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
    const bool othersWrite = (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && !isOwnPrivateGroup(st.st_gid));
    if (othersWrite && !sticky)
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
