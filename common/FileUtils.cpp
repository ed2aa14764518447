/*
 * Path, folder, disk space, size text and file name helpers on top of Qt, with POSIX calls where a
 * folder tree is deleted. Most functions first pass their path through toNativePath and report
 * failure by their return value: false, 0 or an empty text. Deletion runs through clearFolderAt,
 * which works on open folder descriptors, and its callers then remove the emptied folder by name.
 * The space queries share storageOf, and the decimal and binary size functions share one formatter
 * and one parser that differ only in the factors passed in. No state is kept between calls.
 */
#include "common/FileUtils.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QQueue>
#include <QRandomGenerator>
#include <QSettings>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char kRefused[] = "\"&*/:<>?\\|";          // isIllegalFileName
const char kRemoved[] = "\"*/:<>?\\|";           // makeLegalFileName keeps '&'

bool isOneOf(QChar c, const char* set)
{
    const char latin = c.toLatin1();   // 0 outside Latin-1: never refused
    if (latin == 0)
        return false;
    for (const char* p = set; *p; ++p)
        if (*p == latin)
            return true;
    return false;
}

// An empty name is ruled out first, as the loop alone would let it pass as dots only.
bool isDotsOnly(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (QChar c : name)
        if (c != QLatin1Char('.'))
            return false;
    return true;
}

QString withTrailingSeparator(const QString& path)
{
    const QString sep = QDir::separator();
    return path.endsWith(sep) ? path : path + sep;
}

// Space is measured on the volume of the folder itself; a path that does not
// exist yet is measured where its nearest existing parent lies.
QStorageInfo storageOf(const QString& path)
{
    // The default object is not valid, which the callers test before they read a figure from it.
    if (path.isEmpty())
        return QStorageInfo();
    QFileInfo info(toNativePath(path));
    QString probe = info.absoluteFilePath();
    // Climbs one folder at a time: with only /mnt/a there, /mnt/a/b/c is measured at /mnt/a. The
    // root is its own parent, and the comparison with `up` ends the loop there.
    while (!QFileInfo::exists(probe)) {
        const QString up = QFileInfo(probe).absolutePath();
        if (up == probe)
            return QStorageInfo();
        probe = up;
    }
    QStorageInfo storage(probe);
    storage.refresh();
    return storage;
}

qint64 sizeFromText(const QString& text, double giga, double mega, double kilo)
{
    const struct { const char* unit; double factor; } units[] = {{"GB", giga}, {"MB", mega}, {"KB", kilo}};
    for (const auto& u : units) {
        const int at = text.lastIndexOf(QLatin1String(u.unit));
        if (at > 0) {
            bool ok = false;
            const double number = text.left(at).simplified().toDouble(&ok);
            return ok ? static_cast<qint64>(number * u.factor) : 0;
        }
    }
    return 0;
}

QString sizeText(qint64 n, double giga, double mega, qint64 kilo)
{
    // Zero and negative sizes share one text, written without the space that the others have
    // before the unit.
    if (n <= 0)
        return QStringLiteral("0KB");
    // Whole-number division picks the unit, the largest first, and the fraction comes back only
    // for the printed value. In decimal units 999999 is still below one MB and becomes "999 KB",
    // cut rather than rounded.
    if (n / static_cast<qint64>(giga) >= 1)
        return QString::asprintf("%.2f GB", static_cast<double>(static_cast<float>(n / giga)));
    if (n / static_cast<qint64>(mega) < 1) {
        const qint64 k = n / kilo;
        // A file of a few bytes shows as 1 KB, so that only an empty one shows as zero.
        return QString::asprintf("%lld KB", static_cast<long long>(k == 0 ? 1 : k));
    }
    return QString::asprintf("%.2f MB", static_cast<double>(static_cast<float>(n / mega)));
}

