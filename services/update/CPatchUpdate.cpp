#include "services/update/CPatchUpdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <climits>

#include "common/FileUtils.h"
#include "common/SystemUtils.h"
#include "common/TextLog.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "config/Config.h"
#include "config/Deployment.h"
#include "config/MyConfig.h"
#include "services/update/DescriptorSignature.h"
#include "services/update/LaunchFolder.h"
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

// Fixed names beside the job: nothing the server names can take the job's place.
const char kJobName[] = "ucplog";
const char kDescriptorCopy[] = "descriptor.xml";
const char kSignatureCopy[] = "descriptor.xml.sig";
const char kLauncherLog[] = "update.log";
const char kJobPrefix[] = "job-";

}  // namespace

CPatchUpdate::CPatchUpdate(const CPatchUpdateParam& param, QObject* parent) : QObject(parent), param_(param)
{
    downloader_.setProxy(param_.proxy);
    downloader_.useDeploymentOf(param_.programDir);
    const QString logDir = param_.userDataDir + QLatin1String("Log");
    if (!param_.userDataDir.isEmpty() && makePath(logDir) && QFileInfo(logDir).isDir()) {
        updateLogPath_ = logDir + QDir::separator() + QLatin1String("update.log");
        // Where earlier versions left the job: it never outlives the next start's check.
        removePath(logDir + QDir::separator() + QLatin1String(kJobName));
    }
    removeEarlierJobs();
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
    // A launcher that was started may still wait for the administrator's password.
    if (!launchDir_.isEmpty() && !handedOver_)
        removePath(launchDir_);
}

QString CPatchUpdate::launchRoot(const QString& userDataDir)
{
    const QString real = userDataDir.isEmpty() ? QString() : QFileInfo(userDataDir).canonicalFilePath();
    return real.isEmpty() ? QString() : QDir::toNativeSeparators(real + QLatin1String("/Launch"));
}

void CPatchUpdate::removeEarlierJobs()
{
    const QString root = launchRoot(param_.userDataDir);
    if (root.isEmpty() || !QFileInfo(root).isDir() || QFileInfo(root).isSymLink())
        return;
    const QFileInfoList entries = QDir(root).entryInfoList(
        QStringList{QLatin1String(kJobPrefix) + QLatin1Char('*')},
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.filePath();
        if (entry.isDir() && !entry.isSymLink()) {
            // What the launcher wrote goes where the user's update log is.
            const QFileInfo log(path + QLatin1Char('/') + QLatin1String(kLauncherLog));
            if (!updateLogPath_.isEmpty() && log.isFile() && !log.isSymLink()) {
                const QByteArray lines = readHead(log.filePath(), kMaxLauncherLogBytes);
                QFile out(updateLogPath_);
                if (!lines.isEmpty() && out.open(QIODevice::WriteOnly | QIODevice::Append))
                    out.write(lines);
            }
        }
        removePath(path);   // a link goes, never what it points to
    }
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

void CPatchUpdate::refuse(const QString& text)
{
    refusal_ = text;
    writeLog(CTextLog::Error, text);
    if (g_runLog)
        g_runLog->write(CTextLog::Error, text);
}

bool CPatchUpdate::writeLaunchJob()
{
    // In the user's own folder, which no other account can make, replace or write, and
    // which stays after this program has closed: the launcher may still be waiting for the
    // administrator's password then. A fresh name per job: no earlier job can be taken for it.
    const QString root = launchRoot(param_.userDataDir);
    QString why;
    if (root.isEmpty() || !launchfolder::ensurePrivate(root, &why)) {
        refuse(QStringLiteral("The patch launcher's job is not written: %1.")
                   .arg(why.isEmpty() ? QStringLiteral("no data folder") : why));
        return false;
    }
    launchDir_ = QDir::toNativeSeparators(launchfolder::makeFresh(root, QLatin1String(kJobPrefix)));
    if (launchDir_.isEmpty() || !launchfolder::isPrivate(launchDir_, &why)) {
        refuse(QStringLiteral("The patch launcher's job is not written: %1.")
                   .arg(why.isEmpty() ? QStringLiteral("no folder for it") : why));
        return false;
    }
    jobFilePath_ = launchDir_ + QDir::separator() + QLatin1String(kJobName);
    return writeJobFile(jobFilePath_);
}

bool CPatchUpdate::collectPatches(const QByteArray& descriptor, const QByteArray& signature)
{
    // Signed for this product at this address: a descriptor the maker published elsewhere
    // cannot be served here in its place.
    const SignatureVerdict verdict = verifyDescriptorSignature(descriptorSignedBytes(param_.updateUrl, descriptor),
                                                               signature, readHead(param_.publicKeyFile, kMaxKeyBytes));
    if (verdict != SignatureVerdict::Valid) {
        refuse(signatureRefusalText(verdict));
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
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    // The launcher's log lies beside the job, in the folder it checks anyway, never behind
    // a folder of the user's that could lead it elsewhere. It is made here, as this user's.
    const QString launcherLog = folder + QLatin1String(kLauncherLog);
    if (!writeWhole(launcherLog, QByteArray()) ||
        !QFile::setPermissions(launcherLog, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    PatchJobWriter writer(path);
    writer.addValue(QStringLiteral("WorkDir"), param_.programDir);
    writer.addValue(QStringLiteral("LogFile"), QDir::toNativeSeparators(launcherLog));
    writer.addProxy(QNetworkProxy::applicationProxy());
    writer.addPatches(patches_);
    // The verified bytes beside the job, with their digests and the address the signature
    // covers, so the launcher can prove them again with its own key before it trusts a
    // single entry.
    if (!descriptor_.isEmpty()) {
        const QString copy = folder + QLatin1String(kDescriptorCopy);
        const QString signatureCopy = folder + QLatin1String(kSignatureCopy);
        if (!writeWhole(copy, descriptor_) || !writeWhole(signatureCopy, signature_))
            return false;
        writer.addDigest(QStringLiteral("Descriptor"), QDir::toNativeSeparators(copy), descriptor_, param_.updateUrl);
        writer.addDigest(QStringLiteral("Signature"), QDir::toNativeSeparators(signatureCopy), signature_);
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
    return elevatedArguments({jobFile, appId});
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
    // The rule runElevated starts the launcher by: the launcher replaces files in the
    // program folder.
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
        if (runElevated(launcher, {updater->jobFilePath(), param.appId}, param.programDir))
            updater->handOver();
        else
            updater->writeLog(CTextLog::Error, QStringLiteral("The patch launcher could not be started (%1).")
                                                   .arg(elevated ? elevationProgram() : launcher));
    }
    return updater;
}

}  // namespace patchcheck
