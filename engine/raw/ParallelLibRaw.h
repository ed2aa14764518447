#pragma once
// LibRaw with its per-pixel preparation loops (the sensor copy and the scaling to 16 bits)
// spread over the engine's workers: the same arithmetic, so the same samples, in a fraction of
// the single-threaded time a 24 MP frame takes; the raw-colour histogram nothing reads is left
// out. The tiles of a tiled
// lossless-JPEG DNG are decoded on the workers too, each by a LibRaw of its own, and the rows
// of an uncompressed 16-bit DNG are read in bands straight into the sensor buffer.
#include <libraw/libraw.h>

namespace xkral {

class ParallelLibRaw : public LibRaw {
public:
  ParallelLibRaw() : LibRaw(0) {}

  int open_datastream(LibRaw_abstract_datastream* stream) override;
  /** The decoder LibRaw chose, also while the tiles are decoded on the workers. */
  int get_decoder_info(libraw_decoder_info_t* info) override;
  /** True when the file opened last has its tiles decoded on the workers. */
  bool decodesTilesOnWorkers() const;
  /** True when the file opened last has its uncompressed rows read on the workers. */
  bool readsRowsOnWorkers() const;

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

  void (LibRaw::*serialLoad_)() = nullptr;
  bool rowsOnWorkers_ = false;
  libraw_decoder_info_t serialInfo_{};
};

}  // namespace xkral
