#include "controller/PartFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <csignal>

#include "controller/OutputNaming.h"

namespace {

// The mark no user file and no other program carries: ".<base>.lumaris-part-<host>-<pid>-<hex>.<suffix>".
const QString kPart = QStringLiteral(R"(\..*\.lumaris-part-([0-9a-f]{8})-(\d+)-[0-9a-f]{1,16}\.[^./]+)");

const QRegularExpression& partName()
{
    static const QRegularExpression re(QStringLiteral("^") + kPart + QStringLiteral("$"));
    return re;
}

// The engine writes a part file atomically too: ".<part name>.<pid>-<n>.part".
const QRegularExpression& enginePartName()
{
    static const QRegularExpression re(QStringLiteral(R"(^\.()") + kPart + QStringLiteral(R"()\.\d+-\d+\.part$)"));
    return re;
}

/** True when the text names a process that may still write: a running process other than
 *  this one. Text that is no process id counts as running (the file is left alone). */
bool writerMayRun(const QString& pidText)
{
    bool ok = false;
    const qlonglong pid = pidText.toLongLong(&ok);
    if (!ok || pid <= 0 || pid > INT_MAX)
        return true;
    if (pid == QCoreApplication::applicationPid())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

bool staleMatch(const QRegularExpressionMatch& match, int hostGroup)
{
    // A process id means nothing on another machine: its files are never ours to judge.
    return match.captured(hostGroup) == partFileHostTag() && !writerMayRun(match.captured(hostGroup + 1));
}

}  // namespace

QString partFileHostTag()
{
    static const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(QSysInfo::machineUniqueId() + '\n' + QSysInfo::machineHostName().toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(8));
    return tag;
}

QString partFileBeside(const QString& target)
{
    const QFileInfo info(target);
    const QString tail = QStringLiteral(".lumaris-part-%1-%2-%3.%4")
                             .arg(partFileHostTag())
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate64(), 0, 16)
                             .arg(info.suffix());
    const int room = fileNameMaxBytes(info.path()) - partFileEngineReserve - 1 - tail.toUtf8().size();
    return info.dir().filePath("." + fitUtf8(info.completeBaseName(), room) + tail);
}

bool isStalePartFile(const QString& folder, const QString& fileName)
{
    const QFileInfo info(QDir(folder).filePath(fileName));
    if (!info.isFile() || info.isSymLink())
        return false;
    const QRegularExpressionMatch engine = enginePartName().match(fileName);
    if (engine.hasMatch())
        return staleMatch(engine, 2);
    const QRegularExpressionMatch part = partName().match(fileName);
    return part.hasMatch() && staleMatch(part, 1);
}

int removeStalePartFiles(const QString& folder)
{
    int removed = 0;
    const QStringList hidden = QDir(folder).entryList({QStringLiteral(".*.lumaris-part-*")},
                                                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : hidden)
        if (isStalePartFile(folder, name) && QFile::remove(QDir(folder).filePath(name)))
            ++removed;
    return removed;
}
