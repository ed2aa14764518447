// Mutated DNGs through the engine's whole road as the program takes it: the interface's open
// (the RAW development with the file's own camera profile, its opcodes and tiles), then a
// small processed preview. No crash, no hang (scripts/fuzz.sh runs it with -timeout). Its seeds
// come from tests/fuzz/make_road_seeds.py.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "engine/api/Vexel.h"
#include "engine/camera/CamerasProfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Vexel_init("", "", "", "", "");
  (void)started;
  static const std::string path = "/tmp/fuzz_road_" + std::to_string(getpid()) + ".dng";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  // Every input is a new file of the same camera: its profile is read from it, not the cache.
  xkral::CamerasProfiles::instance().forgetCameras();
  if (ProcessorHandle handle = Vexel_open_handle(path.c_str())) {
    Vexel_Img preview{};
    if (Vexel_get_processed_img(handle, &preview, _Size_int{96, 72})) Vexel_Img_free(&preview);
    Vexel_close_handle(handle);
  }
  return 0;
}
