#pragma once
// dlib's frontal face detector as dlib::serialize writes it, made by the build
// (tools/facedetector) and compiled into the face module.
#include <cstddef>

namespace xkral {

extern const unsigned char kFrontalDetectorBytes[];
extern const std::size_t kFrontalDetectorSize;

}  // namespace xkral
