#pragma once
// Names of exported files: the target file name and path of one photo by the naming code
// of the output settings (config/NamingCode.h), and a free "name(n).ext" for keeping both.
#include <QDate>
#include <QString>

#include "config/NamingCode.h"

/** True for the codes that number the photos (3, 9, 12). */
bool namingUsesCounter(int code);
/** The counter value of the photo at `position` (0 first) of an export list: the Counter
 *  setting plus the position for the counting codes, else 0. */
int namingCounterValue(int code, int counterSetting, int position);

/** ".jpg", ".png", ".tiff" for "JPEG", "PNG", "TIFF"; empty for anything else. */
QString outputExtension(const QString& format);

/** The file name of the path without its last suffix ("holiday.2019.NEF" gives
 *  "holiday.2019"); the folder may use either separator. */
QString outputBaseName(const QString& sourcePath);

/** What a naming scheme needs besides the photo. */
struct NamingScheme
{
    int code = 0;
    QString customText;
    QDate date;   // invalid: today's local date
};

/** The target file name for a photo of base name `base` whose plain target name is `name`
 *  (base + extension); `counter` is used by the counting codes only. */
QString outputName(const NamingScheme& scheme, const QString& base, const QString& name, int counter);

/** Makes a file name safe to join to a folder: separators and control characters become
 *  "_", and a name of dots only or an empty one becomes "_". */
QString safeFileName(const QString& name);

/** The full target path, native separators: the output folder, a separator and the
 *  scheme's name for the photo, made safe, so no name leaves the output folder. A name
 *  too long for the folder's file system loses the end of the photo's base name (whole
 *  characters), never its extension, counter or the scheme's other parts. */
QString outputTargetPath(const QString& sourcePath, const QString& outputFolder, const QString& format,
                         const NamingScheme& scheme, int counter);

/** The first "base(n).ext" (n from 0) beside `existingTarget` that does not exist; the
 *  path itself when it does not exist. `base` is the name up to its last dot, shortened
 *  when "(n)" would make the name too long for the folder. */
QString freeTargetName(const QString& existingTarget);

/** The longest file name, in bytes, that the file system of `folder` takes (255 when it
 *  cannot be asked). */
int fileNameMaxBytes(const QString& folder);

/** The bytes a QSaveFile may add to a name for its temporary file (".XXXXXX"), where the
 *  file system lacks unnamed temporary files. */
constexpr int saveFileReserve = 7;

/** The longest start of `text` whose UTF-8 form has at most `maxBytes` bytes; it never cuts
 *  a character (nor a surrogate pair) in two. */
QString fitUtf8(const QString& text, int maxBytes);

/** `stem` + `tail`, with the stem shortened by whole characters so that the name fits
 *  `maxBytes` bytes; the tail (suffix, counter, tag) is kept whole. */
QString fitFileName(const QString& stem, const QString& tail, int maxBytes);
