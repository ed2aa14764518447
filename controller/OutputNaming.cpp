/*
 * Builds the target path of an exported photo and finds unused names beside existing files.
 * outputTargetPath takes the source's base name, lets outputName arrange it by the naming code,
 * passes the result through safeFileName and shortens the base while the name exceeds the limit
 * from fileNameMaxBytes. Lengths are counted in UTF-8 bytes, not in QString units, because the
 * file system's limit is in bytes. Nothing is created on disk here.
 */
#include "controller/OutputNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

QString fileNameOf(const QString& path)
{
    // lastIndexOf gives -1 for an absent separator, so a bare name yields cut + 1 = 0 and comes
    // back whole.
    const int cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString lastSuffix(const QString& name)
{
    const QStringList pieces = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.last();
}

int utf8Bytes(const QString& text) { return text.toUtf8().size(); }

// The codes whose name holds the photo's base twice ("base_base.jpg").
int baseOccurrences(int code) { return code == 1 || code == 10 ? 2 : 1; }

}  // namespace

int fileNameMaxBytes(const QString& folder)
{
    // Asked of the nearest folder that exists: the output folder may be made later.
    QString probe = folder.isEmpty() ? QStringLiteral(".") : QDir::fromNativeSeparators(folder);
    // Climbs to the parent until a directory is found; the step count and an unchanged parent (at
    // the root or ".") end the climb.
    for (int up = 0; up < 64 && !QFileInfo(probe).isDir(); ++up) {
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            break;
        probe = parent;
    }
    const long max = ::pathconf(QFile::encodeName(probe).constData(), _PC_NAME_MAX);
    // pathconf gives -1 on failure or when there is no fixed limit; that, zero and answers of 4096
    // or more fall back to 255.
    return max > 0 && max < 4096 ? int(max) : 255;
}

QString fitUtf8(const QString& text, int maxBytes)
{
    int bytes = 0;
    int i = 0;
    while (i < text.size()) {
        const ushort u = text.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        // UTF-8 width of the character: "a" takes 1 byte, "é" 2, "€" 3 and a surrogate pair 4. A
        // pair is measured and stepped over as one unit, so the cut cannot fall inside it.
        const int width = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

QString fitFileName(const QString& stem, const QString& tail, int maxBytes)
{
    // When the tail alone exceeds maxBytes the room is negative, and fitUtf8 then returns an empty
    // stem.
    return fitUtf8(stem, maxBytes - utf8Bytes(tail)) + tail;
}

bool namingUsesCounter(int code)
{
    return code == 3 || code == 9 || code == 12;
}

int namingCounterValue(int code, int counterSetting, int position)
{
    return namingUsesCounter(code) ? counterSetting + position : 0;
}

QString outputExtension(const QString& format)
{
    if (format == QLatin1String("JPEG")) return QStringLiteral(".jpg");
    if (format == QLatin1String("PNG")) return QStringLiteral(".png");
    if (format == QLatin1String("TIFF")) return QStringLiteral(".tiff");
    return QString();
}

QString outputBaseName(const QString& sourcePath)
{
    const QString name = fileNameOf(sourcePath);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 starts a hidden name rather than a suffix, so ".hidden" stays whole.
    return dot <= 0 ? name : name.left(dot);
}

QString outputName(const NamingScheme& scheme, const QString& base, const QString& name, int counter)
{
    // Comes without its dot; the cases that rebuild the name from `base` add the dot again.
    const QString ext = lastSuffix(name);
    const QString count = QString::number(counter);
    const QDate day = scheme.date.isValid() ? scheme.date : QDate::currentDate();
    const QString us = QStringLiteral("_");
    const QString dot = QStringLiteral(".");
    switch (scheme.code) {
    // `name` already carries the extension: base "a" with name "a.jpg" gives "a_a.jpg".
    case 1: case 10: return base + us + name;
    case 2: return scheme.customText + us + name;
    case 3: return count + us + name;
    case 4: case 5: case 6: case 7:
        // Codes 4 to 7 pick patterns 0 to 3, the same four that codes 13 to 16 pick below.
        return day.toString(namingDatePatterns().value(scheme.code - 4)) + us + name;
    case 9: return count + dot + ext;
    case 11: return base + us + scheme.customText + dot + ext;
    case 12: return base + us + count + dot + ext;
    case 13: case 14: case 15: case 16:
        return base + us + day.toString(namingDatePatterns().value(scheme.code - 13)) + dot + ext;
    case 18: return base.toUpper() + dot + ext;
    case 19: return base.toLower() + dot + ext;
    default: return name;
    }
}

QString safeFileName(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool control = u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0);
        // A separator left in the name would point into another folder once joined. The
        // replacement is one for one: "a/b" becomes "a_b".
        safe.append(control || c == QLatin1Char('/') || c == QLatin1Char('\\') ? QLatin1Char('_') : c);
    }
    bool dotsOnly = true;
    for (const QChar c : safe)
        dotsOnly = dotsOnly && c == QLatin1Char('.');
    // "." and ".." name directories, not files. For an empty name the loop never runs and dotsOnly
    // stays true, so it becomes "_" as well.
    return dotsOnly ? QStringLiteral("_") : safe;
}

QString outputTargetPath(const QString& sourcePath, const QString& outputFolder, const QString& format,
                         const NamingScheme& scheme, int counter)
{
    const QString ext = outputExtension(format);
    const int limit = fileNameMaxBytes(outputFolder);
    QString base = outputBaseName(sourcePath);
    QString name = safeFileName(outputName(scheme, base, base + ext, counter));
    // A name too long for the file system loses the end of the photo's base name; the
    // scheme's other parts stay. A few rounds suffice: each one cuts at least the excess.
    for (int round = 0; round < 8 && utf8Bytes(name) > limit && !base.isEmpty(); ++round) {
        const int excess = utf8Bytes(name) - limit;
        // Where the base appears twice, each byte cut from it saves two, so the excess is halved,
        // rounding up. With code 1, limit 255, a base of 130 bytes and ".jpg", the name has 130 +
        // 1 + 134 = 265 bytes; the excess of 10 gives a cut of 5, and base 125 gives exactly 255.
        // At least 1 is cut, so the base shrinks in every round.
        const int cut = qMax(1, (excess + baseOccurrences(scheme.code) - 1) / baseOccurrences(scheme.code));
        base = fitUtf8(base, qMax(0, utf8Bytes(base) - cut));
        name = safeFileName(outputName(scheme, base, base + ext, counter));
    }
    if (utf8Bytes(name) > limit) {
        // The scheme's own text alone is too long: keep its start and the extension.
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        name = dot > 0 ? fitFileName(name.left(dot), name.mid(dot), limit) : fitUtf8(name, limit);
    }
    QString folder = QDir::toNativeSeparators(outputFolder);
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder + name;
}

QString freeTargetName(const QString& existingTarget)
{
    const QFileInfo target(existingTarget);
    if (!target.exists())
        return existingTarget;
    const QString folder = QDir::toNativeSeparators(target.path()) + QDir::separator();
    const QString name = target.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot <= 0 ? name : name.left(dot);
    const QString suffix = dot <= 0 ? QString() : name.mid(dot);
    const int limit = fileNameMaxBytes(target.path());
    for (int n = 0;; ++n) {
        // The counter belongs to the tail, so shortening takes from the base and successive
        // candidates stay distinct: "a.jpg" tries "a(0).jpg", then "a(1).jpg".
        const QString candidate =
            folder + fitFileName(base, QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + suffix, limit);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}
