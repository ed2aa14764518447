#include "engine/camera/dng/DngException.h"

namespace xkral {

namespace {
const char* describe(int code) {
  switch (code) {
    case dng_error_matrix_size: return "matrix or vector size out of range";
    case dng_error_matrix_math: return "matrix maths error";
    case dng_error_open_file: return "file cannot be opened";
    case dng_error_overflow: return "size overflow";
    default: return "error";
  }
}
}  // namespace

dng_exception::dng_exception(int code)
    : code_(code), text_("dng_exception " + std::to_string(code) + ": " + describe(code)) {}

void ThrowMatrixSize() { throw dng_exception(dng_error_matrix_size); }
void ThrowMatrixMath() { throw dng_exception(dng_error_matrix_math); }
void ThrowOpenFile() { throw dng_exception(dng_error_open_file); }
void ThrowOverflow() { throw dng_exception(dng_error_overflow); }

}  // namespace xkral
