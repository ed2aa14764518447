#pragma once
// Helpers of the end-to-end tests. The engine is reached only through its C interface
// (libVexel.so); fixtures are made and files read back with Magick++, as another program would.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/api/Vexel.h"
#include "support/TestData.h"

namespace road {

/** Vexel_init with the program's data folder, once per process. */
void initEngineOnce();

/** The suite's scratch folder (removed at exit), where fixtures and exports go. */
const testsupport::ScratchDir& scratch();

/** A smooth colour pattern of w × h, float RGB 0 to 1, row after row. */
std::vector<float> pattern(int w, int h);

/** Writes pattern(w, h) to path in the Magick format magick ("JPEG", "PNG", "TIFF", "BMP",
 *  "PSD", "JP2") at depth bits (quality 95 for JPEG), through a blob so that any path works.
 *  The file is made once; later calls return at once. Returns path. */
std::string makeFixture(const std::string& path, const std::string& magick, int w, int h, int bits = 8);

/** scratch().file(name) made by makeFixture (1200 × 900 unless told). */
std::string fixture(const std::string& name, const std::string& magick, int bits = 8, int w = 1200, int h = 900);

/** What ImageMagick reads back from a file. */
struct ReadBack {
  bool ok = false;
  int width = 0, height = 0;
  int depth = 0;
  std::string compression;  // "None", "RLE" (PackBits), "LZW", "JPEG", ...
  int quality = 0;          // estimated JPEG quality
  std::vector<uint16_t> samples;  // RGB, 16-bit
};
ReadBack readBack(const std::string& path, bool withSamples = false);

/** The picture of path as ImageMagick decodes it (auto-oriented), float RGB; empty on failure. */
std::vector<float> decodeReference(const std::string& path, int& w, int& h);

/** Mean absolute channel difference of two equal-sized float RGB blocks. */
double meanAbsDifference(const float* a, const float* b, std::size_t floats);

/** Checks that bytes is a complete 24-bit BMP file image of w × h; returns the failure text
 *  or empty. */
std::string bmpProblem(const unsigned char* bytes, int w, int h);

/** Length of the engine log now. */
std::uintmax_t engineLogLength();
/** What the engine log received after offset (other test programs may write to it too). */
std::string engineLogSince(std::uintmax_t offset);
/** The rendering sizes of the "start to processing, W X H" records written to the engine log
 *  after offset (other test programs may write to the same log). */
std::vector<std::pair<int, int>> renderSizesSince(std::uintmax_t offset);

/** A Vexel_Img that frees itself. */
struct OwnedImg {
  Vexel_Img img{};
  OwnedImg() = default;
  OwnedImg(const OwnedImg&) = delete;
  OwnedImg& operator=(const OwnedImg&) = delete;
  ~OwnedImg() { Vexel_Img_free(&img); }
};

/** A handle that closes itself. */
struct OwnedHandle {
  ProcessorHandle h = nullptr;
  explicit OwnedHandle(const std::string& path) : h(Vexel_open_handle(path.c_str())) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { Vexel_close_handle(h); }
};

/** An export request with the given values (paths are not copied: keep them alive). */
_ExportSettings request(const std::string& source, const std::string& target, int format, int bits, int w, int h,
                        float quality = 90, int tiffCompression = 0);

/** Waits (up to a generous limit, not a timing check) until pred() holds; false on time-out. */
template <class P>
bool waitFor(P pred);

/** Every float of the record is finite and within [-tol, 1 + tol]. */
bool pixelsInRange(const Vexel_Img& img, float tol = 1e-3f);

/** The calling thread's id in the process's thread list. */
long ownThreadId();
/** Whether thread `id` of this process (0: none yet) sleeps on a lock or a condition (a
 *  futex), as a call waiting for its turn does: seen so in ten looks a few milliseconds apart,
 *  so that a passing hold of a lock does not count. */
bool waitsOnALock(long id);

/** The thread that a call starts of its own and lets go (a threaded export's), told from the
 *  engine's workers it may wake, which stay: the threads that came during the call, and
 *  whether one of them has ended since (or none was left to see). */
class StartedThread {
public:
  template <class F>
  explicit StartedThread(F call);
  bool ended() const;

private:
  std::vector<long> started_;
};

/** The suite fixture: engine started, test data required where a case names it. */
class Road : public ::testing::Test {
protected:
  static void SetUpTestSuite() { initEngineOnce(); }
};

}  // namespace road

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

namespace road {
/** Ids of the process's threads now, sorted. */
std::vector<long> threadIds();
}  // namespace road

template <class F>
road::StartedThread::StartedThread(F call) {
  const std::vector<long> before = threadIds();
  call();
  const std::vector<long> after = threadIds();
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(started_));
}

template <class P>
bool road::waitFor(P pred) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
