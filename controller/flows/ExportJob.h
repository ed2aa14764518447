#pragma once
// The export half of the photo worker (ExportPhotoThread in mode 1): what one export batch
// holds and does on the worker's thread.
#include <QByteArray>
#include <QMutex>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QVector>

#include "controller/OutputNaming.h"
#include "controller/engine/EngineSession.h"

class CTableItem;
class PhotoWorker;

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
    /** The size of the picture at previewPath, as the record keeps it. */
    QSize previewSize;
    int strength = 10;
};

class ExportJob
{
public:
    /** The photos of the batch, copied from their records (GUI thread, before start). */
    void setItems(const QVector<CTableItem*>& items);
    void setOptions(const ExportOptions& options) { m_options = options; }
    /** The existing targets that are read-only (any thread). */
    QStringList readOnlyTargets() const;

    /** The batch, on the worker's thread. */
    void run(PhotoWorker& worker);

    /** True for a file the user marked read-only (no owner write bit), or one this process
     *  cannot write. */
    static bool isReadOnlyFile(const QString& path);
    /** One export request for a record, as the engine reads it. */
    static _ExportSettings buildRequest(const ExportOptions& options, const QByteArray& source,
                                        const QByteArray& target, QSize originalSize, QSize compressedSize);
    /** The size an export asks for: 0 x 0 is the photo's own size. */
    static QSize exportSize(const ExportOptions& options, QSize originalSize, QSize compressedSize);

private:
    bool exportOne(PhotoWorker& worker, int index, const QString& target);
    bool isProtected(const QString& path) const;

    QVector<ExportPhoto> m_photos;
    ExportOptions m_options;
    QStringList m_existing;
    mutable QMutex m_lock;
    QStringList m_readOnly;   // guarded by m_lock
    /** Targets this batch wrote (in one path form): never replaced by a later photo. */
    QSet<QString> m_written;
    QByteArray m_source;
    QByteArray m_target;
};
