// The peak memory of one job of the interface, in a process of its own, and what it comes to
// per pixel: the figures behind the engine's memory bounds (engine/io/MemoryBudget.h).
//   bench_memory_need <photo> open
//   bench_memory_need <photo> export|preview|original [width height]   (0 0: the photo's size)
// It prints the peak resident memory after the start, after the open and after the job, the
// open's bytes per pixel of the photo and the job's bytes per pixel of what it made (the
// rendered size of a preview or export, the requested size of an original), beyond the open.
// The export writes a JPEG into the system's temporary folder and removes it.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/api/Vexel.h"

namespace {

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The size a preview or export renders at for a request (the interface's size rule).
_Size_int renderedSize(_Size_int requested, _Size_int own) {
  if (requested.width == 0 || requested.height == 0) return own;
  if (requested.width >= 1080 && requested.width <= 1439 && requested.height >= 720 && requested.height <= 959)
    return _Size_int{int32_t(requested.width * 1.3334), int32_t(requested.height * 1.3334)};
  return requested;
}

double perPixel(long kib, _Size_int size) {
  return double(kib) * 1024.0 / (double(size.width) * double(size.height));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <photo> open|export|preview|original [width height]\n", argv[0]);
    return 2;
  }
  const std::string photo = argv[1], job = argv[2];
  const _Size_int requested{argc > 4 ? std::atoi(argv[3]) : 0, argc > 4 ? std::atoi(argv[4]) : 0};
  const std::string data = std::string(LUMARIS_PROGRAM_DIR_FOR_BENCH) + "/data";
  Vexel_init("", data.c_str(), (data + "/CamerasProfiles.plist").c_str(), "", (data + "/CameraProfiles").c_str());
  const long started = peakKiB();
  ProcessorHandle handle = Vexel_open_handle(photo.c_str());
  const long opened = peakKiB();
  if (!handle) {
    std::printf("open refused; peak %ld MiB (after the start %ld MiB)\n", opened / 1024, started / 1024);
    return 1;
  }
  const _Size_int own = Vexel_get_original_size(handle);
  std::printf("%s: %d x %d (%.1f MP)\n", photo.c_str(), own.width, own.height, own.width * double(own.height) / 1e6);
  std::printf("start  peak %7ld MiB\nopen   peak %7ld MiB  %5.1f bytes a pixel\n", started / 1024, opened / 1024,
              perPixel(opened - started, own));
  if (job == "open") return 0;

  bool ok = false;
  _Size_int made = requested;
  if (job == "export") {
    const std::string target = (std::filesystem::temp_directory_path() / "bench_memory_need.jpg").string();
    _ExportSettings request{};
    request.sourcePath = photo.c_str();
    request.targetPath = target.c_str();
    request.width = requested.width;
    request.height = requested.height;
    request.format = 2;
    request.quality = 92;
    request.bitsPerChannel = 8;
    ok = Vexel_img_export(handle, &request);
    std::filesystem::remove(target);
    made = renderedSize(requested, own);
  } else if (job == "preview") {
    Vexel_Img out{};
    ok = Vexel_get_processed_img(handle, &out, requested);
    Vexel_Img_free(&out);
    made = renderedSize(requested, own);
  } else if (job == "original") {
    Vexel_Img out{};
    ok = Vexel_get_original_img(handle, &out, requested);
    Vexel_Img_free(&out);
    if (requested.width <= 0 || requested.height <= 0) made = own;
  } else {
    std::fprintf(stderr, "unknown job %s\n", job.c_str());
    return 2;
  }
  const long done = peakKiB();
  std::printf("%-6s peak %7ld MiB  %5.1f bytes a pixel of %d x %d beyond the open%s\n", job.c_str(), done / 1024,
              perPixel(done - opened, made), made.width, made.height, ok ? "" : " (FAILED)");
  Vexel_close_handle(handle);
  return ok ? 0 : 1;
}
