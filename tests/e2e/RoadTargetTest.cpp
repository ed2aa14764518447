// Export targets through the C interface: the suffix chooses JPEG, PNG or TIFF and nothing
// else, and a target that cannot take the file is refused before the photo is developed, with
// what stood there left as it was.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/RoadSupport.h"

namespace road {
namespace {

constexpr int kTargetJpeg = 2;

// The progress values a call passed through on its way, polled on another thread. A
// development shows 10 to 90; a call refused at once shows none of them.
template <class F>
bool developedDuring(F call) {
  std::atomic<bool> done{false};
  std::atomic<bool> developed{false};
  std::thread poller([&] {
    while (!done.load()) {
      const int32_t p = Vexel_get_schedule();
      if (p >= 10 && p <= 90) developed = true;
      std::this_thread::yield();
    }
  });
  call();
  done = true;
  poller.join();
  return developed.load();
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

std::string firstBytes(const std::string& path, std::size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(&bytes[0], std::streamsize(n));
  bytes.resize(std::size_t(in.gcount()));
  return bytes;
}

// The image library takes these suffixes for coders of its own: some crash it (.html, .mat),
// some report success and write no picture (.mpc, .json, .info, .shtml), one writes text for
// minutes (.txt); the others are no format the engine offers.
TEST_F(Road, ExportSuffixesOtherThanJpegPngTiffAreRefusedBeforeTheDevelopment) {
  const std::string source = fixture("p.png", "PNG");
  OwnedHandle handle(source);
  ASSERT_NE(handle.h, nullptr);
  const std::string folder = scratch().file("suffixes");
  std::filesystem::create_directories(folder);
  for (const char* name : {"out.html", "out.htm", "out.mat", "out.mpc", "out.shtml", "out.info", "out.json",
                           "out.txt", "out.bmp", "out.gif", "out.jpg.svg", "trailing_dot."}) {
    SCOPED_TRACE(name);
    const std::string target = folder + "/" + name;
    const _ExportSettings r = request(source, target, kTargetJpeg, 8, 320, 240);
    const std::uintmax_t logAt = engineLogLength();
    bool exported = true;
    EXPECT_FALSE(developedDuring([&] { exported = Vexel_img_export(handle.h, &r); }));
    EXPECT_FALSE(exported);
    EXPECT_EQ(Vexel_get_schedule(), 0);
    EXPECT_TRUE(namesIn(folder).empty()) << "something was written";
    const std::string log = engineLogSince(logAt);
    EXPECT_TRUE(log.find("is no format the engine writes") != std::string::npos ||
                log.find("has no file type suffix") != std::string::npos)
        << log;
  }
  // The threaded export is refused as it is called.
  const std::string target = folder + "/threaded.html";
  const _ExportSettings r = request(source, target, kTargetJpeg, 8, 320, 240);
  Vexel_thread_img_export(handle.h, &r);
  EXPECT_EQ(Vexel_get_schedule(), 0);
  EXPECT_TRUE(namesIn(folder).empty());

  // The usual suffixes of the three formats, in either case, write what they name.
  struct Written {
    const char* name;
    std::string magic;
  };
  const std::string jpeg("\xFF\xD8\xFF", 3), png("\x89PNG", 4), tiff("II*\0", 4);
  for (const Written& w : {Written{"a.jpeg", jpeg}, Written{"b.JPG", jpeg}, Written{"c.jpe", jpeg},
                           Written{"d.PNG", png}, Written{"e.tiff", tiff}, Written{"f.TIF", tiff}}) {
    const std::string path = folder + "/" + w.name;
    const _ExportSettings ok = request(source, path, kTargetJpeg, 8, 320, 240);
    EXPECT_TRUE(Vexel_img_export(handle.h, &ok)) << w.name;
    EXPECT_EQ(firstBytes(path, w.magic.size()), w.magic) << w.name;
  }
}

// What an export may not replace, or where it cannot write: refused before the development,
// nothing created, and what stood there is what it was.
TEST_F(Road, TargetsThatCannotTakeTheFileAreRefusedBeforeTheDevelopment) {
  const std::string source = fixture("p.png", "PNG");
  OwnedHandle handle(source);
  ASSERT_NE(handle.h, nullptr);
  const std::string folder = scratch().file("targets");
  std::filesystem::create_directories(folder);

  const std::string fifo = folder + "/pipe.jpg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string socketPath = folder + "/socket.jpg";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  const std::string subfolder = folder + "/folder.jpg";
  std::filesystem::create_directories(subfolder);
  const std::string plainFile = folder + "/file.txt";
  std::ofstream(plainFile) << "not a folder";

  struct Refused {
    const char* name;
    std::string target;
    mode_t kindAfter;  // what must stand at the target afterwards (0: nothing)
    const char* logged;
  };
  const Refused cases[] = {
      {"fifo", fifo, S_IFIFO, "it is no regular file"},
      {"socket", socketPath, S_IFSOCK, "it is no regular file"},
      {"folder", subfolder, S_IFDIR, "it is a folder"},
      {"missing_folder", folder + "/missing/out.jpg", 0, "does not exist"},
      {"file_as_folder", plainFile + "/out.jpg", 0, "is no folder"},
      {"no_suffix", folder + "/out", 0, "has no file type suffix"},
  };
  const std::vector<std::string> before = namesIn(folder);
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    const _ExportSettings r = request(source, c.target, kTargetJpeg, 8, 320, 240);
    const std::uintmax_t logAt = engineLogLength();
    bool exported = true;
    EXPECT_FALSE(developedDuring([&] { exported = Vexel_img_export(handle.h, &r); }));
    EXPECT_FALSE(exported);
    EXPECT_EQ(Vexel_get_schedule(), 0);
    struct stat st {};
    if (c.kindAfter != 0) {
      ASSERT_EQ(::lstat(c.target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, c.kindAfter) << "replaced";
    } else {
      EXPECT_NE(::lstat(c.target.c_str(), &st), 0) << "created";
    }
    EXPECT_NE(engineLogSince(logAt).find(c.logged), std::string::npos) << engineLogSince(logAt);
  }
  EXPECT_EQ(namesIn(folder).size(), before.size()) << "a temporary file was left behind";
  ::close(sock);
}

}  // namespace
}  // namespace road
