#pragma once
// Status codes of an open and the open flags passed with it.
#include <cstdint>

namespace xkral {

/** Result status of opening a file. */
enum ImageStatus : int64_t {
  kImageOk = 0,
  kImageMissing = 2,    // the file does not exist (or is no readable file)
  kImageNoPixels = 3,   // the ordinary decoder found no pixels or only one channel
  kImageError = 4,      // any other failure; also the value before any decoder ran
  kImageCancelled = 5,  // RAW source only; an open falls back to the ordinary path instead
};

/** Open flags (a bit set). */
enum OpenFlags : uint32_t {
  kOpenAutoDetections = 0x02,    // RAW files start the automatic tone and distortion detections
  kOpenRawDenoise = 0x04,        // RAW development: denoise
  kOpenRawFast = 0x10,           // the fast RAW path may be taken
  kOpenColourDevelop = 0x40,     // the RAW colour development is applied while opening
  kOpenRawDevelopSwitch = 0x100,  // handed to the RAW colour development
  kOpenRawDenoiseFilter = 0x200,  // RAW development: denoise filter
  kOpenRawStructure = 0x1000,     // RAW development: structure
};

/** The flags of the engine interface's opens, and of the decoded-thumbnail fallback. */
inline constexpr uint32_t kOpenFlagsInterface = 0x87E;
inline constexpr uint32_t kOpenFlagsThumbnail = 0x61;

}  // namespace xkral
