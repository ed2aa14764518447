// facedetectorgen <out.cpp>: writes dlib's frontal face detector, serialized, as a byte array
// of a C++ source. The engine reads the detector from it in a few milliseconds, where building
// it from dlib's compressed built-in data takes about a third of a second at every start.
#include <cstdio>
#include <sstream>
#include <string>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/serialize.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <out.cpp>\n", argv[0]);
    return 2;
  }
  std::ostringstream serialized;
  dlib::serialize(dlib::get_frontal_face_detector(), serialized);
  const std::string bytes = serialized.str();
  const std::string temporary = std::string(argv[1]) + ".part";
  std::FILE* out = std::fopen(temporary.c_str(), "w");
  if (!out) {
    std::perror(temporary.c_str());
    return 1;
  }
  std::fprintf(out,
               "// Written by facedetectorgen: dlib's frontal face detector, serialized.\n"
               "#include \"engine/face/FrontalDetectorBytes.h\"\n\n"
               "namespace xkral {\n\nconst unsigned char kFrontalDetectorBytes[] = {\n");
  for (std::size_t i = 0; i < bytes.size(); ++i)
    std::fprintf(out, "%u,%s", unsigned(static_cast<unsigned char>(bytes[i])), i % 24 == 23 ? "\n" : "");
  std::fprintf(out, "};\nconst std::size_t kFrontalDetectorSize = sizeof kFrontalDetectorBytes;\n\n}  // namespace xkral\n");
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written || std::rename(temporary.c_str(), argv[1]) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
