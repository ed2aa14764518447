#pragma once
// The add worker: finds the photos below each folder it is given, loads each file, refuses
// unreadable, too small and already listed photos, writes the picture files of each accepted one and hands its record to the
// controller on the GUI thread. It touches neither the list model nor any widget.
#include <QRect>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>

#include "common/FileUtils.h"

class CTableItem;
class TableModel;
class TPartModel;

/** What the add worker asks of its owner, from the worker's thread (appendRecord is
 *  called on the owner's thread). */
class IAddHost
{
public:
    virtual ~IAddHost() = default;
    virtual QVector<CTableItem*> allItems() const = 0;
    /** Asks the engine for a thumbnail of the file: its packed size (TPartModel::probeThumbnail). */
    virtual quint64 probeImage(const QString& path) = 0;
    virtual QString makeThumbnail(const QString& path) = 0;
    virtual QString engineThumbnailPath(const QString& nativePath) const = 0;
    virtual bool preparePhotoFiles(CTableItem* item, const QString& nativePath, const QString& workingImage,
                                   const QRect& screen) = 0;
    virtual void appendRecord(CTableItem* item) = 0;
};

class AddThread : public QThread
{
    Q_OBJECT
public:
    explicit AddThread(QObject* parent = nullptr);
    ~AddThread() override;

    /** The owner; each record is handed to it on `context`'s thread. */
    void setHost(IAddHost* host, QObject* context)
    {
        m_host = host;
        m_context = context;
    }
    /** Files and folders to add; a folder stands for the supported files below it. */
    void setPaths(const QStringList& paths) { m_paths = paths; }
    /** How deep the folders among the paths are walked (all depths unless told). */
    void setFolderDepth(FolderDepth depth) { m_depth = depth; }
    /** The patterns ("*.jpg" or plain suffixes) a file below a folder must match. */
    void setSupportedFormats(const QStringList& patterns) { m_supported = patterns; }
    void setPartModel(TPartModel* model) { m_partModel = model; }
    void setModel(TableModel* model) { m_model = model; }
    /** The screen the screen copies are sized for (read on the GUI thread). */
    void setScreenArea(const QRect& area) { m_screen = area; }
    /** Ends the run after the photo being prepared. */
    void stop() { m_run = false; }
    /** The listed records and those the last run made, also any whose hand-over to the
     *  controller is still queued. Read only after the run ended. */
    QVector<CTableItem*> records() const { return m_records; }

    /** `paths` with each folder replaced by its files at `depth` whose suffix is one of
     *  `supported`, each folder's files sorted by path; files stay as given. Gives up, with
     *  what it found so far, once `run` is cleared. */
    static QStringList collectPhotos(const QStringList& paths, const QStringList& supported,
                                     const std::atomic<bool>& run, FolderDepth depth = FolderDepth::AllDepths);

    /** Whether an engine probe's packed size is a picture: its width is not the failure
     *  mark 1000000 and neither side is 0. */
    static bool isProbeAccepted(quint64 packedSize);
    /** The size test of a photo that Qt's reader loads: at least 800 x 600 either way. */
    static bool isLargeEnough(int width, int height);
    /** The screen copy's size for a working image of w x h on `screen` at `scale`. */
    static QSize screenCopySize(int w, int h, const QRect& screen, double scale);

signals:
    void SglAddFinishedOne();
    void SglAddFinishedAll();
    void SglAddFailed(QStringList list);
    void SglHasLowPic(int num);
    void SglHasSameFiles(QStringList list);
    void SglHasNoConformPic();

protected:
    void run() override;

private:
    IAddHost* m_host = nullptr;
    QObject* m_context = nullptr;
    QStringList m_paths;
    QStringList m_supported;
    FolderDepth m_depth = FolderDepth::AllDepths;
    TPartModel* m_partModel = nullptr;
    TableModel* m_model = nullptr;
    QVector<CTableItem*> m_records;
    QStringList m_failedNames;
    QRect m_screen;
    std::atomic<bool> m_run{true};
};
