// LibRaw with a cleared block of sensor samples.
#include "engine/io/ClearingLibRaw.h"

#include <algorithm>
#include <cstring>

namespace xkral {

// The file as LibRaw reads it. LibRaw's unpack allocates the sample block and then seeks to
// the data before its loader runs: the first seek that finds the block clears it. A seek past
// the limit throws the exception LibRaw's own checked reads throw, which its calls catch.
class ClearingLibRaw::Input : public LibRaw_file_datastream {
public:
  Input(const char* name, ClearingLibRaw& owner) : LibRaw_file_datastream(name), owner_(owner) {
    if (valid()) seeksLeft_ = seekLimit(size());
  }
  bool armed = true;

  int seek(INT64 offset, int whence) override {
    if (--seeksLeft_ < 0) {
      seeksLeft_ = 0;
      throw LIBRAW_EXCEPTION_IO_CORRUPT;
    }
    if (armed && owner_.imgdata.rawdata.raw_alloc) {
      armed = false;
      owner_.clearSampleBlock();
    }
    return LibRaw_file_datastream::seek(offset, whence);
  }

private:
  ClearingLibRaw& owner_;
  long long seeksLeft_ = 0;
};

long long ClearingLibRaw::seekLimit(long long size) {
  return (1LL << 14) + std::max(size, 0LL) / 16;
}

ClearingLibRaw::ClearingLibRaw() : LibRaw(0) {}

ClearingLibRaw::~ClearingLibRaw() {
  recycle();  // before the input goes
}

int ClearingLibRaw::open_file(const char* name, INT64) {
  std::unique_ptr<Input> input;
  try {
    input = std::make_unique<Input>(name, *this);
  } catch (const std::bad_alloc&) {
    recycle();
    return LIBRAW_UNSUFFICIENT_MEMORY;
  }
  if (!input->valid()) return LIBRAW_IO_ERROR;
  // The input of an earlier open goes once LibRaw no longer points at it.
  recycle();
  input_ = std::move(input);
  const int opened = open_datastream(input_.get());
  if (opened != LIBRAW_SUCCESS) {
    recycle();
    input_.reset();
  }
  return opened;
}

void ClearingLibRaw::setClearsBlock(bool on) {
  if (input_) input_->armed = on;
}

void ClearingLibRaw::clearSampleBlock() {
  auto& data = imgdata.rawdata;
  if (!data.raw_alloc) return;
  // Decoders that allocate their own block fill it as they go: theirs is left alone.
  libraw_decoder_info_t info{};
  if (get_decoder_info(&info) != LIBRAW_SUCCESS || (info.decoder_flags & LIBRAW_DECODER_OWNALLOC)) return;
  // LibRaw 0.20's size of the block: the frame widened to the visible area (unless the
  // sensor is a turned Fuji one), eight rows more, one or three samples a site.
  const auto& S = imgdata.sizes;
  std::size_t width = S.raw_width, height = S.raw_height;
  if (!libraw_internal_data.internal_output_params.fuji_width) {
    width = std::max<std::size_t>(width, std::size_t(S.width) + S.left_margin);
    height = std::max<std::size_t>(height, std::size_t(S.height) + S.top_margin);
  }
  const std::size_t samples = data.color3_image ? 3 : 1;
  std::memset(data.raw_alloc, 0, width * (height + 8) * samples * sizeof(unsigned short));
}

}  // namespace xkral
