#pragma once
// The worker of a preview job (mode 0, PreviewJob) and of an export (mode 1, ExportJob). It
// reports by queued signals only and waits for the controller's answers on a condition,
// never by spinning.
#include <QMutex>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

#include "controller/OpenHandleMap.h"
#include "controller/engine/EngineSession.h"
#include "controller/flows/ExportJob.h"
#include "controller/flows/PhotoWorker.h"
#include "controller/flows/PreviewJob.h"

class CTableItem;
class CTextLog;
class ThreadList;

class ExportPhotoThread : public QThread, public PhotoWorker
{
    Q_OBJECT
public:
    ExportPhotoThread(int serial, QObject* parent, const QString& path);
    ~ExportPhotoThread() override;

    /** The registry whose counts the worker waits on (the controller's). */
    void setThreadList(ThreadList* registry) { m_registry = registry; }
    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }
    void setItem(CTableItem* item) { m_previewJob.setItem(item); }
    CTableItem* item() const { return m_previewJob.item(); }
    /** The photos of an export, copied from their records (GUI thread, before start). */
    void setItems(const QVector<CTableItem*>& items) { m_exportJob.setItems(items); }
    void setSwitches(const EngineSwitches& switches) { m_previewJob.setSwitches(switches); }
    void setOptions(const ExportOptions& options) { m_exportJob.setOptions(options); }
    int serial() const override { return m_serial; }
    /** The existing targets of the running export that are read-only: never replaced,
     *  the new picture gets a numbered name beside them. Any thread. */
    QStringList readOnlyTargets() const { return m_exportJob.readOnlyTargets(); }
    /** ExportJob::isReadOnlyFile. */
    static bool isReadOnlyFile(const QString& path) { return ExportJob::isReadOnlyFile(path); }
    /** Ends the job at its next step: a wait is left at once and a running engine call
     *  of this worker is stopped (an engine call of another job is left alone). */
    void stop();
    bool isStopped() const { return !m_run.load(); }
    void clearHandle() override;
    void emitClose(const QString& text) override;
    /** Wakes a wait on the registry's counts. */
    void wake();

    /** ExportJob::buildRequest and ExportJob::exportSize. */
    static _ExportSettings buildRequest(const ExportOptions& options, const QByteArray& source,
                                        const QByteArray& target, QSize originalSize, QSize compressedSize)
    {
        return ExportJob::buildRequest(options, source, target, originalSize, compressedSize);
    }
    static QSize exportSize(const ExportOptions& options, QSize originalSize, QSize compressedSize)
    {
        return ExportJob::exportSize(options, originalSize, compressedSize);
    }

    /** The lock around "send the switches, then render": EngineSession::jobLock. */
    static QMutex& engineJobLock();

signals:
    /** The after picture `right` is ready; for a strength step, `content` is the file
     *  still to be written there (by the view, off the GUI thread). */
    void SglExportFinished(QString right, QByteArray content = QByteArray());
    void SglFinishedNum(int num);
    /** Some targets exist: their file names (readOnlyTargets names those of them that are
     *  read-only). */
    void SglTargetIsExists(QStringList nameList);
    void SglValueChanged(int num);
    void SglExportStart();
    /** Not sent any more: a worker opens its photo itself through EngineSession::openPhoto. */
    void SglOpenHandle(QString path);
    void SglClose(QString str, int num = 0);
    /** The preview's before picture is written: its file and size. */
    void SglBeforeReady(QString path, QSize size);
    /** A preview could not be made: the reason for the user. */
    void SglPreviewFailed(QString message);
    /** One photo of an export is written (its target) or failed (its source). */
    void SglPhotoWritten(QString target);
    void SglPhotoFailed(QString source);

public slots:
    void SltSliderChanged(int num);
    /** A handle opened for this job elsewhere (an OpenHandleThread): kept as the job's until
     *  clearHandle. The job itself opens through EngineSession::openPhoto. */
    void SltOpenFinish(SharedHandle hd, QString photo);
    /** The answer to the question about existing targets: replace them or keep both. */
    void SltKeepGoing(bool replace = false);

protected:
    void run() override;

private:
    // What the jobs ask of their worker (PhotoWorker).
    const std::atomic<bool>& running() const override { return m_run; }
    const void* engineJob() const override { return this; }
    QString sourcePath() const override { return m_path; }
    ThreadList* threadList() const override { return m_registry; }
    SharedHandle takeHandle(const QString& nativePath) override;
    bool replaceChosen() const override;
    void clearGo() override;
    bool waitUntil(const std::function<bool()>& ready, int pollMs) override;
    bool waitGo() override;
    void logInfo(const char* text) override;
    void logError(const char* text) override;
    void reportPreviewFailed(const QString& message) override { emit SglPreviewFailed(message); }
    void reportBeforeReady(const QString& path, QSize size) override { emit SglBeforeReady(path, size); }
    void reportFinished(const QString& path) override { emit SglExportFinished(path); }
    void reportStrength(const QString& path, const QByteArray& content) override
    {
        emit SglExportFinished(path, content);
    }
    void reportFinishedCount(int count) override { emit SglFinishedNum(count); }
    void reportTargetsExist(const QStringList& names) override { emit SglTargetIsExists(names); }
    void reportExportStart() override { emit SglExportStart(); }
    void reportPhotoWritten(const QString& target) override { emit SglPhotoWritten(target); }
    void reportPhotoFailed(const QString& source) override { emit SglPhotoFailed(source); }

    QString m_path;
    SharedHandle m_handle;
    int m_mode = 0;
    ThreadList* m_registry = nullptr;
    PreviewJob m_previewJob;
    ExportJob m_exportJob;
    std::atomic<bool> m_run{true};
    bool m_go = false;
    bool m_replace = false;
    int m_serial = 0;
    std::unique_ptr<CTextLog> m_log;
    mutable QMutex m_lock;
    QWaitCondition m_cond;
};
