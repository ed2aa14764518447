/*
 * Packs the user's settings files, the reg folder, the logs and an optional attachment into one
 * archive by running an external archiver. pack clears the old archive, copies the logs beside the
 * settings, runs the program, and removes the copies whatever the outcome. The archive remains
 * only after success.
 */
#include "controller/BugReportPacker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

BugReportPacker::BugReportPacker(const QString& userDataDir, const QString& name, const QString& ver)
    : userDir(QDir::toNativeSeparators(userDataDir)), displayName(name), version(ver)
{
    // The other paths are made by plain appending to userDir, so it has to end with a separator.
    if (!userDir.endsWith(QDir::separator()))
        userDir += QDir::separator();
    regFolder = userDir + QStringLiteral("reg");
}

const QStringList& BugReportPacker::logNames()
{
    static const QStringList names{QStringLiteral("run.log"), QStringLiteral("thread.log"),
                                   QStringLiteral("update.log"), QStringLiteral("vexel.log")};
    return names;
}

QString BugReportPacker::archivePath() const
{
    // One arg call fills all three places in a single pass, so a "%1" inside the name or version
    // is left as text.
    return QStringLiteral("%1%2 V%3.dmp").arg(userDir, displayName, version);
}

QStringList BugReportPacker::arguments(const QString& attachment) const
{
    // Each path is one argument: blanks and quotes in it need no quoting and cannot
    // split it, and "--" ends the switches so no name can pass for one.
    QStringList args{QStringLiteral("a"), QStringLiteral("-r"), QStringLiteral("--"), archivePath(),
                     userDir + QStringLiteral("*.xml"), regFolder};
    for (const QString& log : logNames())
        args << userDir + log;
    // An attachment that is missing or is a folder is left out without an error.
    if (!attachment.isEmpty() && QFileInfo(attachment).isFile())
        args << QDir::toNativeSeparators(attachment);
    return args;
}

bool BugReportPacker::pack(const QString& attachment, QString* error) const
{
    // Removes a partly written archive, so that a failed run leaves none behind.
    auto fail = [&](const QString& why) {
        QFile::remove(archivePath());
        if (error)
            *error = why;
        return false;
    };
    // An old archive must go first, or the isFile check below could take it for the new one.
    const QString archive = archivePath();
    if (QFileInfo(archive).isDir())
        QDir(archive).removeRecursively();
    else
        QFile::remove(archive);

    // A copy left over from an interrupted packing is not overwritten (QFile::copy).
    const QString logDir = userDir + QStringLiteral("Log") + QDir::separator();
    for (const QString& log : logNames())
        QFile::copy(logDir + log, userDir + log);

    QString program = archiver;
    // A bare program name is looked up in the search path; a name with a separator is used as
    // given.
    if (!program.contains(QDir::separator()))
        program = QStandardPaths::findExecutable(archiver);

    bool ok = false;
    QString why;
    if (program.isEmpty()) {
        why = QStringLiteral("archiver not found: ") + archiver;
    } else {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments(attachment), QIODevice::ReadWrite);
        if (!process.waitForStarted(timeoutMs)) {
            why = QStringLiteral("archiver did not start: ") + process.errorString();
        } else {
            // Closing the input gives the archiver end of file, so a prompt cannot wait for an
            // answer.
            process.closeWriteChannel();
            if (!process.waitForFinished(timeoutMs)) {
                process.kill();
                // Gives the killed process up to five seconds to end before its files are removed.
                process.waitForFinished(5000);
                why = QStringLiteral("archiver timed out");
            } else if (process.exitStatus() != QProcess::NormalExit) {
                why = QStringLiteral("archiver crashed");
            } else if (process.exitCode() > 1) {   // 1: warnings, such as a missing log
                why = QStringLiteral("archiver failed with exit code %1").arg(process.exitCode());
            } else if (!QFileInfo(archive).isFile()) {
                why = QStringLiteral("archiver wrote no archive");
            } else {
                ok = true;
            }
        }
    }

    // Deletes only the copies in userDir; the originals stay in the Log folder.
    for (const QString& log : logNames())
        QFile::remove(userDir + log);
    return ok ? true : fail(why);
}
