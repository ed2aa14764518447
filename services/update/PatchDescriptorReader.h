#pragma once
// Reads an update descriptor and selects the installed files that fail their rules.
#include <QDomElement>
#include <QList>
#include <QStringList>
#include <memory>

#include "services/update/PatchFileEntry.h"

class CTextLog;

class PatchDescriptorReader
{
public:
    /** `patchHosts` ("name" or "name:port") are where patch files may come from; with
     *  none, every descriptor that names a patch file is refused. */
    explicit PatchDescriptorReader(const PatchRuleContext& context, const QStringList& patchHosts = {});
    ~PatchDescriptorReader();

    void readDescriptor(PatchFileList& patches, const QString& descriptorPath);
    /** Reads descriptor bytes that have been proven (see DescriptorSignature.h). A patch
     *  address that is not https on one of the patch hosts refuses the whole descriptor. */
    void readDescriptorData(PatchFileList& patches, const QByteArray& xml);
    static bool isAllowedPatchUrl(const QString& url, const QStringList& patchHosts);
    /** Why the last descriptor was refused as a whole; empty when it was not. */
    QString refusal() const { return refusal_; }
    /** 0 needs the patch, 1 current, 2 newer or an unknown rule. */
    int checkFileRule(const QString& type, const QString& value, const QString& path) const;
    static int compareDottedVersions(const QString& installed, const QString& required);
    static QString fileMd5(const QString& path);
    /** The path under the program folder; empty when it would lie outside it. */
    QString expandAppPath(const QString& text) const;
    /** The record of the release the launcher's last install brought the installation to:
     *  "installed_release" in the program folder, one dotted version. */
    static QString installedReleasePath(const QString& programDir);
    /** That release; empty when there is no record or it is no dotted version. */
    static QString installedRelease(const QString& programDir);

private:
    void findCommonPatch(const QDomNodeList& children);
    QDomElement findProductPatch(const QDomNodeList& children) const;
    QDomElement findCommonEntry(const QDomElement& own) const;
    QList<QDomElement> entriesOf(const QDomElement& product) const;
    /** False (with the refusal) when the descriptor's "release" is older than the installed
     *  version: the running one, the newest an entry's installed file carries, or the release
     *  the last install recorded. */
    bool checkRelease(const QString& release, const QList<QDomElement>& entries);
    void evaluateEntry(PatchFileList& patches, const QDomElement& node);
    void writeLog(const QString& text);

    PatchRuleContext context_;
    QStringList patchHosts_;
    QString refusal_;
    QDomElement commonPatch_;
    std::unique_ptr<CTextLog> log_;
};
