#include "controller/OriginalPictureCall.h"

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace {

constexpr int kExitWaitMs = 30000;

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
    static Calls* all = [] {
        auto* c = new Calls;
        // The engine's own objects go after this: a call left running ends before them.
        std::atexit([] { OriginalPictureCall::waitForAll(kExitWaitMs); });
        return c;
    }();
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

OriginalPictureCall::OriginalPictureCall(SharedHandle handle, _Size_int size) : m_handle(std::move(handle)), m_size(size)
{
}

OriginalPictureCall::~OriginalPictureCall()
{
    Vexel_Img_free(&m_picture);
}

std::shared_ptr<OriginalPictureCall> OriginalPictureCall::start(SharedHandle handle, _Size_int size)
{
    std::shared_ptr<OriginalPictureCall> call(new OriginalPictureCall(std::move(handle), size));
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
    const bool ok = engine(rawHandle(m_handle), &picture, m_size);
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
