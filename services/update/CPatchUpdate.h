#pragma once
// The patch check of each start: fetches the update descriptor, selects the installed
// files that need a patch, writes the launcher's job file and starts the launcher.
#include <QNetworkProxy>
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
    QString workDir;       // temporary folder of this check
    QString userDataDir;   // ending with a separator
    QString programPath;
    QNetworkProxy proxy;
};

class CPatchUpdate : public QObject
{
    Q_OBJECT
public:
    explicit CPatchUpdate(const CPatchUpdateParam& param, QObject* parent = nullptr);
    ~CPatchUpdate() override;   // removes the work folder

    /** True when files need a patch and the job file was written. */
    bool run();
    QString jobFilePath() const { return jobFilePath_; }
    QString updateLogPath() const { return updateLogPath_; }
    const PatchFileList& patches() const { return patches_; }
    void abort() { downloader_.abort(); }
    void collectPatches(const QString& descriptorPath);
    bool writeJobFile(const QString& path);
    void removeDownloads();
    CDownloader& downloader() { return downloader_; }

    static bool isVersionQuery(int argc, char** argv);

private:
    CDownloader downloader_;
    CPatchUpdateParam param_;
    PatchFileList patches_;
    QString jobFilePath_;
    QString updateLogPath_;
};

namespace patchcheck {

/** True when the arguments after the program path hold "-v" directly followed by
 *  "start" (any case): the program was started by the launcher, so no check. */
bool startedByLauncher(const QStringList& arguments);
/** The launcher: the setting LUMARIS_PATCH_LAUNCHER / [Update] Launcher, else
 *  "Launch.exe" in the program folder. */
QString launcherPath();
/** The parameters of one check for this program. */
CPatchUpdateParam currentParameters();
/** The whole check of one start; returns the updater (kept by the caller, it owns the
 *  work folder) or null when no check ran. Starts the launcher when a job was written. */
CPatchUpdate* runCheck(const QStringList& arguments, const CPatchUpdateParam& param);
/** The launcher's arguments for a job. */
QStringList launcherArguments(const QString& jobFile, const QString& appId);

}  // namespace patchcheck
