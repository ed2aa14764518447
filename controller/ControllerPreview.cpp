// The preview flow of the controller: one job per opening or feature switch, each with
// its own serial and picture files; the strength slider asks the engine on the GUI thread.
#include "controller/Controller.h"

#include <QFileInfo>
#include <QImage>
#include <QMessageBox>

#include "common/FileUtils.h"
#include "common/TextLog.h"
#include "config/MyConfig.h"
#include "config/AppServices.h"
#include "controller/ExportPhotoThread.h"
#include "controller/OpenHandleThread.h"
#include "controller/PreviewImageFiles.h"
#include "controller/ThreadList.h"
#include "controller/WorkFolders.h"
#include "views/CTableItem.h"
#include "views/TableModel.h"

namespace {

int g_previewSerialCounter = 0;

EngineSwitches currentSwitches(const CTableItem* item)
{
    EngineSwitches s;
    if (g_config) {
        s.faceEnhance = g_config->faceEnhance();
        s.eyesEnlarge = g_config->eyesEnlarge();
        s.lensCorrection = g_config->autoCorrection();
    }
    s.strength = item ? item->aiValue() : 10;
    return s;
}

}  // namespace

void Controller::SltShowVivanto(const QModelIndex& index)
{
    if (m_currentItem)
        stopPreview();
    CTableItem* item = nullptr;
    if (index.isValid()) {
        item = static_cast<CTableItem*>(listModel()->sourceIndex(index).internalPointer());
    } else {
        const QString example = toNativePath(programFolder() + "Skin/example.jpg");
        if (QImage(example).isNull()) {
            // A broken or partial installation: say so rather than do nothing.
            if (g_runLog)
                g_runLog->write(CTextLog::Error, QStringLiteral("Example photo missing: ") + example);
            Message m;
            m.title = tr("Error");
            m.text = tr("The example photo is missing:") + "\n" + example;
            m.buttons = QMessageBox::Ok;
            ask(m);
            return;
        }
        item = new CTableItem;   // the example photo belongs to the controller
        item->setFileName(QFileInfo(example).fileName());
        item->setFilePath(example);
        item->setPreviewPath(example);
        item->setImagePath(example);
        m_retired.append(item);   // freed with the other records once no worker can hold it
    }
    if (!item)
        return;
    m_currentItem = item;
    freeRetired();   // the photo shown before (an example one, say) may go now
    if (!openPreviewView(item))
        return;
    startPreview(0);
    if (g_runLog)
        g_runLog->write(CTextLog::Info, QStringLiteral("Open preview window"));
}

void Controller::startPreview(int mode)
{
    CTableItem* item = m_currentItem;
    if (!item)
        return;
    const QString key = photoKey(item->filePath());
    const int serial = ++g_previewSerialCounter;
    auto* worker = new ExportPhotoThread(serial, this, item->imagePath());
    worker->setThreadList(m_threadList);
    m_previewSerial = serial;
    m_threadList->add(key, serial, worker);
    m_previewWorkers.append(worker);
    worker->setItem(item);
    worker->setSwitches(currentSwitches(item));

    // The worker is the context of its connections: what it sent is dropped with it.
    connect(worker, &ExportPhotoThread::SglExportFinished, worker,
            [this, serial](const QString& right) { previewFinished(serial, right); });
    connect(worker, &ExportPhotoThread::SglBeforeReady, worker, [this, serial, item](const QString& before) {
        if (serial != m_previewSerial)
            return;
        // The job's files go when it ends; the record keeps the before picture as its own.
        const QString kept = keepAsBeforeCopy(before, item->filePath());
        if (!kept.isEmpty())
            item->setPreviewPath(kept);
        setBeforeImage(kept.isEmpty() ? before : kept);
    });
    connect(worker, &ExportPhotoThread::SglPreviewFailed, worker,
            [this, serial](const QString& message) { previewFailed(serial, message); });
    connect(worker, &ExportPhotoThread::SglClose, worker,
            [this](const QString& str, int num) { SltFinishedEdit(str, num); });
    // A stopped job may still run to its end without a close; it is ended when it stops.
    connect(worker, &QThread::finished, worker, [this, worker, key, serial] {
        if (worker->isStopped())
            SltFinishedEdit(key, serial);
    });
    connect(this, &Controller::SglSliderChanged, worker, &ExportPhotoThread::SltSliderChanged);
    // A record taken off the list while this job had it goes once the job is gone.
    connect(worker, &QObject::destroyed, this, [this] { freeRetired(); }, Qt::QueuedConnection);

    worker->setMode(mode);
    worker->start();
}

