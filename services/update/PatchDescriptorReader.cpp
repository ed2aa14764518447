/*
 * Turns descriptor XML into the list of files to patch. readDescriptorData finds the common patch
 * block and the block for this brand, product and version, and entriesOf merges the two into one
 * entry list. That list must pass checkRelease and then the address test as a whole; only
 * afterwards does evaluateEntry compare each entry with the file on disk and append those that
 * need the patch. A refusal of the whole descriptor is kept in refusal_ and logged, while a
 * descriptor that does not parse or does not apply ends without one.
 */
#include "services/update/PatchDescriptorReader.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "common/SystemUtils.h"
#include "common/TextLog.h"
#include "services/update/Md5Digest.h"

namespace {

// Used for tag names and for the values of attributes such as product, version, switch and
// private. Attribute names, and the paths compared in findCommonEntry, must match exactly.
bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The fallback stands in only for an absent attribute; one that is present but empty comes back
// empty.
QString attr(const QDomElement& e, const char* name, const QString& fallback = QString())
{
    return e.hasAttribute(QLatin1String(name)) ? e.attribute(QLatin1String(name)) : fallback;
}

QDomElement firstChildNamed(const QDomNode& parent, const char* name)
{
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isElement() && sameText(n.nodeName(), QLatin1String(name)))
            return n.toElement();
    return QDomElement();
}

}  // namespace

PatchDescriptorReader::PatchDescriptorReader(const PatchRuleContext& context, const QStringList& patchHosts)
    : context_(context), patchHosts_(patchHosts)
{
    if (!context_.logPath.isEmpty())
        log_ = std::make_unique<CTextLog>(context_.logPath);
}

// Defined here, where CTextLog is a complete type: the unique_ptr in the header sees only a
// forward declaration and could not delete it there.
PatchDescriptorReader::~PatchDescriptorReader() = default;

void PatchDescriptorReader::writeLog(const QString& text)
{
    if (log_)
        log_->write(CTextLog::Info, text, true);
}

QString PatchDescriptorReader::expandAppPath(const QString& text) const
{
    QString dir = context_.programDir;
    QString path = text;
    // A folder that already ends in a slash takes the place of the slash after the token too:
    // "/opt/app/" and "%APPPATH%/a.dat" give "/opt/app/a.dat", without a doubled slash.
    if (dir.endsWith(QDir::separator()) || dir.endsWith(QLatin1Char('/')))
        path.replace(QLatin1String("%APPPATH%/"), dir);
    else
        path.replace(QLatin1String("%APPPATH%"), dir);
    path = QDir::toNativeSeparators(path);
    // Entries may only name files inside the program folder.
    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(dir));
    // Cleaning resolves ".." before the comparison, so "/opt/app/../x" becomes "/opt/x" and is
    // refused. The slash added to the root in the test keeps "/opt/app2/x" from passing as a path
    // below "/opt/app".
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (root.isEmpty() || !QDir::isAbsolutePath(clean) || !clean.startsWith(root + QLatin1Char('/')))
        return QString();
    return QDir::toNativeSeparators(clean);
}

int PatchDescriptorReader::compareDottedVersions(const QString& installed, const QString& required)
{
    const QStringList a = installed.split(QLatin1Char('.'));
    const QStringList b = required.split(QLatin1Char('.'));
    for (int i = 0; i < a.size() && i < b.size(); ++i) {
        const int x = a.at(i).toInt(), y = b.at(i).toInt();
        if (x != y)
            return x < y ? 0 : 2;
    }
    return 1;
}

// A file that cannot be opened gives an empty string, while an empty file gives the digest of no
// bytes. readLine keeps the line feeds, so the pieces add up to the exact file content.
QString PatchDescriptorReader::fileMd5(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    Md5Digest md5;
    while (!f.atEnd())
        md5.update(f.readLine());
    return md5.toString();
}

int PatchDescriptorReader::checkFileRule(const QString& type, const QString& value, const QString& path) const
{
    if (sameText(type, QLatin1String("Version"))) {
        // The version the installed copy carries in its note; a file without one is taken.
        const QString installed = fileVersion(path);
        return installed.isEmpty() ? 0 : compareDottedVersions(installed, value);
    }
    // An unreadable file has an empty digest, which differs from any value an entry carries, so it
    // is listed for the patch.
    if (sameText(type, QLatin1String("MD5")))
        return fileMd5(path) != value ? 0 : 1;
    return 2;
}

