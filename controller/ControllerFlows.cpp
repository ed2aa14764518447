// The controller's names for the work of its flows: each operation and slot here is a
// one-line forward to AddFlow, PreviewFlow or ExportFlow (controller/flows), where the work
// now lives. Here too: the controller's making and end, which make and end the flows, and
// the report queue the add flow's messages go through.
#include "controller/Controller.h"

#include <QCoreApplication>
#include <QSet>

#include "common/TextLog.h"
#include "config/AppServices.h"
#include "controller/AddThread.h"
#include "controller/ExportPhotoThread.h"
#include "controller/OpenHandleThread.h"
#include "controller/OriginalPictureCall.h"
#include "controller/ThreadList.h"
#include "controller/WorkFolders.h"
#include "controller/engine/EngineSession.h"
#include "controller/flows/AddFlow.h"
#include "controller/flows/ExportFlow.h"
#include "controller/flows/PreviewFlow.h"
#include "views/CTableItem.h"
#include "views/PhotoActions.h"
#include "views/TableModel.h"
#include "views/main/PhotoInfoWidget.h"

namespace {

// A stopped before picture ends within a few hundredths of a second; a plain photo's copy,
// which no stop ends, within a second.
constexpr int kPictureCallsEndMs = 10000;

}  // namespace

// ---- making and end ----
Controller::Controller()
    : m_threadList(new ThreadList), m_add(std::make_unique<AddFlow>(*this)),
      m_preview(std::make_unique<PreviewFlow>(*this)), m_export(std::make_unique<ExportFlow>(*this))
{
    qRegisterMetaType<SharedHandle>("SharedHandle");
}

Controller::~Controller()
{
    // Start-up made the main widget first and ends it last: from here on it asks the set
    // that does nothing. The views the controller made itself end in shutdown, before it.
    if (auto* widget = qobject_cast<PhotoInfoWidget*>(m_mainWidget.data()))
        widget->setActions(noPhotoActions());
    shutdown();
    // With every worker ended no one holds a record any more.
    QSet<CTableItem*> records(m_retired.cbegin(), m_retired.cend());
    for (CTableItem* item : qAsConst(m_items))
        records.insert(item);
    if (m_add->worker())
        for (CTableItem* item : m_add->worker()->records())
            records.insert(item);
    if (m_listModel) {
        for (CTableItem* item : m_listModel->items())
            records.insert(item);
        if (!m_listModel->QObject::parent())
            delete m_listModel;
        m_listModel = nullptr;
    }
    if (m_currentItem)
        records.insert(m_currentItem);
    qDeleteAll(records);
    delete m_threadList;
}

void Controller::stopWorkers()
{
    // Everything is asked to stop before anything is waited for, so no worker waits for
    // another one's answer.
    m_export->stop();
    m_add->stop();
    m_preview->stopAll();

    stopExportAndWait();
    m_add->wait();
    m_preview->endAll();
    // Before pictures the stopped jobs left on their own threads are stopped in the engine
    // and waited for: the engine's objects they read go with the process.
    if (!OriginalPictureCall::stopAndWaitForAll(kPictureCallsEndMs) && g_runLog)
        g_runLog->write(CTextLog::Error, QStringLiteral("A before picture was still made at the end"));
    // Openers report by queued signals: none waits for this thread, so each ends on its own.
    for (OpenHandleThread* opener : findChildren<OpenHandleThread*>(QString(), Qt::FindDirectChildrenOnly)) {
        opener->wait();
        delete opener;
    }
    m_threadList->clearOpenThreads();
    // Every worker has left its open: the session's opening thread ends after the open
    // under way, while the engine is certainly alive.
    EngineSession::instance().shutdown();
    // Answers the workers sent and nobody will take any more: engine handles, records (the
    // add worker still lists them) and reports for the user.
    QCoreApplication::removePostedEvents(this);
}

bool Controller::isAdding() const { return m_add->isAdding(); }

bool Controller::isRecordHeld(const CTableItem* item) const
{
    return item == m_currentItem || m_preview->holds(item);
}

void Controller::freeRetired()
{
    // The add worker compares with the records listed when it started until it is gone;
    // its end calls this again.
    if (m_add->worker() || m_retired.isEmpty())
        return;
    const QSet<CTableItem*> retired(m_retired.cbegin(), m_retired.cend());
    m_retired.clear();
    for (CTableItem* item : retired) {
        if (isRecordHeld(item))
            m_retired.append(item);
        else
            delete item;
    }
}

