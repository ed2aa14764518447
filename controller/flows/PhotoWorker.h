#pragma once
// What a photo job (PreviewJob, ExportJob) asks of the worker thread it runs on
// (ExportPhotoThread): its stop flag, its waits for the controller's answers, its log, the
// handle of its photo and its reports, which the worker sends as queued signals.
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

#include "controller/OpenHandleMap.h"

class ThreadList;

class PhotoWorker
{
public:
    virtual ~PhotoWorker() = default;

    /** Cleared by a stop. */
    virtual const std::atomic<bool>& running() const = 0;
    /** Who the engine's run belongs to (EngineCalls). */
    virtual const void* engineJob() const = 0;
    /** The path the worker was made with (for the log). */
    virtual QString sourcePath() const = 0;
    virtual int serial() const = 0;
    /** The registry whose counts a preview waits on. */
    virtual ThreadList* threadList() const = 0;

    virtual SharedHandle takeHandle(const QString& nativePath) = 0;
    virtual void clearHandle() = 0;
    virtual void emitClose(const QString& text) = 0;
    virtual void logInfo(const char* text) = 0;
    virtual void logError(const char* text) = 0;
    /** Waits until `ready` holds or the job is stopped; false when stopped. */
    virtual bool waitUntil(const std::function<bool()>& ready, int pollMs) = 0;
    /** Waits for the controller's answer; false when stopped. */
    virtual bool waitGo() = 0;
    virtual void clearGo() = 0;
    /** The answer about existing targets: replace them. */
    virtual bool replaceChosen() const = 0;

    // Reports, each a signal of the worker.
    virtual void reportPreviewFailed(const QString& message) = 0;
    virtual void reportBeforeReady(const QString& path, QSize size) = 0;
    virtual void reportFinished(const QString& path) = 0;
    /** A strength step's after picture: the file `content`, still to be written at `path`. */
    virtual void reportStrength(const QString& path, const QByteArray& content) = 0;
    virtual void reportFinishedCount(int count) = 0;
    virtual void reportTargetsExist(const QStringList& names) = 0;
    virtual void reportExportStart() = 0;
    virtual void reportPhotoWritten(const QString& target) = 0;
    virtual void reportPhotoFailed(const QString& source) = 0;
};