// Removes everything inside the open folder `dirFd`. Each entry is reached relative to
// its parent and a folder is opened with O_NOFOLLOW, so a symbolic link in the tree, even
// one swapped in while the tree is walked, is removed as a link and its target stays.
bool clearFolderAt(int dirFd, bool stopAtFailure)
{
    // closedir also closes the descriptor that the stream was opened on. The walk therefore gets a
    // duplicate, while dirFd stays open for the calls below and remains the caller's to close.
    const int walkFd = ::dup(dirFd);
    if (walkFd < 0)
        return false;
    DIR* dir = ::fdopendir(walkFd);
    // Only a successful fdopendir takes over the descriptor, so after a failure it must be closed
    // here.
    if (!dir) {
        ::close(walkFd);
        return false;
    }
    // The names are copied and the stream closed before anything is deleted. Removing entries thus
    // cannot disturb the reading, and each level of the recursion holds a single descriptor while
    // it goes deeper.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    ::closedir(dir);

    bool ok = true;
    for (const std::string& name : names) {
        struct stat st;
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;   // gone already
        bool removed;
        // The status was taken without following links, so a link to a folder is no folder here
        // and goes to the plain unlink below.
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // A subfolder counts as removed only if it could be opened, was emptied and then
            // removed itself; AT_REMOVEDIR takes empty folders only.
            removed = sub >= 0 && clearFolderAt(sub, stopAtFailure);
            if (sub >= 0)
                ::close(sub);
            removed = removed && ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0;
        } else {
            removed = ::unlinkat(dirFd, name.c_str(), 0) == 0;
        }
        // With stopAtFailure the first failure ends the walk at all levels, as the flag is passed
        // down. Without it the walk goes on, removes what it can and reports false at the end.
        if (!removed) {
            ok = false;
            if (stopAtFailure)
                return false;
        }
    }
    return ok;
}

}  // namespace

QString toNativePath(const QString& path)
{
    // Changes nothing where the separator is already '/': on Linux a backslash stays an ordinary
    // character of the name.
    return QDir::toNativeSeparators(path);
}

bool makePathAsGiven(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (QFileInfo::exists(path))
        return true;
    // Creates the missing parents along with the last folder.
    return QDir().mkpath(path);
}

bool makePath(const QString& path)
{
    return makePathAsGiven(toNativePath(path));
}

bool isFolder(const QString& path)
{
    return QFileInfo(toNativePath(path)).isDir();
}

bool removeFile(const QString& path)
{
    const QString native = toNativePath(path);
    const QFileInfo info(native);
    // exists() follows links and reports a broken one as missing. The second test lets such a link
    // through, so that it can be removed too.
    if (!info.exists() && !info.isSymLink())
        return false;
    return QFile::remove(native);
}

bool removeFolder(const QString& path)
{
    // Keeps an empty path, "/" and "." from ever being cleared.
    if (path.size() < 2)
        return false;
    const QByteArray native = QFile::encodeName(toNativePath(path));
    // O_NOFOLLOW makes the open fail on a link, which sends links to the branch below instead of
    // into their target.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st;
        if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return ::unlink(native.constData()) == 0;   // the link goes, never what it points to
        return true;                                    // no folder there
    }
    bool ok = clearFolderAt(fd, false);
    ::close(fd);
    // Tried even after a failure inside; rmdir refuses a folder that still holds something, so
    // nothing more is lost.
    if (::rmdir(native.constData()) != 0)
        ok = false;
    return ok;
}

bool removePath(const QString& path)
{
    // isFolder follows links, so a link to a folder goes to removeFolder, which removes the link
    // alone. A link to a file and a broken link go to removeFile.
    return isFolder(path) ? removeFolder(path) : removeFile(path);
}

bool pathExists(const QString& path)
{
    return QFileInfo::exists(toNativePath(path));
}

bool createEmptyFile(const QString& path)
{
    const QString native = toNativePath(path);
    // An existing file has to be caught before the open, because WriteOnly would cut its content
    // to nothing.
    if (QFileInfo::exists(native))
        return true;
    // The result is not needed: if the parent folder could not be made, the open below fails and
    // is reported.
    makePath(QFileInfo(native).absolutePath());
    QFile file(native);
    const bool ok = file.open(QIODevice::WriteOnly);
    file.close();
    return ok;
}

bool copyFile(const QString& source, const QString& target)
{
    const QString to = toNativePath(target);
    // An existing target is never replaced; the caller has to remove it first.
    if (QFileInfo::exists(to))
        return false;
    return QFile::copy(toNativePath(source), to);
}

bool copyFolder(const QString& source, const QString& target, bool overwrite)
{
    const QDir from(toNativePath(source));
    const QString to = toNativePath(target);
    // mkdir makes one level only, so the parent of the target must exist. The recursion meets this
    // by making each folder before going into it.
    if (!QFileInfo(to).isDir() && !QDir().mkdir(to))
        return false;
    const QString prefix = withTrailingSeparator(to);
    const QFileInfoList entries = from.entryInfoList();
    for (const QFileInfo& entry : entries) {
        // The listing contains both entries. Following "." would copy the folder into itself
        // without end, and ".." would climb out of the source.
        if (entry.fileName() == QLatin1String(".") || entry.fileName() == QLatin1String(".."))
            continue;
        const QString dest = prefix + entry.fileName();
        if (entry.isDir()) {
            if (!copyFolder(entry.filePath(), dest, overwrite))
                return false;
        } else {
            // QFile::copy does not write over an existing file, so the old one has to go first.
            // Without `overwrite` the copy fails and the target keeps its own version.
            if (overwrite && QFileInfo::exists(dest))
                QFile::remove(dest);
            QFile::copy(entry.filePath(), dest);   // a file that cannot be copied is passed over
        }
    }
    return true;
}

