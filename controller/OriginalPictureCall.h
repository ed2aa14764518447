#pragma once
// The before picture of a preview. Vexel_get_original_img cannot be stopped (a RAW photo's
// waits for its whole development), so it runs on a thread of its own: a stopped job leaves
// at once, and the call ends by itself later, keeping the photo's handle and its picture
// until then.
#include "controller/OpenHandleMap.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class OriginalPictureCall
{
public:
    using Engine = std::function<bool(ProcessorHandle, Vexel_Img*, _Size_int)>;

    /** Starts the call for `handle` at `size`. */
    static std::shared_ptr<OriginalPictureCall> start(SharedHandle handle, _Size_int size);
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

    OriginalPictureCall(const OriginalPictureCall&) = delete;
    OriginalPictureCall& operator=(const OriginalPictureCall&) = delete;

private:
    OriginalPictureCall(SharedHandle handle, _Size_int size);
    void run(const Engine& engine);

    SharedHandle m_handle;
    _Size_int m_size;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    bool m_ok = false;
    Vexel_Img m_picture{};
};
