// Mutated PNG files through the engine's open, reduced open and thumbnail: no crash, no hang.
#include "fuzz/OrdinaryFileFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::openOrdinaryFile(data, size, ".png");
}
