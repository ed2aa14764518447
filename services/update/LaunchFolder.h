#pragma once
// The folder the patch launcher's job lies in. The launcher runs as the administrator and
// may wait at its password prompt long after this program has closed, so the folder must
// be one no other account can make, replace or write: this user's own, mode 0700, below
// folders that only this user or the administrator may change.
#include <QString>

namespace launchfolder {

/** True when `path` is such a folder: a real folder (not a link), owned by this user,
 *  mode 0700, and every folder above it owned by this user or root and writable by no one
 *  else (a sticky folder such as /tmp aside, where nobody may replace what is ours; a group
 *  that is the user's own, named as the user and with no other member, is no one else).
 *  Otherwise false, with the reason in `why`. */
bool isPrivate(const QString& path, QString* why = nullptr);
/** Makes `path` (one level) or takes the one there, and gives it mode 0700 when it is ours;
 *  false, with the reason, when it is no private folder afterwards. */
bool ensurePrivate(const QString& path, QString* why = nullptr);
/** A fresh folder below the private folder `parent`, named `prefix` and six random
 *  characters (mkdtemp: never one that was there before); empty when it cannot be made. */
QString makeFresh(const QString& parent, const QString& prefix);

}  // namespace launchfolder
