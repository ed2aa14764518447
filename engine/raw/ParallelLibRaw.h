#pragma once
// LibRaw with its per-pixel preparation loops (the sensor copy and the scaling to 16 bits)
// spread over the engine's workers: the same arithmetic, so the same samples, in a fraction of
// the single-threaded time a 24 MP frame takes; the raw-colour histogram nothing reads is left
// out. The tiles of a tiled
// lossless-JPEG DNG are decoded on the workers too, each by a LibRaw of its own, and the rows
// of an uncompressed 16-bit DNG are read in bands straight into the sensor buffer.
#include <cstdint>

#include <libraw/libraw.h>

#include "engine/io/ClearingLibRaw.h"

namespace xkral {

class ParallelLibRaw : public ClearingLibRaw {
public:
  ParallelLibRaw() = default;

  int open_datastream(LibRaw_abstract_datastream* stream) override;
  /** The decoder LibRaw chose, also while the tiles are decoded on the workers. */
  int get_decoder_info(libraw_decoder_info_t* info) override;
  /** True when the file opened last has its tiles decoded on the workers. */
  bool decodesTilesOnWorkers() const;
  /** True when the file opened last has its uncompressed rows read on the workers. */
  bool readsRowsOnWorkers() const;

  /** Lets the next dcraw_process leave LibRaw's image (8 bytes a site) unwritten where the
   *  prepared samples can be made straight from the sensor buffer instead: a mosaic kept in
   *  its own colours (no interpolation, no LibRaw colour), black taken off inline and no black
   *  pattern left to scale. */
  void setDirectSamples(bool on) { directWanted_ = on; }
  /** True when the last dcraw_process left the samples to copyPreparedSamples. */
  bool samplesDirect() const { return direct_; }
  /** What LibRaw's image holds at each site's own colour after that dcraw_process (the sample
   *  less its black, scaled and clipped to 16 bits), turned by flip (3, 5, 6) into destination:
   *  sizes.width x sizes.height sites. */
  void copyPreparedSamples(int flip, uint16_t* destination);

  /** Whether unpack_thumb can be asked for the preview the opened file names: a JPEG, or a
   *  bitmap in a layout LibRaw reads safely, whose bytes lie inside the file and agree with its
   *  stated size. LibRaw 0.20 trusts the tags of the preview's directory and writes past its
   *  own buffers when they disagree. Otherwise false, with the reason in why (null when the
   *  file names no preview). */
  bool previewUnpacks(const char*& why);

protected:
  void copy_bayer(unsigned short cblack[4], unsigned short* dmaxp) override;
  void scale_colors_loop(float scale_mul[4]) override;
  void convert_to_rgb_loop(float out_cam[3][4]) override;

private:
  bool tilesDecodeApart();
  bool rowsReadApart();
  // Stand in for LibRaw's lossless and uncompressed DNG loaders inside unpack().
  void loadTilesOnWorkers();
  void loadRowsOnWorkers();

  bool directAllowed() const;
  /** The sites' colours as fcol gives them now, by row and column modulo 48 (a multiple of
   *  every pattern's period). */
  void takeColours();
  void writeImageSamples();
  static void hideRows(void* self);
  static void showRows(void* self);

  void (LibRaw::*serialLoad_)() = nullptr;
  bool rowsOnWorkers_ = false;
  bool directWanted_ = false;
  bool direct_ = false;
  bool directScaled_ = false;
  unsigned short directBlack_[4] = {0, 0, 0, 0};
  unsigned directFilters_ = 0;
  int directColours_ = 0;
  float directMul_[4] = {1, 1, 1, 1};
  uint8_t colours_[48][48] = {};
  unsigned short hiddenHeight_ = 0;
  bool rowsHidden_ = false;
  process_step_callback savedPreInterpolate_[2] = {nullptr, nullptr};
  libraw_decoder_info_t serialInfo_{};
};

}  // namespace xkral
