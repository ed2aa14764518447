/*
 * Connects the program to the desktop and system beneath it: instance lock, proxy, versions,
 * fonts, translations, dialogs, elevation and time texts. Most functions stand alone; the lock,
 * the two translators and the elevation program are the state kept between calls. Reading a file's
 * version runs as a chain: the ELF head leads to the section table, that to the named section, and
 * its notes to a text brought to four parts. Starting an elevated program first asks whether the
 * folder is writable and brings in the administrator's prompt only when it is not. Fonts,
 * translators and dialogs need the application object to exist first.
 */
#include "common/SystemUtils.h"

#include "common/FileDialog.h"
#include "common/FileUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImageReader>
#include <QLabel>
#include <QLockFile>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTranslator>
#include <QUrl>

#include <memory>
#include <unistd.h>

#ifndef LUMARIS_VERSION
#define LUMARIS_VERSION "0.0.0"
#endif

namespace {

// The instance mark: a lock file that lives while the program runs.
std::unique_ptr<QLockFile>& instanceLock()
{
    // Made at the first call and destroyed at normal program end, which also releases a lock still
    // held.
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

// Both are made by the first loadTranslators() call and are children of the application object, so
// they must not be used after it is gone.
QTranslator* g_programTranslator = nullptr;
QTranslator* g_libraryTranslator = nullptr;

// With `strip`, "*.png;*.jpg" becomes "png;jpg"; the separators stay.
QString stripFilter(const QString& filter, bool strip)
{
    QString out = filter;
    if (strip)
        out.remove(QStringLiteral("*."));
    return out;
}

// "1.2" gives "1.2.0.0"; each part as its decimal value.
QString fourPartVersion(const QString& text)
{
    QStringList parts = text.split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    for (QString& p : parts)
        p = QString::number(p.toUInt());
    return parts.mid(0, 4).join(QLatin1Char('.'));
}

// The version note the build writes into each program and library (see
// cmake/VersionNote.cmake): an ELF section ".note.lumaris.version" holding a note of the
// owner "Lumaris" whose text is the version. Every offset and count the file states is
// checked against the file's size and a small limit before it is used.
constexpr char kNoteSection[] = ".note.lumaris.version";
// Compared with sizeof, so its closing zero counts: 8 bytes, as ELF note owners are stored with
// their terminator.
constexpr char kNoteOwner[] = "Lumaris";
// With entries of at most 64 bytes this keeps the section table read into memory to 256 KiB.
constexpr quint64 kMaxSections = 4096;
constexpr quint64 kMaxNameTable = 1 << 20;
constexpr quint64 kMaxNoteSection = 4096;

// Reads numbers of either byte order out of a buffer. It holds only a reference, so the byte array
// must outlive it.
struct ElfFields
{
    const QByteArray& bytes;
    bool little;
    // A field that would run past the end reads as 0; callers rely on this and reject the zero or
    // find no match.
    quint64 at(quint64 offset, int width) const
    {
        if (offset + static_cast<quint64>(width) > static_cast<quint64>(bytes.size()))
            return 0;
        quint64 v = 0;
        for (int i = 0; i < width; ++i) {
            // Takes the bytes from the least significant up: the pair 34 12 (hex) gives 0x1234 in
            // a little-endian file, and 12 34 gives the same in a big-endian one.
            const quint64 b = static_cast<uchar>(bytes[static_cast<int>(offset) + (little ? i : width - 1 - i)]);
            v |= b << (8 * i);
        }
        return v;
    }
};

// Gives exactly `size` bytes or an empty array, so callers never work on a partly read block.
QByteArray readAt(QFile& file, quint64 offset, quint64 size)
{
    const quint64 fileSize = static_cast<quint64>(file.size());
    // Compares with what is left after `offset` instead of adding the two, since a sum of large
    // stated values could wrap round and pass.
    if (offset > fileSize || size > fileSize - offset || !file.seek(static_cast<qint64>(offset)))
        return QByteArray();
    const QByteArray data = file.read(static_cast<qint64>(size));
    return static_cast<quint64>(data.size()) == size ? data : QByteArray();
}

// Walks the notes, each a 12-byte head (owner size, text size, type) followed by owner and text,
// both padded to 4 bytes. The first note of our owner decides, even when its text is no version.
QString versionInNotes(const QByteArray& notes, bool little)
{
    const ElfFields f{notes, little};
    const quint64 size = static_cast<quint64>(notes.size());
    // Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
    auto aligned = [](quint64 n) { return (n + 3) & ~quint64(3); };
    // Each note takes at least its 12-byte head, so the walk ends within the section.
    for (quint64 pos = 0; pos + 12 <= size;) {
        const quint64 nameSize = f.at(pos, 4), descSize = f.at(pos + 4, 4);
        // At pos 0 an owner of 8 bytes and a text of 6 give name 12, desc 20 and next 28. The
        // sizes are 32-bit values held in 64 bits, so these sums can't overflow.
        const quint64 name = pos + 12, desc = name + aligned(nameSize), next = desc + aligned(descSize);
        if (nameSize > size || descSize > size || next > size)
            return QString();
        if (nameSize == sizeof(kNoteOwner) && notes.mid(static_cast<int>(name), sizeof(kNoteOwner)) ==
                                                  QByteArray(kNoteOwner, sizeof(kNoteOwner))) {
            const QByteArray text = notes.mid(static_cast<int>(desc), static_cast<int>(descSize));
            const QString version = QString::fromLatin1(text.left(text.indexOf('\0')));
            static const QRegularExpression dotted(QStringLiteral("^[0-9]{1,5}(\\.[0-9]{1,5}){0,3}$"));
            return dotted.match(version).hasMatch() ? fourPartVersion(version) : QString();
        }
        pos = next;
    }
    return QString();
}

// Expects the file open and at its start. An empty text means no ELF file, a table outside the
// limits, or no usable version note.
QString versionNoteOf(QFile& file)
{
    // 64 bytes is the head of a 64-bit ELF file, 52 that of a 32-bit one. Byte 4 tells the two
    // apart (1 is 32-bit, 2 is 64-bit), byte 5 the byte order (1 is little-endian, 2 big-endian).
    const QByteArray head = file.read(64);
    if (head.size() < 52 || !head.startsWith("\x7f" "ELF") || (head[4] != 1 && head[4] != 2) ||
        (head[5] != 1 && head[5] != 2))
        return QString();
    const bool wide = head[4] == 2;
    const ElfFields h{head, head[5] == 1};
    const quint64 tableOffset = wide ? h.at(0x28, 8) : h.at(0x20, 4);
    const quint64 entrySize = h.at(wide ? 0x3A : 0x2E, 2);
    const quint64 count = h.at(wide ? 0x3C : 0x30, 2);
    const quint64 namesIndex = h.at(wide ? 0x3E : 0x32, 2);
    // The entry size must be exactly that of the file's class, because the field offsets below
    // depend on it. A 64-bit head cut to 56 bytes reads as size 0 and ends here too.
    if (entrySize != (wide ? 64u : 40u) || count == 0 || count > kMaxSections || namesIndex >= count)
        return QString();
    const QByteArray table = readAt(file, tableOffset, count * entrySize);
    if (table.isEmpty())
        return QString();
    const ElfFields t{table, h.little};
    // Offset and size lie at different places and widths in 32-bit and 64-bit entries; these two
    // hide that from the code below.
    auto offsetOf = [&](quint64 i) { return wide ? t.at(i * entrySize + 0x18, 8) : t.at(i * entrySize + 0x10, 4); };
    auto sizeOf = [&](quint64 i) { return wide ? t.at(i * entrySize + 0x20, 8) : t.at(i * entrySize + 0x14, 4); };
    const quint64 namesSize = sizeOf(namesIndex);
    if (namesSize == 0 || namesSize > kMaxNameTable)
        return QString();
    // The section names sit in a section of their own, so it has to be loaded before a section can
    // be found by name.
    const QByteArray names = readAt(file, offsetOf(namesIndex), namesSize);
    for (quint64 i = 0; i < count && !names.isEmpty(); ++i) {
        const quint64 nameAt = t.at(i * entrySize, 4);
        // The closing zero is compared as well, so a longer name that merely begins the same does
        // not match. The bounds test comes first to keep the comparison within the table.
        if (nameAt + sizeof(kNoteSection) > namesSize ||
            names.mid(static_cast<int>(nameAt), sizeof(kNoteSection)) != QByteArray(kNoteSection, sizeof(kNoteSection)))
            continue;
        const quint64 size = sizeOf(i);
        if (size > kMaxNoteSection)
            return QString();
        // The first section of this name settles the answer; later ones are not looked at.
        return versionInNotes(readAt(file, offsetOf(i), size), h.little);
    }
    return QString();
}

}  // namespace

void createNamedMutex(const QString& name)
{
    // The name becomes part of a file name, so "My App" locks "My_App.instance.lock" in the
    // temporary folder.
    const QString legal = makeLegalFileName(name).replace(QLatin1Char(' '), QLatin1Char('_'));
    auto lock = std::make_unique<QLockFile>(QDir::tempPath() + QLatin1Char('/') + legal + QLatin1String(".instance.lock"));
    // Zero turns off expiry by age. The lock is held as long as the program runs, and with a time
    // limit another process could take it for a leftover.
    lock->setStaleLockTime(0);
    lock->tryLock(0);   // never waited on: the single-instance layer decides about second starts
    instanceLock() = std::move(lock);
}

void closeNamedMutex(const QString& /*name*/)
{
    // Destroying the lock object unlocks it and removes its file. Only one lock is kept, so the
    // name is not needed; without a lock this does nothing.
    instanceLock().reset();
}

QMap<QString, QString> systemProxySettings()
{
    QMap<QString, QString> map;
    // These three keys are present in every answer; the values set here mean "no proxy" and stay
    // when the loop finds none.
    map.insert(QStringLiteral("HostName"), QStringLiteral("0"));
    map.insert(QStringLiteral("Port"), QString());
    map.insert(QStringLiteral("ProxyEnable"), QStringLiteral("0"));
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(QStringLiteral("http://example.com/"))));
    for (const QNetworkProxy& proxy : proxies) {
        // The first HTTP proxy with a host name wins; entries of other types, such as "no proxy"
        // or SOCKS, are passed over. Port 0 is given as an empty text.
        if (proxy.type() == QNetworkProxy::HttpProxy && !proxy.hostName().isEmpty()) {
            map[QStringLiteral("HostName")] = proxy.hostName();
            map[QStringLiteral("Port")] = proxy.port() ? QString::number(proxy.port()) : QString();
            map[QStringLiteral("ProxyEnable")] = QStringLiteral("1");
            break;
        }
    }
    return map;
}

