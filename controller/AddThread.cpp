/*
 * Runs the adding of photos on a worker thread. It expands folders into files, tests each for
 * readability, size and duplicates, has the host prepare the picture files, and queues each
 * finished record to the context's thread. Refusals are gathered during the loop and reported in
 * summary signals at the end, with SglAddFinishedAll last. Host, context, paths and formats must
 * be set before the thread starts.
 */
#include "controller/AddThread.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "common/FileUtils.h"
#include "config/AppServices.h"
#include "controller/WorkFolders.h"
#include "views/CTableItem.h"

AddThread::AddThread(QObject* parent) : QThread(parent) {}
AddThread::~AddThread() = default;

bool AddThread::isProbeAccepted(quint64 packedSize)
{
    // The low half holds the width and the high half the height: 0x0000025800000320 is 800 x 600.
    const quint32 width = quint32(packedSize & 0xffffffffu);
    const quint32 height = quint32(packedSize >> 32);
    return width != 1000000u && width != 0 && height != 0;
}

bool AddThread::isLargeEnough(int width, int height)
{
    // Both sides count: 800 x 600 and 600 x 800 pass, 700 x 700 does not.
    return (width >= 800 && height >= 600) || (width >= 600 && height >= 800);
}

QSize AddThread::screenCopySize(int w, int h, const QRect& screen, double scale)
{
    if (w <= 0 || h <= 0)
        return QSize();
    // Only the ratio of w and h matters, not their size. At 3000 x 2000 on a 1920 x 1080 screen
    // with scale 1, the height starts at 800 and the width at 1200; that exceeds 836, so the
    // result is 836 x 557.
    const float r = float(w) / float(h);
    int height = (screen.height() > 860 && screen.width() > 1600) ? int(800 * scale)
                                                                  : int(screen.height() - 260 * scale);
    int width = int(height * r);
    if (width > 836 * scale) {
        width = int(836 * scale);
        height = int(width / r);
    }
    return QSize(width, height);
}

QStringList AddThread::collectPhotos(const QStringList& paths, const QStringList& supported,
                                     const std::atomic<bool>& run, FolderDepth depth)
{
    QStringList files;
    for (const QString& path : paths) {
        if (!run)
            break;
        // Only folders are filtered by `supported`; a path given directly goes on to the loading
        // test whatever its suffix.
        if (QFileInfo(path).isDir())
            files += supportedFilesIn(path, supported, depth, run);
        else
            files.append(path);
    }
    return files;
}

void AddThread::run()
{
    IAddHost* const host = m_host;
    int tooSmall = 0;
    int added = 0;
    QStringList same;
    m_failedNames.clear();
    m_records = host ? host->allItems() : QVector<CTableItem*>();
    // A large folder takes long to walk: here, not on the GUI thread, with the add's
    // spinner already shown.
    const QStringList paths = collectPhotos(m_paths, m_supported, m_run, m_depth);

    for (const QString& path : paths) {
        // Stopping ends the loop only; the summary signals below are still sent for what was done
        // so far.
        if (!m_run || !host)
            break;
        const QString native = toNativePath(path);
        const QString key = photoKey(native);
        const QString name = QFileInfo(native).fileName();
        const QString suffix = QFileInfo(native).suffix().toUpper();

        // NEF, DNG and IIQ always go through the engine, whatever Qt's reader makes of them.
        QImage loaded;
        const bool viaEngine = suffix == "NEF" || suffix == "DNG" || suffix == "IIQ";
        const bool readable = !viaEngine && loaded.load(native);
        if (readable) {
            if (!isLargeEnough(loaded.width(), loaded.height())) {
                ++tooSmall;
                continue;
            }
        } else if (const quint64 probe = host->probeImage(native); !isProbeAccepted(probe)) {
            // The failure mark lists the photo as failed; a probe with a side of 0 is counted as
            // too small instead.
            if (quint32(probe) == 1000000u)
                m_failedNames.append(name);
            else
                ++tooSmall;
            continue;
        }
        // Only the size was needed, so the decoded pixels are freed before the thumbnail work.
        loaded = QImage();

        // m_records also holds the photos accepted earlier in this run, so a file reached twice,
        // directly and through its folder, is added once.
        bool duplicate = false;
        for (CTableItem* record : m_records)
            duplicate = duplicate || photoKey(record->filePath()) == key;
        if (duplicate) {
            same.append(native);
            continue;
        }

        auto* item = new CTableItem;
        const QString working = readable ? host->makeThumbnail(native)
                                         : host->engineThumbnailPath(native);
        if (!host->preparePhotoFiles(item, native, working, m_screen)) {
            // A photo whose pictures could not be written does not join the list.
            delete item;
            m_failedNames.append(name);
            continue;
        }
        m_records.append(item);
        ++added;
        // The call runs later on the context's thread, so the lambda captures copies of the
        // pointers. The item is not deleted here once handed over.
        QMetaObject::invokeMethod(m_context, [host, item] { host->appendRecord(item); }, Qt::QueuedConnection);
        emit SglAddFinishedOne();
    }

    if (!m_failedNames.isEmpty())
        emit SglAddFailed(m_failedNames);
    if (tooSmall > 0)
        emit SglHasLowPic(tooSmall);
    if (!same.isEmpty())
        emit SglHasSameFiles(same);
    // Also sent when every photo was a duplicate or failed, not just when they were too small.
    if (added == 0)
        emit SglHasNoConformPic();
    emit SglAddFinishedAll();
}