void emptyFolder(const QString& folder, bool removeItself)
{
    // The same guard as in removeFolder. Unlike that function, this one stops at the first failure
    // and tells the caller nothing.
    if (folder.size() < 2)
        return;
    const QByteArray native = QFile::encodeName(toNativePath(folder));
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;   // no folder, or a link that is not followed
    const bool ok = clearFolderAt(fd, true);
    ::close(fd);
    if (ok && removeItself)
        ::rmdir(native.constData());   // the rest and the folder stay after a failure
}

qint64 freeDiskSpace(const QString& path)
{
    const QStorageInfo storage = storageOf(path);
    // 0 stands both for a full volume and for one that cannot be measured. bytesAvailable is what
    // the current user may fill, which can be less than the free space.
    return storage.isValid() && storage.isReady() ? storage.bytesAvailable() : 0;
}

qint64 totalDiskSpace(const QString& path)
{
    const QStorageInfo storage = storageOf(path);
    return storage.isValid() && storage.isReady() ? storage.bytesTotal() : 0;
}

bool isFat32Volume(const QString& path)
{
    const QStorageInfo storage = storageOf(path);
    if (!storage.isValid() || !storage.isReady())
        return false;
    const QString type = QString::fromLatin1(storage.fileSystemType());
    // Linux reports the name of its driver, vfat, rather than FAT32, so both names are accepted.
    return type.compare(QLatin1String("FAT32"), Qt::CaseInsensitive) == 0 ||
           type.compare(QLatin1String("vfat"), Qt::CaseInsensitive) == 0;
}

bool isOnDrive(const QString& path, const QString& drive)
{
    if (drive.isEmpty())
        return false;
    // Only the first character of `drive` counts: "d:/photos" is on "D:" whatever follows the
    // letter.
    return path.left(2).contains(drive.at(0), Qt::CaseInsensitive);
}

// Walks the tree level by level with a queue instead of recursion. The sizes of the folder entries
// themselves are added too, so the sum can exceed that of the files alone; folderSizeByWalk leaves
// them out.
qint64 folderSize(const QString& folder)
{
    qint64 total = 0;
    const QString native = toNativePath(folder);
    if (!QFileInfo(native).isDir())
        return 0;
    QQueue<QString> queue;
    queue.enqueue(native);
    while (!queue.isEmpty()) {
        const QDir dir(queue.dequeue());
        const QFileInfoList entries =
            dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::DirsFirst);
        for (const QFileInfo& entry : entries) {
            total += entry.size();
            // Linked folders are not entered, which keeps a link to a parent from making the walk
            // endless.
            if (entry.isDir() && !entry.isSymLink())
                queue.enqueue(entry.absoluteFilePath());
        }
    }
    return total;
}

// Adds to `total` without clearing it, since the recursion gathers all levels in the same
// variable; the caller sets the starting value. After a false return it holds a partial sum.
bool folderSizeByWalk(const QString& folder, quint64& total)
{
    const QDir dir(toNativePath(folder));
    if (!dir.exists())
        return false;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Tested before isDir, which follows links and would send the walk into the target. A link
        // adds a fixed amount, whatever it points to.
        if (entry.isSymLink())
            total += 394;
        else if (entry.isDir()) {
            if (!folderSizeByWalk(entry.absoluteFilePath(), total))
                return false;
        } else
            total += static_cast<quint64>(entry.size());
    }
    return true;
}

QString decimalSizeText(qint64 bytes)
{
    // 1500000 bytes read "1.50 MB" here and "1.43 MB" in binarySizeText.
    return sizeText(bytes, 1e9, 1e6, 1000);
}

QString binarySizeText(qint64 bytes)
{
    return sizeText(bytes, 1073741824.0, 1048576.0, 1024);
}

qint64 decimalSizeFromText(const QString& text)
{
    return sizeFromText(text, 1e9, 1e6, 1e3);
}

qint64 binarySizeFromText(const QString& text)
{
    return sizeFromText(text, 1073741824.0, 1048576.0, 1024.0);
}

