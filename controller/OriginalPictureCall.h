#pragma once
// The before picture of a preview. Vexel_get_original_img of a RAW photo waits for its whole
// development, so it runs on a thread of its own: a stopped job leaves at once. The job's stop
// reaches the call (EngineCalls), which then ends soon, keeping the photo's handle and its
// picture until then.
#include "controller/OpenHandleMap.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class OriginalPictureCall
{
public:
    using Engine = std::function<bool(ProcessorHandle, Vexel_Img*, _Size_int)>;

    /** Starts the call for `handle` at `size`, as a call of `job` (EngineCalls) that its stop
     *  reaches; null when `run` is already cleared. */
    static std::shared_ptr<OriginalPictureCall> start(SharedHandle handle, _Size_int size, const void* job,
                                                      const std::atomic<bool>& run);
    ~OriginalPictureCall();

    /** Waits until the call ended (true) or `stopped` holds (false, the call goes on). */
    bool wait(const std::function<bool()>& stopped);
    /** After an ended call: its answer, and its picture moved into `out` (the caller frees it). */
    bool take(Vexel_Img* out);

    /** What makes the picture (Vexel_get_original_img; tests put their own, null restores it). */
    static void setEngine(Engine engine);
    /** Calls under way in the process. */
    static int running();
    /** Waits at most `ms` until no call is under way; whether none is. */
    static bool waitForAll(int ms);
    /** Stops every call under way and waits at most `ms` for them to end (the end of the
     *  program, once no job is left: the engine's objects must outlive them). */
    static bool stopAndWaitForAll(int ms);

    OriginalPictureCall(const OriginalPictureCall&) = delete;
    OriginalPictureCall& operator=(const OriginalPictureCall&) = delete;

private:
    OriginalPictureCall(SharedHandle handle, _Size_int size, const void* job);
    void run(const Engine& engine);

    SharedHandle m_handle;
    _Size_int m_size;
    const void* m_job;   // who the call is for: only compared, never followed
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    bool m_ok = false;
    Vexel_Img m_picture{};
};
