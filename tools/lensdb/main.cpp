// lensdb: writes the lens database "data.mlcdb" from lensfun's XML calibrations.
//
//   lensdb [LENSFUN_XML_FOLDER] [OUTPUT_FILE]
//
// Defaults: /usr/share/lensfun/version_1 (Debian's liblensfun-data-v1) and data.mlcdb in
// the current folder. lensfun's notice goes beside the output as "<output>.NOTICE". The
// result is committed as engine/data/data.mlcdb; the build does not run this program.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LensDatabaseBuilder.h"

namespace fs = std::filesystem;

// Runs the conversion as one straight pass: collect the XML files, read them into memory, build
// the entries, serialise them and write the database with its licence notice. Statistics gathered
// while building are printed last, once both streams have been checked. Finding no input or
// failing that check prints a message to stderr and returns 1.
static const char* kNotice =
    "data.mlcdb holds lens calibrations converted from the lensfun lens database\n"
    "(https://lensfun.github.io/), as shipped by Debian's liblensfun-data-v1 package.\n"
    "\n"
    "The lensfun lens database is licensed under the Creative Commons\n"
    "Attribution-Share Alike 3.0 license (http://creativecommons.org/licenses/by-sa/3.0/).\n"
    "Lens data: lensfun's contributors; the original open-source ptlens database by\n"
    "Tom Niemann. This converted file is shared under the same license.\n"
    "\n"
    "Changes: distortion (ptlens, poly3, poly5) and transverse chromatic aberration\n"
    "(linear, poly3) were fitted by least squares onto even radial polynomials and\n"
    "rescaled to the image's longer side; vignetting (pa) is kept as it is.\n";

int main(int argc, char** argv) {
  const fs::path input = argc > 1 ? argv[1] : "/usr/share/lensfun/version_1";
  const fs::path output = argc > 2 ? argv[2] : "data.mlcdb";

  std::vector<fs::path> files;
  std::error_code ec;
  // With the error code overload a folder that cannot be opened yields an empty loop and sets ec
  // instead of throwing, so the check below covers it along with a folder without XML files.
  for (const auto& e : fs::directory_iterator(input, ec))
    if (e.path().extension() == ".xml") files.push_back(e.path());
  if (ec || files.empty()) {
    std::fprintf(stderr, "lensdb: no lensfun XML files in %s\n", input.c_str());
    return 1;
  }
  // Directory iteration has no specified order; sorting the paths hands the texts to the builder
  // in the same sequence on every run.
  std::sort(files.begin(), files.end());
  std::vector<std::string> texts;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    texts.push_back(s.str());
  }

  lensdb::BuildResult result = lensdb::buildEntries(texts);
  // The builder promises no order, so the entries are sorted by name before their bytes are laid
  // out.
  std::sort(result.entries.begin(), result.entries.end(),
            [](const lensdb::Entry& a, const lensdb::Entry& b) { return a.name < b.name; });
  const std::vector<uint8_t> bytes = lensdb::serialise(result.entries);

  std::ofstream out(output, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::ofstream notice(output.string() + ".NOTICE");
  notice << kNotice;
  if (!out || !notice) {
    std::fprintf(stderr, "lensdb: cannot write %s\n", output.c_str());
    return 1;
  }

  std::printf("%zu files, %zu entries (%zu bytes): %d lenses, %d fixed-lens cameras, %d skipped\n", files.size(),
              result.entries.size(), bytes.size(), result.lenses, result.cameras, result.skipped);
  std::printf("largest fit error on a 24 MP frame: distortion %.3f px (%s), TCA %.3f px (%s), fisheye %.3f px (%s)\n",
              result.worstDistortionPx, result.worstDistortionLens.c_str(), result.worstTcaPx,
              result.worstTcaLens.c_str(), result.worstFisheyePx, result.worstFisheyeLens.c_str());
  // Takes its vector by value because it sorts it, leaving the result's own list untouched. The
  // indices round down and stay below the size: 200 values give positions 100, 190 and 198, and a
  // single value serves as all three figures. An empty list has no element to index, so it prints
  // nothing.
  const auto quantiles = [](std::vector<double> v, const char* what) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    std::printf("%s fits: %zu, median %.3f px, 95 %% below %.3f px, 99 %% below %.3f px\n", what, v.size(),
                v[v.size() / 2], v[v.size() * 95 / 100], v[v.size() * 99 / 100]);
  };
  quantiles(result.distortionErrorsPx, "distortion");
  quantiles(result.tcaErrorsPx, "TCA");
  return 0;
}