QString buildVersion()
{
    return fourPartVersion(QString::fromLatin1(LUMARIS_VERSION));
}

// Accepts one to four groups of digits and nothing around them: "1.2" is true, "1.", "v1" and
// "1.2.3.4.5" are false. Nine digits still fit an unsigned 32-bit number.
bool isDottedVersion(const QString& text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}(\\.[0-9]{1,9}){0,3}")));
    return pattern.match(text).hasMatch();
}

// Reads the note from the file's bytes without loading or running it. A folder, an unreadable file
// and a file without the note give the same empty text.
QString fileVersion(const QString& path)
{
    const QFileInfo info(toNativePath(path));
    if (!info.isFile())
        return QString();
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return versionNoteOf(file);
}

QString firstInstalledFont(const QStringList& candidates)
{
    const QStringList families = QFontDatabase().families();
    for (const QString& family : families)
        for (const QString& wanted : candidates)
            if (family.compare(wanted, Qt::CaseInsensitive) == 0)
                return family;
    // With no candidate installed, the family Qt itself falls back to for the application font.
    return QGuiApplication::font().defaultFamily();
}

void applyUiFont(const QString& styleSheetTemplate, const QString& language)
{
    QStringList candidates;
    // The Windows families first, then the ones Linux installs (fonts-noto-cjk): without a
    // CJK family Chinese and Japanese texts show as empty boxes.
    if (language == QLatin1String("jp"))
        candidates << QStringLiteral("Meiryo UI") << QStringLiteral("Yu Gothic UI")
                   << QStringLiteral("Noto Sans CJK JP");
    else if (language == QLatin1String("zh"))
        candidates << QString::fromUtf8("微软雅黑") << QStringLiteral("Noto Sans CJK SC");
    else
        candidates << QStringLiteral("Segoe UI") << QStringLiteral("Noto Sans") << QStringLiteral("DejaVu Sans");
    const QString family = firstInstalledFont(candidates);
    // Starts from the present font, so its size and weight survive and only the family changes.
    QFont font = QGuiApplication::font();
    font.setFamily(family);
    QGuiApplication::setFont(font);
    // Style sheets exist only with a widget application; under a plain QGuiApplication the cast
    // gives null and the font alone is set. The family fills the template's place marker, such as
    // %1.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(styleSheetTemplate.arg(family));
}

