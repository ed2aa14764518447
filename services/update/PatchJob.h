#pragma once
// The job file for the outside patch launcher: "update" with "WorkDir", "LogFile",
// "Proxy" and "Patch" of "File" entries, then "Descriptor" (with the address its signature
// covers) and "Signature" (the verified copies beside the job, with their digests), UTF-8,
// indented by 4.
#include <QDomDocument>
#include <QNetworkProxy>

#include "services/update/PatchFileEntry.h"

class PatchJobWriter
{
public:
    explicit PatchJobWriter(const QString& path);
    ~PatchJobWriter();   // saves

    void addValue(const QString& name, const QString& value);
    void addProxy(const QNetworkProxy& proxy);
    void addPatches(const PatchFileList& entries);
    /** An element `name` with the file's path as "value", the SHA-256 of `bytes` (its
     *  content) as "sha256", 64 lower-case hexadecimal digits, and `address` as "url"
     *  when there is one. */
    void addDigest(const QString& name, const QString& path, const QByteArray& bytes,
                   const QString& address = QString());
    /** Writes the file now; false when it cannot be written. */
    bool save();

private:
    QString path_;
    QDomDocument doc_;
    QDomElement root_;
    bool saved_ = false;
};

class PatchJobReader
{
public:
    explicit PatchJobReader(const QString& path);

    QDomElement findElement(const QString& name) const;
    void readPatches(PatchFileList& entries) const;
    QNetworkProxy readProxy() const;
    QString valueOf(const QString& name) const;

private:
    QDomDocument doc_;
    QDomElement root_;
};
