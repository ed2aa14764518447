// The direct JPEG encode. libjpeg's optimised Huffman tables need a first pass over every
// block of the picture, which it makes on one thread; here bands of rows are transformed and
// quantised by a libjpeg compressor each, on the workers, which keep the blocks and count the
// symbols the entropy coder will write. The counts give the same tables libjpeg's first pass
// gives, and libjpeg's transcoder writes the blocks with them: the same file, one serial pass.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <emmintrin.h>
#include <jpeglib.h>
// The entropy encoder's methods, which the band compressors replace to keep their blocks.
#include <jpegint.h>

#include "engine/parallel/Parallel.h"
#include "engine/core/EngineError.h"
#include "engine/io/JpegDirect.h"
#include "engine/io/JpegErrors.h"

// libjpeg's own optimal code construction from symbol counts (exported, not in its headers).
extern "C" void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* htbl, long freq[]);

namespace xkral {

namespace {

using namespace jpegerrors;

// Output into a block that grows by doubling, left unfilled: only the pages the file takes
// are ever touched. libjpeg's own memory target does the same but hands back a block to free.
struct StringTarget {
  jpeg_destination_mgr manager;
  std::unique_ptr<JOCTET[]> block;
  std::size_t capacity = 0;
  std::size_t used = 0;
  std::string bytes() const { return std::string(reinterpret_cast<const char*>(block.get()), used); }
};

void startTarget(j_compress_ptr c) {
  auto* t = reinterpret_cast<StringTarget*>(c->dest);
  t->manager.next_output_byte = t->block.get();
  t->manager.free_in_buffer = t->capacity;
}

// Called with the whole block full.
boolean growTarget(j_compress_ptr c) {
  auto* t = reinterpret_cast<StringTarget*>(c->dest);
  const std::size_t full = t->capacity;
  std::unique_ptr<JOCTET[]> larger(new JOCTET[2 * full]);
  std::memcpy(larger.get(), t->block.get(), full);
  t->block = std::move(larger);
  t->capacity = 2 * full;
  t->manager.next_output_byte = t->block.get() + full;
  t->manager.free_in_buffer = t->capacity - full;
  return TRUE;
}

void endTarget(j_compress_ptr c) {
  auto* t = reinterpret_cast<StringTarget*>(c->dest);
  t->used = t->capacity - t->manager.free_in_buffer;
}

void useTarget(jpeg_compress_struct& c, StringTarget& target) {
  target.manager.init_destination = startTarget;
  target.manager.empty_output_buffer = growTarget;
  target.manager.term_destination = endTarget;
  c.dest = &target.manager;
}

void configure(jpeg_compress_struct& c, int32_t width, int32_t height, int quality) {
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  // As the image library chooses: the fast integer DCT up to quality 90, the exact one above.
  c.dct_method = quality <= 90 ? JDCT_IFAST : JDCT_ISLOW;
  c.optimize_coding = TRUE;
  const int luma = quality >= 90 ? 1 : 2;
  c.comp_info[0].h_samp_factor = luma;
  c.comp_info[0].v_samp_factor = luma;
  for (int i = 1; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
}

void writeRows(jpeg_compress_struct& c, const uint8_t* rgb, std::size_t stride) {
  while (c.next_scanline < c.image_height) {
    JSAMPROW rows[16];
    const JDIMENSION at = c.next_scanline;
    const JDIMENSION n = std::min<JDIMENSION>(16, c.image_height - at);
    for (JDIMENSION k = 0; k < n; ++k) rows[k] = const_cast<JSAMPROW>(rgb + (at + k) * stride);
    jpeg_write_scanlines(&c, rows, n);
  }
}

// The whole encode on this thread, libjpeg's two passes.
bool encodeScanlines(const uint8_t* rgb, _Size_int size, int quality, const void* profile, std::size_t profileSize,
                     StringTarget& target) {
  jpeg_compress_struct c;
  ErrorTrap trap;
  c.err = armCompressTrap(trap);
  if (setjmp(trap.jump)) {
    jpeg_destroy_compress(&c);
    return false;
  }
  jpeg_create_compress(&c);
  useTarget(c, target);
  configure(c, size.width, size.height, quality);
  jpeg_start_compress(&c, TRUE);
  if (profile && profileSize > 0)
    jpeg_write_icc_profile(&c, static_cast<const JOCTET*>(profile), static_cast<unsigned int>(profileSize));
  writeRows(c, rgb, std::size_t(size.width) * 3);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Bands

// Zigzag position k → index of the coefficient in a block stored row by row.
constexpr int kNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                              12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                              35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                              58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr int kTables = NUM_HUFF_TBLS;

struct SymbolCounts {
  long dc[kTables][257];
  long ac[kTables][257];
};

// The picture's quantised blocks, component by component, in libjpeg's virtual arrays.
struct PictureBlocks {
  jvirt_barray_ptr arrays[3] = {nullptr, nullptr, nullptr};
  JBLOCKARRAY rows[3] = {nullptr, nullptr, nullptr};
};

// What one band's compressor hands its blocks to.
struct Band {
  jpeg_destination_mgr sink;  // the band's own file, thrown away
  JOCTET discard[4096];
  const PictureBlocks* picture = nullptr;
  int firstBlockRow[3] = {0, 0, 0};  // the band's first block row in the picture, per component
  long mcu = 0;
  SymbolCounts counts;
  // The first DC of each component has its difference taken from the band above.
  bool started[3] = {false, false, false};
  int firstDc[3] = {0, 0, 0};
  int lastDc[3] = {0, 0, 0};
  bool tooLarge = false;
};

void sinkStart(j_compress_ptr c) {
  auto* b = reinterpret_cast<Band*>(c->dest);
  b->sink.next_output_byte = b->discard;
  b->sink.free_in_buffer = sizeof b->discard;
}
boolean sinkEmpty(j_compress_ptr c) {
  sinkStart(c);
  return TRUE;
}
void sinkEnd(j_compress_ptr) {}

// The number of bits of a magnitude: the JPEG size category.
inline int sizeCategory(int v) {
  if (v < 0) v = -v;
  return v ? 32 - __builtin_clz(unsigned(v)) : 0;
}

// Index of a block stored row by row → its zigzag position.
struct ZigzagPositions {
  int of[64] = {};
  constexpr ZigzagPositions() {
    for (int k = 0; k < 64; ++k) of[kNatural[k]] = k;
  }
};
constexpr ZigzagPositions kZigzag;

// The coefficients of a block that are not zero, as bits in zigzag order. At the qualities
// photos are saved with most of a block is zero: the symbols are then counted from its few
// other coefficients instead of from all 63.
uint64_t nonZeroInZigzag(const JCOEF* block) {
  static_assert(sizeof(JCOEF) == 2, "16-bit coefficients");
  const __m128i zero = _mm_setzero_si128();
  uint64_t stored = 0;
  for (int row = 0; row < 8; ++row) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * row));
    const __m128i zeros = _mm_cmpeq_epi16(v, zero);
    const unsigned mask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(zeros, zeros))) & 0xFFu;
    stored |= uint64_t(~mask & 0xFFu) << (8 * row);
  }
  uint64_t zigzag = 0;
  for (; stored; stored &= stored - 1) zigzag |= uint64_t(1) << kZigzag.of[__builtin_ctzll(stored)];
  return zigzag;
}

