#pragma once
// The worker of a preview job (mode 0) and of an export (mode 1). It reports by queued
// signals only and waits for the controller's answers on a condition, never by spinning.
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
#include "controller/OutputNaming.h"
#include "controller/engine/EngineSession.h"

class CTableItem;
class CTextLog;
class ThreadList;

/** What an export needs of the settings, read once on the GUI thread when it starts. */
struct ExportOptions
{
    QString outputFolder;
    QString format = "JPEG";
    int quality = 100;
    QString compression = "None";
    QString depth = "8 bits";
    QString resizeType = "Original";
    int width = 900;
    int height = 600;
    NamingScheme naming;
    int counter = 0;
    EngineSwitches switches;
    /** Photos that an export must never overwrite: every listed source. */
    QStringList protectedPaths;

    /** The current settings. */
    static ExportOptions fromSettings();
};

/** What the export worker reads of one photo record, copied on the GUI thread when the
 *  export starts: the GUI thread may change the record while the worker runs. */
struct ExportPhoto
{
    QString filePath;
    QString previewPath;
    int strength = 10;
};

class ExportPhotoThread : public QThread
{
    Q_OBJECT
public:
    ExportPhotoThread(int serial, QObject* parent, const QString& path);
    ~ExportPhotoThread() override;

    /** The registry whose counts the worker waits on (the controller's). */
    void setThreadList(ThreadList* registry) { m_registry = registry; }
    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }
    void setItem(CTableItem* item) { m_item = item; }
    CTableItem* item() const { return m_item; }
    /** The photos of an export, copied from their records (GUI thread, before start). */
    void setItems(const QVector<CTableItem*>& items);
    void setSwitches(const EngineSwitches& switches) { m_switches = switches; }
    void setOptions(const ExportOptions& options) { m_options = options; }
    int serial() const { return m_serial; }
    /** The existing targets of the running export that are read-only: never replaced,
     *  the new picture gets a numbered name beside them. Any thread. */
    QStringList readOnlyTargets() const;
    /** True for a file the user marked read-only (no owner write bit), or one this process
     *  cannot write. */
    static bool isReadOnlyFile(const QString& path);
    /** Ends the job at its next step: a wait is left at once and a running engine call
     *  of this worker is stopped (an engine call of another job is left alone). */
    void stop();
    bool isStopped() const { return !m_run.load(); }
    void clearHandle();
    void emitClose(const QString& text);
    /** Wakes a wait on the registry's counts. */
    void wake();

    /** One export request for a record, as the engine reads it. */
    static _ExportSettings buildRequest(const ExportOptions& options, const QByteArray& source,
                                        const QByteArray& target, QSize originalSize, QSize compressedSize);
    /** The size an export asks for: 0 x 0 is the photo's own size. */
    static QSize exportSize(const ExportOptions& options, QSize originalSize, QSize compressedSize);

    /** The lock around "send the switches, then render": EngineSession::jobLock. */
    static QMutex& engineJobLock();

signals:
    void SglExportFinished(QString right);
    void SglFinishedNum(int num);
    /** Some targets exist: their file names (readOnlyTargets names those of them that are
     *  read-only). */
    void SglTargetIsExists(QStringList nameList);
    void SglValueChanged(int num);
    void SglExportStart();
    /** Not sent any more: a worker opens its photo itself through EngineSession::openPhoto. */
    void SglOpenHandle(QString path);
    void SglClose(QString str, int num = 0);
    /** The preview's before picture is written. */
    void SglBeforeReady(QString path);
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
    void runPreview();
    void runExport();
    bool exportOne(int index, const QString& target);
    SharedHandle takeHandle(const QString& nativePath);
    /** Waits until `ready` holds or the job is stopped; false when stopped. */
    bool waitUntil(const std::function<bool()>& ready, int pollMs = 0);
    bool waitGo();
    bool isProtected(const QString& path) const;
    void logInfo(const char* text);
    void logError(const char* text);

    QString m_path;
    QStringList m_existing;
    QStringList m_readOnly;   // guarded by m_lock
    /** Targets this batch wrote (in one path form): never replaced by a later photo. */
    QSet<QString> m_written;
    SharedHandle m_handle;
    QByteArray m_source;
    QByteArray m_target;
    int m_mode = 0;
    ThreadList* m_registry = nullptr;
    CTableItem* m_item = nullptr;
    QVector<ExportPhoto> m_photos;
    std::atomic<bool> m_run{true};
    bool m_go = false;
    bool m_replace = false;
    int m_serial = 0;
    EngineSwitches m_switches;
    ExportOptions m_options;
    QString m_afterPath;
    std::unique_ptr<CTextLog> m_log;
    mutable QMutex m_lock;
    QWaitCondition m_cond;
};
