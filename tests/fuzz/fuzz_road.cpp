// Mutated DNGs through the engine's whole road as the program takes it: the interface's
// thumbnail, its open (the RAW development with the file's own camera profile, its opcodes
// and tiles), then a small processed preview. No crash, no hang (scripts/fuzz.sh runs it with
// -timeout). The camera-profile catalogue keeps what it cached across inputs, as it does
// across the files of a run. Its seeds come from tests/fuzz/make_road_seeds.py and
// make_raw_seeds.py, its dictionary is dng_tiff.dict.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <tbb/global_control.h>
#include <unistd.h>

#include "engine/api/Vexel.h"
#include "engine/camera/CamerasProfiles.h"

namespace {

// Two workers keep the engine's parallel loops parallel; waking every core of the machine
// costs more than a seed's small frame takes to develop.
constexpr std::size_t kWorkers = 2;
// Mutated camera names make new catalogue entries: the catalogue is emptied after this many
// inputs, so a long run's memory stays bounded.
constexpr unsigned kInputsACatalogueHolds = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tbb::global_control workers(tbb::global_control::max_allowed_parallelism, kWorkers);
  static const bool started = Vexel_init("", "", "", "", "");
  (void)started;
  static unsigned inputs = 0;
  if (++inputs % kInputsACatalogueHolds == 0) xkral::CamerasProfiles::instance().forgetCameras();
  static const std::string path = "/tmp/fuzz_road_" + std::to_string(getpid()) + ".dng";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  Vexel_Img thumbnail = Vexel_get_Thumbnail(path.c_str());
  Vexel_Img_free(&thumbnail);
  if (ProcessorHandle handle = Vexel_open_handle(path.c_str())) {
    Vexel_Img preview{};
    if (Vexel_get_processed_img(handle, &preview, _Size_int{96, 72})) Vexel_Img_free(&preview);
    Vexel_close_handle(handle);
  }
  return 0;
}
