#include "services/update/CPatchUpdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <climits>
#include <unistd.h>

#include "common/FileUtils.h"
#include "common/TextLog.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "config/Config.h"
#include "config/Deployment.h"
#include "config/MyConfig.h"
#include "services/update/DescriptorSignature.h"
#include "services/update/PatchDescriptorReader.h"
#include "services/update/PatchJob.h"

namespace {

constexpr qint64 kMaxKeyBytes = 65536;

QByteArray readHead(const QString& path, qint64 maxBytes)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(maxBytes) : QByteArray();
}

// A new file only: in a fresh folder nothing may already stand under the name.
bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && f.write(bytes) == bytes.size() && f.flush();
}

}  // namespace

CPatchUpdate::CPatchUpdate(const CPatchUpdateParam& param, QObject* parent) : QObject(parent), param_(param)
{
    downloader_.setProxy(param_.proxy);
    downloader_.useDeploymentOf(param_.programDir);
    const QString logDir = param_.userDataDir + QLatin1String("Log");
    if (!param_.userDataDir.isEmpty() && makePath(logDir) && QFileInfo(logDir).isDir()) {
        updateLogPath_ = logDir + QDir::separator() + QLatin1String("update.log");
        // Where earlier versions left the job: it never outlives the next start's check.
        removePath(logDir + QDir::separator() + QLatin1String("ucplog"));
    }
    // A fresh folder only this user can enter (mkdtemp, mode 0700): nobody can have
    // planted anything in it, so nothing downloaded or deleted can be redirected.
    const QString base = param_.workDir.isEmpty() ? QDir::tempPath() : param_.workDir;
    QTemporaryDir dir(QDir(base).filePath(QStringLiteral("lumaris-patch-XXXXXX")));
    if (dir.isValid()) {
        dir.setAutoRemove(false);   // removed by the destructor, which never follows links
        workDir_ = QDir::toNativeSeparators(dir.path());
    }
}

CPatchUpdate::~CPatchUpdate()
{
    if (!workDir_.isEmpty())
        removePath(workDir_);
    if (!launchDir_.isEmpty())
        removePath(launchDir_);
}

void CPatchUpdate::writeLog(int level, const QString& text) const
{
    if (updateLogPath_.isEmpty())
        return;
    CTextLog log(updateLogPath_);
    log.write(level, text, true);
}

QString CPatchUpdate::signatureUrl(const QString& descriptorUrl)
{
    QUrl url(descriptorUrl, QUrl::TolerantMode);
    url.setPath(url.path() + QLatin1String(".sig"));
    return url.toString();
}

bool CPatchUpdate::fetch(const QString& url, qint64 maxBytes)
{
    // The start-up waits here: both transfers together get the check's deadline.
    const qint64 left = param_.deadlineMs - clock_.elapsed();
    if (left <= 0)
        return false;
    downloader_.setDeadline(left);
    downloader_.setMaxBytes(maxBytes);
    QEventLoop loop;
    bool ended = false;
    const QMetaObject::Connection done = connect(&downloader_, &CDownloader::signalFinished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    // Should the transfer not end by its own deadline, the wait still does.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &loop, [&] {
        downloader_.abort();
        loop.quit();
    });
    const int before = downloader_.downloadedFiles().size();
    downloader_.download(url, workDir_);
    if (!ended) {
        guard.start(static_cast<int>(qMin<qint64>(left + 1000, INT_MAX)));
        loop.exec(QEventLoop::AllEvents);
    }
    disconnect(done);
    return ended && !downloader_.hasError() && downloader_.downloadedFiles().size() > before;
}