bool loadTranslators(const QString& language, const QString& folder, const QString& prefix)
{
    // Prefix "app" and language "de" give "app_de.qm"; an empty prefix gives "de.qm". The
    // library's own file would be "qt_de.qm".
    const QString programFile =
        (prefix.isEmpty() ? QString() : prefix + QLatin1Char('_')) + language + QLatin1String(".qm");
    const QString libraryFile = QLatin1String("qt_") + language + QLatin1String(".qm");
    // Made once and reused: loading another language replaces the contents, so no translator of
    // the former language stays behind.
    if (!g_programTranslator) {
        g_programTranslator = new QTranslator(QCoreApplication::instance());
        g_libraryTranslator = new QTranslator(QCoreApplication::instance());
    }
    const bool program = g_programTranslator->load(programFile, folder);
    if (program)
        QCoreApplication::installTranslator(g_programTranslator);
    const bool library = g_libraryTranslator->load(libraryFile, folder);
    if (library)
        QCoreApplication::installTranslator(g_libraryTranslator);
    // True only when both files loaded. On false, one of them may still have loaded and be in use.
    return program && library;
}

// Keeps the order and spelling of `codes`. A code outside the table still gets its entry, with an
// empty name, so the result is as long as the input.
QList<QPair<QString, QString>> languageMenuEntries(const QStringList& codes)
{
    static const struct { const char* code; const char* name; } kNames[] = {
        {"en", "English"},  {"de", "Deutsch"},  {"zh", "简体中文"}, {"jp", "日本語"},
        {"ru", "русский"},  {"hu", "Magyar"},   {"hy", "հայերեն"},  {"es", "español"},
        {"fr", "Français"}, {"ptBR", "Português (Brasil)"},         {"nl", "Dutch"},
        {"tw", "繁体中文"}, {"da", "Dansk"},    {"it", "Italiano"}, {"ar", "العربية"},
    };
    QList<QPair<QString, QString>> entries;
    for (const QString& code : codes) {
        QString name;
        for (const auto& n : kNames)
            if (code.compare(QLatin1String(n.code), Qt::CaseInsensitive) == 0) {
                name = QString::fromUtf8(n.name);
                break;
            }
        entries.append(qMakePair(name, code));
    }
    return entries;
}

