// The worker's common part and its preview mode: the before picture, the feature
// switches, the after picture and the renewed list thumbnail of one photo.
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

namespace {

void freeImage(Vexel_Img& img) { Vexel_Img_free(&img); }

}  // namespace

ExportPhotoThread::ExportPhotoThread(int serial, QObject* parent, const QString& path)
    : QThread(parent), m_path(toNativePath(path)), m_serial(serial)
{
}

ExportPhotoThread::~ExportPhotoThread()
{
    stop();
    wait();
}

QMutex& ExportPhotoThread::engineJobLock() { return EngineSession::instance().jobLock(); }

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

void ExportPhotoThread::SltOpenFinish(SharedHandle hd, QString photo)
{
    QMutexLocker locker(&m_lock);
    if (m_item && photo != photoKey(toNativePath(m_item->filePath())))
        return;   // another photo's handle
    m_handle = std::move(hd);
}

void ExportPhotoThread::SltKeepGoing(bool replace)
{
    QMutexLocker locker(&m_lock);
    m_replace = replace;
    m_go = true;
    m_cond.wakeAll();
}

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

bool ExportPhotoThread::waitGo()
{
    const bool ok = waitUntil([this] { return m_go; });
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
    if (g_config) {
        QDir().mkpath(g_config->userDataDir() + "Log");
        m_log = std::make_unique<CTextLog>(g_config->userDataDir() + "Log/thread.log");
    }
    if (m_mode == 0)
        runPreview();
    else if (m_mode == 1)
        runExport();
}

void ExportPhotoThread::runPreview()
{
    logInfo("View output start");
    CTableItem* item = m_item;
    if (!item)
        return;
    const QString source = toNativePath(item->filePath());
    const QString key = photoKey(source);
    const auto fail = [this](const QString& log, const QString& message) {
        if (g_runLog)
            g_runLog->write(CTextLog::Error, log + m_path);
        emit SglPreviewFailed(message);
    };

    SharedHandle handle = takeHandle(source);
    if (!m_run) {
        clearHandle();
        logError("Close after open handle");
        emitClose(key);
        return;
    }
    if (!handle) {
        fail("open photo file handle failed ", tr("The photo could not be opened."));
        return;
    }

    QImage working(item->imagePath());
    EngineSession& session = EngineSession::instance();
    const QSize own = session.originalSize(handle);
    if (working.isNull() || own.width() <= 0 || own.height() <= 0) {
        fail("get vexel original img failed ", tr("The photo could not be processed."));
        return;
    }
    const float ratio = float(own.width()) / float(own.height());
    const int h = working.height();
    const int w = std::max(1, int(float(h) * ratio));
    const PreviewFiles files = previewFiles(source, m_serial);

    Vexel_Img before{};
    logInfo("Get original img");
    // No stop ends the engine's call: a stopped job leaves it running on its own thread, so
    // the next photo's job and the program's close need not wait for it.
    const std::shared_ptr<OriginalPictureCall> original = OriginalPictureCall::start(handle, _Size_int{w, h});
    const bool haveBefore = original->wait([this] { return !m_run; }) && original->take(&before);
    logInfo("Get original img finish");
    if (!m_run) {
        freeImage(before);
        clearHandle();
        logError("Close after get original img");
        emitClose(key);
        return;
    }
    if (!haveBefore) {
        fail("get vexel original img failed ", tr("The photo could not be processed."));
        return;
    }
    m_target = files.before.toUtf8();
    const bool wroteBefore = writeBmpFile(before.data, uint32_t(before.width), uint32_t(before.height),
                                          m_target.constData());
    freeImage(before);
    if (!wroteBefore) {
        fail("write before img failed ", tr("The photo could not be processed."));
        return;
    }
    emit SglBeforeReady(files.before);

    // One job processes at a time; the controller wakes the waiting jobs when one ends.
    ThreadList* registry = m_registry;
    if (!waitUntil([registry] { return !registry || registry->count() == 1; }, 200)) {
        clearHandle();
        logError("Close after save left img");
        emitClose(key);
        return;
    }

    Vexel_Img after{};
    bool haveAfter = false;
    {
        EngineJob engine(m_run);
        if (!engine.held()) {
            clearHandle();
            emitClose(key);
            return;
        }
        EngineSwitches switches = m_switches;
        switches.strength = item->aiValue();
        session.sendSwitches(switches);
        logInfo("Get processed img");
        if (EngineCalls::instance().enter(this, m_run)) {
            haveAfter = session.processedPicture(handle, &after, QSize(w, h));
            EngineCalls::instance().leave(this);
        }
    }
    if (!m_run) {
        logError("Close after get processed img");
        freeImage(after);
        clearHandle();
        emitClose(key);
        return;
    }
    logInfo("Get processed img finish");
    if (!haveAfter) {
        fail("get vexel processed img failed ", tr("The photo could not be processed."));
        return;
    }
    m_target = files.after.toUtf8();
    const bool wroteAfter = writeBmpFile(after.data, uint32_t(after.width), uint32_t(after.height),
                                         m_target.constData());
    freeImage(after);
    if (!wroteAfter) {
        fail("write after img failed ", tr("The photo could not be processed."));
        return;
    }
    if (!m_run) {
        clearHandle();
        logError("Close after save right img");
        emitClose(key);
        return;
    }
    {
        QMutexLocker locker(&m_lock);
        m_afterPath = files.after;
    }

    // The list thumbnail shows the enhanced picture from now on.
    QImage right(files.after);
    if (!right.isNull() && !item->thumbnailPath().isEmpty()) {
        const int rw = right.width();
        const int rh = right.height();
        const QRect square = rw > rh ? QRect((rw - rh) / 2, 0, rh, rh) : QRect(0, (rh - rw) / 2, rw, rw);
        const int side = int(185 * g_scaleFactor);
        const QImage thumb = right.copy(square).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The grid reads this file at each paint: a new file takes its name in one step, so a
        // paint sees the old picture or the new one, never half of one.
        QSaveFile file(item->thumbnailPath());
        if (file.open(QIODevice::WriteOnly) && thumb.save(&file, "BMP", 100))
            file.commit();
    }
    emit SglExportFinished(files.after);
}

void ExportPhotoThread::SltSliderChanged(int num)
{
    // GUI thread: only the job on show answers, with its own after picture.
    QString after;
    {
        QMutexLocker locker(&m_lock);
        after = m_afterPath;
    }
    if (m_mode != 0 || after.isEmpty())
        return;
    const unsigned char* block = Vexel_get_slide_img(num);
    if (!block)
        return;
    m_target = after.toUtf8();
    if (writeBmpBlock(block, m_target.constData()))
        emit SglExportFinished(after);
}
