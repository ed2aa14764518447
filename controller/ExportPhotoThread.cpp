// The worker's common part: its stop, its waits for the controller's answers, its log and
// the handle of its photo. What it does is one of its two jobs (PreviewJob, ExportJob).
#include "controller/ExportPhotoThread.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include "common/FileUtils.h"
#include "common/TextLog.h"
#include "config/AppServices.h"
#include "config/Config.h"
#include "config/MyConfig.h"
#include "controller/EngineCalls.h"
#include "controller/OriginalPictureCall.h"
#include "controller/PreviewImageFiles.h"
#include "controller/ThreadList.h"
#include "controller/WorkFolders.h"
#include "views/CTableItem.h"

ExportPhotoThread::ExportPhotoThread(int serial, QObject* parent, const QString& path)
    : QThread(parent), m_path(toNativePath(path)), m_serial(serial)
{
}

// Destroying a running QThread is fatal, so this blocks until run() has returned.
ExportPhotoThread::~ExportPhotoThread()
{
    stop();
    wait();
}

QMutex& ExportPhotoThread::engineJobLock() { return EngineSession::instance().jobLock(); }

// The flag falls first: an engine call that tries to enter afterwards is refused. The wake takes
// the lock because waitUntil tests the flag under it, so the wake cannot slip in between that test
// and the wait.
void ExportPhotoThread::stop()
{
    m_run = false;
    {
        QMutexLocker locker(&m_lock);
        m_cond.wakeAll();
    }
    // Vexel_stop ends whatever the engine runs: only while that is this worker's run.
    EngineCalls::instance().stop(this);
}

void ExportPhotoThread::clearHandle()
{
    QMutexLocker locker(&m_lock);
    m_handle.reset();
}

void ExportPhotoThread::emitClose(const QString& text) { emit SglClose(text, m_serial); }

void ExportPhotoThread::wake()
{
    QMutexLocker locker(&m_lock);
    m_cond.wakeAll();
}

// Without a preview item, a handle is kept whatever its photo.
void ExportPhotoThread::SltOpenFinish(SharedHandle hd, QString photo)
{
    QMutexLocker locker(&m_lock);
    const CTableItem* item = m_previewJob.item();
    if (item && photo != photoKey(toNativePath(item->filePath())))
        return;   // another photo's handle
    m_handle = std::move(hd);
}

bool ExportPhotoThread::replaceChosen() const
{
    QMutexLocker locker(&m_lock);
    return m_replace;
}

void ExportPhotoThread::clearGo()
{
    QMutexLocker locker(&m_lock);
    m_go = false;
}

// The answer and the go are set under one lock, so a worker that sees m_go also sees the matching
// m_replace.
void ExportPhotoThread::SltKeepGoing(bool replace)
{
    QMutexLocker locker(&m_lock);
    m_replace = replace;
    m_go = true;
    m_cond.wakeAll();
}

// `ready` runs with m_lock held and must not lock it again. With pollMs 0 only a wake leads to a
// new test; a positive value also repeats it after that time. A stop gives false even if `ready`
// holds.
bool ExportPhotoThread::waitUntil(const std::function<bool()>& ready, int pollMs)
{
    QMutexLocker locker(&m_lock);
    while (m_run && !ready()) {
        if (pollMs > 0)
            m_cond.wait(&m_lock, pollMs);
        else
            m_cond.wait(&m_lock);
    }
    return m_run;
}

// An answer given before this wait is not lost, since m_go is still set. It is used up here, so
// the next question needs its own answer.
bool ExportPhotoThread::waitGo()
{
    const bool ok = waitUntil([this] { return m_go; }, 0);
    QMutexLocker locker(&m_lock);
    m_go = false;
    return ok;
}

void ExportPhotoThread::logInfo(const char* text)
{
    if (m_log)
        m_log->write(CTextLog::Info, text);
}

void ExportPhotoThread::logError(const char* text)
{
    if (m_log)
        m_log->write(CTextLog::Error, text);
}

SharedHandle ExportPhotoThread::takeHandle(const QString& nativePath)
{
    logInfo("Open handle");
    SharedHandle handle = EngineSession::instance().openPhoto(nativePath, m_run);
    logInfo("Open handle finish");
    return handle;
}

void ExportPhotoThread::run()
{
    // The run flag starts set at construction: a stop before the thread starts holds.
    {
        QMutexLocker locker(&m_lock);
        m_go = false;
    }
    // Without a config there is no log, and logInfo and logError do nothing.
    if (g_config) {
        QDir().mkpath(g_config->userDataDir() + "Log");
        m_log = std::make_unique<CTextLog>(g_config->userDataDir() + "Log/thread.log");
    }
    if (m_mode == 0)
        m_previewJob.run(*this);
    else if (m_mode == 1)
        m_exportJob.run(*this);
}

// A slot runs in the thread that owns this object or calls it directly, not automatically in
// run().
void ExportPhotoThread::SltSliderChanged(int num)
{
    if (m_mode == 0)
        m_previewJob.showStrength(*this, num);
}
