#include "controller/OriginalPictureCall.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "controller/EngineCalls.h"

namespace {

// A stop that came between a call's mark and its start inside the engine is missed by it:
// the end of the program stops again this often while it waits.
constexpr int kStopAgainMs = 100;

// Never destroyed: a call may still end while the process goes down.
struct Calls
{
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    OriginalPictureCall::Engine engine;
};

Calls& calls()
{
    static Calls* all = new Calls;
    return *all;
}

OriginalPictureCall::Engine currentEngine()
{
    std::lock_guard<std::mutex> lock(calls().mutex);
    if (calls().engine)
        return calls().engine;
    return [](ProcessorHandle h, Vexel_Img* out, _Size_int size) { return Vexel_get_original_img(h, out, size); };
}

}  // namespace

OriginalPictureCall::OriginalPictureCall(SharedHandle handle, _Size_int size, const void* job)
    : m_handle(std::move(handle)), m_size(size), m_job(job)
{
}

OriginalPictureCall::~OriginalPictureCall()
{
    Vexel_Img_free(&m_picture);
}

std::shared_ptr<OriginalPictureCall> OriginalPictureCall::start(SharedHandle handle, _Size_int size, const void* job,
                                                                const std::atomic<bool>& run)
{
    if (!EngineCalls::instance().enter(job, run, EngineCalls::Kind::Picture))
        return nullptr;
    std::shared_ptr<OriginalPictureCall> call(new OriginalPictureCall(std::move(handle), size, job));
    const Engine engine = currentEngine();
    {
        std::lock_guard<std::mutex> lock(calls().mutex);
        ++calls().running;
    }
    try {
        std::thread([call, engine] { call->run(engine); }).detach();
    } catch (const std::system_error&) {
        call->run(engine);   // no thread to be had: the job waits for the call as it always did
    }
    return call;
}

void OriginalPictureCall::run(const Engine& engine)
{
    Vexel_Img picture{};
    bool ok = engine(rawHandle(m_handle), &picture, m_size);
    // Cut short by a stop that was another job's: asked again.
    while (!ok && EngineCalls::instance().mayRetry(m_job))
        ok = engine(rawHandle(m_handle), &picture, m_size);
    EngineCalls::instance().leave(m_job, EngineCalls::Kind::Picture);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ok = ok;
        m_picture = picture;
        m_done = true;
    }
    m_ended.notify_all();
    // The handle is let go here, on this thread, when the job has already left it.
    m_handle.reset();
    {
        std::lock_guard<std::mutex> lock(calls().mutex);
        --calls().running;
    }
    calls().changed.notify_all();
}

bool OriginalPictureCall::wait(const std::function<bool()>& stopped)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The job's stop is a flag nobody signals here: looked at every few milliseconds.
    while (!m_done) {
        if (stopped && stopped())
            return false;
        m_ended.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

bool OriginalPictureCall::take(Vexel_Img* out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_done)
        return false;
    if (out) {
        *out = m_picture;
        m_picture = Vexel_Img{};
    }
    return m_ok;
}

void OriginalPictureCall::setEngine(Engine engine)
{
    std::lock_guard<std::mutex> lock(calls().mutex);
    calls().engine = std::move(engine);
}

int OriginalPictureCall::running()
{
    std::lock_guard<std::mutex> lock(calls().mutex);
    return calls().running;
}

bool OriginalPictureCall::waitForAll(int ms)
{
    std::unique_lock<std::mutex> lock(calls().mutex);
    return calls().changed.wait_for(lock, std::chrono::milliseconds(ms), [] { return calls().running == 0; });
}

bool OriginalPictureCall::stopAndWaitForAll(int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> lock(calls().mutex);
    while (calls().running > 0) {
        lock.unlock();
        EngineCalls::instance().stopAll();
        lock.lock();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        calls().changed.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(kStopAgainMs)),
                                   [] { return calls().running == 0; });
    }
    return true;
}
