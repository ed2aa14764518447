/*
 * Runs one export batch from the GUI side: it takes a snapshot of the settings, checks the output
 * folder, starts a worker and turns the worker's signals into progress, a question and a closing
 * report. Some signals pass through the Controller's slots, while photoDone and photoFailed are
 * called directly. m_thread marks the batch as open from exportItems until ended clears it, which
 * is longer than the thread itself runs. The members carry no lock, so they belong to the GUI
 * thread.
 */
#include "controller/flows/ExportFlow.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include "common/FileUtils.h"
#include "config/AppServices.h"
#include "config/MyConfig.h"
#include "controller/ChangeValueThraed.h"
#include "controller/Controller.h"
#include "controller/ExportPhotoThread.h"
#include "views/CTableItem.h"
#include "views/TableModel.h"

namespace {

/** True when a file can be created in `folder` (made when missing). */
bool canWriteFolder(const QString& folder)
{
    // The order matters: an empty setting is refused before the disk is touched, and the folder
    // must exist before a file can be tried in it. A folder made here stays even when the file
    // check then fails.
    return !folder.isEmpty() && QDir().mkpath(folder) && canCreateFileIn(folder);
}

}  // namespace

ExportFlow::ExportFlow(Controller& controller) : m_controller(controller) {}

ExportFlow::~ExportFlow() = default;

void ExportFlow::exportAll()
{
    const QVector<CTableItem*> items = m_controller.listModel()->items();
    if (!items.isEmpty())
        exportItems(items);
}

void ExportFlow::exportSelected()
{
    // Opened from the enhancement view, the output is the photo on show, whatever the
    // grid has selected.
    QVector<CTableItem*> items = m_fromPreview ? QVector<CTableItem*>() : m_controller.selectedItems();
    // The photo on show is the fallback both for an empty selection and for the enhancement view,
    // which leaves the list empty above.
    if (items.isEmpty() && m_controller.currentItem())
        items.append(m_controller.currentItem());
    if (!items.isEmpty())
        exportItems(items);
}

bool ExportFlow::isExporting() const { return m_thread && m_thread->isRunning(); }

bool ExportFlow::exportItems(const QVector<CTableItem*>& items)
{
    Controller& c = m_controller;
    // Tests m_thread rather than isExporting(): a worker that has finished still owns the batch
    // until ended() has collected it.
    if (items.isEmpty() || m_thread)
        return false;
    ExportOptions options = ExportOptions::fromSettings();
    // Every photo in the list is protected, not only the batch, so Replace cannot overwrite a
    // source that is merely listed.
    for (CTableItem* item : c.allItems())
        options.protectedPaths.append(item->filePath());
    for (CTableItem* item : items)
        options.protectedPaths.append(item->filePath());
    if (!canWriteFolder(options.outputFolder)) {
        Controller::Message m;
        m.title = Controller::tr("Error");
        m.text = Controller::tr("The output folder cannot be written:") + "\n"
                 + QDir::toNativeSeparators(options.outputFolder);
        m.buttons = QMessageBox::Ok;
        c.ask(m);
        // Nothing was started, yet listeners still get their end signal, with both lists empty.
        emit c.SglExportDone({}, {});
        return false;
    }

    // Each batch asks anew: an earlier answer does not replace this batch's files.
    m_replace = false;
    m_count = items.size();
    m_finished = 0;
    m_written.clear();
    m_failed.clear();
    c.beginExportPage();
    if (m_count == 1)
        emit c.SglOnePic(0);

    auto* worker = new ExportPhotoThread(0, &c, QString());
    m_thread = worker;
    worker->setThreadList(c.threadList());
    worker->setMode(1);
    worker->setItems(items);
    worker->setOptions(options);
    // The worker is the context of its connections: what it sent is dropped with it.
    connect(worker, &ExportPhotoThread::SglExportStart, worker, [this] { m_controller.SltExportStart(); });
    connect(worker, &ExportPhotoThread::SglFinishedNum, worker, [this](int n) { photoDone(n); });
    connect(worker, &ExportPhotoThread::SglExportFinished, worker,
            [this](const QString& t) { m_controller.SltFinishedExport(t); });
    connect(worker, &ExportPhotoThread::SglTargetIsExists, worker,
            [this](const QStringList& names) { m_controller.SltExportIsExists(names); });
    connect(worker, &ExportPhotoThread::SglClose, worker, [this] { m_controller.SltFinishedExport(); });
    connect(worker, &ExportPhotoThread::SglPhotoWritten, worker, [this](const QString& t) { m_written.append(t); });
    connect(worker, &ExportPhotoThread::SglPhotoFailed, worker, [this](const QString& s) { photoFailed(s); });
    worker->start();
    return true;
}

void ExportFlow::started()
{
    // The worker reports a start for each photo it renders, so an existing poll is kept. Only a
    // batch of one needs the poll; larger ones advance by finished photos in photoDone.
    if (m_progressPoll || m_count != 1)
        return;
    m_progressPoll = new ChangeValueThraed(&m_controller);
    connect(m_progressPoll, &ChangeValueThraed::SglValueChanged, &m_controller, &Controller::SltChangeProgressBar);
    m_progressPoll->start();
}

