// The export flow of the controller: it starts one export worker for a batch, answers the
// question about existing targets, follows the progress and reports what failed.
#include "controller/Controller.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryFile>

#include "common/TextLog.h"
#include "config/AppServices.h"
#include "config/MyConfig.h"
#include "controller/ChangeValueThraed.h"
#include "controller/ExportPhotoThread.h"
#include "views/CTableItem.h"
#include "views/TableModel.h"

namespace {

/** True when a file can be created in `folder` (made when missing). */
bool canWriteFolder(const QString& folder)
{
    // An empty path is refused first because QDir would take it for the current directory. Missing
    // parent folders are made too, and they stay even if the probe then fails.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    // Really creating a file shows more than permission flags do. The probe gets a unique name and
    // is removed when it goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(".lumaris-write-test-XXXXXX"));
    return probe.open();
}

}  // namespace

void Controller::exportAll()
{
    const QVector<CTableItem*> items = listModel()->items();
    if (!items.isEmpty())
        exportItems(items);
}

void Controller::exportSelected(int)
{
    // Opened from the enhancement view, the output is the photo on show, whatever the
    // grid has selected.
    QVector<CTableItem*> items = m_exportFromPreview ? QVector<CTableItem*>() : selectedItems();
    // An empty selection also falls back to the photo on show; with neither, nothing is exported.
    if (items.isEmpty() && m_currentItem)
        items.append(m_currentItem);
    if (!items.isEmpty())
        exportItems(items);
}

bool Controller::isExporting() const { return m_exportThread && m_exportThread->isRunning(); }

bool Controller::exportItems(const QVector<CTableItem*>& items)
{
    // Tests the pointer rather than isExporting: a worker that has ended but is not yet cleared
    // away still blocks a new batch.
    if (items.isEmpty() || m_exportThread)
        return false;
    ExportOptions options = ExportOptions::fromSettings();
    for (CTableItem* item : allItems())
        options.protectedPaths.append(item->filePath());
    // The batch is added as well, because the photo on show need not be in the list, as with the
    // example photo. Paths may therefore appear twice.
    for (CTableItem* item : items)
        options.protectedPaths.append(item->filePath());
    if (!canWriteFolder(options.outputFolder)) {
        Message m;
        m.title = tr("Error");
        m.text = tr("The output folder cannot be written:") + "\n" + QDir::toNativeSeparators(options.outputFolder);
        m.buttons = QMessageBox::Ok;
        ask(m);
        // Nothing was started, yet the end is still announced, with both lists empty, for those
        // who wait for it.
        emit SglExportDone({}, {});
        return false;
    }

    // Each batch asks anew: an earlier answer does not replace this batch's files.
    m_replace = false;
    m_exportCount = items.size();
    m_exportFinished = 0;
    m_exportWritten.clear();
    m_exportFailed.clear();
    beginExportPage();
    if (m_exportCount == 1)
        emit SglOnePic(0);

    auto* worker = new ExportPhotoThread(0, this, QString());
    m_exportThread = worker;
    worker->setThreadList(m_threadList);
    worker->setMode(1);
    worker->setItems(items);
    worker->setOptions(options);
    // The worker is the context of its connections: what it sent is dropped with it.
    connect(worker, &ExportPhotoThread::SglExportStart, worker, [this] { SltExportStart(); });
    // The worker object lives in the thread that made it, so what its run sends is queued and
    // handled there, not on the worker's own thread.
    connect(worker, &ExportPhotoThread::SglFinishedNum, worker, [this](int n) { SltExportPhotoDone(n); });
    connect(worker, &ExportPhotoThread::SglExportFinished, worker, [this](const QString& t) { SltFinishedExport(t); });
    connect(worker, &ExportPhotoThread::SglTargetIsExists, worker,
            [this](const QStringList& names) { SltExportIsExists(names); });
    // Ends in the overload without a path, which clears up but shows no failure message.
    connect(worker, &ExportPhotoThread::SglClose, worker, [this] { SltFinishedExport(); });
    connect(worker, &ExportPhotoThread::SglPhotoWritten, worker, [this](const QString& t) { m_exportWritten.append(t); });
    connect(worker, &ExportPhotoThread::SglPhotoFailed, worker, [this](const QString& s) { SltExportPhotoFailed(s); });
    // Started only after all connections are made, so no early signal is lost.
    worker->start();
    return true;
}

void Controller::SltExportStart()
{
    // Only a single photo is polled for its own progress; a larger batch moves on by finished
    // photos.
    if (m_progressPoll || m_exportCount != 1)
        return;
    m_progressPoll = new ChangeValueThraed(this);
    connect(m_progressPoll, &ChangeValueThraed::SglValueChanged, this, &Controller::SltChangeProgressBar);
    m_progressPoll->start();
}

