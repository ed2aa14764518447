#pragma once
// The add-photos flow: it starts the add worker, answers the worker's questions, takes its
// records on the GUI thread and reports what it refused.
#include <QObject>
#include <QStringList>

#include "controller/AddThread.h"

class Controller;

class AddFlow : public QObject, public IAddHost
{
    Q_OBJECT
public:
    explicit AddFlow(Controller& controller);
    ~AddFlow() override;

    /** 0 when the worker started, -1 while one still runs or an export runs. A folder adds
     *  its supported files at `depth`. */
    int addPhotos(const QStringList& paths, FolderDepth depth);
    bool isAdding() const;
    /** The worker, while one exists (its records outlive a run that did not end). */
    AddThread* worker() const { return m_thread; }
    void stop();
    void wait();
    /** True when the end of the add waits for a report box to close. */
    bool isEndPending() const { return m_endPending; }

    // What the worker asks, from its thread (appendRecord on the GUI thread).
    QVector<CTableItem*> allItems() const override;
    quint64 probeImage(const QString& path) override;
    QString makeThumbnail(const QString& path) override;
    QString engineThumbnailPath(const QString& nativePath) const override;
    bool preparePhotoFiles(CTableItem* item, const QString& nativePath, const QString& workingImage,
                           const QRect& screen) override;
    void appendRecord(CTableItem* item) override;

    // The worker's reports, on the GUI thread.
    void finishedOne();
    void finishedAll();
    void failed(const QStringList& names);
    void tooSmall(int count);
    void sameFiles(const QStringList& paths);
    void nothingAdded();

private:
    void replaceDuplicate(const QString& path);

    Controller& m_controller;
    AddThread* m_thread = nullptr;
    bool m_endPending = false;
};
