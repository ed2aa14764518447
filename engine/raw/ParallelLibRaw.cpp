// LibRaw's preparation loops on the workers.
#include "engine/raw/ParallelLibRaw.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <vector>

#include "engine/image/HugePages.h"
#include "engine/io/RawFileChecks.h"
#include "engine/parallel/Parallel.h"
#include "engine/raw/DctTables.h"
#include "engine/raw/LibRawCopy.h"

namespace xkral {

namespace {

constexpr const char* kLosslessDngDecoder = "lossless_dng_load_raw()";
constexpr const char* kUncompressedDngDecoder = "packed_dng_load_raw()";
// Rows of an uncompressed frame read by one task: about 4 MB at 6000 columns.
constexpr int64_t kRowsPerRead = 384;
// Each worker opens the file once and decodes a run of tiles: at most this many runs.
constexpr int64_t kMostTileRuns = 16;

void noteDamage(void* data, const char*, const int) {
  if (data) static_cast<std::atomic<bool>*>(data)->store(true);
}

// The file as LibRaw reads it, except that the tile offset read at stopAt reads as 0, where
// no JPEG starts: LibRaw's loader then ends after the tile before it.
class TileStream : public LibRaw_file_datastream {
public:
  using LibRaw_file_datastream::LibRaw_file_datastream;
  INT64 stopAt = -1;

  int read(void* ptr, size_t size, size_t nmemb) override {
    if (stopAt >= 0 && size * nmemb == 4 && tell() == stopAt) {
      std::memset(ptr, 0, 4);
      seek(4, SEEK_CUR);
      return int(nmemb);
    }
    return LibRaw_file_datastream::read(ptr, size, nmemb);
  }
};

// A LibRaw of its own on the same file: the bit reader and the file position of a decode are
// its own, so several decode tiles at once. LibRaw's loader decodes one tile when the frame it
// fills is one tile, or when the offset of the next one reads as 0.
class TileDecoder : public LibRaw {
public:
  explicit TileDecoder(std::atomic<bool>& damaged) : LibRaw(0) { set_dataerror_handler(noteDamage, &damaged); }
  ~TileDecoder() override { recycle(); }  // before the stream goes

  /** Opens the file; false unless it is identified as the same tiled frame as like. */
  bool open(const char* name, const libraw_internal_data_t& like, const libraw_image_sizes_t& sizes) {
    stream_ = std::make_unique<TileStream>(name);
    if (!stream_->valid() || open_datastream(stream_.get()) != LIBRAW_SUCCESS) return false;
    libraw_decoder_info_t info{};
    if (get_decoder_info(&info) != LIBRAW_SUCCESS || !info.decoder_name ||
        std::strcmp(info.decoder_name, kLosslessDngDecoder) != 0)
      return false;
    const auto& u = libraw_internal_data.unpacker_data;
    const auto& v = like.unpacker_data;
    return u.tile_width == v.tile_width && u.tile_length == v.tile_length && u.data_offset == v.data_offset &&
           u.tiff_samples == v.tiff_samples && u.order == v.order && imgdata.sizes.raw_width == sizes.raw_width &&
           imgdata.sizes.raw_height == sizes.raw_height;
  }

  /** Decodes tile index (in row order) into tile, tile_width x tile_length samples. Throws
   *  LibRaw's exceptions. */
  void decode(int64_t index, unsigned short* tile) {
    const auto& u = libraw_internal_data.unpacker_data;
    decodeAs(index, tile, static_cast<unsigned short>(u.tile_width), static_cast<unsigned short>(u.tile_length));
  }

