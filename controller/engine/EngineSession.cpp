/*
 * Opens photos in the engine on a single background thread and passes other engine calls through.
 * openPhoto queues a numbered request and waits; openLoop takes requests in order, serves those
 * still wanted, keeps the handle in OpenHandleMap and leaves a copy under the ticket. m_lock
 * guards the queue, tickets and results, but is released while the engine opens a photo. An
 * EngineJob that got the session's job lock holds it for as long as it lives.
 */
#include "controller/engine/EngineSession.h"

#include <QDir>

#include <chrono>

#include "controller/WorkFolders.h"

namespace {

EngineSession*& installed()
{
    static EngineSession* session = nullptr;
    return session;
}

// How often a waiting caller looks at its run flag: a stop is seen within this.
constexpr std::chrono::milliseconds kStopLook{50};

}  // namespace

EngineSession& EngineSession::instance()
{
    static EngineSession real;
    EngineSession* session = installed();
    return session ? *session : real;
}

void EngineSession::install(EngineSession* session) { installed() = session; }

EngineSession::EngineSession() = default;

// The opener has to be joined by then: destroying a joinable std::thread ends the program.
EngineSession::~EngineSession() { shutdown(); }

bool EngineSession::start(const QString& programFolder)
{
    // The folder must end with a separator, as names are appended directly. The byte arrays are
    // named so that their text lives until Vexel_init returns.
    const QByteArray data = QDir::toNativeSeparators(programFolder + QStringLiteral("data")).toUtf8();
    const QByteArray plist =
        QDir::toNativeSeparators(programFolder + QStringLiteral("profiles/CamerasProfiles.plist")).toUtf8();
    const QByteArray profiles =
        QDir::toNativeSeparators(programFolder + QStringLiteral("profiles/CameraProfiles")).toUtf8();
    return Vexel_init("", data.constData(), plist.constData(), "", profiles.constData());
}

SharedHandle EngineSession::openPhoto(const QString& nativePath, const std::atomic<bool>& run)
{
    if (nativePath.isEmpty())
        return nullptr;
    if (SharedHandle open = OpenHandleMap::instance().find(photoKey(nativePath)))
        return open;
    std::unique_lock<std::mutex> locker(m_lock);
    if (!run)
        return nullptr;
    if (m_quit && m_opener.joinable())
        return nullptr;   // the session is ending
    const quint64 ticket = ++m_lastTicket;
    m_queue.push_back(Request{ticket, nativePath});
    m_waiting.insert(ticket);
    // The thread is made on first need, and again after a shutdown that joined the old one.
    if (!m_opener.joinable()) {
        m_quit = false;
        m_opener = std::thread([this] { openLoop(); });
    }
    m_changed.notify_all();
    // Tickets rise by one and are served in queue order, so m_doneTicket at or past this ticket
    // means it was handled. The timed wait lets a cleared run flag be seen without a notify.
    while (run && m_doneTicket < ticket)
        m_changed.wait_for(locker, kStopLook);
    m_waiting.erase(ticket);
    const auto result = m_results.find(ticket);
    if (result == m_results.end())
        return nullptr;   // stopped first: the open goes on and the map keeps its handle
    SharedHandle handle = std::move(result->second);
    m_results.erase(result);
    return handle;
}

void EngineSession::openLoop()
{
    std::unique_lock<std::mutex> locker(m_lock);
    while (true) {
        m_changed.wait(locker, [this] { return m_quit || !m_queue.empty(); });
        if (m_quit)
            break;
        const Request request = m_queue.front();
        m_queue.pop_front();
        // A caller that gave up has removed its ticket, and its photo is not opened.
        const bool wanted = m_waiting.count(request.ticket) > 0;
        SharedHandle handle;
        if (wanted) {
            m_busy = true;
            locker.unlock();
            // A request for the photo an earlier one just opened takes that handle.
            const QString key = photoKey(request.path);
            handle = OpenHandleMap::instance().find(key);
            if (!handle) {
                handle = openInEngine(request.path);
                OpenHandleMap::instance().replace(key, handle);
            }
            locker.lock();
            m_busy = false;
            // Checked again, as the caller may have left during the open; a result stored then
            // would have no one to take it.
            if (m_waiting.count(request.ticket) > 0)
                m_results[request.ticket] = handle;
        }
        m_doneTicket = request.ticket;
        locker.unlock();
        handle.reset();   // the handle this thread held goes outside the lock
        locker.lock();
        m_changed.notify_all();
    }
}

bool EngineSession::isOpening() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_busy || !m_queue.empty();
}

void EngineSession::shutdown()
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_quit = true;
        // Callers that still wait have been stopped: nothing more is opened for them.
        for (const Request& request : m_queue)
            m_doneTicket = std::max(m_doneTicket, request.ticket);
        m_queue.clear();
        m_changed.notify_all();
    }
    // Joined without m_lock, which openLoop needs in order to see m_quit and return. An open in
    // progress is waited for.
    if (m_opener.joinable())
        m_opener.join();
    std::lock_guard<std::mutex> locker(m_lock);
    m_results.clear();
}

SharedHandle EngineSession::openInEngine(const QString& nativePath) { return EngineHandle::open(nativePath); }

void EngineSession::sendSwitches(const EngineSwitches& switches)
{
    // The call names no handle, so the values are set for the engine rather than for one photo.
    Vexel_update_settings(int32_t(EngineSwitch::FaceEnhance), switches.faceEnhance ? 1 : 0);
    Vexel_update_settings(int32_t(EngineSwitch::EyesEnlarge), switches.eyesEnlarge ? 1 : 0);
    Vexel_update_settings(int32_t(EngineSwitch::LensCorrection), switches.lensCorrection ? 1 : 0);
    Vexel_update_settings(int32_t(EngineSwitch::Strength), switches.strength);
}

QSize EngineSession::originalSize(const SharedHandle& handle)
{
    const _Size_int size = Vexel_get_original_size(rawHandle(handle));
    return QSize(size.width, size.height);
}

bool EngineSession::processedPicture(const SharedHandle& handle, Vexel_Img* out, QSize size)
{
    return Vexel_get_processed_img(rawHandle(handle), out, _Size_int{size.width(), size.height()});
}

bool EngineSession::exportPicture(const SharedHandle& handle, const _ExportSettings& request)
{
    return Vexel_img_export(rawHandle(handle), &request);
}

EngineJob::EngineJob(const std::atomic<bool>& run) : m_lock(&EngineSession::instance().jobLock())
{
    // Tries in steps of 50 ms, so a cleared run flag ends the wait. The job then exists without
    // the lock, and the destructor leaves the mutex alone.
    while (run && !m_held)
        m_held = m_lock->tryLock(50);
}

EngineJob::~EngineJob()
{
    if (m_held)
        m_lock->unlock();
}