// Only the language counts, not the region: Portuguese of Portugal also gives "ptBR". The codes
// are the program's own, such as "jp" where ISO has "ja".
QString languageCodeFor(QLocale::Language language)
{
    switch (language) {
    case QLocale::Chinese: return QStringLiteral("zh");
    case QLocale::Japanese: return QStringLiteral("jp");
    case QLocale::German: return QStringLiteral("de");
    case QLocale::Russian: return QStringLiteral("ru");
    case QLocale::Hungarian: return QStringLiteral("hu");
    case QLocale::Armenian: return QStringLiteral("hy");
    case QLocale::Spanish: return QStringLiteral("es");
    case QLocale::French: return QStringLiteral("fr");
    case QLocale::Portuguese: return QStringLiteral("ptBR");
    case QLocale::Dutch: return QStringLiteral("nl");
    case QLocale::Arabic: return QStringLiteral("ar");
    default: return QStringLiteral("en");
    }
}

QString localeLanguageCode()
{
    return languageCodeFor(QLocale::system().language());
}

QString imageFileFilter(bool strip)
{
    return stripFilter(QStringLiteral("*.png;*.jpg;*.jpeg;*.bmp;*.heic"), strip);
}

QString moreImageFileFilter(bool strip)
{
    return stripFilter(QStringLiteral("*.tiff;*.tif;*.gif"), strip);
}