// The AC symbols of a block, as the entropy coder writes them: runs of zeros with the size of
// the next value, runs over 15 as (15, 0), and an end of block after a final run of zeros.
bool countAc(const JCOEF* block, long* ac) {
  int last = 0;  // zigzag position of the last coefficient counted, the DC at first
  for (uint64_t left = nonZeroInZigzag(block) & ~uint64_t(1); left; left &= left - 1) {
    const int k = __builtin_ctzll(left);
    int run = k - last - 1;
    for (; run > 15; run -= 16) ++ac[0xF0];
    const int bits = sizeCategory(block[kNatural[k]]);
    if (bits > 10) return false;
    ++ac[(run << 4) + bits];
    last = k;
  }
  if (last < DCTSIZE2 - 1) ++ac[0];
  return true;
}

boolean keepMcu(j_compress_ptr c, JBLOCKROW* data) {
  auto* band = reinterpret_cast<Band*>(c->dest);
  const long mcuRow = band->mcu / long(c->MCUs_per_row);
  const long mcuColumn = band->mcu % long(c->MCUs_per_row);
  ++band->mcu;
  int blkn = 0;
  for (int i = 0; i < c->comps_in_scan; ++i) {
    const jpeg_component_info* comp = c->cur_comp_info[i];
    const int ci = comp->component_index;
    long* dc = band->counts.dc[comp->dc_tbl_no];
    long* ac = band->counts.ac[comp->ac_tbl_no];
    for (int y = 0; y < comp->MCU_height; ++y)
      for (int x = 0; x < comp->MCU_width; ++x, ++blkn) {
        const JCOEF* block = data[blkn][0];
        // Blocks past the picture's edges are the coder's padding: counted, not kept.
        const long row = mcuRow * comp->MCU_height + y;
        const long column = mcuColumn * comp->MCU_width + x;
        if (column < long(comp->width_in_blocks) && row < long(comp->height_in_blocks))
          std::memcpy(band->picture->rows[ci][band->firstBlockRow[ci] + row][column], block, sizeof(JBLOCK));
        if (band->started[ci]) {
          const int bits = sizeCategory(block[0] - band->lastDc[ci]);
          if (bits > 11) band->tooLarge = true;
          ++dc[bits];
        } else {
          band->started[ci] = true;
          band->firstDc[ci] = block[0];
        }
        band->lastDc[ci] = block[0];
        if (!countAc(block, ac)) band->tooLarge = true;
      }
  }
  return TRUE;
}