  /** Decodes tile index, which lies wholly inside the frame, straight into the frame's samples
   *  (frameWidth a row) at its place (x0, y0). Throws LibRaw's exceptions. */
  void decodeInPlace(int64_t index, unsigned short* frame, unsigned frameWidth, unsigned x0, unsigned y0) {
    const auto& u = libraw_internal_data.unpacker_data;
    stream_->stopAt = u.data_offset + 4 * (index + 1);
    struct Unstop {
      TileStream& s;
      ~Unstop() { s.stopAt = -1; }
    } unstop{*stream_};
    // The frame's row length as the loader's row step; its height bounds the rows to the tile's.
    decodeAs(index, frame + std::size_t(y0) * frameWidth + x0, static_cast<unsigned short>(frameWidth),
             static_cast<unsigned short>(u.tile_length));
  }

private:
  void decodeAs(int64_t index, unsigned short* origin, unsigned short width, unsigned short height) {
    auto& sizes = imgdata.sizes;
    const auto& u = libraw_internal_data.unpacker_data;
    struct Restore {
      TileDecoder& d;
      unsigned short width, height;
      ~Restore() {
        d.imgdata.sizes.raw_width = width;
        d.imgdata.sizes.raw_height = height;
        d.imgdata.rawdata.raw_image = nullptr;
      }
    } restore{*this, sizes.raw_width, sizes.raw_height};
    sizes.raw_width = width;
    sizes.raw_height = height;
    imgdata.rawdata.raw_image = origin;
    // The loader reads the tile's offset from the offsets table, then the tile.
    libraw_internal_data.internal_data.input->seek(u.data_offset + 4 * index, SEEK_SET);
    LibRaw& raw = *this;
    const auto load = load_raw;
    (raw.*load)();
  }

