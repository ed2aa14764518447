/* Vexel: the image engine's C interface. Strings are NUL-terminated UTF-8. No exception,
 * callback or message crosses it; functions return false, null or a zero record on failure,
 * and callers follow progress by polling Vexel_get_schedule(). Image pixel blocks are
 * malloc'd by the engine and released with Vexel_Img_free(). */
#ifndef VEXEL_ENGINE_API_VEXEL_H
#define VEXEL_ENGINE_API_VEXEL_H

#include <stdbool.h>
#include <stdint.h>

#include "engine/image/Geometry.h"

#define VEXEL_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* An image leaving the engine (24 bytes). */
typedef struct Vexel_Img {
  int32_t width;
  int32_t height;
  float* data;          /* width × height RGB float triples, top row first; null: no pixels */
  int32_t colourSpace;  /* 0 sRGB, 1 sRGB-linear, 2 working space, 3 ProPhoto, 4 AdobeRGB1998,
                           5 D65 XYZ, 6 DCI-P3 */
  int32_t stage;        /* 3 complete, 2 reduced RAW preview, 0 failed */
} Vexel_Img;

/* An export request (64 bytes); the engine only reads it. */
typedef struct _ExportSettings {
  const char* sourcePath;  /* the photo */
  const char* targetPath;  /* the file to write */
  int32_t width;           /* 0 (or a 0 height): the photo's own size */
  int32_t height;
  int32_t colourSpace;     /* output colour space; the GUI passes 0, sRGB */
  int32_t format;          /* 2 JPEG, 5 PNG, 8 TIFF */
  float quality;           /* JPEG quality */
  int32_t tiffCompression; /* 0 none, 1 PackBits, 2 LZW */
  int32_t bitsPerChannel;  /* 16, or 8 (0 counts as 8) */
  int32_t unused;          /* zero */
  uint8_t reserved[16];    /* zero */
} _ExportSettings;

/* An opened photo; made by Vexel_open_handle(), ended by Vexel_close_handle(). */
typedef void* ProcessorHandle;

/** Starts the engine: the context from the five paths, "settings.json" from the settings
 *  folder (an empty folder means none), the face model "face_model_68.dat" from the data
 *  folder and the camera property list. A missing or damaged file is logged and skipped.
 *  Null arguments count as empty texts. Returns: true. */
VEXEL_EXPORT bool Vexel_init(const char* settingsDir, const char* dataDir, const char* cameraPlistPath,
                             const char* reservedPath, const char* cameraProfilesDir);

/** Opens the photo at path. A picture larger than this machine's memory can export at its
 *  own size is refused. Returns: the handle, or null when it cannot be opened. */
VEXEL_EXPORT ProcessorHandle Vexel_open_handle(const char* path);

/** Closes a handle from Vexel_open_handle(); null, and a handle closed before, are ignored.
 *  Calls on a closed handle fail, also ones that race the close on another thread. */
VEXEL_EXPORT void Vexel_close_handle(ProcessorHandle handle);

/** Returns: the opened photo's size; {0, 0} for null or on failure. */
VEXEL_EXPORT _Size_int Vexel_get_original_size(ProcessorHandle handle);

/** Fills out with the unprocessed photo in sRGB at size ({0, 0}: its own size). out's former
 *  pixel block is not freed. Returns: true; false (out untouched) on failure, and for a size
 *  beyond 256 million pixels or beyond what this machine's memory takes. */
VEXEL_EXPORT bool Vexel_get_original_img(ProcessorHandle handle, Vexel_Img* out, _Size_int size);

/** Sets one switch: kind 2 lens correction of RAW files, 3 face presets, 4 eye enlargement
 *  (any non-zero value is on), 6 LUT style (-1 none, 0 to 5; other values change nothing),
 *  7 strength in tenths; kinds 1 and 5 are accepted and do nothing.
 *  Returns: true; false for any other kind. */
VEXEL_EXPORT bool Vexel_update_settings(int32_t kind, int32_t value);

/** Runs one preview at size and fills out with the enhanced photo in sRGB.
 *  See also Vexel_get_schedule(), Vexel_stop(). Returns: true; false on failure or stop,
 *  and at once for a size beyond 256 million pixels or beyond what this machine's memory
 *  takes. */
VEXEL_EXPORT bool Vexel_get_processed_img(ProcessorHandle handle, Vexel_Img* out, _Size_int size);

/** Returns: the 24-bit BMP file image of strength step `step` of the last preview (the
 *  engine's; do not free), or null when that step was not rendered. */
VEXEL_EXPORT const unsigned char* Vexel_get_slide_img(int32_t step);

/** Processes the photo at full or requested size and writes the file the request names; its
 *  suffix chooses JPEG (.jpg, .jpeg, .jpe, .jif, .jfif, .jfi), PNG (.png) or TIFF (.tif,
 *  .tiff). Another suffix, a missing folder, a target that is no regular file or is
 *  read-only, and a size the Vexel_get_processed_img() rule refuses, are refused before the
 *  photo is processed. Returns: true; false on failure or stop (no file written). */
VEXEL_EXPORT bool Vexel_img_export(ProcessorHandle handle, const _ExportSettings* request);

/** Vexel_img_export() on a detached thread. Progress reads 1 when this returns; the thread
 *  keeps its own copy of the request (paths included) and of the photo, so the caller may
 *  free the request and close the handle at once. Previews and exports run one at a time: a
 *  second export waits for the first. Follow it with Vexel_get_schedule(). */
VEXEL_EXPORT void Vexel_thread_img_export(ProcessorHandle handle, const _ExportSettings* request);

/** Returns: the progress of the current preview or export: 1 at its start (and before any
 *  run), 100 at success, 0 after a failure or stop. */
VEXEL_EXPORT int32_t Vexel_get_schedule(void);

/** Asks the current preview or export to stop; a request made while none runs is cleared
 *  by the start of the next one. */
VEXEL_EXPORT void Vexel_stop(void);

/** Frees img's pixel block and zeroes the record; null is ignored. */
VEXEL_EXPORT void Vexel_Img_free(Vexel_Img* img);

/** Fills out with source resampled to size, in the source's colour space and stage. out's
 *  former block is not freed; source stays as it was; on failure (also a size beyond 256
 *  million pixels or beyond what this machine's memory takes) out is untouched.
 *  `unused` is not read (pass it zeroed). */
VEXEL_EXPORT void Vexel_Img_resizeTo(Vexel_Img source, Vexel_Img* out, _Size_int size, _Rect_int unused);

/** Returns: the file patterns the engine opens ("*.bmp;*.dib;*.jpg;..."), one text that stays
 *  valid and unchanged for the life of the process. */
VEXEL_EXPORT const char* Vexel_get_support_format(void);

/** Returns: a thumbnail of the file without opening a handle; the zero record when there is
 *  none; width 1000000 with no pixels when the file's metadata cannot be read. */
VEXEL_EXPORT Vexel_Img Vexel_get_Thumbnail(const char* path);

/** A self-check on an opened photo; changes nothing. */
VEXEL_EXPORT void Vexel_test(ProcessorHandle handle);

#ifdef __cplusplus
}
#endif

#endif
