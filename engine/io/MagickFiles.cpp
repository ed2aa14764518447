// Whole-file reads and atomic writes for the Magick++ readers and writers.
#include "engine/io/MagickFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Magick++.h>

#include "engine/core/EngineError.h"

namespace xkral {

namespace {

std::string errnoText(int code) { return std::strerror(code); }

class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

private:
  int fd_;
};

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

// The longest file name the folder's file system takes, in bytes.
std::size_t fileNameLimit(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? std::size_t(limit) : std::size_t(NAME_MAX);
}

// The end of name in at most limit bytes, beginning at a whole UTF-8 character.
std::string lastBytesWithin(const std::string& name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::size_t from = name.size() - limit;
  while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80) ++from;
  return name.substr(from);
}

Magick::Blob fileBlob(const std::string& path) {
  std::string bytes;
  std::string why;
  if (!readFileBytes(path, bytes, why)) throw EngineError("raw/file", why);
  return Magick::Blob(bytes.data(), bytes.size());
}

}  // namespace

bool readFileBytes(const std::string& path, std::string& bytes, std::string& why) {
  bytes.clear();
  // Non-blocking, so that a pipe cannot hang the open; regular files ignore the flag.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    why = "cannot open file: " + errnoText(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    why = "cannot open file: " + errnoText(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? "is a folder" : "is no regular file";
    return false;
  }
  bytes.resize(std::size_t(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.get(), &bytes[done], bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = "cannot read file: " + errnoText(errno);
      bytes.clear();
      return false;
    }
    if (n == 0) break;  // shrank while being read
    done += std::size_t(n);
  }
  bytes.resize(done);
  return true;
}

void checkReplaceable(const std::string& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) != 0) return;  // nothing there (or nothing this user may see)
  if (!S_ISREG(existing.st_mode))
    throw EngineError("raw/file", "cannot replace " + path + ": " +
                                      (S_ISDIR(existing.st_mode) ? "it is a folder" : "it is no regular file"));
  // A read-only file is not replaced at all (its mode says so even to a user whom the system
  // would let write it).
  if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
    throw EngineError("raw/file", "cannot replace " + path + ": the file is read-only");
}

void writeFileAtomically(const std::string& path, const void* data, std::size_t size) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) throw EngineError("raw/file", "no file name in the target path");

  checkReplaceable(path);
  // A file that is replaced keeps its permissions.
  struct stat existing {};
  const bool replacing = ::stat(path.c_str(), &existing) == 0;

  // A new hidden name beside the target, made with the permissions (and umask) of any new file.
  static std::atomic<unsigned> counter{0};
  const std::size_t nameLimit = fileNameLimit(folder);
  std::string temp;
  int created = -1;
  for (int attempt = 0; attempt < 100 && created < 0; ++attempt) {
    const std::string tail = "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".part";
    temp = (slash == std::string::npos ? std::string() : folder) + "." +
           lastBytesWithin(name, nameLimit - std::min(nameLimit, tail.size() + 1)) + tail;
    created = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (created < 0 && errno != EEXIST) break;
  }
  FileDescriptor fd(created);
  if (fd.get() < 0) throw EngineError("raw/file", "cannot create a file in " + folder + ": " + errnoText(errno));

  auto fail = [&](const std::string& what) {
    const std::string cause = errnoText(errno);
    ::unlink(temp.c_str());
    throw EngineError("raw/file", what + ": " + cause);
  };
  if (replacing) {
    // The owner too where the system allows it (a user's file replaced by an administrator).
    if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
        ::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0 && errno != EPERM)
      fail("cannot keep the owner of " + path);
    if (::fchmod(fd.get(), existing.st_mode & 0777) != 0) fail("cannot keep the permissions of " + path);
  }
  if (!writeAll(fd.get(), static_cast<const char*>(data), size)) fail("cannot write " + path);
  // On the disk before the name points to it: a rename the disk keeps without the data would
  // leave an empty file where the earlier one was.
  if (::fsync(fd.get()) != 0) fail("cannot write " + path);
  if (::close(fd.release()) != 0) fail("cannot write " + path);
  if (::rename(temp.c_str(), path.c_str()) != 0) fail("cannot replace " + path);
  // The rename itself kept as well; a file system that cannot flush a folder keeps it anyway.
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) (void)::fsync(directory.get());
}

void readMagickFile(const std::string& path, Magick::Image& image) { image.read(fileBlob(path)); }

void pingMagickFile(const std::string& path, Magick::Image& image) { image.ping(fileBlob(path)); }

}  // namespace xkral