void Controller::SltExportPhotoDone(int num)
{
    m_exportFinished = num;
    // Whole-number division rounds down: 1 of 3 gives 33, 2 of 3 gives 66, 3 of 3 gives 100.
    const int percent = m_exportCount > 0 ? num * 100 / m_exportCount : 0;
    emit SglExportProgress(percent);
    showExportProgress(num, percent, m_exportFailed.isEmpty());
}

void Controller::SltExportPhotoFailed(QString source) { m_exportFailed.append(source); }

void Controller::SltChangeProgressBar(int num)
{
    if (m_exportCount == 1)
        showExportProgress(0, num, true);
}

void Controller::SltExportIsExists(QStringList nameList)
{
    if (!m_exportThread)
        return;
    // With tips off nothing is asked and m_replace goes on as exportItems reset it: false, the
    // same as Keep Both.
    if (g_config && g_config->showTips()) {
        Message m;
        m.title = tr("Duplicate file");
        m.text = QStringLiteral("%1%2%3").arg(QString::number(nameList.size()), tr(" "),
                                              tr("picture(s) with the same name found in target folder. Override?"));
        // Read-only files are never replaced: the question says so before anything is written.
        const int readOnly = m_exportThread->readOnlyTargets().size();
        if (readOnly > 0)
            m.text += QStringLiteral("\n\n")
                      + tr("%n of these files is read-only: Replace keeps it and saves the new picture beside it "
                           "under a numbered name.", nullptr, readOnly);
        m.buttons = QMessageBox::Yes | QMessageBox::No;
        m.acceptText = tr("Replace");
        m.rejectText = tr("Keep Both");
        m.objectName = "Duplicate name";
        const int answer = ask(m);
        // The batch may have ended while the question was open, so the pointer is tested again
        // before use.
        if (!m_exportThread)
            return;
        if (answer == QMessageBox::Yes) {
            m_replace = true;
        } else if (answer == QMessageBox::No) {
            m_replace = false;
        } else {
            // Any other answer, such as closing the box, cancels the batch. The stop comes before
            // the reply, so a worker going on with that reply already finds itself stopped. The
            // worker itself is cleared away later, in SltFinishedExport.
            SltAbortExport();
            m_exportThread->SltKeepGoing(false);
            closeExportPage();
            return;
        }
    }
    m_exportThread->SltKeepGoing(m_replace);
    emit SglKeepGoing();
}

void Controller::SltFinishedExport(QString src)
{
    m_resultPath = src;
    // Reports failures while m_exportThread is still set, so no new batch can start under the
    // message box. The overload below then clears up and sends SglExportDone.
    finishExport(true);
    SltFinishedExport();
}

void Controller::SltFinishedExport()
{
    // Noted before the pointers are cleared. A second call, say a close after the finish, finds
    // neither thread and announces nothing.
    const bool had = m_exportThread || m_progressPoll;
    if (m_exportThread) {
        // A QThread must not be destroyed while it runs, so its end is waited for first.
        m_exportThread->wait();
        m_exportThread->deleteLater();
        m_exportThread = nullptr;
    }
    if (m_progressPoll) {
        m_progressPoll->stop();
        m_progressPoll->wait();
        m_progressPoll->deleteLater();
        m_progressPoll = nullptr;
    }
    // Both pointers are null by now, so a listener may start the next batch at once.
    if (had)
        emit SglExportDone(m_exportWritten, m_exportFailed);
}

void Controller::finishExport(bool completed)
{
    // One failed photo is enough for the page not to end as a success.
    endExportPage(completed && m_exportFailed.isEmpty());
    if (!m_exportFailed.isEmpty()) {
        QStringList names;
        for (const QString& path : m_exportFailed)
            names.append(QFileInfo(path).fileName());
        Message m;
        m.title = tr("Error");
        // Two failures in a batch of five read "2 of 5 photos could not be exported." Both outer
        // parts are filled in one pass, so a file name containing "%1" stays as it is.
        m.text = QString("%1\n\n%2")
                     .arg(tr("%1 of %2 photos could not be exported.").arg(m_exportFailed.size()).arg(m_exportCount),
                          names.join(","));
        m.buttons = QMessageBox::Ok;
        ask(m);
    }
}

// Only asks the threads to stop and returns without waiting; their pointers stay set until
// SltFinishedExport.
void Controller::SltAbortExport()
{
    setTitleButtonsEnabled(true);
    if (m_exportThread)
        m_exportThread->stop();
    if (m_progressPoll)
        m_progressPoll->stop();
}

void Controller::stopExportAndWait()
{
    if (m_exportThread) {
        // Without the stop, the wait would last until the whole batch was done.
        m_exportThread->stop();
        m_exportThread->wait();   // the worker removes its unfinished file itself
    }
    // Its own wait returns at once here. SglExportDone is still sent, but no failure message is
    // shown.
    SltFinishedExport();
}