QString extraImageFileFilter(bool strip)
{
    return stripFilter(QStringLiteral("*.jfif;*.ico;*.emf;*.wmf"), strip);
}

QString allImageFileFilter(bool strip)
{
    return imageFileFilter(strip) + QLatin1Char(';') + moreImageFileFilter(strip) + QLatin1Char(';') +
           extraImageFileFilter(strip);
}

bool isValidEmail(const QString& address)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([^\\.]+.*[^\\.]+@[^\\.]+.*\\.[^\\.]{2,5}$)")));
    return pattern.match(address).hasMatch();
}

bool isDigitsOnly(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        // Characters outside Latin-1 turn into 0 here and are refused, so digits of other scripts
        // don't count; neither do signs or spaces.
        const char l = c.toLatin1();
        if (l < '0' || l > '9')
            return false;
    }
    return true;
}

QStringList elevatedArguments(const QStringList& arguments)
{
    return arguments + QStringList{QStringLiteral("/adminoption"), QStringLiteral("1")};
}

// Also true when the folder does not exist, since access() fails for that as well.
bool needsElevation(const QString& folder)
{
    // The kernel's own answer: it also knows read-only mounts and immutable folders.
    return ::access(QFile::encodeName(folder).constData(), W_OK) != 0;
}

namespace {

// Empty means that no other program was set and the system's pkexec is used.
QString& elevationOverride()
{
    static QString program;
    return program;
}

}  // namespace

QString elevationProgram()
{
    // The session's PATH is the user's to set: the administrator's prompt must be the system's.
    const QString& override = elevationOverride();
    return override.isEmpty() ? QStringLiteral("/usr/bin/pkexec") : override;
}

// An empty text brings back the default.
void setElevationProgram(const QString& program)
{
    elevationOverride() = program;
}

// Three outcomes: the program itself when the folder is writable, pkexec with the program as its
// first argument when not, and an empty program when pkexec can't be run. The added arguments are
// present in all three.
ElevatedStart elevatedStart(const QString& program, const QStringList& arguments, const QString& folder)
{
    const QStringList args = elevatedArguments(arguments);
    // Resolved against the current folder, not searched on the PATH: "tool" started in /opt
    // becomes "/opt/tool". The result no longer depends on the working folder of the process that
    // runs it.
    const QString absolute = QFileInfo(program).absoluteFilePath();
    const QString changed = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    if (!needsElevation(changed))
        return {absolute, args};
    const QString pkexec = elevationProgram();
    if (!QFileInfo(pkexec).isExecutable())
        return {QString(), args};
    return {pkexec, QStringList{absolute} + args};
}

bool runElevated(const QString& program, const QStringList& arguments, const QString& folder)
{
    const ElevatedStart start = elevatedStart(program, arguments, folder);
    // True says that the process was started, not that the user agreed to the prompt or that the
    // program succeeded.
    return !start.program.isEmpty() && QProcess::startDetached(start.program, start.arguments);
}