bool CPatchUpdate::run()
{
    refusal_.clear();
    clock_.start();
    if (workDir_.isEmpty() || !fetch(param_.updateUrl, kMaxDescriptorBytes))
        return false;
    // The bytes that are checked are the bytes that are read: never the file again.
    QFile file(downloader_.downloadedFiles().last());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray descriptor = file.read(kMaxDescriptorBytes);
    file.close();
    QByteArray signature;
    if (fetch(signatureUrl(param_.updateUrl), kMaxSignatureBytes))
        signature = readHead(downloader_.downloadedFiles().last(), kMaxSignatureBytes);
    if (!collectPatches(descriptor, signature))
        return false;
    descriptor_ = descriptor;
    signature_ = signature;
    // Without a job file the launcher would be started with nothing to do; without the
    // user's log folder it would have nowhere to report.
    return !patches_.isEmpty() && !updateLogPath_.isEmpty() && writeLaunchJob();
}

bool CPatchUpdate::writeLaunchJob()
{
    // Made now, just before the launch, and never reused: no job of an earlier start, nor
    // one put where a job used to lie, can be taken for this one.
    const QString base = param_.workDir.isEmpty() ? QDir::tempPath() : param_.workDir;
    QTemporaryDir dir(QDir(base).filePath(QStringLiteral("lumaris-launch-XXXXXX")));
    if (!dir.isValid())
        return false;
    dir.setAutoRemove(false);
    launchDir_ = QDir::toNativeSeparators(dir.path());
    jobFilePath_ = launchDir_ + QDir::separator() + QLatin1String("ucplog");
    return writeJobFile(jobFilePath_);
}

bool CPatchUpdate::collectPatches(const QByteArray& descriptor, const QByteArray& signature)
{
    // Signed for this product at this address: a descriptor the maker published elsewhere
    // cannot be served here in its place.
    const SignatureVerdict verdict = verifyDescriptorSignature(descriptorSignedBytes(param_.updateUrl, descriptor),
                                                               signature, readHead(param_.publicKeyFile, kMaxKeyBytes));
    if (verdict != SignatureVerdict::Valid) {
        refusal_ = signatureRefusalText(verdict);
        writeLog(CTextLog::Error, refusal_);
        if (g_runLog)
            g_runLog->write(CTextLog::Error, refusal_);
        return false;
    }
    PatchRuleContext context{param_.brand, param_.appId, param_.version, updateLogPath_, param_.programDir, true};
    PatchDescriptorReader reader(context, param_.patchHosts);
    reader.readDescriptorData(patches_, descriptor);
    refusal_ = reader.refusal();   // the update log has it already
    if (!refusal_.isEmpty() && g_runLog)
        g_runLog->write(CTextLog::Error, refusal_);
    return refusal_.isEmpty();
}

bool CPatchUpdate::writeJobFile(const QString& path)
{
    PatchJobWriter writer(path);
    writer.addValue(QStringLiteral("WorkDir"), param_.programDir);
    writer.addValue(QStringLiteral("LogFile"), updateLogPath_);
    writer.addProxy(QNetworkProxy::applicationProxy());
    writer.addPatches(patches_);
    // The verified bytes beside the job, with their digests, so the launcher can prove
    // them again with its own key before it trusts a single entry.
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    const QString name = QFileInfo(QUrl(param_.updateUrl).path()).fileName();
    const QString copy = folder + (name.isEmpty() ? QStringLiteral("update.xml") : name);
    if (!descriptor_.isEmpty()) {
        if (!writeWhole(copy, descriptor_) || !writeWhole(copy + QLatin1String(".sig"), signature_))
            return false;
        writer.addDigest(QStringLiteral("Descriptor"), QDir::toNativeSeparators(copy), descriptor_);
        writer.addDigest(QStringLiteral("Signature"), QDir::toNativeSeparators(copy + QLatin1String(".sig")), signature_);
    }
    return writer.save();
}

void CPatchUpdate::removeDownloads()
{
    for (const QString& f : downloader_.downloadedFiles())
        removePath(f);
}

bool CPatchUpdate::isVersionQuery(int argc, char** argv)
{
    return argc == 2 && QString::fromLocal8Bit(argv[1]).compare(QLatin1String("--version"), Qt::CaseInsensitive) == 0;
}

