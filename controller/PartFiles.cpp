#include "controller/PartFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <csignal>

namespace {

// ".<base>.part-<pid>-<hex>.<suffix>"; older versions wrote ".<base>.part-<hex>.<suffix>".
const QString kPart = QStringLiteral(R"(\..+\.part-(?:(\d+)-)?[0-9a-f]+\.[^./]+)");

const QRegularExpression& partName()
{
    static const QRegularExpression re(QStringLiteral("^") + kPart + QStringLiteral("$"));
    return re;
}

// The engine writes a part file atomically too: ".<part name>.<pid>-<n>.part".
const QRegularExpression& enginePartName()
{
    static const QRegularExpression re(QStringLiteral(R"(^\.()") + kPart + QStringLiteral(R"()\.(\d+)-\d+\.part$)"));
    return re;
}

constexpr qint64 kOldFormQuietSeconds = 10 * 60;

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

}  // namespace

QString partFileBeside(const QString& target)
{
    const QFileInfo info(target);
    const QString tag = QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid())
                            .arg(QRandomGenerator::global()->generate64(), 0, 16);
    return info.dir().filePath("." + info.completeBaseName() + ".part-" + tag + "." + info.suffix());
}

bool isStalePartFile(const QString& folder, const QString& fileName)
{
    const QFileInfo info(QDir(folder).filePath(fileName));
    if (!info.isFile() || info.isSymLink())
        return false;
    const QRegularExpressionMatch engine = enginePartName().match(fileName);
    if (engine.hasMatch())
        return !writerMayRun(engine.captured(3));
    const QRegularExpressionMatch part = partName().match(fileName);
    if (!part.hasMatch())
        return false;
    if (!part.captured(1).isEmpty())
        return !writerMayRun(part.captured(1));
    return info.lastModified().secsTo(QDateTime::currentDateTime()) > kOldFormQuietSeconds;
}

int removeStalePartFiles(const QString& folder)
{
    int removed = 0;
    const QStringList hidden = QDir(folder).entryList({QStringLiteral(".*.part*")},
                                                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : hidden)
        if (isStalePartFile(folder, name) && QFile::remove(QDir(folder).filePath(name)))
            ++removed;
    return removed;
}