void PatchDescriptorReader::findCommonPatch(const QDomNodeList& children)
{
    for (int i = 0; i < children.size(); ++i) {
        const QDomElement e = children.at(i).toElement();
        if (!e.isNull() && sameText(e.tagName(), QLatin1String("Patch")) &&
            sameText(attr(e, "product"), QLatin1String("common"))) {
            commonPatch_ = e;
            return;
        }
    }
}

// The version is matched as text, so a block applies to exactly the running version. The first
// match decides: if its switch is anything but "on" the result is null, even if a later block
// would match too.
QDomElement PatchDescriptorReader::findProductPatch(const QDomNodeList& children) const
{
    for (int i = 0; i < children.size(); ++i) {
        const QDomElement brand = children.at(i).toElement();
        if (brand.isNull() || !sameText(brand.tagName(), context_.brand))
            continue;
        for (QDomNode n = brand.firstChild(); !n.isNull(); n = n.nextSibling()) {
            const QDomElement p = n.toElement();
            if (p.isNull() || !sameText(p.tagName(), QLatin1String("Patch")))
                continue;
            if (sameText(attr(p, "product"), context_.appId) && sameText(attr(p, "version"), context_.version))
                return sameText(attr(p, "switch", QStringLiteral("on")), QLatin1String("on")) ? p : QDomElement();
        }
    }
    return QDomElement();
}

// Entries are paired by the path text as written in the descriptor, before %APPPATH% is expanded.
QDomElement PatchDescriptorReader::findCommonEntry(const QDomElement& own) const
{
    if (commonPatch_.isNull())
        return QDomElement();
    const QString path = attr(own, "path");
    for (QDomNode n = commonPatch_.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isElement() && attr(n.toElement(), "path") == path)
            return n.toElement();
    return QDomElement();
}

void PatchDescriptorReader::evaluateEntry(PatchFileList& patches, const QDomElement& node)
{
    if (node.isNull())
        return;
    PatchFileEntry entry;
    // A version rule wins over an MD5 rule when an entry carries both; an entry with neither is
    // skipped without a log line.
    entry.value = attr(node, "version");
    entry.type = QStringLiteral("Version");
    if (entry.value.isEmpty()) {
        entry.value = attr(node, "MD5");
        entry.type = QStringLiteral("MD5");
    }
    if (entry.value.isEmpty())
        return;
    entry.path = expandAppPath(attr(node, "path"));
    entry.url = attr(node, "url");
    // A path outside the folder drops just this entry, unlike a bad address, which refuses the
    // whole descriptor.
    if (entry.path.isEmpty()) {
        writeLog(QStringLiteral("\"%1\" lies outside the program folder, refused.").arg(attr(node, "path")));
        return;
    }
    // A missing file is listed without testing its rule, since there is nothing to compare.
    if (!QFileInfo::exists(entry.path)) {
        patches.append(entry);
        writeLog(QStringLiteral("\"%1\" not found, add to update list.").arg(entry.path));
    } else if (checkFileRule(entry.type, entry.value, entry.path) == 0) {
        patches.append(entry);
        writeLog(QStringLiteral("\"%1\" conform to the update rules, add to update list.").arg(entry.path));
    }
}

void PatchDescriptorReader::readDescriptor(PatchFileList& patches, const QString& descriptorPath)
{
    QFile file(descriptorPath);
    if (file.open(QIODevice::ReadOnly))
        readDescriptorData(patches, file.readAll());
}

void PatchDescriptorReader::readDescriptorData(PatchFileList& patches, const QByteArray& xml)
{
    refusal_.clear();
    QDomDocument doc;
    if (!doc.setContent(xml, true))
        return;
    const QDomElement root = doc.documentElement();
    // At the root only "off" disables the descriptor, so an empty switch leaves it active; on a
    // product block, everything but "on" disables.
    if (root.isNull() || !sameText(root.tagName(), QLatin1String("update")) ||
        sameText(attr(root, "switch", QStringLiteral("on")), QLatin1String("off")))
        return;
    // Without a "windows" element this is a null element with no children, so no product is found
    // and reading ends below.
    const QDomElement windows = firstChildNamed(root, "windows");
    const QDomNodeList children = windows.childNodes();
    // Has to run before entriesOf, which draws on commonPatch_.
    findCommonPatch(children);
    const QDomElement product = findProductPatch(children);
    if (product.isNull())
        return;
    const QList<QDomElement> entries = entriesOf(product);
    if (!checkRelease(attr(root, "release"), entries))
        return;
    // The launcher fetches what the addresses name and installs it elevated: one address
    // that is not ours makes the whole descriptor suspect, so nothing of it is used.
    for (const QDomElement& e : entries) {
        // Entries whose files are already current are tested as well, and an entry without a url
        // fails the test.
        const QString url = attr(e, "url");
        if (!isAllowedPatchUrl(url, patchHosts_)) {
            refusal_ = QStringLiteral("The patch address \"%1\" is not https on the update host, the descriptor is refused.")
                           .arg(QUrl(url).toDisplayString(QUrl::RemoveUserInfo));
            // The address is logged without user name and password, so that credentials in it do
            // not reach the log.
            writeLog(refusal_);
            return;
        }
    }
    // A separate loop, so that `patches` stays untouched until every address has passed.
    for (const QDomElement& e : entries)
        evaluateEntry(patches, e);
}

