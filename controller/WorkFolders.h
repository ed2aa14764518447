#pragma once
// Folders the workflow writes into: the program folder (engine data), the per-user cache
// folder "Pic" (engine thumbnails, before and after pictures) and "Prefix" (list thumbnails).
#include <QString>

/** The program folder, ending with a separator: the one set by setProgramFolder, else the
 *  settings' program folder, else the folder of the running program. */
QString programFolder();
/** Overrides programFolder() (tests run from another folder than the program's); empty
 *  text drops the override. */
void setProgramFolder(const QString& folder);

/** The per-user cache folder "Pic" (a user may not write the program folder), ending
 *  with a separator. Made when missing. */
QString picFolder();
/** "Prefix" in the per-user data folder, ending with a separator. Made when missing. */
QString prefixFolder();

/** The key that identifies one photo: its absolute, clean path in native form. Two photos
 *  of one file name from two folders have two keys. */
QString photoKey(const QString& sourcePath);

/** A short tag of the photo's full path (hex digits) that keeps files made for photos of
 *  the same file name apart. */
QString photoTag(const QString& sourcePath);

/** Removes the plain files of "Pic" and "Prefix"; the folders stay. */
void emptyTemporaryFolders();
