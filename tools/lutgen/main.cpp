// tools/lutgen/main.cpp: writes the colour-style tables "0.dat" to "5.dat" into a folder.
//
//   lutgen <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "LutStyles.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lutgen <output folder>\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "lutgen: cannot make %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  for (int style = 0; style < lutgen::kStyleCount; ++style) {
    const auto bytes = lutgen::tableBytes(style);
    const std::filesystem::path file = folder / (std::to_string(style) + ".dat");
    // Written beside and renamed, so a reader never sees half a table.
    const std::filesystem::path part = file.string() + ".part";
    {
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out.flush()) {
        std::fprintf(stderr, "lutgen: cannot write %s\n", part.c_str());
        return 1;
      }
    }
    std::filesystem::rename(part, file, ec);
    if (ec) {
      std::fprintf(stderr, "lutgen: cannot rename to %s: %s\n", file.c_str(), ec.message().c_str());
      return 1;
    }
  }
  return 0;
}