bool isReservedDeviceName(const QString& name)
{
    static const char* const kReserved[] = {"AUX",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
                                            "COM8", "COM9", "CON",  "LPT1", "LPT2", "LPT3", "LPT4", "LPT5",
                                            "LPT6", "LPT7", "LPT8", "LPT9", "NUL",  "PRN"};
    // Compares the whole name, without regard to case: "con" is reserved, "con.txt" is not.
    for (const char* r : kReserved)
        if (name.compare(QLatin1String(r), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isIllegalFileName(const QString& name)
{
    // An empty name is not reported as illegal, so callers that need a name test for that
    // themselves.
    if (name.isEmpty())
        return false;
    for (QChar c : name)
        if (isOneOf(c, kRefused))
            return true;
    return isReservedDeviceName(name) || isDotsOnly(name);
}

// Drops the characters that are not allowed instead of refusing the name: "a:b?.jpg" becomes
// "ab.jpg". The result may be empty, which callers have to expect.
QString makeLegalFileName(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QString();
    QString kept;
    kept.reserve(name.size());
    for (QChar c : name)
        if (!isOneOf(c, kRemoved))
            kept.append(c);
    // Checked after the removal, as that can form such a name: "CON?" leaves "CON" and is cleared.
    if (isReservedDeviceName(kept))
        kept.clear();
    kept = kept.trimmed();
    // "." and ".." name the folder itself or its parent, never a file in it.
    if (isDotsOnly(kept))
        kept.clear();
    return kept;
}

bool canWriteTo(const QString& path)
{
    const QString native = toNativePath(path);
    const QFileInfo info(native);
    if (!info.exists())
        return false;
    if (info.isDir()) {
        const QTime now = QTime::currentTime();
        // Seeded with the milliseconds since the minute began, so that probes at different moments
        // tend to get different names.
        QRandomGenerator random(static_cast<quint32>(now.second() * 1000 + now.msec()));
        const QString probe =
            withTrailingSeparator(native) + QLatin1String("OutPutTest") + QString::number(random.bounded(32768));
        {
            // The settings object lives in its own block, so it is gone before the probe is looked
            // for and deleted and cannot write the file again. Whether the file then exists
            // answers the question for a folder.
            QSettings ini(probe, QSettings::IniFormat);
            ini.setValue(QStringLiteral("isWrite"), QStringLiteral("Yes"));
            ini.sync();
        }
        if (QFileInfo::exists(probe)) {
            removePath(probe);
            return true;
        }
        return false;
    }
    QFile file(native);
    // ReadWrite would create a missing file, but the existence test above has already returned for
    // that case.
    const bool ok = file.open(QIODevice::ReadWrite);   // no truncation
    file.close();
    return ok;
}

bool canCreateFileIn(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // The X's are replaced to give a name not yet in use, so no existing file is touched. The
    // probe is deleted when the object goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".lumaris-XXXXXX")));
    return probe.open();
}

bool acceptSupportedFile(const QString& path, QStringList& list, const QStringList& patterns)
{
    if (!hasSuffixOf(path, patterns))
        return false;
    list.append(path);
    return true;
}

// Clearing `run` from another thread ends the search before the next entry, and what was found so
// far is still returned, sorted.
QStringList supportedFilesIn(const QString& folder, const QStringList& patterns, FolderDepth depth,
                             const std::atomic<bool>& run, int limit)
{
    QDirIterator it(folder, QDir::Files,
                    depth == FolderDepth::AllDepths ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    QStringList found;
    // A limit of 0 or less means no limit. Only accepted files count towards it, and it applies
    // before the sort, so a limited search returns the first matches met in the folder's own
    // order, not the first by name.
    while (run && it.hasNext() && (limit <= 0 || found.size() < limit))
        acceptSupportedFile(it.next(), found, patterns);
    found.sort();
    return found;
}

bool hasSuffixOf(const QString& path, const QStringList& patterns)
{
    // Takes what follows the last dot, so "a.tar.gz" has the suffix "gz". Names without a suffix
    // match no pattern.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty())
        return false;
    for (const QString& pattern : patterns) {
        // "*.jpg" and "jpg" mean the same; the rest of the pattern is compared as plain text
        // without regard to case.
        const QString own = pattern.startsWith(QLatin1String("*.")) ? pattern.mid(2) : pattern;
        if (own.compare(suffix, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString localFileOfUrl(const QUrl& url)
{
    // A URL that does not name a local file gives an empty string.
    return url.toLocalFile();
}

QByteArray writableLocationUtf8(QStandardPaths::StandardLocation kind, const QString& subPath)
{
    // Only puts the path together; neither the location nor the subfolder is created here.
    QString location = QStandardPaths::writableLocation(kind);
    if (!subPath.isEmpty())
        location += QDir::separator() + subPath;
    return location.toUtf8();
}
