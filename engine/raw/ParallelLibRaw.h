#pragma once
// LibRaw with its per-pixel preparation loops (the sensor copy, the scaling to 16 bits and the
// raw-colour histogram) spread over the engine's workers: the same arithmetic, so the same
// samples, in a fraction of the single-threaded time a 24 MP frame takes.
#include <libraw/libraw.h>

namespace xkral {

class ParallelLibRaw : public LibRaw {
public:
  ParallelLibRaw() : LibRaw(0) {}

protected:
  void copy_bayer(unsigned short cblack[4], unsigned short* dmaxp) override;
  void scale_colors_loop(float scale_mul[4]) override;
  void convert_to_rgb_loop(float out_cam[3][4]) override;
};

}  // namespace xkral
