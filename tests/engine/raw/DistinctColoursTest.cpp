// Conversion by distinct colours gives the floats of a whole-picture conversion, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/image/ColourManagement.h"
#include "engine/raw/DistinctColours.h"

using namespace xkral;

namespace {

// Byte values as a decoded JPEG holds them: a smooth gradient (few colours) beside noise (many).
ImageRGBPtr bytePicture(int32_t width, int32_t height) {
  // Both halves hold whole 255ths in float form, which is the one kind of input the conversion by
  // distinct colours accepts.
  auto picture = ImageRGB::create(_Size_int{width, height}, kColourSpaceSRGB);
  uint32_t state = 12345;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      PixelRGB<float>& p = picture->data[std::size_t(y) * width + x];
      if (x < width / 2) {
        p = {float(x % 256) / 255.0f, float(y % 256) / 255.0f, float((x + y) % 256) / 255.0f};
      } else {
        auto next = [&] {
          // The unsigned product wraps modulo 2^32, and the top eight bits give a byte from 0 to
          // 255. The fixed start state repeats the same noise in each run.
          state = state * 1664525u + 1013904223u;
          return float(state >> 24) / 255.0f;
        };
        // A braced list is evaluated from left to right, so red, green and blue take their numbers
        // in a fixed order.
        p = {next(), next(), next()};
      }
    }
  return picture;
}

}  // namespace

TEST(DistinctColours, EveryPixelGetsTheFloatsOfAWholePictureConversion) {
  const ImageRGBPtr source = bytePicture(301, 207);
  for (const int32_t space : {kColourSpaceWorking, kColourSpaceAdobeRGB1998}) {
    SCOPED_TRACE(space);
    auto whole = ImageRGB::create(source->size(), space);
    ASSERT_TRUE(source->convertTo(whole));
    auto byColour = ImageRGB::create(source->size(), space);
    ASSERT_TRUE(convertByDistinctColours(*source, *byColour));
    // Comparing bytes is stricter than comparing floats: even 0.0 against -0.0 would fail.
    EXPECT_EQ(std::memcmp(whole->data, byColour->data, std::size_t(source->pixelCount()) * sizeof(PixelRGB<float>)), 0);
  }
}

TEST(DistinctColours, RefusesWhatIsNotAnEightBitPictureOrNotConvertedPixelByPixel) {
  // In steps of 1/255 these are 127.5, a value above 1, the whole step -1 below the range, no
  // number at all, and the float just above step 2, so nearly a byte is not enough.
  const float refused[] = {0.5f, 1.5f, -1.0f / 255.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::nextafter(2.0f / 255.0f, 1.0f)};
  for (const float v : refused) {
    SCOPED_TRACE(v);
    ImageRGBPtr source = bytePicture(40, 30);
    // Index 617 is column 17 of row 15 (15 x 40 + 17). A single bad channel this far in must
    // refuse the picture before the first target pixel is written.
    source->data[617].g = v;
    auto target = ImageRGB::create(source->size(), PixelRGB<float>{7, 7, 7}, kColourSpaceWorking);
    EXPECT_FALSE(convertByDistinctColours(*source, *target));
    EXPECT_EQ(target->data[0].r, 7.0f);  // untouched
  }
  // The working space to sRGB converts in kernels of four pixels: not this way.
  ImageRGBPtr working = bytePicture(40, 30);
  // Only the label changes and the values remain bytes, so the refusal has to come from the pair
  // of spaces.
  working->colourSpace = kColourSpaceWorking;
  auto srgb = ImageRGB::create(working->size(), kColourSpaceSRGB);
  EXPECT_FALSE(convertByDistinctColours(*working, *srgb));
  auto smaller = ImageRGB::create(_Size_int{39, 30}, kColourSpaceWorking);
  EXPECT_FALSE(convertByDistinctColours(*bytePicture(40, 30), *smaller));
}
