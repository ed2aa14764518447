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
    explicit CPatchUpdate(const CPatchUpdateParam& param, QObject* parent = nullptr);
    ~CPatchUpdate() override;   // removes the work folder and the launch folder

    /** True when files need a patch and the job file was written (into a launch folder
     *  made for it, mode 0700, beside the work folder). */
    bool run();
    QString jobFilePath() const { return jobFilePath_; }
    QString updateLogPath() const { return updateLogPath_; }
    /** The private work folder (mode 0700, a fresh name); empty when it could not be made. */
    QString workDir() const { return workDir_; }
    /** Why the last descriptor was refused; empty when it was not. */
    QString refusal() const { return refusal_; }
    const PatchFileList& patches() const { return patches_; }
    void abort() { downloader_.abort(); }
    /** Reads the descriptor only when `signature` proves its bytes; false when refused
     *  (the reason goes to the update log and the application log). */
    bool collectPatches(const QByteArray& descriptor, const QByteArray& signature);
    /** The job for `patches`, with the path and SHA-256 digest of the descriptor and the
     *  signature copies (in the launch folder) that were verified. */
    bool writeJobFile(const QString& path);
    void removeDownloads();
    void writeLog(int level, const QString& text) const;
    CDownloader& downloader() { return downloader_; }

    /** Where the descriptor's detached signature lies: its address with ".sig" appended. */
    static QString signatureUrl(const QString& descriptorUrl);
    static bool isVersionQuery(int argc, char** argv);

    static constexpr qint64 kMaxDescriptorBytes = 1 << 20;
    static constexpr qint64 kMaxSignatureBytes = 4096;

private:
    bool fetch(const QString& url, qint64 maxBytes);
    bool writeLaunchJob();

    CDownloader downloader_;
    CPatchUpdateParam param_;
    PatchFileList patches_;
    QString jobFilePath_;
    QString updateLogPath_;
    QString workDir_;
    QString launchDir_;
    QString refusal_;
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
/** True when this user may not write to the program folder: the launcher then runs as
 *  the administrator. */
bool needsElevation(const QString& programDir);
/** The log text when the launcher would need the administrator while the environment
 *  overrides `names` of the update road's trust anchors. */
QString elevationRefusalText(const QStringList& names);
/** The parameters of one check for this program. */
CPatchUpdateParam currentParameters();
/** The whole check of one start; returns the updater (kept by the caller, it owns the
 *  work folder) or null when no check ran. Starts the launcher when a job was written.
 *  When the launcher needs the administrator, the key, patch hosts, CA file, plain HTTP and
 *  launcher come from the program folder's deployment file alone; an environment that
 *  overrides any of them refuses the check (the update log says so). */
CPatchUpdate* runCheck(const QStringList& arguments, const CPatchUpdateParam& param);
/** The launcher's arguments for a job. */
QStringList launcherArguments(const QString& jobFile, const QString& appId);

struct LaunchCommand
{
    QString program;   // empty when the launcher cannot be started
    QStringList arguments;
};
/** How the launcher starts: directly when this user may write to the program folder,
 *  else through pkexec (found on PATH), which asks for the administrator. */
LaunchCommand launchCommand(const QString& launcher, const QString& jobFile, const QString& appId,
                            const QString& programDir);

}  // namespace patchcheck