bool showInExplorer(const QString& path)
{
    const QFileInfo info(toNativePath(path));
    if (!info.exists())
        return false;
    // For a file the folder around it is opened; the file itself is not.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // False when no program took the folder.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// Scales to the largest size of the same proportions within `box`, also upwards: 4000x3000 in
// 800x800 gives 800x600, and 100x50 in 400x400 gives 400x200. An empty picture or box gives `box`
// back.
QSize fitInside(const QSize& picture, const QSize& box)
{
    if (picture.width() <= 0 || picture.height() <= 0 || box.width() <= 0 || box.height() <= 0)
        return box;
    const double f = qMin(double(box.width()) / picture.width(), double(box.height()) / picture.height());
    // Rounds to the nearest pixel but never to 0: 10000x10 in 100x100 would be 100x0 and becomes
    // 100x1. The upper bound keeps rounding from leaving the box.
    return QSize(qBound(1, int(picture.width() * f + 0.5), box.width()),
                 qBound(1, int(picture.height() * f + 0.5), box.height()));
}

bool openHidden(const QString& path)
{
    const QString native = toNativePath(path);
    if (!QFileInfo(native).isFile())
        return false;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(native).absoluteFilePath()));
    // Tells that the file was there; whether a program took it is not passed on, unlike in
    // showInExplorer().
    return true;
}

QString askDirectory(QWidget* parent, const QString& caption, const QString& startFolder,
                     QFileDialog::Options options)
{
    const QStringList chosen = runFileDialog(parent, caption, startFolder, QString(), nullptr,
                                             options | QFileDialog::ShowDirsOnly, QFileDialog::Directory);
    // value(0) gives an empty text when the list is empty, where first() must not be called. The
    // single-file dialogs below do the same.
    return chosen.value(0);
}

QString askOpenFile(QWidget* parent, const QString& caption, const QString& startFolder, const QString& filter,
                    QString* selectedFilter, QFileDialog::Options options)
{
    return runFileDialog(parent, caption, startFolder, filter, selectedFilter, options, QFileDialog::ExistingFile)
        .value(0);
}

QStringList askOpenFiles(QWidget* parent, const QString& caption, const QString& startFolder, const QString& filter,
                         QString* selectedFilter, QFileDialog::Options options)
{
    return runFileDialog(parent, caption, startFolder, filter, selectedFilter, options, QFileDialog::ExistingFiles);
}

QString askSaveFile(QWidget* parent, const QString& caption, const QString& startFolder, const QString& filter,
                    QString* selectedFilter, QFileDialog::Options options)
{
    return runFileDialog(parent, caption, startFolder, filter, selectedFilter, options, QFileDialog::AnyFile, true)
        .value(0);
}

bool is64BitSystem()
{
    return QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64");
}

QImage loadImageAnyFormat(const QString& path)
{
    QImageReader detect(path);
    // The bytes decide, not the suffix, so a PNG saved as "photo.jpg" still loads.
    detect.setDecideFormatFromContent(true);
    QImage image = detect.read();
    if (!image.isNull())
        return image;
    // Second attempt with the formats named outright. A fresh reader for each begins at the file's
    // start again; a format without an installed plugin just fails and the next is tried.
    static const char* const kFormats[] = {"png", "jpg", "jpeg", "bmp", "heic", "tiff", "tif", "gif"};
    for (const char* format : kFormats) {
        QImageReader reader(path, format);
        image = reader.read();
        if (!image.isNull())
            return image;
    }
    return QImage();
}

