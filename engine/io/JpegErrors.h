#pragma once
// libjpeg's errors as a jump back to the caller, its warnings noted, its messages silent.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace xkral::jpegerrors {

struct ErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool warned = false;
};

inline void onError(j_common_ptr info) {
  auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
  std::longjmp(trap->jump, 1);
}

// Any warning (corrupt data, a premature end, a bad profile): the general decoder decides.
inline void onMessage(j_common_ptr info, int level) {
  if (level < 0) reinterpret_cast<ErrorTrap*>(info->err)->warned = true;
}

inline void silent(j_common_ptr) {}

/** The error manager of a decompression: errors jump to trap.jump, warnings mark it, nothing
 *  is printed. */
inline jpeg_error_mgr* armDecompressTrap(ErrorTrap& trap) {
  jpeg_error_mgr* manager = jpeg_std_error(&trap.manager);
  manager->error_exit = onError;
  manager->emit_message = onMessage;
  manager->output_message = silent;
  return manager;
}

/** The error manager of a compression: errors jump to trap.jump, nothing is printed. */
inline jpeg_error_mgr* armCompressTrap(ErrorTrap& trap) {
  jpeg_error_mgr* manager = jpeg_std_error(&trap.manager);
  manager->error_exit = onError;
  manager->output_message = silent;
  return manager;
}

}  // namespace xkral::jpegerrors