void keepNothing(j_compress_ptr) {}

// A band's rows through a compressor of their own, whose entropy coder keeps the blocks.
bool compressBand(const uint8_t* rgb, int32_t width, int32_t rows, int quality, Band& band) {
  jpeg_compress_struct c;
  ErrorTrap trap;
  c.err = armCompressTrap(trap);
  if (setjmp(trap.jump)) {
    jpeg_destroy_compress(&c);
    return false;
  }
  jpeg_create_compress(&c);
  band.sink.init_destination = sinkStart;
  band.sink.empty_output_buffer = sinkEmpty;
  band.sink.term_destination = sinkEnd;
  c.dest = &band.sink;
  configure(c, width, rows, quality);
  c.optimize_coding = FALSE;  // one pass, each block handed on as it is made
  jpeg_start_compress(&c, TRUE);
  c.entropy->encode_mcu = keepMcu;
  c.entropy->finish_pass = keepNothing;
  writeRows(c, rgb, std::size_t(width) * 3);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return !band.tooLarge;
}

constexpr int32_t kBandRows = 64;  // a multiple of every sampling's MCU height

// Runs the bands on the workers, each band's rows made by rows() on its worker into a buffer
// of its own: false when any of them failed. A stopped loop's exception is kept for the
// caller, who throws it once libjpeg's state is freed.
bool compressBands(const JpegRows& rows, _Size_int size, int quality, std::vector<Band>& bands,
                   std::exception_ptr& thrown) {
  std::vector<char> ok(bands.size(), 0);
  try {
    parallelFor(std::int64_t(bands.size()), [&](std::int64_t i) {
      const int32_t y0 = int32_t(i) * kBandRows;
      const int32_t n = std::min(kBandRows, size.height - y0);
      thread_local std::vector<uint8_t> buffer;
      buffer.resize(std::size_t(kBandRows) * std::size_t(size.width) * 3);
      // The band is this worker's task: its rows are made here, without a loop of their own.
      serially([&] { rows(y0, n, buffer.data()); });
      ok[std::size_t(i)] = compressBand(buffer.data(), size.width, n, quality, bands[std::size_t(i)]);
    });
  } catch (...) {
    thrown = std::current_exception();
    return false;
  }
  return std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; });
}