// ---- add ----
int Controller::addPhotos(const QStringList& paths) { return m_add->addPhotos(paths, FolderDepth::AllDepths); }
int Controller::addDroppedPhotos(const QStringList& paths)
{
    return m_add->addPhotos(paths, FolderDepth::DirectFiles);
}

QStringList Controller::collectPhotos(const QStringList& paths) const
{
    const std::atomic<bool> run{true};
    return AddThread::collectPhotos(paths, supportedFormats(), run);
}

bool Controller::probeImage(const QString& path) { return AddThread::isProbeAccepted(m_add->probeImage(path)); }

void Controller::appendRecord(CTableItem* item) { m_add->appendRecord(item); }

bool Controller::preparePhotoFiles(CTableItem* item, const QString& nativePath, const QString& workingImage,
                                   const QRect& screen)
{
    return m_add->preparePhotoFiles(item, nativePath, workingImage, screen);
}

QString Controller::engineThumbnailPath(const QString& nativePath) const
{
    return m_add->engineThumbnailPath(nativePath);
}

void Controller::appendItem(CTableItem* item)
{
    QMutexLocker locker(&m_itemsLock);
    m_items.append(item);
}

void Controller::SltAddFinishedOne() { m_add->finishedOne(); }
void Controller::SltAddFinishedAll() { m_add->finishedAll(); }
void Controller::SltAddFailed(QStringList list) { m_add->failed(list); }
void Controller::SltHasLowPic(int num) { m_add->tooSmall(num); }
void Controller::SltHasSameFiles(QStringList sameList) { m_add->sameFiles(sameList); }
void Controller::SltHasNoConformPic() { m_add->nothingAdded(); }

void Controller::report(const Message& message, std::function<void(int)> answered)
{
    // A box opened inside another's event loop would lie on top of it with the first one
    // peeking out: the outermost call shows them in turn.
    m_waitingReports.append({message, std::move(answered)});
    if (m_reporting > 0)
        return;
    while (!m_waitingReports.isEmpty()) {
        const auto next = m_waitingReports.takeFirst();
        ++m_reporting;
        const int answer = ask(next.first);
        if (next.second)
            next.second(answer);
        --m_reporting;
    }
    if (m_add->isEndPending())
        QMetaObject::invokeMethod(this, [this] { SltAddFinishedAll(); }, Qt::QueuedConnection);
}

// ---- preview ----
void Controller::SltShowVivanto(const QModelIndex& index) { m_preview->show(index); }
void Controller::startPreview(int mode) { m_preview->start(mode); }
bool Controller::stopPreview() { return m_preview->stop(); }
void Controller::SltFinishedEdit(QString str, int serial) { m_preview->end(str, serial); }
int Controller::currentPreviewSerial() const { return m_preview->serial(); }
void Controller::setSliderValue(int position, int value) { m_preview->setSliderValue(position, value); }
void Controller::SltLensCorrectBtn(bool b) { m_preview->setLensCorrection(b); }
void Controller::SltFaceEnhanceBtn(bool b) { m_preview->setFaceEnhance(b); }
void Controller::SltEyesEnhanceBtn(bool b) { m_preview->setEyesEnhance(b); }

void Controller::wakeWorkers()
{
    m_preview->wake();
    m_export->wake();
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

// ---- export ----
void Controller::exportAll() { m_export->exportAll(); }
void Controller::exportSelected(int) { m_export->exportSelected(); }
bool Controller::exportItems(const QVector<CTableItem*>& items) { return m_export->exportItems(items); }
bool Controller::isExporting() const { return m_export->isExporting(); }
void Controller::stopExportAndWait() { m_export->stopAndWait(); }
QString Controller::resultPath() const { return m_export->resultPath(); }
bool Controller::replaceChoice() const { return m_export->replaceChoice(); }
void Controller::SltExportStart() { m_export->started(); }
void Controller::SltExportPhotoDone(int num) { m_export->photoDone(num); }
void Controller::SltExportPhotoFailed(QString source) { m_export->photoFailed(source); }
void Controller::SltChangeProgressBar(int num) { m_export->progress(num); }
void Controller::SltExportIsExists(QStringList nameList) { m_export->targetsExist(nameList); }
void Controller::SltFinishedExport(QString src) { m_export->finished(src); }
void Controller::SltFinishedExport() { m_export->ended(); }
void Controller::SltAbortExport() { m_export->abort(); }
