// The export's file write: the new file is on the disk before it takes the target's name, and
// what is no regular file is never replaced by one.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/io/MagickFiles.h"
#include "support/TestData.h"

namespace {

struct Flush {
  std::string path;      // the file flushed
  bool targetThere;      // whether the watched target existed as it was flushed
};

std::mutex flushMutex;
std::vector<Flush> flushes;
std::string watchedTarget;

void noteFlush(int fd) {
  char path[PATH_MAX] = {};
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof(path) - 1);
  std::lock_guard<std::mutex> lock(flushMutex);
  if (n <= 0 || watchedTarget.empty()) return;
  struct stat st {};
  flushes.push_back(Flush{std::string(path, std::size_t(n)), ::stat(watchedTarget.c_str(), &st) == 0});
}

}  // namespace

// Every flush of this program is seen here first, then done.
extern "C" int fsync(int fd) {
  noteFlush(fd);
  static auto* real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  return real ? real(fd) : 0;
}
extern "C" int fdatasync(int fd) {
  noteFlush(fd);
  static auto* real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
  return real ? real(fd) : 0;
}

namespace {

TEST(AtomicWrite, TheNewFileIsOnTheDiskBeforeItTakesTheTargetsName) {
  testsupport::ScratchDir dir("atomicwrite");
  const std::string target = std::filesystem::canonical(dir.path()).string() + "/photo.jpg";
  {
    std::lock_guard<std::mutex> lock(flushMutex);
    flushes.clear();
    watchedTarget = target;
  }
  const std::string bytes(100000, 'x');
  xkral::writeFileAtomically(target, bytes.data(), bytes.size());
  std::vector<Flush> seen;
  {
    std::lock_guard<std::mutex> lock(flushMutex);
    seen.swap(flushes);
    watchedTarget.clear();
  }
  EXPECT_EQ(std::filesystem::file_size(target), bytes.size());
  // A file beside the target, flushed while the target did not exist yet: the temporary one.
  bool flushedBeforeRename = false;
  for (const Flush& f : seen) {
    const std::filesystem::path flushed(f.path);
    if (flushed.parent_path() == std::filesystem::path(target).parent_path() && flushed.filename() != "photo.jpg" &&
        !f.targetThere)
      flushedBeforeRename = true;
  }
  EXPECT_TRUE(flushedBeforeRename) << seen.size() << " flushes; the temporary file was not flushed before the rename";
}

TEST(AtomicWrite, WhatIsNoRegularFileIsNeverReplaced) {
  testsupport::ScratchDir dir("atomicnodes");
  const std::string fifo = dir.file("pipe.jpg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string folder = dir.file("folder.jpg");
  std::filesystem::create_directories(folder);
  for (const std::string& target : {fifo, folder}) {
    EXPECT_THROW(xkral::writeFileAtomically(target, "x", 1), xkral::EngineError) << target;
    EXPECT_THROW(xkral::checkReplaceable(target), xkral::EngineError) << target;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "a temporary file was left";
}

}  // namespace
