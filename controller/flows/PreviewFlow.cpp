#include "controller/flows/PreviewFlow.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>

#include "common/FileUtils.h"
#include "common/TextLog.h"
#include "config/AppServices.h"
#include "config/MyConfig.h"
#include "controller/Controller.h"
#include "controller/ExportPhotoThread.h"
#include "controller/PreviewImageFiles.h"
#include "controller/ThreadList.h"
#include "controller/WorkFolders.h"
#include "views/CTableItem.h"
#include "views/TableModel.h"

namespace {

int g_previewSerialCounter = 0;

}  // namespace

PreviewFlow::PreviewFlow(Controller& controller) : m_controller(controller) {}

PreviewFlow::~PreviewFlow() = default;

EngineSwitches PreviewFlow::currentSwitches(const CTableItem* item)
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

void PreviewFlow::show(const QModelIndex& index)
{
    Controller& c = m_controller;
    if (c.currentItem())
        stop();
    CTableItem* item = nullptr;
    if (index.isValid()) {
        item = static_cast<CTableItem*>(c.listModel()->sourceIndex(index).internalPointer());
    } else {
        const QString example = toNativePath(programFolder() + "Skin/example.jpg");
        const QImage picture(example);
        if (picture.isNull()) {
            // A broken or partial installation: say so rather than do nothing.
            if (g_runLog)
                g_runLog->write(CTextLog::Error, QStringLiteral("Example photo missing: ") + example);
            Controller::Message m;
            m.title = Controller::tr("Error");
            m.text = Controller::tr("The example photo is missing:") + "\n" + example;
            m.buttons = QMessageBox::Ok;
            c.ask(m);
            return;
        }
        item = new CTableItem;   // the example photo belongs to the controller
        item->setFileName(QFileInfo(example).fileName());
        item->setFilePath(example);
        item->setPreviewPath(example);
        item->setPreviewSize(picture.size());
        item->setImagePath(example);
        c.retire(item);   // freed with the other records once no worker can hold it
    }
    if (!item)
        return;
    c.setCurrentItem(item);
    c.freeRetired();   // the photo shown before (an example one, say) may go now
    if (!c.openPreviewView(item))
        return;
    start(0);
    if (g_runLog)
        g_runLog->write(CTextLog::Info, QStringLiteral("Open preview window"));
}

void PreviewFlow::start(int mode)
{
    Controller& c = m_controller;
    CTableItem* item = c.currentItem();
    if (!item)
        return;
    const QString key = photoKey(item->filePath());
    const int serial = ++g_previewSerialCounter;
    auto* worker = new ExportPhotoThread(serial, &c, item->imagePath());
    worker->setThreadList(c.threadList());
    m_serial = serial;
    c.threadList()->add(key, serial, worker);
    m_workers.append(worker);
    worker->setItem(item);
    worker->setSwitches(currentSwitches(item));

    // The worker is the context of its connections: what it sent is dropped with it.
    connect(worker, &ExportPhotoThread::SglExportFinished, worker,
            [this, serial, item](const QString& right, const QByteArray& content) {
        finished(serial, item, right, content);
    });
    connect(worker, &ExportPhotoThread::SglBeforeReady, worker,
            [this, serial, item](const QString& before, QSize size) {
        if (serial != m_serial)
            return;
        // The job's files go when it ends; the record keeps the before picture as its own.
        const QString kept = keepAsBeforeCopy(before, item->filePath());
        if (!kept.isEmpty()) {
            item->setPreviewPath(kept);
            item->setPreviewSize(size);
        }
        m_controller.setBeforeImage(kept.isEmpty() ? before : kept);
    });
    connect(worker, &ExportPhotoThread::SglPreviewFailed, worker,
            [this, serial](const QString& message) { failed(serial, message); });
    connect(worker, &ExportPhotoThread::SglClose, worker,
            [this](const QString& str, int num) { m_controller.SltFinishedEdit(str, num); });
    // A stopped job may still run to its end without a close; it is ended when it stops.
    connect(worker, &QThread::finished, worker, [this, worker, key, serial] {
        if (worker->isStopped())
            m_controller.SltFinishedEdit(key, serial);
    });
    connect(&c, &Controller::SglSliderChanged, worker, &ExportPhotoThread::SltSliderChanged);
    // A record taken off the list while this job had it goes once the job is gone.
    connect(worker, &QObject::destroyed, &c, [this] { m_controller.freeRetired(); }, Qt::QueuedConnection);

    worker->setMode(mode);
    worker->start();
}

void PreviewFlow::finished(int serial, CTableItem* item, const QString& right, const QByteArray& content)
{
    if (serial != m_serial)
        return;   // an older job's picture: another photo or switch is on show
    Controller& c = m_controller;
    // The job's own picture renews the list thumbnail; its strength steps, which follow, do not.
    if (serial != m_answeredSerial) {
        m_answeredSerial = serial;
        keepThumbnail(item, previewFiles(photoKey(item->filePath()), serial).thumbnail);
    }
    // Done once the view shows it.
    c.closeMask(right, [this, serial, right] {
        if (serial == m_serial)
            emit m_controller.SglPreviewDone(right);
    }, content);
}