void ExportFlow::photoDone(int num)
{
    m_finished = num;
    // Whole-number division rounds down: with 3 photos the steps are 33, 66 and 100. The zero test
    // guards the division.
    const int percent = m_count > 0 ? num * 100 / m_count : 0;
    emit m_controller.SglExportProgress(percent);
    m_controller.showExportProgress(num, percent, m_failed.isEmpty());
}

void ExportFlow::photoFailed(const QString& source) { m_failed.append(source); }

void ExportFlow::progress(int percent)
{
    // With several photos the bar belongs to photoDone, and a percentage within one photo would
    // make it jump.
    if (m_count == 1)
        m_controller.showExportProgress(0, percent, true);
}

void ExportFlow::targetsExist(const QStringList& nameList)
{
    if (!m_thread)
        return;
    // With tips switched off no question is asked, and m_replace keeps the false set by
    // exportItems: existing files stay and the new ones get numbered names.
    if (g_config && g_config->showTips()) {
        Controller::Message m;
        m.title = Controller::tr("Duplicate file");
        m.text = QStringLiteral("%1%2%3").arg(QString::number(nameList.size()), Controller::tr(" "),
                                              Controller::tr("picture(s) with the same name found in target folder. "
                                                             "Override?"));
        // Read-only files are never replaced: the question says so before anything is written.
        const int readOnly = m_thread->readOnlyTargets().size();
        if (readOnly > 0)
            m.text += QStringLiteral("\n\n")
                      + Controller::tr("%n of these files is read-only: Replace keeps it and saves the new picture "
                                       "beside it under a numbered name.",
                                       nullptr, readOnly);
        m.buttons = QMessageBox::Yes | QMessageBox::No;
        m.acceptText = Controller::tr("Replace");
        m.rejectText = Controller::tr("Keep Both");
        m.objectName = "Duplicate name";
        const int answer = m_controller.ask(m);
        // The batch may have ended while the box was open, and ended() sets m_thread to null.
        if (!m_thread)
            return;
        if (answer == QMessageBox::Yes) {
            m_replace = true;
        } else if (answer == QMessageBox::No) {
            m_replace = false;
        } else {
            // Any answer other than the two buttons cancels the batch. The stop is requested
            // before the waiting worker is released, so that it does not go on to export.
            abort();
            m_thread->SltKeepGoing(false);
            m_controller.closeExportPage();
            return;
        }
    }
    m_thread->SltKeepGoing(m_replace);
    emit m_controller.SglKeepGoing();
}

void ExportFlow::finished(const QString& target)
{
    // The failure box opens before ended() runs. m_thread is therefore still set, and exportItems
    // refuses a new batch that would clear the m_failed list being shown.
    m_resultPath = target;
    finish(true);
    ended();
}

void ExportFlow::ended()
{
    // Remembers whether there was anything to end, so a second call, such as stopAndWait after a
    // normal finish, emits no second SglExportDone.
    const bool had = m_thread || m_progressPoll;
    if (m_thread) {
        // The thread must have returned before its object goes. deleteLater is used because this
        // can run inside a handler of the worker's own signal.
        m_thread->wait();
        m_thread->deleteLater();
        m_thread = nullptr;
    }
    if (m_progressPoll) {
        m_progressPoll->stop();
        m_progressPoll->wait();
        m_progressPoll->deleteLater();
        m_progressPoll = nullptr;
    }
    if (had)
        emit m_controller.SglExportDone(m_written, m_failed);
}

void ExportFlow::finish(bool completed)
{
    // The page counts as successful only when the batch ran to its end and no photo failed.
    m_controller.endExportPage(completed && m_failed.isEmpty());
    if (!m_failed.isEmpty()) {
        QStringList names;
        for (const QString& path : qAsConst(m_failed))
            names.append(QFileInfo(path).fileName());
        Controller::Message m;
        m.title = Controller::tr("Error");
        m.text = QString("%1\n\n%2")
                     .arg(Controller::tr("%1 of %2 photos could not be exported.").arg(m_failed.size()).arg(m_count),
                          names.join(","));
        m.buttons = QMessageBox::Ok;
        m_controller.ask(m);
    }
}

// Only requests the stop and returns. m_thread stays set, so no new batch can start until ended()
// has run.
void ExportFlow::abort()
{
    m_controller.setTitleButtonsEnabled(true);
    stop();
}

void ExportFlow::stop()
{
    if (m_thread)
        m_thread->stop();
    if (m_progressPoll)
        m_progressPoll->stop();
}

void ExportFlow::wake()
{
    if (m_thread)
        m_thread->wake();
}

void ExportFlow::stopAndWait()
{
    if (m_thread) {
        m_thread->stop();
        m_thread->wait();   // the worker removes its unfinished file itself
    }
    // Collects the stopped worker and still reports the photos written before the stop.
    ended();
}