// Expects "hours:minutes:seconds", with milliseconds after a dot if wanted: "01:02:03.500" gives
// 3600000 + 120000 + 3000 + 500 = 3723500. A part that can't be read as a number counts as 0.
quint64 timeTextToMsecs(const QString& text)
{
    const int firstColon = text.indexOf(QLatin1Char(':'));
    const int lastColon = text.lastIndexOf(QLatin1Char(':'));
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    const quint64 hours = firstColon < 0 ? 0 : text.left(firstColon).toULongLong();
    const quint64 minutes = firstColon < 0 ? 0 : text.mid(firstColon + 1, 2).toULongLong();
    const quint64 seconds = lastColon < 0 ? 0 : text.mid(lastColon + 1, 2).toULongLong();
    const quint64 millis = dot < 0 ? 0 : text.mid(dot + 1).toULongLong();
    return hours * 3600000ULL + minutes * 60000ULL + seconds * 1000ULL + millis;
}

namespace {
// Hours have no upper limit here; minutes and seconds stay below 60 and milliseconds below 1000
// for input that isn't negative.
struct TimeParts { qint64 h, m, s, z; };

TimeParts splitMsecs(qint64 ms, bool withMsecs)
{
    TimeParts t{ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000};
    if (!withMsecs) {
        // Without milliseconds the time is rounded, up only from 501, and the carry runs on:
        // 3599501 is 0:59:59 and 501 ms, so it becomes 1:00:00. 3599500 stays 0:59:59.
        if (t.z > 500 && ++t.s == 60) {
            t.s = 0;
            if (++t.m == 60) {
                t.m = 0;
                ++t.h;
            }
        }
        t.z = 0;
    }
    return t;
}
}  // namespace

// Two digits are the least, not the most, for hours: 360000000 gives "100:00:00" without
// milliseconds.
QString msecsToTimeText(qint32 msecs, bool withMsecs)
{
    const TimeParts t = splitMsecs(msecs, withMsecs);
    if (withMsecs)
        return QString::asprintf("%02lld:%02lld:%02lld.%03lld", static_cast<long long>(t.h),
                                 static_cast<long long>(t.m), static_cast<long long>(t.s),
                                 static_cast<long long>(t.z));
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(t.h), static_cast<long long>(t.m),
                             static_cast<long long>(t.s));
}

// QTime holds hours 0 to 23 only, so a value that reaches 24 hours, also by rounding up, gives an
// invalid time.
QTime msecsToTime(quint32 msecs, bool withMsecs)
{
    const TimeParts t = splitMsecs(msecs, withMsecs);
    return QTime(static_cast<int>(t.h), static_cast<int>(t.m), static_cast<int>(t.s), static_cast<int>(t.z));
}

// Needs a valid time; the largest, 23:59:59.999, gives 86399999 and fits well into 32 bits.
qint32 timeToMsecs(const QTime& time)
{
    return time.hour() * 3600000 + time.minute() * 60000 + time.second() * 1000 + time.msec();
}

QString elideForWidget(QWidget* widget, const QString& text, int width)
{
    if (!widget)
        return text;
    const QFontMetrics metrics(widget->font());
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // Set only when the text is cut, so the full wording can still be read; a text that fits
    // leaves an earlier tool tip as it is.
    widget->setToolTip(text);
    return metrics.elidedText(text, Qt::ElideRight, width);
}

// Replaces the label's text by the cut one. After a change of width, set the full text again
// before calling this, as it works from what the label shows now. The same holds for
// elideButtonText().
void elideLabelText(QLabel* label)
{
    if (label)
        label->setText(elideForWidget(label, label->text(), label->width()));
}

void elideButtonText(QAbstractButton* button)
{
    if (button)
        button->setText(elideForWidget(button, button->text(), button->width()));
}

// The text goes in as it stands, so tags within it act as markup.
QString wrapInHtml(const QString& text)
{
    return QLatin1String("<html>\n") + text + QLatin1String("\n</html>");
}

double absoluteValue(double value)
{
    return value < 0 ? -value : value;
}

// Reverses the four bytes: 0x12345678 becomes 0x78563412. Applied twice it gives the first value
// back.
quint32 swapByteOrder32(quint32 value)
{
    return ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
}
