#pragma once
// LibRaw whose block of sensor samples is cleared before its loader fills it. LibRaw takes the
// block from the heap uncleared: the sites a damaged file's data never reaches would read as
// whatever the heap held there, parts of a photo opened before among it. Its input also ends
// LibRaw's reading of a file it keeps seeking about in: a damaged file can send LibRaw's
// parsers round a chain of offsets past the file's end for billions of turns.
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
   *  is read through a buffered stream whatever its size. Once LibRaw has sought in the file
   *  more than seekLimit(size) times, over this open and what follows it, the input reports
   *  damaged data and LibRaw's call fails with LIBRAW_IO_ERROR. */
  int open_file(const char* name, INT64 maxBuffered = 0);

  /** How often LibRaw may seek in a file of size bytes: 2^14 times, once more for each 16
   *  bytes. Sound files take a few hundred seeks to open and at most a few for each row or
   *  tile to unpack. */
  static long long seekLimit(long long size);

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
