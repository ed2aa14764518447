#pragma once
// The patch check of each start: fetches the update descriptor and its signature, proves
// the one with the other, selects the installed files that need a patch, writes the
// launcher's job file into a fresh private folder and starts the launcher.
#include <QNetworkProxy>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include "services/update/CDownloader.h"
#include "services/update/PatchFileEntry.h"

struct CPatchUpdateParam
{
    QString updateUrl;
    QString brand;
    QString appId;
    QString version;
    QString programDir;    // native separators, ending with the separator
    QString workDir;       // where the check's private work folder is made (the temporary folder)
    QString userDataDir;   // ending with a separator
    QString programPath;
    QNetworkProxy proxy;
    QString publicKeyFile;    // PEM with the Ed25519 key the descriptor is signed with
    QStringList patchHosts;   // where patch files may come from ("name" or "name:port")
    qint64 deadlineMs = 30000;   // the most the whole check (descriptor and signature) may take
};

class CPatchUpdate : public QObject
{
    Q_OBJECT
public:
    /** Also removes the launch folders earlier starts handed to the launcher (their
     *  launcher logs go into the update log first). */
    explicit CPatchUpdate(const CPatchUpdateParam& param, QObject* parent = nullptr);
    /** Removes the work folder, and the launch folder unless it was handed over. */
    ~CPatchUpdate() override;

    /** True when files need a patch and the job file was written (into a fresh launch
     *  folder of this user's own, see launchRoot). */
    bool run();
    QString jobFilePath() const { return jobFilePath_; }
    QString updateLogPath() const { return updateLogPath_; }
    /** The private work folder (mode 0700, a fresh name); empty when it could not be made. */
    QString workDir() const { return workDir_; }
    /** The folder of the job file; empty before a job was written. */
    QString launchDir() const { return launchDir_; }
    /** Why the last descriptor (or its job) was refused; empty when it was not. */
    QString refusal() const { return refusal_; }
    const PatchFileList& patches() const { return patches_; }
    void abort() { downloader_.abort(); }
    /** The launcher was started with the job: its folder stays for it after this program has
     *  closed, until the next start's updater removes it. */
    void handOver() { handedOver_ = true; }
    /** Reads the descriptor only when `signature` proves its bytes; false when refused
     *  (the reason goes to the update log and the application log). */
    bool collectPatches(const QByteArray& descriptor, const QByteArray& signature);
    /** The job for `patches` at `path`, beside it the launcher's log (empty, this user's)
     *  and copies of the descriptor and the signature that were verified, which the job
     *  names with their SHA-256 digests and the address the signature covers. */
    bool writeJobFile(const QString& path);
    void removeDownloads();
    void writeLog(int level, const QString& text) const;
    CDownloader& downloader() { return downloader_; }

    /** Where the descriptor's detached signature lies: its address with ".sig" appended. */
    static QString signatureUrl(const QString& descriptorUrl);
    static bool isVersionQuery(int argc, char** argv);
    /** "Launch" in the user's data folder (links resolved), where each job gets a fresh
     *  folder "job-XXXXXX"; empty when the data folder does not exist. */
    static QString launchRoot(const QString& userDataDir);

    static constexpr qint64 kMaxDescriptorBytes = 1 << 20;
    static constexpr qint64 kMaxSignatureBytes = 4096;
    static constexpr qint64 kMaxLauncherLogBytes = 1 << 20;

private:
    bool fetch(const QString& url, qint64 maxBytes);
    bool writeLaunchJob();
    void removeEarlierJobs();
    void refuse(const QString& text);

    CDownloader downloader_;
    CPatchUpdateParam param_;
    PatchFileList patches_;
    QString jobFilePath_;
    QString updateLogPath_;
    QString workDir_;
    QString launchDir_;
    QString refusal_;
    bool handedOver_ = false;
    QByteArray descriptor_, signature_;   // the bytes that were verified
    QElapsedTimer clock_;
};

namespace patchcheck {

/** True when the arguments after the program path hold "-v" directly followed by
 *  "start" (any case): the program was started by the launcher, so no check. */
bool startedByLauncher(const QStringList& arguments);
/** The launcher: the setting LUMARIS_PATCH_LAUNCHER / [Update] Launcher, else
 *  "Launch.exe" in the program folder. */
QString launcherPath();
/** The log text when the launcher would need the administrator while the environment
 *  overrides `names` of the update road's trust anchors. */
QString elevationRefusalText(const QStringList& names);
/** The parameters of one check for this program. */
CPatchUpdateParam currentParameters();
/** The whole check of one start; returns the updater (kept by the caller, it owns the
 *  work folder) or null when no check ran. Starts the launcher through runElevated when a
 *  job was written, elevated when this user may not write to the program folder; then the
 *  key, patch hosts, CA file, plain HTTP and launcher come from the program folder's
 *  deployment file alone, and an environment that overrides any of them refuses the check
 *  (the update log says so). */
CPatchUpdate* runCheck(const QStringList& arguments, const CPatchUpdateParam& param);
/** The launcher's arguments for a job, as the launcher receives them. */
QStringList launcherArguments(const QString& jobFile, const QString& appId);

}  // namespace patchcheck
