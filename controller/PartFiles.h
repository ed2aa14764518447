#pragma once
// The hidden files an export writes beside its target before the finished file takes the
// target's name, and the clean-up of those that a killed export left behind.
#include <QString>

/** A hidden name beside `target` with the target's suffix (the engine picks the file type
 *  by the suffix): ".<base>.lumaris-part-<host>-<pid>-<random hex>.<suffix>". The host is
 *  a short tag of this machine (partFileHostTag). The base is shortened, by whole
 *  characters, so that the name and the engine's own temporary name beside it (which adds
 *  partFileEngineReserve bytes) fit a file name. */
QString partFileBeside(const QString& target);

/** Eight hex digits that tell this machine from others writing into a shared folder. */
QString partFileHostTag();

/** The bytes the engine's atomic write adds to the name it is given:
 *  "." + name + "." + pid + "-" + counter + ".part". */
constexpr int partFileEngineReserve = 1 + 1 + 10 + 1 + 10 + 5;

/** True when `fileName` is a part file that this program stopped writing: one made by
 *  partFileBeside on this machine (or the engine's own temporary file of one) for a
 *  process that is no longer running or is this process. Names without this program's
 *  mark, or with another machine's tag, are never stale: they may be a user's files or
 *  another computer's exports in flight. Call it only while this process writes no export
 *  into the folder. */
bool isStalePartFile(const QString& folder, const QString& fileName);

/** Removes the stale part files (isStalePartFile) of `folder`; the number removed. Other
 *  files, folders and part files of running programs stay. */
int removeStalePartFiles(const QString& folder);