namespace patchcheck {

bool startedByLauncher(const QStringList& arguments)
{
    if (arguments.size() < 3)
        return false;
    for (int i = 1; i + 1 < arguments.size(); ++i)
        if (arguments.at(i).compare(QLatin1String("-v"), Qt::CaseInsensitive) == 0 &&
            arguments.at(i + 1).compare(QLatin1String("start"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString launcherPath()
{
    return deployment::patchLauncher();
}

CPatchUpdateParam currentParameters()
{
    CPatchUpdateParam p;
    p.updateUrl = g_config ? g_config->updateUrl() : deployment::defaultUpdateUrl();
    p.brand = brandName();
    p.appId = g_appData ? g_appData->appId : QString();
    p.version = editionVersion();
    // The program's own folder, not whatever the first argument says.
    p.programDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    if (!p.programDir.endsWith(QDir::separator()))
        p.programDir += QDir::separator();
    p.workDir = QDir::toNativeSeparators(QDir::tempPath());
    p.userDataDir = g_config ? g_config->userDataDir() : QString();
    p.programPath = QCoreApplication::applicationFilePath();
    p.proxy = systemProxy();
    p.publicKeyFile = deployment::updatePublicKeyFile();
    p.patchHosts = deployment::patchHosts();
    return p;
}

QStringList launcherArguments(const QString& jobFile, const QString& appId)
{
    return {jobFile, appId, QStringLiteral("/adminoption"), QStringLiteral("1")};
}

bool needsElevation(const QString& programDir)
{
    return ::access(QFile::encodeName(programDir).constData(), W_OK) != 0;
}

QString elevationRefusalText(const QStringList& names)
{
    return QStringLiteral("The patch launcher would run as the administrator, but %1 set in the environment: "
                          "only the program folder's %2 is trusted then, so no patch is looked for.")
        .arg(names.join(QLatin1String(", ")), QString::fromLatin1(deployment::fileName()));
}

CPatchUpdate* runCheck(const QStringList& arguments, const CPatchUpdateParam& param)
{
    if (startedByLauncher(arguments))
        return nullptr;
    CPatchUpdateParam checked = param;
    QString launcher = launcherPath();
    const bool elevated = needsElevation(param.programDir);
    if (elevated) {
        // The administrator approves what this user's session asked for: every anchor the
        // launcher's work rests on comes from the folder only the administrator can change.
        launcher = deployment::patchLauncher(param.programDir);
        checked.publicKeyFile = deployment::updatePublicKeyFile(param.programDir);
        checked.patchHosts = deployment::patchHosts(param.programDir);
    }
    if (!QFileInfo(launcher).isFile())
        return nullptr;
    auto* updater = new CPatchUpdate(checked);
    const QStringList overrides = elevated ? deployment::updateEnvironmentOverrides() : QStringList();
    if (!overrides.isEmpty()) {
        const QString text = elevationRefusalText(overrides);
        updater->writeLog(CTextLog::Error, text);
        if (g_runLog)
            g_runLog->write(CTextLog::Error, text);
        return updater;
    }
    if (updater->run()) {
        const LaunchCommand command = launchCommand(launcher, updater->jobFilePath(), param.appId, param.programDir);
        if (command.program.isEmpty())
            updater->writeLog(CTextLog::Error, QStringLiteral("pkexec was not found, the patch launcher is not started."));
        else
            QProcess::startDetached(command.program, command.arguments);
    }
    return updater;
}

LaunchCommand launchCommand(const QString& launcher, const QString& jobFile, const QString& appId,
                            const QString& programDir)
{
    const QString absolute = QFileInfo(launcher).absoluteFilePath();
    const QStringList arguments = launcherArguments(jobFile, appId);
    if (!needsElevation(programDir))
        return {absolute, arguments};
    // The launcher replaces files in the program folder: only the administrator may.
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty())
        return {};
    return {pkexec, QStringList{absolute} + arguments};
}

}  // namespace patchcheck