// The counts of all bands, with the DC difference of each band's first blocks.
bool mergeCounts(const std::vector<Band>& bands, const jpeg_compress_struct& c, SymbolCounts& total) {
  std::memset(&total, 0, sizeof total);
  int previous[3] = {0, 0, 0};
  for (const Band& band : bands) {
    for (int t = 0; t < kTables; ++t)
      for (int s = 0; s < 257; ++s) {
        total.dc[t][s] += band.counts.dc[t][s];
        total.ac[t][s] += band.counts.ac[t][s];
      }
    for (int ci = 0; ci < 3; ++ci) {
      if (!band.started[ci]) return false;
      const int bits = sizeCategory(band.firstDc[ci] - previous[ci]);
      if (bits > 11) return false;
      ++total.dc[c.comp_info[ci].dc_tbl_no][bits];
      previous[ci] = band.lastDc[ci];
    }
  }
  return true;
}

bool encodeInBands(const JpegRows& rows, _Size_int size, int quality, const void* profile, std::size_t profileSize,
                   std::vector<Band>& bands, SymbolCounts& total, StringTarget& target, std::exception_ptr& thrown) {
  jpeg_compress_struct c;
  ErrorTrap trap;
  c.err = armCompressTrap(trap);
  if (setjmp(trap.jump)) {
    jpeg_destroy_compress(&c);
    return false;
  }
  jpeg_create_compress(&c);
  useTarget(c, target);
  configure(c, size.width, size.height, quality);
  c.optimize_coding = FALSE;  // the tables come from the bands' counts

  // The arrays the transcoder reads, sized as libjpeg sizes them for a decoded file.
  int maxH = 1, maxV = 1;
  for (int ci = 0; ci < 3; ++ci) {
    maxH = std::max(maxH, c.comp_info[ci].h_samp_factor);
    maxV = std::max(maxV, c.comp_info[ci].v_samp_factor);
  }
  PictureBlocks picture;
  JDIMENSION heights[3];
  for (int ci = 0; ci < 3; ++ci) {
    const jpeg_component_info& comp = c.comp_info[ci];
    const long w = (long(size.width) * comp.h_samp_factor + maxH * DCTSIZE - 1) / (maxH * DCTSIZE);
    const long h = (long(size.height) * comp.v_samp_factor + maxV * DCTSIZE - 1) / (maxV * DCTSIZE);
    const JDIMENSION columns = JDIMENSION((w + comp.h_samp_factor - 1) / comp.h_samp_factor * comp.h_samp_factor);
    heights[ci] = JDIMENSION((h + comp.v_samp_factor - 1) / comp.v_samp_factor * comp.v_samp_factor);
    picture.arrays[ci] = c.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, FALSE, columns,
                                                    heights[ci], heights[ci]);
  }
  c.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&c));
  for (int ci = 0; ci < 3; ++ci)
    picture.rows[ci] =
        c.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&c), picture.arrays[ci], 0, heights[ci], TRUE);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    bands[i].picture = &picture;
    for (int ci = 0; ci < 3; ++ci)
      bands[i].firstBlockRow[ci] = int(i) * kBandRows * c.comp_info[ci].v_samp_factor / (maxV * DCTSIZE);
  }

  if (!compressBands(rows, size, quality, bands, thrown) || !mergeCounts(bands, c, total)) {
    jpeg_destroy_compress(&c);
    return false;
  }
  bool doneDc[kTables] = {}, doneAc[kTables] = {};
  for (int ci = 0; ci < 3; ++ci) {
    const int dc = c.comp_info[ci].dc_tbl_no, ac = c.comp_info[ci].ac_tbl_no;
    if (!doneDc[dc]) {
      if (!c.dc_huff_tbl_ptrs[dc]) c.dc_huff_tbl_ptrs[dc] = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&c));
      jpeg_gen_optimal_table(&c, c.dc_huff_tbl_ptrs[dc], total.dc[dc]);
      doneDc[dc] = true;
    }
    if (!doneAc[ac]) {
      if (!c.ac_huff_tbl_ptrs[ac]) c.ac_huff_tbl_ptrs[ac] = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&c));
      jpeg_gen_optimal_table(&c, c.ac_huff_tbl_ptrs[ac], total.ac[ac]);
      doneAc[ac] = true;
    }
  }
  jpeg_write_coefficients(&c, picture.arrays);
  if (profile && profileSize > 0)
    jpeg_write_icc_profile(&c, static_cast<const JOCTET*>(profile), static_cast<unsigned int>(profileSize));
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}

