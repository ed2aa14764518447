#pragma once
// The colour kit's exception: an error code in the numbering that stored results and callers
// already know (matrix size, matrix maths, file open, overflow).
#include <exception>
#include <string>

namespace xkral {

enum dng_error_code : int {
  dng_error_matrix_size = 100000,  // a matrix or vector dimension outside 1..4
  dng_error_matrix_math = 100007,  // singular matrix, or shapes that do not fit together
  dng_error_open_file = 100008,    // a file that cannot be opened
  dng_error_overflow = 100016,     // a size computation that does not fit
};

class dng_exception : public std::exception {
public:
  explicit dng_exception(int code);
  int ErrorCode() const noexcept { return code_; }
  const char* what() const noexcept override { return text_.c_str(); }

private:
  int code_;
  std::string text_;
};

[[noreturn]] void ThrowMatrixSize();
[[noreturn]] void ThrowMatrixMath();
[[noreturn]] void ThrowOpenFile();
[[noreturn]] void ThrowOverflow();

}  // namespace xkral
