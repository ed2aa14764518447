#include "engine/api/Vexel.h"
extern "C" __attribute__((visibility("default"))) bool Vexel_init(const char*, const char*, const char*, const char*, const char*) { return true; }