  std::unique_ptr<TileStream> stream_;
};

}  // namespace

int ParallelLibRaw::open_datastream(LibRaw_abstract_datastream* stream) {
  serialLoad_ = nullptr;
  rowsOnWorkers_ = false;
  const int opened = LibRaw::open_datastream(stream);
  if (opened != LIBRAW_SUCCESS) return opened;
  if (tilesDecodeApart()) {
    serialLoad_ = load_raw;
    load_raw = static_cast<void (LibRaw::*)()>(&ParallelLibRaw::loadTilesOnWorkers);
  } else if (rowsReadApart()) {
    serialLoad_ = load_raw;
    rowsOnWorkers_ = true;
    load_raw = static_cast<void (LibRaw::*)()>(&ParallelLibRaw::loadRowsOnWorkers);
  }
  // These loaders write every site (or clear the block before LibRaw's loader takes over), and
  // first touch the block from every worker.
  if (serialLoad_) setClearsBlock(false);
  return opened;
}

int ParallelLibRaw::get_decoder_info(libraw_decoder_info_t* info) {
  if (serialLoad_ && info) {
    *info = serialInfo_;
    return LIBRAW_SUCCESS;
  }
  return LibRaw::get_decoder_info(info);
}

bool ParallelLibRaw::decodesTilesOnWorkers() const { return serialLoad_ != nullptr && !rowsOnWorkers_; }

bool ParallelLibRaw::readsRowsOnWorkers() const { return rowsOnWorkers_; }

bool ParallelLibRaw::rowsReadApart() {
  libraw_decoder_info_t info{};
  if (LibRaw::get_decoder_info(&info) != LIBRAW_SUCCESS || !info.decoder_name ||
      std::strcmp(info.decoder_name, kUncompressedDngDecoder) != 0)
    return false;
  const auto& u = libraw_internal_data.unpacker_data;
  const auto& sizes = imgdata.sizes;
  auto* input = libraw_internal_data.internal_data.input;
  // Only the layout whose file rows are the sensor buffer's rows: one little-endian 16-bit
  // sample a site, in strips (LibRaw reads them as one run from the first), nothing tiled.
  if ((imgdata.idata.filters == 0 && imgdata.idata.colors != 1) || u.tiff_samples != 1 || u.tiff_bps != 16 ||
      u.order != 0x4949)
    return false;
  if (u.tile_length < unsigned(INT_MAX) || sizes.raw_width == 0 || sizes.raw_height == 0 || u.data_offset <= 0)
    return false;
  if (!input || !input->fname()) return false;
  serialInfo_ = info;
  return true;
}

bool ParallelLibRaw::tilesDecodeApart() {
  libraw_decoder_info_t info{};
  if (LibRaw::get_decoder_info(&info) != LIBRAW_SUCCESS || !info.decoder_name ||
      std::strcmp(info.decoder_name, kLosslessDngDecoder) != 0)
    return false;
  const auto& u = libraw_internal_data.unpacker_data;
  const auto& sizes = imgdata.sizes;
  auto* input = libraw_internal_data.internal_data.input;
  // Single-sample mosaic or grey tiles go to the raw samples; the tiles have their own offsets.
  if ((imgdata.idata.filters == 0 && imgdata.idata.colors != 1) || u.tiff_samples != 1) return false;
  if (u.tile_width == 0 || u.tile_length == 0 || u.tile_length >= unsigned(INT_MAX) || u.tile_width > 65535 ||
      u.tile_length > 65535)
    return false;
  const int64_t across = (sizes.raw_width + u.tile_width - 1) / u.tile_width;
  const int64_t down = (sizes.raw_height + u.tile_length - 1) / u.tile_length;
  if (across * down < 2 || !input || !input->fname()) return false;
  // The tiles are decoded where the tags place them: tags that disagree with the tiles'
  // offsets or frames would leave parts of the picture unwritten.
  TileGrid grid;
  grid.tableOffset = uint64_t(std::max<INT64>(u.data_offset, 0));
  grid.tileWidth = u.tile_width;
  grid.tileLength = u.tile_length;
  grid.frameWidth = sizes.raw_width;
  grid.frameHeight = sizes.raw_height;
  grid.mosaic = imgdata.idata.filters != 0;
  if (!tilesMatchGrid(input->fname(), grid)) return false;
  serialInfo_ = info;
  return true;
}

void ParallelLibRaw::loadTilesOnWorkers() {
  const auto& u = libraw_internal_data.unpacker_data;
  const auto& sizes = imgdata.sizes;
  const unsigned tw = u.tile_width, th = u.tile_length;
  const unsigned W = sizes.raw_width, H = sizes.raw_height;
  const int64_t across = (W + tw - 1) / tw, tiles = across * ((H + th - 1) / th);
  unsigned short* target = imgdata.rawdata.raw_image;
  // LibRaw's fresh sample block is first touched here, by every tile run at once.
  adviseHugePages(target, std::size_t(W) * H * sizeof *target);
  const char* name = libraw_internal_data.internal_data.input->fname();
  std::atomic<bool> damaged{false}, refused{false};
  // Tiles [from, to) with a decoder of their own.
  auto decodeTiles = [&](int64_t from, int64_t to) {
    auto decoder = std::make_unique<TileDecoder>(damaged);  // 750 kB: not on a worker's stack
    if (!decoder->open(name, libraw_internal_data, sizes)) {
      refused = true;
      return;
    }
    std::vector<unsigned short> tile;
    for (int64_t t = from; t < to; ++t) {
      const unsigned x0 = unsigned(t % across) * tw, y0 = unsigned(t / across) * th;
      const unsigned w = std::min(tw, W - x0), h = std::min(th, H - y0);
      // A tile whose data ends early keeps zeros where LibRaw wrote nothing.
      if (w == tw && h == th) {
        // Inside the frame: decoded in place, without a tile buffer to fill and copy.
        for (unsigned y = 0; y < h; ++y) std::memset(target + std::size_t(y0 + y) * W + x0, 0, w * sizeof *target);
        decoder->decodeInPlace(t, target, W, x0, y0);
        continue;
      }
      tile.assign(std::size_t(tw) * th, 0);
      decoder->decode(t, tile.data());
      for (unsigned y = 0; y < h; ++y)
        std::memcpy(target + std::size_t(y0 + y) * W + x0, tile.data() + std::size_t(y) * tw, w * sizeof *target);
    }
    if (decoder->error_count() > 0) damaged = true;
  };
  // LibRaw's DCT decoder fills a table of cosines at its first use, without a lock, starting
  // with the entry it tests: a tile that starts meanwhile reads a half-filled table and
  // decodes its first blocks as flat patches. A tiny file made for it fills the table first;
  // should LibRaw not take that file, the process's first tile is decoded alone.
  int64_t first = 0;
  {
    static std::mutex firstDecode;
    static bool tablesMade = false;
    std::lock_guard<std::mutex> lock(firstDecode);
    if (!tablesMade) tablesMade = makeLibRawDctTables();
    if (!tablesMade) {
      decodeTiles(0, 1);
      tablesMade = !refused;
      first = 1;
    }
  }
  const int64_t runs = std::min(tiles - first, kMostTileRuns);
  if (!refused)
    parallelFor(runs, [&](int64_t run) {
      decodeTiles(first + run * (tiles - first) / runs, first + (run + 1) * (tiles - first) / runs);
    });
  if (refused) {
    // The file changed under us, or LibRaw saw it otherwise: its own loader decodes it.
    clearSampleBlock();
    libraw_internal_data.internal_data.input->seek(u.data_offset, SEEK_SET);
    (this->*serialLoad_)();
    return;
  }
  if (damaged) derror();
}

void ParallelLibRaw::loadRowsOnWorkers() {
  const auto& u = libraw_internal_data.unpacker_data;
  const std::size_t W = imgdata.sizes.raw_width, H = imgdata.sizes.raw_height;
  const std::size_t rowBytes = W * sizeof(unsigned short);
  unsigned short* target = imgdata.rawdata.raw_image;
  adviseHugePages(target, W * H * sizeof *target);  // first touched by the bands' reads
  auto* input = libraw_internal_data.internal_data.input;
  const int fd = target ? ::open(input->fname(), O_RDONLY | O_CLOEXEC) : -1;
  struct stat file {};
  // A file cut short is LibRaw's to read: its loader reports the missing rows.
  bool whole = fd >= 0 && ::fstat(fd, &file) == 0 &&
               uint64_t(file.st_size) >= uint64_t(u.data_offset) + uint64_t(rowBytes) * H;
  if (whole) {
    std::atomic<bool> failed{false};
    const int64_t bands = int64_t((H + kRowsPerRead - 1) / kRowsPerRead);
    parallelFor(bands, [&](int64_t band) {
      const std::size_t first = std::size_t(band) * kRowsPerRead, rows = std::min<std::size_t>(kRowsPerRead, H - first);
      char* to = reinterpret_cast<char*>(target + first * W);
      std::size_t left = rows * rowBytes;
      off_t at = off_t(u.data_offset) + off_t(first * rowBytes);
      while (left > 0 && !failed) {
        const ssize_t got = ::pread(fd, to, left, at);
        if (got <= 0) {
          failed = true;
          return;
        }
        to += got;
        at += got;
        left -= std::size_t(got);
      }
    });
    whole = !failed;
  }
  if (fd >= 0) ::close(fd);
  if (!whole) {
    clearSampleBlock();
    input->seek(u.data_offset, SEEK_SET);
    (this->*serialLoad_)();
    return;
  }
  // LibRaw stores each sample through the linearisation curve, which is mostly the identity.
  const unsigned short* curve = imgdata.color.curve;
  bool identity = true;
  for (unsigned v = 0; v < 0x10000 && identity; ++v) identity = curve[v] == v;
  if (!identity)
    parallelForRange(int64_t(W * H), [&](int64_t begin, int64_t end) {
      for (int64_t i = begin; i < end; ++i) target[i] = curve[target[i]];
    });
  input->seek(u.data_offset + int64_t(rowBytes * H), SEEK_SET);
}

void ParallelLibRaw::takeColours() {
  for (int r = 0; r < 48; ++r)
    for (int c = 0; c < 48; ++c) colours_[r][c] = static_cast<uint8_t>(fcol(r, c) & 3);
}

bool ParallelLibRaw::directAllowed() const {
  const auto& O = imgdata.params;
  const auto& IO = libraw_internal_data.internal_output_params;
  auto* self = const_cast<ParallelLibRaw*>(this);
  // Every step of dcraw_process that would read the image between the copy and the
  // preparation's end is off: what the image would hold is then the scaled copy alone.
  return imgdata.idata.filters != 0 && !imgdata.idata.is_foveon && IO.shrink == 0 && !IO.fuji_width &&
         !IO.zero_is_bad && !O.bad_pixels && !O.dark_frame && !O.green_matching && O.threshold == 0 &&
         !O.half_size && !O.four_color_rgb && O.no_interpolation && O.med_passes <= 0 && O.highlight <= 1 &&
         !O.camera_profile && O.output_color == 0 && O.exp_correc <= 0 && !O.use_auto_wb && !O.use_camera_wb &&
         O.aber[0] == 1.0 && O.aber[2] == 1.0 && !O.no_auto_scale && imgdata.sizes.pixel_aspect == 1.0 &&
         imgdata.rawdata.raw_image && !self->is_phaseone_compressed() && !self->is_canon_600();
}

void ParallelLibRaw::copy_bayer(unsigned short cblack[4], unsigned short* dmaxp) {
  direct_ = directScaled_ = false;
  const auto& S = imgdata.sizes;
  const int shrink = libraw_internal_data.internal_output_params.shrink;
  const int rows = std::min(int(S.height), int(S.raw_height) - int(S.top_margin));
  const int cols = std::min(int(S.width), int(S.raw_width) - int(S.left_margin));
  if (rows <= 0 || cols <= 0) return;
  takeColours();
  const bool direct = directWanted_ && directAllowed();
  const unsigned short* raw = imgdata.rawdata.raw_image;
  const std::size_t pitch = S.raw_pitch / 2;
  // The colour of a site repeats with the pattern: looked up once per row phase, not per sample.
  std::atomic<unsigned> top{*dmaxp};
  auto sweep = [&](bool write) {
    parallelFor(rows, [&](int64_t r) {
      const int row = int(r);
      const unsigned short* line = raw + std::size_t(row + S.top_margin) * pitch + S.left_margin;
      const uint8_t* colours = colours_[row % 48];
      ushort(*target)[4] = imgdata.image + std::size_t(row >> shrink) * S.iwidth;
      unsigned short rowMax = 0;
      for (int col0 = 0; col0 < cols; col0 += 48) {
        const int n = std::min(48, cols - col0);
        for (int k = 0; k < n; ++k) {
          const int col = col0 + k;
          unsigned short val = line[col];
          const int cc = colours[k];
          if (val > cblack[cc]) {
            val = static_cast<unsigned short>(val - cblack[cc]);
            if (val > rowMax) rowMax = val;
          } else {
            val = 0;
          }
          if (write) target[col >> shrink][cc] = val;
        }
      }
      unsigned seen = top.load();
      while (rowMax > seen && !top.compare_exchange_weak(seen, rowMax)) {
      }
    });
  };
  sweep(!direct);
  *dmaxp = static_cast<unsigned short>(top.load());
  if (!direct) return;
  // Nothing above black makes LibRaw take the black off the image once more: it is written.
  if (*dmaxp == 0) {
    sweep(true);
    return;
  }
  direct_ = true;
  for (int c = 0; c < 4; ++c) directBlack_[c] = cblack[c];
  directFilters_ = imgdata.idata.filters;
  directColours_ = imgdata.idata.colors;
  // The green move of pre_interpolate would only fault in the untouched image.
  savedPreInterpolate_[0] = callbacks.pre_preinterpolate_cb;
  savedPreInterpolate_[1] = callbacks.pre_interpolate_cb;
  callbacks.pre_preinterpolate_cb = &ParallelLibRaw::hideRows;
  callbacks.pre_interpolate_cb = &ParallelLibRaw::showRows;
}

void ParallelLibRaw::hideRows(void* self) {
  auto* raw = static_cast<ParallelLibRaw*>(static_cast<LibRaw*>(self));
  if (!raw->direct_ || raw->rowsHidden_) return;
  raw->hiddenHeight_ = raw->imgdata.sizes.height;
  raw->imgdata.sizes.height = 0;
  raw->rowsHidden_ = true;
}

void ParallelLibRaw::showRows(void* self) {
  auto* raw = static_cast<ParallelLibRaw*>(static_cast<LibRaw*>(self));
  if (raw->rowsHidden_) {
    raw->imgdata.sizes.height = raw->hiddenHeight_;
    raw->rowsHidden_ = false;
  }
  raw->callbacks.pre_preinterpolate_cb = raw->savedPreInterpolate_[0];
  raw->callbacks.pre_interpolate_cb = raw->savedPreInterpolate_[1];
}

void ParallelLibRaw::writeImageSamples() {
  // What copy_bayer leaves in the image (no shrink: the direct samples never have one).
  const auto& S = imgdata.sizes;
  const int rows = std::min(int(S.height), int(S.raw_height) - int(S.top_margin));
  const int cols = std::min(int(S.width), int(S.raw_width) - int(S.left_margin));
  const std::size_t pitch = S.raw_pitch / 2;
  parallelFor(std::max(rows, 0), [&](int64_t r) {
    const int row = int(r);
    const unsigned short* line = imgdata.rawdata.raw_image + std::size_t(row + S.top_margin) * pitch + S.left_margin;
    ushort(*target)[4] = imgdata.image + std::size_t(row) * S.iwidth;
    for (int col = 0; col < cols; ++col) {
      const int cc = colours_[row % 48][col % 48];
      const unsigned short val = line[col];
      target[col][cc] = val > directBlack_[cc] ? static_cast<unsigned short>(val - directBlack_[cc]) : 0;
    }
  });
}

void ParallelLibRaw::copyPreparedSamples(int flip, uint16_t* destination) {
  showRows(static_cast<LibRaw*>(this));
  const auto& S = imgdata.sizes;
  const int32_t W = S.width, H = S.height;
  const int rows = std::min(int(S.height), int(S.raw_height) - int(S.top_margin));
  const int cols = std::min(int(S.width), int(S.raw_width) - int(S.left_margin));
  const std::size_t pitch = S.raw_pitch / 2;
  // The site's value in the image is read at the colour fcol gives now; pre_interpolate moved
  // the second green's samples (colour 3) into colour 1 on its rows and columns. keep: that
  // colour holds the site's scaled sample, else it holds zero.
  const bool movedGreen = directFilters_ > 1000 && directColours_ == 3;
  auto oldColour = [&](int r, int c) { return int(colours_[r % 48][c % 48]); };
  // Per row and column phase: the colour whose scaled sample the site holds, or -1 for zero.
  int8_t held[48][48];
  for (int r = 0; r < 48; ++r)
    for (int c = 0; c < 48; ++c) {
      const int now = fcol(r, c) & 3;
      const bool moved = movedGreen && (r & 1) == ((oldColour(1, 0) >> 1) & 1) && (c & 1) == (oldColour(r, 1) & 1);
      const int from = moved && now == 1 ? 3 : now;
      held[r][c] = static_cast<int8_t>(oldColour(r, c) == from ? from : -1);
    }
  float mul[4] = {1, 1, 1, 1};
  for (int c = 0; c < 4; ++c) mul[c] = directScaled_ ? directMul_[c] : 1.0f;
  const bool scaled = directScaled_;
  const unsigned short* black = directBlack_;
  parallelFor(H, [&](int64_t r) {
    const int row = int(r);
    // The turned place of (row, col) is base + col * step.
    const std::size_t first = flippedIndex(flip, W, H, row, 0);
    const std::ptrdiff_t step = W > 1 ? std::ptrdiff_t(flippedIndex(flip, W, H, row, 1)) - std::ptrdiff_t(first) : 1;
    uint16_t* to = destination + first;
    const unsigned short* line = row < rows ? imgdata.rawdata.raw_image + std::size_t(row + S.top_margin) * pitch + S.left_margin : nullptr;
    const int8_t* colours = held[row % 48];
    const int32_t inside = line ? std::min<int32_t>(cols, W) : 0;
    int k = 0;
    for (int32_t col = 0; col < inside; ++col) {
      const int cc = colours[k];
      if (++k == 48) k = 0;
      uint16_t out = 0;
      if (cc >= 0) {
        const unsigned short val = line[col];
        if (val > black[cc]) {
          const int v = scaled ? int(float(val - black[cc]) * mul[cc]) : int(val - black[cc]);
          out = static_cast<uint16_t>(std::clamp(v, 0, 65535));
        }
      }
      to[std::ptrdiff_t(col) * step] = out;
    }
    for (int32_t col = inside; col < W; ++col) to[std::ptrdiff_t(col) * step] = 0;
  });
}

void ParallelLibRaw::scale_colors_loop(float scale_mul[4]) {
  const auto& C = imgdata.color;
  // Only the case without any black left to take off is done here; the others stay LibRaw's.
  bool blackLeft = (C.cblack[4] && C.cblack[5]);
  for (int c = 0; c < 4; ++c) blackLeft = blackLeft || C.cblack[c] != 0;
  if (direct_) {
    if (!blackLeft) {
      for (int c = 0; c < 4; ++c) directMul_[c] = scale_mul[c];
      directScaled_ = true;
      return;
    }
    // A black pattern to take off: LibRaw's own loop over the image as copy_bayer writes it.
    writeImageSamples();
    direct_ = false;
    showRows(static_cast<LibRaw*>(this));
  }
  if (blackLeft) {
    LibRaw::scale_colors_loop(scale_mul);
    return;
  }
  const int64_t count = int64_t(imgdata.sizes.iheight) * imgdata.sizes.iwidth * 4;
  unsigned short* samples = imgdata.image[0];
  const float mul[4] = {scale_mul[0], scale_mul[1], scale_mul[2], scale_mul[3]};
  parallelForRange(count, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) {
      int val = samples[i];
      val = int(float(val) * mul[i & 3]);
      samples[i] = static_cast<unsigned short>(std::clamp(val, 0, 65535));
    }
  });
}

void ParallelLibRaw::convert_to_rgb_loop(float out_cam[3][4]) {
  // Raw colour converts nothing and only counts LibRaw's histogram, which serves LibRaw's own
  // image writers: the engine reads the samples and never the histogram, so nothing is done.
  if (!libraw_internal_data.internal_output_params.raw_color) LibRaw::convert_to_rgb_loop(out_cam);
}

}  // namespace xkral
