#pragma once
// LibRaw whose block of sensor samples is cleared before its loader fills it. LibRaw takes the
// block from the heap uncleared: the sites a damaged file's data never reaches would read as
// whatever the heap held there, parts of a photo opened before among it.
#include <memory>

#include <libraw/libraw.h>

namespace xkral {

class ClearingLibRaw : public LibRaw {
public:
  ClearingLibRaw();
  ~ClearingLibRaw() override;
  ClearingLibRaw(const ClearingLibRaw&) = delete;
  ClearingLibRaw& operator=(const ClearingLibRaw&) = delete;

  /** Opens the file as LibRaw's own open_file does, through an input of this object's that
   *  clears the sample block of the next unpack. The buffering limit is not used: the file
   *  is read through a buffered stream whatever its size. */
  int open_file(const char* name, INT64 maxBuffered = 0);

protected:
  /** Whether the next unpack clears the block (on after every open_file); a loader that
   *  writes every site itself turns it off. */
  void setClearsBlock(bool on);
  /** Clears the block LibRaw allocated for the samples, as it sized it. */
  void clearSampleBlock();

private:
  class Input;
  std::unique_ptr<Input> input_;
};

}  // namespace xkral
