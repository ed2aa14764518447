#pragma once
// Path, folder and file helpers. None throws or shows anything: each answers with
// a bool, a number or a text. Every path is first put into native form.
#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>

QString toNativePath(const QString& path);
bool makePath(const QString& path);
bool makePathAsGiven(const QString& path);
/** Deletes a file or a folder with everything in it. Symbolic links are removed as
 *  links, never followed, also when the path itself is one. */
bool removePath(const QString& path);
bool isFolder(const QString& path);
bool removeFolder(const QString& path);
bool removeFile(const QString& path);
bool pathExists(const QString& path);
bool createEmptyFile(const QString& path);
bool copyFile(const QString& source, const QString& target);
bool copyFolder(const QString& source, const QString& target, bool overwrite);
void emptyFolder(const QString& folder, bool removeItself);

/** Bytes available to the user on the volume holding the path (or its nearest
 *  existing parent); 0 when unknown. */
qint64 freeDiskSpace(const QString& path);
qint64 totalDiskSpace(const QString& path);
bool isFat32Volume(const QString& path);
bool isOnDrive(const QString& path, const QString& drive);

qint64 folderSize(const QString& folder);
bool folderSizeByWalk(const QString& folder, quint64& total);

QString decimalSizeText(qint64 bytes);
QString binarySizeText(qint64 bytes);
qint64 decimalSizeFromText(const QString& text);
qint64 binarySizeFromText(const QString& text);

/** True for a name holding one of  " & * / : < > ? \ |, a reserved device name,
 *  or a name made of dots only ("." and ".." would leave the folder). */
bool isIllegalFileName(const QString& name);
/** The name without  " * / : < > ? \ | and trimmed; empty when what is left is a
 *  reserved device name or dots only, so the result never leaves its folder. */
QString makeLegalFileName(const QString& name);
bool isReservedDeviceName(const QString& name);

/** True when the path's whole suffix is one of `patterns` ("*.jpg" or "jpg"), compared
 *  without regard to case: "pg" or an empty suffix is not "jpg". */
bool hasSuffixOf(const QString& path, const QStringList& patterns);
/** Appends `path` to `list` when hasSuffixOf(path, patterns); true when it did. */
bool acceptSupportedFile(const QString& path, QStringList& list, const QStringList& patterns);

/** How deep a folder given for its photos is walked. */
enum class FolderDepth { DirectFiles, AllDepths };
/** The files in `folder` (its own, or at every depth) whose suffix is one of `patterns`,
 *  sorted by path; with a `limit`, the first that many found. Gives up, with what it found
 *  so far, once `run` is cleared. */
QStringList supportedFilesIn(const QString& folder, const QStringList& patterns, FolderDepth depth,
                             const std::atomic<bool>& run, int limit = 0);

bool canWriteTo(const QString& path);
/** True when `folder` is a folder that takes a new file: a nameless temporary file is made
 *  in it and removed at once, so no file of the user's can be met or replaced. */
bool canCreateFileIn(const QString& folder);
QString localFileOfUrl(const QUrl& url);
QByteArray writableLocationUtf8(QStandardPaths::StandardLocation kind, const QString& subPath);
