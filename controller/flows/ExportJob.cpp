// The export half of the photo worker: every photo rendered at full size and written under
// its target name. A file is written under a temporary name beside the target and takes the
// target's place only once it is complete; a source photo is never overwritten.
#include "controller/flows/ExportJob.h"

#include "controller/flows/PhotoWorker.h"

#include "common/SystemUtils.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

#include "common/FileUtils.h"
#include "common/TextLog.h"
#include "config/MyConfig.h"
#include "config/AppServices.h"
#include "controller/EngineCalls.h"
#include "controller/PartFiles.h"
#include "controller/WorkFolders.h"
#include "views/CTableItem.h"

namespace {

/** Moves `from` onto `to`, replacing a file there in one step. */
bool moveOnto(const QString& from, const QString& to)
{
    // A rename works only within one file system, which holds here because the temporary file lies
    // beside its target.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Brings a path to one comparable form. An existing file gives its canonical path, with links and
// ".." resolved; a missing one has none, so its cleaned absolute path is used instead.
QString samePathForm(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

// Copies the settings once, so a change made during the batch does not reach it. The strength is
// not read here, because exportOne takes it from each photo; the protected paths are added by
// ExportFlow.
ExportOptions ExportOptions::fromSettings()
{
    ExportOptions o;
    if (!g_config)
        return o;
    o.outputFolder = g_config->outputPath();
    o.format = g_config->format();
    o.quality = g_config->quality();
    o.compression = g_config->compression();
    o.depth = g_config->depth();
    o.resizeType = g_config->resizeType();
    o.width = g_config->dimensionsWidth();
    o.height = g_config->dimensionsHeight();
    o.counter = g_config->counter();
    o.naming.customText = g_config->customText();
    o.naming.code = namingCode(g_config->namingType(), g_config->detailedType(), g_config->dateType());
    o.switches.faceEnhance = g_config->faceEnhance();
    o.switches.eyesEnlarge = g_config->eyesEnlarge();
    o.switches.lensCorrection = g_config->autoCorrection();
    return o;
}

// The type is compared as exact text, and an unknown one gives 0 by 0. "Compression" uses the size
// of the photo's preview copy; a default QSize is -1 by -1, therefore not valid, and also becomes
// 0 by 0.
QSize ExportJob::exportSize(const ExportOptions& options, QSize originalSize, QSize compressedSize)
{
    if (options.resizeType == "Original")
        return originalSize;
    if (options.resizeType == "Dimentions")   // fitted inside the box, never stretched
        return fitInside(originalSize, QSize(options.width, options.height));
    if (options.resizeType == "Compression")
        return compressedSize.isValid() ? compressedSize : QSize(0, 0);
    return QSize(0, 0);
}

_ExportSettings ExportJob::buildRequest(const ExportOptions& options, const QByteArray& source,
                                                const QByteArray& target, QSize originalSize,
                                                QSize compressedSize)
{
    _ExportSettings request;
    // Fields that a format does not use stay zero, for example the quality of a PNG or the TIFF
    // compression of a JPEG.
    std::memset(&request, 0, sizeof request);
    // The request borrows these pointers, so both byte arrays must stay alive and unchanged until
    // the engine call has returned.
    request.sourcePath = source.constData();
    request.targetPath = target.constData();
    if (options.format == "JPEG") {
        request.format = int32_t(EngineFormat::Jpeg);
        request.quality = float(options.quality);
    } else if (options.format == "PNG") {
        request.format = int32_t(EngineFormat::Png);
    } else if (options.format == "TIFF") {
        request.format = int32_t(EngineFormat::Tiff);
        // Any text other than "LZW" or "PackBits" means no compression, and below, a depth that is
        // neither 16 nor 8 bits is sent as 0.
        const TiffCompression compression = options.compression == "LZW"        ? TiffCompression::Lzw
                                            : options.compression == "PackBits" ? TiffCompression::PackBits
                                                                                : TiffCompression::None;
        request.tiffCompression = int32_t(compression);
        request.bitsPerChannel = options.depth == "16 bits" ? 16 : options.depth == "8 bits" ? 8 : 0;
    }
    request.colourSpace = 0;
    const QSize size = exportSize(options, originalSize, compressedSize);
    request.width = size.width();
    request.height = size.height();
    return request;
}

// Copies the values out of the records, so the worker does not read CTableItem objects while the
// GUI uses them. Must be called before the run starts, since m_photos has no lock.
void ExportJob::setItems(const QVector<CTableItem*>& items)
{
    m_photos.clear();
    for (const CTableItem* item : items)
        m_photos.append(ExportPhoto{item->filePath(), item->previewPath(), item->previewSize(), item->aiValue()});
}

QStringList ExportJob::readOnlyTargets() const
{
    // run fills this list on the worker's thread while the GUI thread reads it for its question,
    // so the copy is made under the lock.
    QMutexLocker locker(&m_lock);
    return m_readOnly;
}

bool ExportJob::isReadOnlyFile(const QString& path)
{
    // The owner's write bit, not only access(): a read-only mark holds for root too.
    const QFileInfo info(path);
    // For root, a file with mode 0444 can still pass isWritable(), but its missing owner bit makes
    // it read-only here. A missing file is not read-only.
    return info.exists() && (!info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner));
}

// Compares resolved forms, so a source reached through a link or another spelling of its path is
// still recognised. The batch's own photos are checked too, whatever the options list holds.
bool ExportJob::isProtected(const QString& path) const
{
    const QString form = samePathForm(path);
    for (const QString& p : m_options.protectedPaths)
        if (samePathForm(p) == form)
            return true;
    for (const ExportPhoto& photo : m_photos)
        if (samePathForm(photo.filePath) == form)
            return true;
    return false;
}

// Works in two passes: it first plans every target so that one question covers the whole batch,
// then exports photo by photo. A failed photo does not end the batch; a stop does, and is reported
// by emitClose instead of reportFinished.
void ExportJob::run(PhotoWorker& worker)
{
    worker.logInfo("Real output start");
    // What a killed export left here goes before this one writes anything.
    removeStalePartFiles(m_options.outputFolder);
    QStringList targets;
    QStringList readOnly;
    m_existing.clear();
    m_written.clear();
    for (int i = 0; i < m_photos.size(); ++i) {
        const int counter = namingCounterValue(m_options.naming.code, m_options.counter, i);
        const QString target = outputTargetPath(m_photos[i].filePath, m_options.outputFolder,
                                                m_options.format, m_options.naming, counter);
        targets.append(target);
        // Finds only files present before the batch. Two photos that share a new name are not
        // noticed here; exportOne separates them through m_written.
        if (QFileInfo::exists(target)) {
            m_existing.append(QFileInfo(target).fileName());
            if (isReadOnlyFile(target))
                readOnly.append(QFileInfo(target).fileName());
        }
    }
    {
        // Stored before the question is reported, because the GUI reads it while building that
        // question.
        QMutexLocker locker(&m_lock);
        m_readOnly = readOnly;
    }
    if (!m_existing.isEmpty()) {
        // Cleared before the report goes out; clearing it afterwards could wipe an answer that had
        // already arrived, and waitGo would keep waiting.
        worker.clearGo();
        worker.reportTargetsExist(m_existing);
        if (!worker.waitGo()) {
            worker.emitClose(QString());
            return;
        }
    }
    for (int j = 0; j < m_photos.size(); ++j) {
        if (!worker.running()) {
            worker.emitClose(QString());
            return;
        }
        const bool ok = exportOne(worker, j, targets[j]);
        // Checked again because exportOne also returns false when stopped, and such a photo must
        // not be listed as failed.
        if (!worker.running()) {
            worker.emitClose(QString());
            return;
        }
        // Reports m_target, the name really used, which may be a numbered one instead of the
        // planned target.
        if (ok)
            worker.reportPhotoWritten(QString::fromUtf8(m_target));
        else
            worker.reportPhotoFailed(m_photos[j].filePath);
        // Failed photos count as well, so the progress still reaches the full batch size.
        worker.reportFinishedCount(j + 1);
    }
    worker.reportFinished(QString::fromUtf8(m_target));
}

// Renders one photo into a temporary file and moves it onto its final name. False means either a
// failure or a stop, and the caller tells them apart by worker.running().
bool ExportJob::exportOne(PhotoWorker& worker, int index, const QString& plannedTarget)
{
    const ExportPhoto& photo = m_photos[index];
    const QString source = toNativePath(photo.filePath);
    SharedHandle handle = worker.takeHandle(source);
    if (!worker.running()) {
        worker.logError("Close after open handle");
        return false;
    }
    if (!handle) {
        if (g_runLog)
            g_runLog->write(CTextLog::Error, "open photo file handle failed " + source);
        return false;
    }

    // An existing target is replaced only when the user chose so, and never when it is
    // one of the photos themselves or a file this batch wrote (two photos that give one
    // name); otherwise the new file gets a free numbered name.
    QString target = plannedTarget;
    bool replace = false;
    if (QFileInfo::exists(target)) {
        const bool chosen = worker.replaceChosen();
        // A read-only file is the user's to keep: Replace leaves it and writes beside it.
        if (chosen && !isProtected(target) && !m_written.contains(samePathForm(target)) && !isReadOnlyFile(target))
            replace = true;
        else
            target = freeTargetName(target);
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        if (g_runLog)
            g_runLog->write(CTextLog::Error, "cannot make output folder for " + target);
        return false;
    }
    const QString partial = partFileBeside(target);

    EngineSession& session = EngineSession::instance();
    const QSize own = session.originalSize(handle);
    const QSize compressed = photo.previewSize;
    m_source = source.toUtf8();
    const QByteArray partialBytes = partial.toUtf8();
    // The engine is given the temporary path, so an interrupted render leaves an existing target
    // untouched.
    const _ExportSettings request = buildRequest(m_options, m_source, partialBytes, own, compressed);
    if (!worker.running()) {
        worker.logError("Close after setting");
        return false;
    }

    bool written = false;
    {
        // The lock spans both the switches and the render, so no preview can change the switches
        // in between. It is released at the end of this block, before the file work.
        EngineJob engine(worker.running());
        if (!engine.held())
            return false;
        EngineSwitches switches = m_options.switches;
        // The strength belongs to the photo; the other switches are shared by the batch.
        switches.strength = photo.strength;
        session.sendSwitches(switches);
        worker.logInfo("Export img");
        worker.reportExportStart();
        // leave is called only after a successful enter. When enter refuses, written stays false
        // and the photo ends as not exported.
        if (EngineCalls::instance().enter(worker.engineJob(), worker.running())) {
            written = session.exportPicture(handle, request);
            EngineCalls::instance().leave(worker.engineJob());
        }
    }
    // After a stop even a complete render is thrown away, so no temporary file is left behind.
    if (!worker.running()) {
        worker.logError("Close after export img");
        QFile::remove(partial);
        return false;
    }
    worker.logInfo("Export img finish");
    // The engine's own success is not enough: the file must also exist and hold data before it may
    // replace anything.
    if (!written || !QFileInfo(partial).isFile() || QFileInfo(partial).size() == 0) {
        QFile::remove(partial);
        if (g_runLog)
            g_runLog->write(CTextLog::Error, "export img failed " + target);
        return false;
    }
    // Only now does the old file go: the finished file takes its place in one step.
    if ((!replace || isReadOnlyFile(target)) && QFileInfo::exists(target))
        target = freeTargetName(target);
    else if (QFileInfo::exists(target))
        // The new file takes the old one's permissions: a private file stays private.
        QFile::setPermissions(partial, QFileInfo(target).permissions());
    // If the move fails, only the temporary file is removed and the old target remains.
    if (!moveOnto(partial, target)) {
        QFile::remove(partial);
        return false;
    }
    m_target = target.toUtf8();
    // Recorded after the move, when the file exists and has a canonical path. The lookup above
    // also runs only for existing targets, so both sides use the same form.
    m_written.insert(samePathForm(target));
    return true;
}
