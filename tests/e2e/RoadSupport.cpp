/*
 * Supplies the end-to-end tests with source pictures and with the means to judge what the engine
 * did. Pictures are generated from a formula and written through ImageMagick, and exports are
 * decoded again by the same library, so the engine's own code never vouches for its output. Other
 * helpers read the engine's log from an offset taken earlier, or inspect the process's threads
 * through Linux's /proc. Engine start, ImageMagick start and the scratch folder are each set up
 * once, on first use, and shared by the whole process.
 */
#include "e2e/RoadSupport.h"

#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include <Magick++.h>

namespace road {

namespace {

void initMagick() {
  static std::once_flag once;
  std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes are loaded first and decoded from memory, so a missing or empty file is a plain false.
// Warning derives from Exception and must be caught first: a picture read with a warning is kept,
// and the size check at the end decides.
bool readMagick(const std::string& path, Magick::Image& image) {
  initMagick();
  const std::string bytes = fileBytes(path);
  if (bytes.empty()) return false;
  try {
    image.read(Magick::Blob(bytes.data(), bytes.size()));
  } catch (const Magick::Warning&) {
  } catch (const Magick::Exception&) {
    return false;
  }
  return image.columns() > 0 && image.rows() > 0;
}

std::string compressionName(Magick::CompressionType type) {
  switch (type) {
    case Magick::NoCompression: return "None";
    case Magick::RLECompression: return "RLE";
    case Magick::LZWCompression: return "LZW";
    case Magick::JPEGCompression: return "JPEG";
    case Magick::ZipCompression: return "Zip";
    case Magick::UndefinedCompression: return "Undefined";
    default: return "other " + std::to_string(int(type));
  }
}

// The home folder comes from the password database, not from the environment. On failure the path
// is empty, which the log readers turn into length 0 and empty text.
std::string engineLogPath() {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  return std::string(found->pw_dir) + "/.local/share/Norvale/Lumaris/log/vexel.log";
}

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 36 00 00 00
// (hex) gives 54.
uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

void initEngineOnce() {
  static std::once_flag once;
  // A failed ASSERT_TRUE returns from the lambda only, and call_once then counts as done: the
  // failure is recorded once and the start is not tried again.
  std::call_once(once, [] {
    const std::string data = std::string(LUMARIS_PROGRAM_DIR) + "/data";
    ASSERT_TRUE(Vexel_init("", data.c_str(), (data + "/CamerasProfiles.plist").c_str(), "",
                           (data + "/CameraProfiles").c_str()));
  });
}

const testsupport::ScratchDir& scratch() {
  static testsupport::ScratchDir dir("road");
  return dir;
}

std::vector<float> pattern(int w, int h) {
  std::vector<float> px(std::size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float* p = &px[(std::size_t(y) * w + x) * 3];
      // Red runs from 0.1 at the left edge to 0.9 at the right, and blue stays within 0.15 to
      // 0.85, so nothing is clipped. A one-pixel side divides by 1 instead of 0.
      p[0] = 0.1f + 0.8f * float(x) / float(w > 1 ? w - 1 : 1);
      p[1] = 0.1f + 0.8f * float(y) / float(h > 1 ? h - 1 : 1);
      p[2] = 0.5f + 0.35f * std::sin(float(x) * 0.013f) * std::cos(float(y) * 0.017f);
    }
  return px;
}

std::string makeFixture(const std::string& path, const std::string& magick, int w, int h, int bits) {
  // Only the path is compared: a fixture of another size, depth or format needs a name of its own.
  if (std::filesystem::exists(path)) return path;
  initMagick();
  const std::vector<float> px = pattern(w, h);
  Magick::Image image(size_t(w), size_t(h), "RGB", Magick::FloatPixel, px.data());
  image.depth(size_t(bits));
  image.magick(magick);
  if (magick == "JPEG") image.quality(95);
  Magick::Blob blob;
  image.write(&blob);
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(blob.data()), std::streamsize(blob.length()));
  return path;
}

std::string fixture(const std::string& name, const std::string& magick, int bits, int w, int h) {
  return makeFixture(scratch().file(name), magick, w, h, bits);
}

// A file that cannot be read leaves ok false and the sizes 0. The sizes are those stored, with no
// orientation applied, unlike decodeReference.
ReadBack readBack(const std::string& path, bool withSamples) {
  ReadBack r;
  Magick::Image image;
  if (!readMagick(path, image)) return r;
  r.ok = true;
  r.width = int(image.columns());
  r.height = int(image.rows());
  r.depth = int(image.depth());
  r.compression = compressionName(image.compressType());
  r.quality = int(image.quality());
  if (withSamples) {
    r.samples.resize(std::size_t(r.width) * r.height * 3);
    image.write(0, 0, image.columns(), image.rows(), "RGB", Magick::ShortPixel, r.samples.data());
  }
  return r;
}

std::vector<float> decodeReference(const std::string& path, int& w, int& h) {
  Magick::Image image;
  if (!readMagick(path, image)) return {};
  // Must come before the sizes are read, since a quarter turn swaps them. On failure w and h are
  // left untouched.
  image.autoOrient();
  w = int(image.columns());
  h = int(image.rows());
  std::vector<float> px(std::size_t(w) * h * 3);
  image.write(0, 0, image.columns(), image.rows(), "RGB", Magick::FloatPixel, px.data());
  return px;
}

double meanAbsDifference(const float* a, const float* b, std::size_t floats) {
  double sum = 0;
  for (std::size_t i = 0; i < floats; ++i) sum += std::fabs(double(a[i]) - double(b[i]));
  return floats ? sum / double(floats) : 0.0;
}

std::string bmpProblem(const unsigned char* b, int w, int h) {
  if (!b) return "no image";
  if (b[0] != 'B' || b[1] != 'M') return "no BM signature";
  // BMP rows are padded to a multiple of 4 bytes: a width of 601 gives 1803 bytes, padded to 1804.
  const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
  const uint32_t expected = 54 + stride * uint32_t(h);
  std::ostringstream why;
  if (le32(b + 2) != expected) why << "file size " << le32(b + 2) << " != " << expected << "; ";
  if (le32(b + 10) != 54) why << "pixel offset " << le32(b + 10) << "; ";
  if (le32(b + 14) != 40) why << "header size " << le32(b + 14) << "; ";
  if (int32_t(le32(b + 18)) != w || int32_t(le32(b + 22)) != h)
    why << "size " << int32_t(le32(b + 18)) << " x " << int32_t(le32(b + 22)) << "; ";
  if (le16(b + 26) != 1 || le16(b + 28) != 24) why << "planes/bits " << le16(b + 26) << "/" << le16(b + 28) << "; ";
  // Header faults return before decoding, because the Blob below copies the expected number of
  // bytes from b and relies on the size field having matched.
  if (!why.str().empty()) return why.str();
  // ImageMagick must read it as the same picture.
  initMagick();
  try {
    Magick::Image image(Magick::Blob(b, expected));
    if (int(image.columns()) != w || int(image.rows()) != h) return "ImageMagick reads another size";
  } catch (const Magick::Exception& e) {
    // Warnings land here too, so this check is stricter than readMagick.
    return std::string("ImageMagick cannot read it: ") + e.what();
  }
  return {};
}

std::uintmax_t engineLogLength() {
  // The error code keeps a log that does not exist yet from throwing; it counts as length 0, so
  // all that is written later is seen.
  std::error_code ec;
  const auto n = std::filesystem::file_size(engineLogPath(), ec);
  return ec ? 0 : n;
}

std::string engineLogSince(std::uintmax_t offset) {
  std::string text = fileBytes(engineLogPath());
  text.erase(0, std::min<std::size_t>(text.size(), offset));
  return text;
}

std::vector<std::pair<int, int>> renderSizesSince(std::uintmax_t offset) {
  const std::string text = engineLogSince(offset);
  static const std::regex record("start to processing, (-?[0-9]+) X (-?[0-9]+)");
  std::vector<std::pair<int, int>> sizes;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), record); it != std::sregex_iterator(); ++it)
    sizes.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
  return sizes;
}

