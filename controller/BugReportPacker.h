#pragma once
// Packs the logs and settings files of a bug report into one archive with the 7-Zip
// command-line program, started with an argument list (never through a shell).
#include <QDir>
#include <QString>
#include <QStringList>

class BugReportPacker
{
public:
    /** `userDataDir` ends with a separator; the archive is
     *  userDataDir + displayName + " V" + version + ".dmp". */
    BugReportPacker(const QString& userDataDir, const QString& displayName, const QString& version);

    /** The archiver program (default "7z", found on the search path). */
    void setArchiver(const QString& program) { archiver = program; }
    QString archiverProgram() const { return archiver; }
    /** The update library's folder packed as "reg" (default: "reg" in the user data
     *  folder). The library writes it in the all-users data folder. */
    void setRegFolder(const QString& folder) { regFolder = QDir::toNativeSeparators(folder); }
    /** Limit for the archiver's start and for its run, each (default 30000 ms). */
    void setTimeoutMs(int ms) { timeoutMs = ms; }

    QString archivePath() const;
    /** The archiver's arguments: "a", the archive, "-r", the settings files, "reg", the four
     *  log copies and the attachment when it exists. */
    QStringList arguments(const QString& attachment) const;

    /** Removes an old archive, copies the logs beside the settings, runs the archiver and
     *  removes the copies. Returns: true when the archiver ended normally with exit code 0
     *  or 1 (a warning, such as a log that does not exist) and the archive exists; on
     *  failure no archive is left and `error` says why. */
    bool pack(const QString& attachment, QString* error = nullptr) const;

    static const QStringList& logNames();

private:
    QString userDir;
    QString displayName;
    QString version;
    QString regFolder;
    QString archiver = QStringLiteral("7z");
    int timeoutMs = 30000;
};
