#include "services/update/CPatchUpdate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

#include "common/FileUtils.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "config/Config.h"
#include "config/Deployment.h"
#include "config/MyConfig.h"
#include "services/update/PatchDescriptorReader.h"
#include "services/update/PatchJob.h"

CPatchUpdate::CPatchUpdate(const CPatchUpdateParam& param, QObject* parent) : QObject(parent), param_(param)
{
    downloader_.setProxy(param_.proxy);
    const QString logDir = param_.userDataDir + QLatin1String("Log");
    if (!param_.userDataDir.isEmpty() && makePath(logDir) && QFileInfo(logDir).isDir()) {
        updateLogPath_ = logDir + QDir::separator() + QLatin1String("update.log");
        jobFilePath_ = logDir + QDir::separator() + QLatin1String("ucplog");
        removePath(jobFilePath_);   // a job never outlives the next start's check
    }
}

CPatchUpdate::~CPatchUpdate()
{
    if (!param_.workDir.isEmpty())
        removePath(param_.workDir);
}

bool CPatchUpdate::run()
{
    QEventLoop loop;
    bool ended = false;
    connect(&downloader_, &CDownloader::signalFinished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    downloader_.download(param_.updateUrl, param_.workDir);
    if (!ended)
        loop.exec(QEventLoop::AllEvents);
    if (downloader_.hasError())
        return false;
    if (!downloader_.downloadedFiles().isEmpty())
        collectPatches(downloader_.downloadedFiles().first());
    // Without a job file the launcher would be started with nothing to do.
    return !patches_.isEmpty() && !jobFilePath_.isEmpty() && writeJobFile(jobFilePath_);
}

void CPatchUpdate::collectPatches(const QString& descriptorPath)
{
    PatchRuleContext context{param_.brand, param_.appId, param_.version, updateLogPath_, param_.programDir};
    PatchDescriptorReader reader(context);
    reader.readDescriptor(patches_, descriptorPath);
}

bool CPatchUpdate::writeJobFile(const QString& path)
{
    PatchJobWriter writer(path);
    writer.addValue(QStringLiteral("WorkDir"), param_.programDir);
    writer.addValue(QStringLiteral("LogFile"), updateLogPath_);
    writer.addProxy(QNetworkProxy::applicationProxy());
    writer.addPatches(patches_);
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
    QString dir = QCoreApplication::applicationDirPath();
    const QString fallback = QDir(dir).filePath(QStringLiteral("Launch.exe"));
    return QDir::toNativeSeparators(
        deployment::value("LUMARIS_PATCH_LAUNCHER", QStringLiteral("Update/Launcher"), fallback));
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
    p.workDir = QDir::toNativeSeparators(QDir::tempPath()) + QDir::separator() +
                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HH_mm_ss"));
    p.userDataDir = g_config ? g_config->userDataDir() : QString();
    p.programPath = QCoreApplication::applicationFilePath();
    p.proxy = systemProxy();
    return p;
}

QStringList launcherArguments(const QString& jobFile, const QString& appId)
{
    return {jobFile, appId, QStringLiteral("/adminoption"), QStringLiteral("1")};
}

CPatchUpdate* runCheck(const QStringList& arguments, const CPatchUpdateParam& param)
{
    if (startedByLauncher(arguments))
        return nullptr;
    const QString launcher = launcherPath();
    if (!QFileInfo(launcher).isFile())
        return nullptr;
    auto* updater = new CPatchUpdate(param);
    if (updater->run())
        QProcess::startDetached(launcher, launcherArguments(updater->jobFilePath(), param.appId));
    return updater;
}

}  // namespace patchcheck