void Controller::previewFinished(int serial, const QString& right)
{
    if (serial != m_previewSerial)
        return;   // an older job's picture: another photo or switch is on show
    if (m_currentItem) {
        m_currentItem->reloadThumbnail();
        listModel()->refreshItem(m_currentItem);
    }
    closeMask(right);
    emit SglPreviewDone(right);
}

void Controller::previewFailed(int serial, const QString& message)
{
    if (serial != m_previewSerial)
        return;
    closeMask(QString());
    Message m;
    m.title = tr("Error");
    m.text = message;
    m.buttons = QMessageBox::Ok;
    ask(m);
    emit SglPreviewDone(QString());
}

bool Controller::stopPreview()
{
    if (!m_currentItem)
        return true;
    const QString key = photoKey(m_currentItem->filePath());
    auto* worker = static_cast<ExportPhotoThread*>(m_threadList->find(key, m_previewSerial));
    if (!worker)
        return true;
    if (worker->isRunning()) {
        worker->stop();   // it ends through its close signal or its end
    } else {
        worker->clearHandle();
        SltFinishedEdit(key, m_previewSerial);
    }
    return true;
}

void Controller::SltFinishedEdit(QString str, int serial)
{
    auto* worker = static_cast<ExportPhotoThread*>(m_threadList->find(str, serial));
    if (!worker)
        return;
    if (g_runLog)
        g_runLog->write(CTextLog::Info, QString("%1: %2-%3").arg("Closed thread name", str).arg(serial));
    worker->stop();
    worker->quit();
    worker->wait();
    m_threadList->remove(str, serial);
    m_previewWorkers.removeAll(worker);
    // The panes hold copies of what they show: the job's pictures are no longer needed.
    removePreviewFiles(previewFiles(str, serial));
    worker->deleteLater();
    wakeWorkers();
}

void Controller::wakeWorkers()
{
    for (const QPointer<ExportPhotoThread>& w : m_previewWorkers)
        if (w)
            w->wake();
    if (m_exportThread)
        m_exportThread->wake();
}

void Controller::setSliderValue(int position, int value)
{
    if (m_currentItem) {
        m_currentItem->setSliderPos(position);
        m_currentItem->setAiValue(value);
    }
    emit SglSliderChanged(value);
}

void Controller::SltLensCorrectBtn(bool b)
{
    if (g_config)
        g_config->setAutoCorrection(b);
    rerenderPreview(1);
}

void Controller::SltFaceEnhanceBtn(bool b)
{
    if (g_config) {
        g_config->setFaceEnhance(b);
        if (!b)
            g_config->setEyesEnlarge(false);
    }
    rerenderPreview(1);
}

void Controller::SltEyesEnhanceBtn(bool b)
{
    if (g_config) {
        g_config->setEyesEnlarge(b);
        if (b)
            g_config->setFaceEnhance(true);
    }
    rerenderPreview(2);
}

void Controller::rerenderPreview(int viewState)
{
    if (!m_currentItem || !isPreviewShownAndIdle())
        return;   // the stored setting holds for the next job
    SltFinishedEdit(photoKey(m_currentItem->filePath()), m_previewSerial);
    showPreviewLoading(viewState);
    updateFrameActions();
    startPreview(0);
}

// The workers open their photos themselves (EngineSession::openPhoto, on their own threads);
// these two open one ahead for whoever asks, on an OpenHandleThread.
void Controller::SltOpenHandle(QString path)
{
    // Queued, never blocking: an opener must be able to end while this thread waits for
    // the workers at exit. It deletes itself when done; at exit the controller waits for
    // it and deletes it (its child).
    auto* opener = new OpenHandleThread(0, this, path);
    connect(opener, &OpenHandleThread::SglOpenFinish, this, &Controller::SltOpenFinish, Qt::QueuedConnection);
    m_threadList->addOpenThread(opener);
    opener->start();
}

void Controller::SltOpenFinish(SharedHandle, QString, int)
{
    // The handle is in OpenHandleMap already, where the workers' opens find it.
    m_threadList->clearOpenThreads();
}
