/*
 * Builds the XML job in memory and reads one back. The writer gathers elements in the order of the
 * add calls and touches the disk only in save(), which the destructor calls if nobody has. The
 * reader parses its file once, in the constructor, and its getters search the root's direct
 * children, so a file that could not be opened or parsed reads as one without entries.
 */
#include "services/update/PatchJob.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

PatchJobWriter::PatchJobWriter(const QString& path) : path_(path)
{
    root_ = doc_.createElement(QStringLiteral("update"));
    doc_.appendChild(root_);
}

PatchJobWriter::~PatchJobWriter()
{
    // The destructor drops save()'s result, so a caller that must know whether the file was
    // written calls save() itself.
    if (!saved_)
        save();
}

void PatchJobWriter::addValue(const QString& name, const QString& value)
{
    QDomElement e = doc_.createElement(name);
    e.setAttribute(QStringLiteral("value"), value);
    root_.appendChild(e);
}

void PatchJobWriter::addProxy(const QNetworkProxy& proxy)
{
    QDomElement e = doc_.createElement(QStringLiteral("Proxy"));
    e.setAttribute(QStringLiteral("hostName"), proxy.hostName());
    e.setAttribute(QStringLiteral("port"), QString::number(proxy.port()));
    e.setAttribute(QStringLiteral("user"), proxy.user());
    // The file is plain text: a proxy password is never written into it.
    e.setAttribute(QStringLiteral("password"), QString());
    e.setAttribute(QStringLiteral("type"), QString::number(static_cast<int>(proxy.type())));
    root_.appendChild(e);
}

void PatchJobWriter::addPatches(const PatchFileList& entries)
{
    QDomElement patch = doc_.createElement(QStringLiteral("Patch"));
    for (const PatchFileEntry& entry : entries) {
        QDomElement f = doc_.createElement(QStringLiteral("File"));
        f.setAttribute(QStringLiteral("url"), entry.url);
        f.setAttribute(QStringLiteral("path"), entry.path);
        f.setAttribute(QStringLiteral("type"), entry.type);
        f.setAttribute(QStringLiteral("value"), entry.value);
        patch.appendChild(f);
    }
    root_.appendChild(patch);
}

// The digest is taken from `bytes`, not from the file at `path`, so the caller must pass exactly
// what that file holds.
void PatchJobWriter::addDigest(const QString& name, const QString& path, const QByteArray& bytes,
                               const QString& address)
{
    QDomElement e = doc_.createElement(name);
    e.setAttribute(QStringLiteral("value"), path);
    e.setAttribute(QStringLiteral("sha256"),
                   QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    if (!address.isEmpty())
        e.setAttribute(QStringLiteral("url"), address);
    root_.appendChild(e);
}

bool PatchJobWriter::save()
{
    // Set before the attempt, so the destructor does not repeat a failed save.
    saved_ = true;
    if (path_.isEmpty())
        return false;
    // Written whole or not at all: the launcher never reads half a job.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(doc_.toByteArray(4));   // UTF-8, no declaration
    // commit() also fails after a failed write, so write() needs no check of its own; until it
    // succeeds, an older file stays in place.
    return file.commit();
}

PatchJobReader::PatchJobReader(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && doc_.setContent(&file, true))
        root_ = doc_.documentElement();
}

QDomElement PatchJobReader::findElement(const QString& name) const
{
    // The first match wins, and case is ignored: "patch" finds "Patch".
    for (QDomNode n = root_.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isElement() && n.nodeName().compare(name, Qt::CaseInsensitive) == 0)
            return n.toElement();
    return QDomElement();
}

// Appends to the list without clearing it. Comments and text between the elements are skipped.
void PatchJobReader::readPatches(PatchFileList& entries) const
{
    const QDomElement patch = findElement(QStringLiteral("Patch"));
    for (QDomNode n = patch.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QDomElement e = n.toElement();
        if (e.isNull())
            continue;
        // The order follows the fields of PatchFileEntry, value before type; all four are strings,
        // so a swap would still compile.
        entries.append({e.attribute(QStringLiteral("url")), e.attribute(QStringLiteral("path")),
                        e.attribute(QStringLiteral("value")), e.attribute(QStringLiteral("type"))});
    }
}

QNetworkProxy PatchJobReader::readProxy() const
{
    const QDomElement e = findElement(QStringLiteral("Proxy"));
    if (e.isNull())
        return QNetworkProxy();
    QNetworkProxy p;
    // A missing type reads as 0, which is Qt's DefaultProxy.
    p.setType(static_cast<QNetworkProxy::ProxyType>(e.attribute(QStringLiteral("type")).toInt()));
    p.setHostName(e.attribute(QStringLiteral("hostName")));
    p.setPort(static_cast<quint16>(e.attribute(QStringLiteral("port")).toInt()));
    p.setUser(e.attribute(QStringLiteral("user")));
    p.setPassword(e.attribute(QStringLiteral("password")));
    return p;
}

QString PatchJobReader::valueOf(const QString& name) const
{
    return findElement(name).attribute(QStringLiteral("value"));
}
