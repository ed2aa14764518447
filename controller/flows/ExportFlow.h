#pragma once
// The export flow: one export worker for a batch, the question about existing targets,
// the progress and the report of what failed.
#include <QObject>
#include <QStringList>
#include <QVector>

class ChangeValueThraed;
class Controller;
class CTableItem;
class ExportPhotoThread;

class ExportFlow : public QObject
{
    Q_OBJECT
public:
    explicit ExportFlow(Controller& controller);
    ~ExportFlow() override;

    void exportAll();
    /** The selection, or the photo on show when the output was opened from the
     *  enhancement view or nothing is selected. */
    void exportSelected();
    /** Exports exactly these records; false when the export did not start. */
    bool exportItems(const QVector<CTableItem*>& items);
    bool isExporting() const;
    /** Stops a running export and waits for its worker; used at exit. */
    void stopAndWait();
    /** Asks the worker and the progress poll to stop. */
    void stop();
    void wake();

    /** Whether the output choices were opened from the enhancement view. */
    void setFromPreview(bool fromPreview) { m_fromPreview = fromPreview; }
    /** The batch: its size, the photos that failed, the last target written. */
    int count() const { return m_count; }
    QStringList failedPhotos() const { return m_failed; }
    QString resultPath() const { return m_resultPath; }
    bool replaceChoice() const { return m_replace; }

    // The worker's reports, on the GUI thread.
    void started();
    void photoDone(int num);
    void photoFailed(const QString& source);
    void progress(int percent);
    void targetsExist(const QStringList& names);
    void finished(const QString& target);
    void ended();
    void abort();

private:
    void finish(bool completed);

    Controller& m_controller;
    ExportPhotoThread* m_thread = nullptr;
    ChangeValueThraed* m_progressPoll = nullptr;
    bool m_fromPreview = false;
    QString m_resultPath;
    int m_count = 0;
    int m_finished = 0;
    QStringList m_written;
    QStringList m_failed;
    bool m_replace = false;
};