StringTarget targetFor(_Size_int size) {
  StringTarget target;
  // About what a photo takes at high quality; grown when it takes more.
  target.capacity = std::max<std::size_t>(65536, std::size_t(size.width) * std::size_t(size.height));
  target.block.reset(new JOCTET[target.capacity]);
  return target;
}

int qualityOf(int quality) { return quality <= 0 ? 92 : std::min(quality, 100); }

}  // namespace

std::string encodeJpegInBands(const JpegRows& rows, _Size_int size, int quality, const void* profile,
                              std::size_t profileSize) {
  if (!rows || size.width <= 0 || size.height <= 0) return {};
  std::vector<Band> bands(std::size_t((size.height + kBandRows - 1) / kBandRows));
  for (Band& band : bands) std::memset(&band.counts, 0, sizeof band.counts);
  auto total = std::make_unique<SymbolCounts>();
  StringTarget target = targetFor(size);
  std::exception_ptr thrown;
  const bool done = encodeInBands(rows, size, qualityOf(quality), profile, profileSize, bands, *total, target, thrown);
  if (thrown) std::rethrow_exception(thrown);
  if (!done) return {};
  return target.bytes();
}

std::string encodeJpegDirect(const JpegRows& rows, _Size_int size, int quality, const void* profile,
                             std::size_t profileSize) {
  if (!rows || size.width <= 0 || size.height <= 0) throw EngineError("raw/export", "no pixels to encode");
  std::string bands = encodeJpegInBands(rows, size, quality, profile, profileSize);
  if (!bands.empty()) return bands;
  std::unique_ptr<uint8_t[]> rgb(new uint8_t[std::size_t(size.width) * std::size_t(size.height) * 3]);
  rows(0, size.height, rgb.get());
  StringTarget target = targetFor(size);
  if (!encodeScanlines(rgb.get(), size, qualityOf(quality), profile, profileSize, target))
    throw EngineError("raw/export", "the JPEG encoder failed");
  return target.bytes();
}

namespace {

JpegRows rowsOf(const uint8_t* rgb, int32_t width) {
  if (!rgb) return {};
  return [rgb, width](int32_t y0, int32_t rows, uint8_t* out) {
    const std::size_t stride = std::size_t(width) * 3;
    std::memcpy(out, rgb + std::size_t(y0) * stride, std::size_t(rows) * stride);
  };
}

}  // namespace

std::string encodeJpegInBands(const uint8_t* rgb, _Size_int size, int quality, const void* profile,
                              std::size_t profileSize) {
  return encodeJpegInBands(rowsOf(rgb, size.width), size, quality, profile, profileSize);
}

std::string encodeJpegDirect(const uint8_t* rgb, _Size_int size, int quality, const void* profile,
                             std::size_t profileSize) {
  return encodeJpegDirect(rowsOf(rgb, size.width), size, quality, profile, profileSize);
}

}  // namespace xkral
