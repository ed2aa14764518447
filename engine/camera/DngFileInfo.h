#pragma once
// What a DNG file declares about itself: its first directory (where the camera profile
// lives), the main raw image's directory, and whether the file is a DNG this engine takes.
#include "engine/camera/tiff/TiffReader.h"

#include <optional>
#include <string>

namespace xkral {

/** DNG tags read by the engine. */
namespace dngtag {
constexpr uint16_t NewSubFileType = 254, ImageWidth = 256, ImageLength = 257,
                   PhotometricInterpretation = 262, SamplesPerPixel = 277, SubIFDs = 330,
                   DNGVersion = 50706, DNGBackwardVersion = 50707, CFAPlaneColor = 50710,
                   DefaultCropOrigin = 50719, DefaultCropSize = 50720, ColorMatrix1 = 50721,
                   ColorMatrix2 = 50722, ReductionMatrix1 = 50725, ReductionMatrix2 = 50726,
                   CalibrationIlluminant1 = 50778, CalibrationIlluminant2 = 50779,
                   ActiveArea = 50829, ProfileHueSatMapDims = 50937,
                   ProfileHueSatMapData1 = 50938, ProfileHueSatMapData2 = 50939,
                   ProfileToneCurve = 50940, ForwardMatrix1 = 50964, ForwardMatrix2 = 50965,
                   ProfileLookTableDims = 50981, ProfileLookTableData = 50982,
                   ProfileHueSatMapEncoding = 51107, ProfileLookTableEncoding = 51108,
                   BaselineExposureOffset = 51109;
constexpr uint32_t PhotometricBlackIsZero = 1, PhotometricCFA = 32803, PhotometricLinearRaw = 34892;
}  // namespace dngtag

struct DngFileInfo {
  tiff::Directory ifd0;
  std::optional<tiff::Directory> main;  // the full-resolution raw image
  uint32_t colorChannels = 0;           // of the main image
  bool validDng = false;
};

/** Parses the directories of a TIFF file: IFD 0, its sub-directories and the chain after it
 *  (at most 64 directories, loops cut). Not a TIFF header, or an IFD 0 that does not fit in
 *  the data, throws the kit's error; a TIFF that is no DNG gives validDng false. */
DngFileInfo parseDngFileInfo(const tiff::Reader& reader);

/** True when the text after the last "." of path, lower-cased, is "dng". */
bool isDngFile(const std::string& path);

}  // namespace xkral
