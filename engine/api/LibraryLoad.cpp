// Runs when libVexel.so is loaded (in place of a DLL entry point). Nothing references this
// file, so programs that link the engine's static libraries do not run it.
#include "engine/api/EngineInit.h"

namespace {

__attribute__((constructor)) void onVexelLoad() { xkral::startEngineLibrary(); }

}  // namespace
