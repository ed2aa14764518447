#pragma once
// The hidden files an export writes beside its target before the finished file takes the
// target's name, and the clean-up of those that a killed export left behind.
#include <QString>

/** A hidden name beside `target` with the target's suffix (the engine picks the file type
 *  by the suffix): ".<base>.part-<pid>-<random hex>.<suffix>". */
QString partFileBeside(const QString& target);

/** True when `fileName` is a part file that this program stopped writing: one made by
 *  partFileBeside (or by the engine's own atomic write of one) for a process that is no
 *  longer running or is this process. A part file of an older version, which names no
 *  process, counts once it has not changed for ten minutes. Call it only while this
 *  process writes no export into the folder. */
bool isStalePartFile(const QString& folder, const QString& fileName);

/** Removes the stale part files (isStalePartFile) of `folder`; the number removed. Other
 *  files, folders and part files of running programs stay. */
int removeStalePartFiles(const QString& folder);
