#pragma once
// The GUI side's one way into the engine: its start, the photo open in it, the lock a job
// holds while it sends its switches and renders, and the engine calls the workers make.
// The workers call it on their own threads; the GUI thread only starts it and ends it.
#include <QMutex>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "controller/OpenHandleMap.h"

/** The engine's switches (the kind of Vexel_update_settings). */
enum class EngineSwitch : int32_t { LensCorrection = 2, FaceEnhance = 3, EyesEnlarge = 4, Strength = 7 };
/** The file formats of an export request. */
enum class EngineFormat : int32_t { Jpeg = 2, Png = 5, Tiff = 8 };
/** The TIFF compressions of an export request. */
enum class TiffCompression : int32_t { None = 0, PackBits = 1, Lzw = 2 };

/** The engine's feature switches and strength, sent together with the job they belong to. */
struct EngineSwitches
{
    bool faceEnhance = true;
    bool eyesEnlarge = true;
    bool lensCorrection = true;
    int strength = 10;
};

class EngineSession
{
public:
    /** The installed session, or the one that drives the real engine. */
    static EngineSession& instance();
    /** Installs a stand-in (not owned; tests), null restores the real one. Only while no
     *  worker runs. */
    static void install(EngineSession* session);

    EngineSession();
    virtual ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    /** Starts the engine with its folders under `programFolder` (GUI thread, start-up). */
    virtual bool start(const QString& programFolder);

    /** The open handle of the photo at `nativePath`, opened first when another photo is
     *  the open one (OpenHandleMap keeps one). Called on a worker's thread: opens run one
     *  at a time on the session's own thread, and the call gives up, returning null, once
     *  `run` is cleared (the open still ends and is kept). Null too when the engine cannot
     *  open the photo. */
    SharedHandle openPhoto(const QString& nativePath, const std::atomic<bool>& run);
    /** True while an open is under way or waiting (any thread). */
    bool isOpening() const;
    /** Ends the session's opening thread, after the open under way (at exit, once the
     *  workers have ended). A later openPhoto starts it again. */
    void shutdown();

    /** The lock around "send the switches, then render": a preview and an export never run
     *  with each other's switches. */
    QMutex& jobLock() { return m_jobLock; }

    // Engine calls of a job; the switches only while the job holds jobLock.
    virtual void sendSwitches(const EngineSwitches& switches);
    virtual QSize originalSize(const SharedHandle& handle);
    virtual bool processedPicture(const SharedHandle& handle, Vexel_Img* out, QSize size);
    virtual bool exportPicture(const SharedHandle& handle, const _ExportSettings& request);

protected:
    /** Opens one photo in the engine (the session's opening thread). */
    virtual SharedHandle openInEngine(const QString& nativePath);

private:
    struct Request
    {
        quint64 ticket;
        QString path;
    };
    void openLoop();

    QMutex m_jobLock;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Request> m_queue;
    std::set<quint64> m_waiting;               // tickets whose caller still waits
    std::map<quint64, SharedHandle> m_results;
    quint64 m_lastTicket = 0;
    quint64 m_doneTicket = 0;
    bool m_busy = false;
    bool m_quit = false;
    std::thread m_opener;
};

/** Holds the session's job lock for one job; gives up when the job is stopped while it
 *  waits. */
class EngineJob
{
public:
    explicit EngineJob(const std::atomic<bool>& run);
    ~EngineJob();
    bool held() const { return m_held; }

private:
    QMutex* m_lock;
    bool m_held = false;
};
