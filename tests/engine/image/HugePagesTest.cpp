// Picture-sized buffers are advised onto huge pages: the advice has to land on the mapping
// that holds the pixels, or every fresh picture pays a page fault per 4 KB again.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/image/HeapPolicy.h"
#include "engine/image/HugePages.h"
#include "engine/image/ImageData.h"

using namespace xkral;

namespace {

// The VmFlags of the mapping that holds address, or "" when none is found.
std::string mappingFlags(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> begin >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
      inside = begin <= at && at < end;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return "";
}

bool hugePagesAvailable() { return std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good(); }

bool advised(const void* address) { return mappingFlags(address).find(" hg") != std::string::npos; }

}  // namespace

TEST(HugePages, PictureSizedBuffersAreAdvisedWhole) {
  if (!hugePagesAvailable()) GTEST_SKIP() << "no transparent huge pages in this kernel";
  // 1440 x 760 and 4128 x 2176: a preview and a full RAW picture, both beyond the heap's
  // mmap threshold at first and inside the heap once a block of that size was freed.
  for (const _Size_int size : {_Size_int{1440, 760}, _Size_int{4128, 2176}, _Size_int{1440, 760}}) {
    const auto picture = ImageRGB::create(size, kColourSpaceWorking);
    const std::size_t pixels = std::size_t(picture->pixelCount());
    EXPECT_TRUE(advised(picture->data)) << size.width << " x " << size.height;
    EXPECT_TRUE(advised(picture->data + pixels / 2)) << size.width << " x " << size.height;
    EXPECT_TRUE(advised(picture->data + pixels - 1)) << size.width << " x " << size.height;
  }
}

TEST(HugePages, AnUnalignedBlockIsAdvisedOverAllOfItsPages) {
  if (!hugePagesAvailable()) GTEST_SKIP() << "no transparent huge pages in this kernel";
  std::vector<unsigned char> block((std::size_t(9) << 20) + 123);
  adviseHugePages(block.data() + 1, block.size() - 1);
  EXPECT_TRUE(advised(block.data() + 1));
  EXPECT_TRUE(advised(block.data() + block.size() - 1));
}

TEST(HugePages, ScratchBlocksFromTheHeapTopAreOnHugePagesToo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps a heap of its own";
#endif
  if (!hugePagesAvailable()) GTEST_SKIP() << "no transparent huge pages in this kernel";
  char overcommit = 0;
  std::ifstream("/proc/sys/vm/overcommit_memory") >> overcommit;
  if (overcommit == '2') GTEST_SKIP() << "strict overcommit: the heap keeps no reserve";
  keepLargeBlocksInHeap();
  // A filter's scratch plane, as a plain vector: nobody advises it, the heap's top is. The
  // second round comes after a release, which takes the top away and must make it again.
  for (int round = 0; round < 2; ++round) {
    std::vector<float> scratch(std::size_t(12) << 20);
    EXPECT_TRUE(advised(scratch.data())) << "round " << round;
    EXPECT_TRUE(advised(scratch.data() + scratch.size() - 1)) << "round " << round;
    scratch = {};
    releaseFreedMemory();
  }
}