bool PatchDescriptorReader::checkRelease(const QString& release, const QList<QDomElement>& entries)
{
    if (release.isEmpty()) {
        if (!context_.requireRelease)
            return true;
        refusal_ = QStringLiteral("The update descriptor names no release, it is refused.");
        writeLog(refusal_);
        return false;
    }
    // An older descriptor the maker once signed, served again, would bring older files back,
    // also files that carry no version of their own (data, models, translations): the
    // release the last install reached counts as installed.
    QString installed = context_.version;
    const QString recorded = installedRelease(context_.programDir);
    if (!recorded.isEmpty() && compareDottedVersions(recorded, installed) == 2)
        installed = recorded;
    for (const QDomElement& e : entries) {
        const QString path = expandAppPath(attr(e, "path"));
        // Entries outside the program folder and files without a version do not raise the
        // installed version.
        const QString version = path.isEmpty() ? QString() : fileVersion(path);
        if (!version.isEmpty() && compareDottedVersions(version, installed) == 2)
            installed = version;
    }
    // "1.0" is release 1.0.0.0: older than an installed 1.0.0.1.
    QStringList parts = release.split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    if (installed.isEmpty() || compareDottedVersions(parts.join(QLatin1Char('.')), installed) != 0)
        return true;
    refusal_ = QStringLiteral("The update descriptor brings release %1, older than the installed %2, it is refused.")
                   .arg(release, installed);
    writeLog(refusal_);
    return false;
}

QString PatchDescriptorReader::installedReleasePath(const QString& programDir)
{
    return QDir::toNativeSeparators(QDir(programDir).filePath(QStringLiteral("installed_release")));
}

QString PatchDescriptorReader::installedRelease(const QString& programDir)
{
    QFile file(installedReleasePath(programDir));
    if (programDir.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    // At most 64 bytes are read, however large the file is, and trimming allows a closing line
    // feed. Text that is no dotted version counts as no record.
    const QString text = QString::fromLatin1(file.read(64)).trimmed();
    return isDottedVersion(text) ? text : QString();
}

// A product block that is private, the default, supplies its own entries; one of them marked
// otherwise is replaced by the common entry with the same path, or dropped if there is none. A
// block that is not private takes every common entry and ignores its own children.
QList<QDomElement> PatchDescriptorReader::entriesOf(const QDomElement& product) const
{
    QList<QDomElement> entries;
    if (sameText(attr(product, "private", QStringLiteral("true")), QLatin1String("true"))) {
        for (QDomNode n = product.firstChild(); !n.isNull(); n = n.nextSibling()) {
            if (!n.isElement())
                continue;
            QDomElement entry = n.toElement();
            if (!sameText(attr(entry, "private", QStringLiteral("true")), QLatin1String("true")))
                entry = findCommonEntry(entry);
            if (!entry.isNull())
                entries << entry;
        }
    } else if (!commonPatch_.isNull()) {
        for (QDomNode n = commonPatch_.firstChild(); !n.isNull(); n = n.nextSibling())
            if (n.isElement())
                entries << n.toElement();
    }
    return entries;
}

bool PatchDescriptorReader::isAllowedPatchUrl(const QString& url, const QStringList& patchHosts)
{
    const QUrl u(url, QUrl::StrictMode);
    // No user or password either: the address goes into the job file as it is.
    if (!u.isValid() || u.scheme() != QLatin1String("https") || u.host().isEmpty() || !u.userInfo().isEmpty())
        return false;
    for (const QString& h : patchHosts) {
        const QUrl allowed(QLatin1String("https://") + h, QUrl::StrictMode);
        // Hosts must be equal, so a subdomain of an allowed host does not pass. A port left out
        // counts as 443 on both sides: "name" admits addresses with ":443" or no port, and
        // "name:8443" admits port 8443 alone.
        if (allowed.isValid() && !allowed.host().isEmpty() && allowed.host() == u.host() &&
            allowed.port(443) == u.port(443))
            return true;
    }
    return false;
}