_ExportSettings request(const std::string& source, const std::string& target, int format, int bits, int w, int h,
                        float quality, int tiffCompression) {
  // Value-initialised, so fields not set below are zero. The path pointers borrow from the
  // caller's strings; a temporary would dangle once the calling statement ends.
  _ExportSettings r{};
  r.sourcePath = source.c_str();
  r.targetPath = target.c_str();
  r.width = w;
  r.height = h;
  r.colourSpace = 0;
  r.format = format;
  r.quality = quality;
  r.tiffCompression = tiffCompression;
  r.bitsPerChannel = bits;
  return r;
}

std::vector<long> threadIds() {
  std::vector<long> ids;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
    ids.push_back(std::strtol(entry.path().filename().c_str(), nullptr, 10));
  // Numeric order is required by the set_difference in StartedThread and the binary_search in
  // ended().
  std::sort(ids.begin(), ids.end());
  return ids;
}

long ownThreadId() { return long(::syscall(SYS_gettid)); }

bool waitsOnALock(long id) {
  if (id == 0) return false;
  for (int look = 0; look < 10; ++look) {
    // The system call the thread sleeps in comes first ("running" or -1 when in none).
    std::ifstream call("/proc/self/task/" + std::to_string(id) + "/syscall");
    long number = -1;
    // One look outside a futex call settles it as false. A thread that has ended has no file to
    // read, and "running" does not parse as a number, so both end here as well.
    if (!(call >> number) || number != SYS_futex) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool StartedThread::ended() const {
  // Empty means the thread came and went before the second listing, which counts as ended.
  if (started_.empty()) return true;
  const std::vector<long> now = threadIds();
  return std::any_of(started_.begin(), started_.end(),
                     [&](long id) { return !std::binary_search(now.begin(), now.end(), id); });
}

bool pixelsInRange(const Vexel_Img& img, float tol) {
  if (!img.data) return false;
  const std::size_t n = std::size_t(img.width) * img.height * 3;
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(img.data[i]) || img.data[i] < -tol || img.data[i] > 1 + tol) return false;
  return true;
}

}  // namespace road
