#pragma once
// The checks of a camera file that come before LibRaw decodes it: LibRaw reads as much as a
// file claims, whatever its bytes hold. Both RAW paths ask them: the RAW development and the
// ordinary decoder's LibRaw branch.
#include <cstdint>
#include <string>

#include <libraw/libraw.h>

namespace xkral {

/** True when the file at path is far too small to hold the sensor data of its frame (real
 *  data never packs below a bit for every few pixels), or when that data starts at or past
 *  the end of the file, or (in a TIFF-based file) a strip or tile of it runs past the end,
 *  or the rows of an 8-bit film scan do: its pixels were cut away. All but the first say so
 *  in the engine log. */
bool fileTooSmallForFrame(const std::string& path, const LibRaw& raw);

/** True, with an engine log record, when the opened file's frame has more pixels than
 *  kMaxPicturePixels. */
bool rawFrameTooLarge(const std::string& path, const LibRaw& raw);

/** False for a DNG whose opcode list claims more opcodes than its bytes can hold (LibRaw
 *  would read on for as many); true for every other file, and for one the tag reader cannot
 *  read. */
bool dngOpcodeListsFit(const std::string& path);

/** Why LibRaw cannot be handed the sensor data of the TIFF-based file at path, or null: a
 *  CFAPattern whose colours LibRaw does not map (any but 0 … n-1 of n colours, CMY or CMYG);
 *  in a DNG also a 6 x 6 colour filter pattern stored in fewer than 36 bytes (LibRaw reads 36,
 *  whatever follows), tile tags without all four of tile width, length, offsets and byte
 *  counts readable (LibRaw decodes whatever lies at the offset it has as the picture), or a
 *  MapPolynomial of an OpcodeList2 whose curve leaves 0 … 1 (LibRaw
 *  turns it into 16-bit values without a check). Null for every other file, and for one the
 *  tag reader cannot read. */
const char* dngTagsFault(const std::string& path);

/** The tiles of the file's sensor data as its tags lay them out: the tile grid of a frame
 *  of frameWidth x frameHeight in tiles of tileWidth x tileLength whose table of offsets
 *  starts at tableOffset. mosaic: one colour a sample (the JPEG's components side by side). */
struct TileGrid {
  uint64_t tableOffset = 0;
  uint32_t tileWidth = 0, tileLength = 0;
  uint32_t frameWidth = 0, frameHeight = 0;
  bool mosaic = true;
};

/** True when the file's tiles are that grid: one offset and one byte count for every tile,
 *  each tile starting inside the file with a lossless JPEG whose frame holds the tile's
 *  samples. A file whose tags say otherwise is left to LibRaw's own loader, which follows
 *  the JPEGs. */
bool tilesMatchGrid(const std::string& path, const TileGrid& grid);

/** Why the sensor data LibRaw unpacked holds no picture, or null when it holds one. Refused:
 *  a colour filter pattern without red, green or blue sites; a white level at or below the
 *  black level; a visible frame whose every sample lies at the
 *  black level (within 1/256 of the range); one of which more than a quarter of the rows or
 *  of the columns hold nothing above the black level (tiles or strips the decoder never
 *  reached). The black level counts a DNG's black level pattern. Float data is not looked
 *  at. */
const char* sensorDataFault(const LibRaw& raw);

/** True when LibRaw's processed image (after dcraw_process) is black: no colour of any site
 *  reaches 1/256 of full scale. Levels or colour tags that take every sample to nothing
 *  (a colour matrix read as another type, a white balance of zeros) end so. */
bool processedImageBlack(const LibRaw& raw);

/** True when LibRaw would develop the opened file's colours through a camera matrix that is
 *  not one: an entry that is not a finite number or lies beyond ±64 (a colour tag read as
 *  another type gives values of thousands and more). */
bool colourMatrixBroken(LibRaw& raw);

}  // namespace xkral
