// The preview half of the photo worker: the before picture, the feature switches, the
// after picture and the renewed list thumbnail of one photo.
#include "controller/flows/PreviewJob.h"

#include <QCoreApplication>
#include <QImage>
#include <QSaveFile>

#include "common/FileUtils.h"
#include "common/TextLog.h"
#include "config/AppServices.h"
#include "controller/EngineCalls.h"
#include "controller/flows/PhotoWorker.h"
#include "controller/OriginalPictureCall.h"
#include "controller/PreviewImageFiles.h"
#include "controller/ThreadList.h"
#include "controller/WorkFolders.h"
#include "views/CTableItem.h"
#include "views/grid/GridThumbnail.h"

namespace {

void freeImage(Vexel_Img& img) { Vexel_Img_free(&img); }

}  // namespace

void PreviewJob::run(PhotoWorker& worker)
{
    worker.logInfo("View output start");
    CTableItem* item = m_item;
    if (!item)
        return;
    const QString source = toNativePath(item->filePath());
    const QString key = photoKey(source);
    const auto fail = [&worker](const QString& log, const QString& message) {
        if (g_runLog)
            g_runLog->write(CTextLog::Error, log + worker.sourcePath());
        worker.reportPreviewFailed(message);
    };

    SharedHandle handle = worker.takeHandle(source);
    if (!worker.running()) {
        worker.clearHandle();
        worker.logError("Close after open handle");
        worker.emitClose(key);
        return;
    }
    if (!handle) {
        fail("open photo file handle failed ",
             QCoreApplication::translate("ExportPhotoThread", "The photo could not be opened."));
        return;
    }

    QImage working(item->imagePath());
    EngineSession& session = EngineSession::instance();
    const QSize own = session.originalSize(handle);
    if (working.isNull() || own.width() <= 0 || own.height() <= 0) {
        fail("get vexel original img failed ",
             QCoreApplication::translate("ExportPhotoThread", "The photo could not be processed."));
        return;
    }
    const float ratio = float(own.width()) / float(own.height());
    const int h = working.height();
    const int w = std::max(1, int(float(h) * ratio));
    const PreviewFiles files = previewFiles(source, worker.serial());

    Vexel_Img before{};
    worker.logInfo("Get original img");
    // A stopped job leaves at once; the stop reaches the call too, which ends soon on its own
    // thread, so the next photo's job and the program's close need not wait for it.
    const std::shared_ptr<OriginalPictureCall> original =
        OriginalPictureCall::start(handle, _Size_int{w, h}, worker.engineJob(), worker.running());
    const bool haveBefore =
        original && original->wait([&worker] { return !worker.running(); }) && original->take(&before);
    worker.logInfo("Get original img finish");
    if (!worker.running()) {
        freeImage(before);
        worker.clearHandle();
        worker.logError("Close after get original img");
        worker.emitClose(key);
        return;
    }
    if (!haveBefore) {
        fail("get vexel original img failed ",
             QCoreApplication::translate("ExportPhotoThread", "The photo could not be processed."));
        return;
    }
    const QSize beforeSize(before.width, before.height);
    m_target = files.before.toUtf8();
    const bool wroteBefore = writeBmpFile(before.data, uint32_t(before.width), uint32_t(before.height),
                                          m_target.constData());
    freeImage(before);
    if (!wroteBefore) {
        fail("write before img failed ",
             QCoreApplication::translate("ExportPhotoThread", "The photo could not be processed."));
        return;
    }
    worker.reportBeforeReady(files.before, beforeSize);

    // One job processes at a time; the controller wakes the waiting jobs when one ends.
    ThreadList* registry = worker.threadList();
    if (!worker.waitUntil([registry] { return !registry || registry->count() == 1; }, 200)) {
        worker.clearHandle();
        worker.logError("Close after save left img");
        worker.emitClose(key);
        return;
    }

    Vexel_Img after{};
    bool haveAfter = false;
    {
        EngineJob engine(worker.running());
        if (!engine.held()) {
            worker.clearHandle();
            worker.emitClose(key);
            return;
        }
        EngineSwitches switches = m_switches;
        switches.strength = item->aiValue();
        session.sendSwitches(switches);
        worker.logInfo("Get processed img");
        if (EngineCalls::instance().enter(worker.engineJob(), worker.running())) {
            haveAfter = session.processedPicture(handle, &after, QSize(w, h));
            EngineCalls::instance().leave(worker.engineJob());
        }
    }
    if (!worker.running()) {
        worker.logError("Close after get processed img");
        freeImage(after);
        worker.clearHandle();
        worker.emitClose(key);
        return;
    }
    worker.logInfo("Get processed img finish");
    if (!haveAfter) {
        fail("get vexel processed img failed ",
             QCoreApplication::translate("ExportPhotoThread", "The photo could not be processed."));
        return;
    }
    m_target = files.after.toUtf8();
    const bool wroteAfter = writeBmpFile(after.data, uint32_t(after.width), uint32_t(after.height),
                                         m_target.constData());
    freeImage(after);
    if (!wroteAfter) {
        fail("write after img failed ",
             QCoreApplication::translate("ExportPhotoThread", "The photo could not be processed."));
        return;
    }
    if (!worker.running()) {
        worker.clearHandle();
        worker.logError("Close after save right img");
        worker.emitClose(key);
        return;
    }
    {
        QMutexLocker locker(&m_lock);
        m_afterPath = files.after;
    }

    // The list thumbnail shows the enhanced picture from now on: made here, it takes the
    // record's name on the GUI thread, only while the record is still listed (a new add of
    // the photo may have replaced it by one with the same thumbnail name).
    QImage right(files.after);
    if (!right.isNull() && !item->thumbnailPath().isEmpty()) {
        const QImage thumb = squareThumbnail(right, thumbnailSide());
        QSaveFile file(files.thumbnail);
        if (file.open(QIODevice::WriteOnly) && thumb.save(&file, "BMP", 100))
            file.commit();
    }
    worker.reportFinished(files.after);
}

void PreviewJob::showStrength(PhotoWorker& worker, int num)
{
    // GUI thread: only the job on show answers, with its own after picture.
    QString after;
    {
        QMutexLocker locker(&m_lock);
        after = m_afterPath;
    }
    if (after.isEmpty() || num == m_shownStrength)
        return;   // a move within one strength step: the picture shows it already
    // The engine frees its picture at the next preview: the view gets a copy, which its
    // after pane writes and shows off the GUI thread (or skips, when a later step came first).
    const QByteArray content = bmpBlockCopy(Vexel_get_slide_img(num));
    if (content.isEmpty())
        return;
    m_shownStrength = num;
    worker.reportStrength(after, content);
}