void PreviewFlow::keepThumbnail(CTableItem* item, const QString& made)
{
    Controller& c = m_controller;
    if (!QFileInfo::exists(made))
        return;
    // A record taken off the list (a new add of its file replaced it) has a successor with
    // the same thumbnail name: that one keeps its own.
    if (item->thumbnailPath().isEmpty() || !c.allItems().contains(item)) {
        QFile::remove(made);
        return;
    }
    // The grid reads the thumbnail at each paint: the new file takes its name in one step,
    // so a paint sees the old picture or the new one, never half of one.
    if (std::rename(QFile::encodeName(made).constData(), QFile::encodeName(item->thumbnailPath()).constData()) != 0) {
        QFile::remove(made);
        return;
    }
    item->reloadThumbnail();
    c.listModel()->refreshItem(item);
}

void PreviewFlow::failed(int serial, const QString& message)
{
    if (serial != m_serial)
        return;
    Controller& c = m_controller;
    // Not the panes: they may still hold the photo shown before.
    c.showPreviewFailed();
    Controller::Message m;
    m.title = Controller::tr("Error");
    m.text = message;
    m.buttons = QMessageBox::Ok;
    // Over the view the user opened: owned by the main window, the box would bring that to
    // the front and leave the view behind it.
    if (QWidget* view = c.previewWidget(); view && view->window()->isVisible())
        m.over = view;
    c.ask(m);
    emit c.SglPreviewDone(QString());
}

bool PreviewFlow::stop()
{
    CTableItem* item = m_controller.currentItem();
    if (!item)
        return true;
    const QString key = photoKey(item->filePath());
    auto* worker = static_cast<ExportPhotoThread*>(m_controller.threadList()->find(key, m_serial));
    if (!worker)
        return true;
    if (worker->isRunning()) {
        worker->stop();   // it ends through its close signal or its end
    } else {
        worker->clearHandle();
        end(key, m_serial);
    }
    return true;
}

void PreviewFlow::end(const QString& key, int serial)
{
    auto* worker = static_cast<ExportPhotoThread*>(m_controller.threadList()->find(key, serial));
    if (!worker)
        return;
    if (g_runLog)
        g_runLog->write(CTextLog::Info, QString("%1: %2-%3").arg("Closed thread name", key).arg(serial));
    worker->stop();
    worker->quit();
    worker->wait();
    m_controller.threadList()->remove(key, serial);
    m_workers.removeAll(worker);
    // The panes hold copies of what they show: the job's pictures are no longer needed.
    removePreviewFiles(previewFiles(key, serial));
    worker->deleteLater();
    m_controller.wakeWorkers();
}

bool PreviewFlow::holds(const CTableItem* item) const
{
    // A job's worker is a child of the controller until it is destroyed (what it sent may
    // still be queued for the GUI thread).
    for (const ExportPhotoThread* worker :
         m_controller.findChildren<ExportPhotoThread*>(QString(), Qt::FindDirectChildrenOnly))
        if (worker->item() == item)
            return true;
    return false;
}

void PreviewFlow::wake()
{
    for (const QPointer<ExportPhotoThread>& w : qAsConst(m_workers))
        if (w)
            w->wake();
}

void PreviewFlow::stopAll()
{
    for (const QPointer<ExportPhotoThread>& worker : qAsConst(m_workers))
        if (worker)
            worker->stop();
}

void PreviewFlow::endAll()
{
    for (const QPointer<ExportPhotoThread>& worker : qAsConst(m_workers)) {
        if (!worker)
            continue;
        worker->quit();
        worker->wait();
        const QString key = photoKey(worker->item() ? worker->item()->filePath() : QString());
        m_controller.threadList()->remove(key, worker->serial());
        // What a stopped job wrote after the exit emptied the folder goes with it.
        removePreviewFiles(previewFiles(key, worker->serial()));
        delete worker.data();
    }
    m_workers.clear();
}

void PreviewFlow::setSliderValue(int position, int value)
{
    if (CTableItem* item = m_controller.currentItem()) {
        item->setSliderPos(position);
        item->setAiValue(value);
    }
    emit m_controller.SglSliderChanged(value);
}

void PreviewFlow::setLensCorrection(bool on)
{
    if (g_config)
        g_config->setAutoCorrection(on);
    rerender(1);
}

void PreviewFlow::setFaceEnhance(bool on)
{
    if (g_config) {
        g_config->setFaceEnhance(on);
        if (!on)
            g_config->setEyesEnlarge(false);
    }
    rerender(1);
}

void PreviewFlow::setEyesEnhance(bool on)
{
    if (g_config) {
        g_config->setEyesEnlarge(on);
        if (on)
            g_config->setFaceEnhance(true);
    }
    rerender(2);
}

void PreviewFlow::rerender(int viewState)
{
    Controller& c = m_controller;
    if (!c.currentItem() || !c.isPreviewShownAndIdle())
        return;   // the stored setting holds for the next job
    end(photoKey(c.currentItem()->filePath()), m_serial);
    c.showPreviewLoading(viewState);
    c.updateFrameActions();
    start(0);
}
