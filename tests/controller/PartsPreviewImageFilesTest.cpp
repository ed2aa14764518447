// BMP files of engine pictures: layout, byte values, replacement and failures.
#include "controller/PreviewImageFiles.h"

#include "support/TestData.h"

#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A file that cannot be opened reads as empty, so a missing file fails the size checks instead of
// needing its own error path.
QByteArray readAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the number from unsigned bytes, so neither the host's byte order nor the alignment of the
// offset matters. It checks no bounds: the caller must know that the array holds at least at + 4
// bytes.
uint32_t le32(const QByteArray& b, int at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

TEST(PartsPreviewImageFiles, RowsArePaddedToFourBytes)
{
    testsupport::ScratchDir dir("bmp");
    // The stride is three bytes a pixel rounded up to a multiple of four: width 3 needs 9 bytes
    // and takes 12, width 4 needs exactly 12 and gets no padding.
    struct { uint32_t width; uint32_t stride; } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}};
    for (const auto& c : cases) {
        const std::vector<float> pixels(c.width * 3 * 2, 0.5f);
        const std::string path = dir.file("w" + std::to_string(c.width) + ".bmp");
        ASSERT_TRUE(writeBmpFile(pixels.data(), c.width, 2, path.c_str()));
        const QByteArray file = readAll(path);
        // 54 bytes of headers come before the rows. The assertion ends the test on a short file,
        // before le32 could read past its end.
        ASSERT_EQ(file.size(), int(54 + c.stride * 2)) << c.width;
        EXPECT_EQ(le32(file, 2), uint32_t(file.size()));
        EXPECT_EQ(le32(file, 34), c.stride * 2);
        EXPECT_EQ(le32(file, 18), c.width);
        EXPECT_EQ(le32(file, 22), 2u);
        // Two 16-bit fields read as one number: the low half is the plane count, 1, and the high
        // half is 0x18, 24 bits a pixel.
        EXPECT_EQ(le32(file, 26), 0x00180001u);
    }
}

TEST(PartsPreviewImageFiles, BottomUpBlueGreenRedWithTruncatedBytes)
{
    testsupport::ScratchDir dir("bmp2");
    // 2 x 2: top-left red, top-right (0.999, 0.5, 0), bottom row black and white.
    const float pixels[] = {1, 0, 0, 0.999f, 0.5f, 0, 0, 0, 0, 1, 1, 1};
    const std::string path = dir.file("p.bmp");
    ASSERT_TRUE(writeBmpFile(pixels, 2, 2, path.c_str()));
    const QByteArray f = readAll(path);
    // Each row is 6 bytes of pixels and 2 of padding, so the file is 54 + 2 * 8 bytes and the top
    // row starts at 62.
    ASSERT_EQ(f.size(), 70);
    const auto* b = reinterpret_cast<const unsigned char*>(f.constData());
    // Stored row 0 is the bottom row.
    EXPECT_EQ(b[54], 0x00); EXPECT_EQ(b[57], 0xFF); EXPECT_EQ(b[58], 0xFF); EXPECT_EQ(b[59], 0xFF);
    EXPECT_EQ(b[60], 0x00); EXPECT_EQ(b[61], 0x00);   // padding
    EXPECT_EQ(b[62], 0x00); EXPECT_EQ(b[63], 0x00); EXPECT_EQ(b[64], 0xFF);   // red, top-left
    // 0.5 * 255 is 127.5 and 0.999 * 255 is about 254.7. Cut off they give 0x7F and 0xFE, where
    // rounding would give 0x80 and 0xFF.
    EXPECT_EQ(b[65], 0x00); EXPECT_EQ(b[66], 0x7F); EXPECT_EQ(b[67], 0xFE);
}

TEST(PartsPreviewImageFiles, ValuesOutsideTheRangeAreClamped)
{
    testsupport::ScratchDir dir("bmp3");
    // Input is red, green, blue, but the file stores blue first, so the infinity in the last place
    // is checked at byte 54.
    const float pixels[] = {1.5f, -0.2f, 2.0f / 0.0f};
    const std::string path = dir.file("c.bmp");
    ASSERT_TRUE(writeBmpFile(pixels, 1, 1, path.c_str()));
    const QByteArray f = readAll(path);
    ASSERT_EQ(f.size(), 58);
    EXPECT_EQ(uint8_t(f[54]), 0xFF);   // blue: +inf
    EXPECT_EQ(uint8_t(f[55]), 0x00);   // green: negative
    EXPECT_EQ(uint8_t(f[56]), 0xFF);   // red: above 1
}

// What Qt reads back is what the engine handed over: the list and the panes load these files.
TEST(PartsPreviewImageFiles, QtReadsThePictureBack)
{
    testsupport::ScratchDir dir("bmp4");
    const uint32_t w = 7, h = 5;
    std::vector<float> pixels(w * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            float* p = &pixels[(y * w + x) * 3];
            // Red grows to the right, green grows downwards and blue alternates, so a flipped
            // picture, swapped channels or a shifted row changes some pixel.
            p[0] = x / 6.f; p[1] = y / 4.f; p[2] = (x + y) % 2;
        }
    const std::string path = dir.file("r.bmp");
    ASSERT_TRUE(writeBmpFile(pixels.data(), w, h, path.c_str()));
    const QImage img(QString::fromStdString(path));
    ASSERT_EQ(img.size(), QSize(int(w), int(h)));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float* p = &pixels[(y * w + x) * 3];
            const QRgb c = img.pixel(int(x), int(y));
            // The cast cuts off as the writer does: at x = 3 red is 127.5 and must read back as
            // 127.
            EXPECT_EQ(qRed(c), int(p[0] * 255.f));
            EXPECT_EQ(qGreen(c), int(p[1] * 255.f));
            EXPECT_EQ(qBlue(c), int(p[2] * 255.f));
        }
}

TEST(PartsPreviewImageFiles, ReplacingALargerFileLeavesExactlyTheNewOne)
{
    testsupport::ScratchDir dir("bmp5");
    const std::string path = dir.file("x.bmp");
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Far longer than the new 58-byte file, so an old tail left in place would show in the
        // size.
        f.write(QByteArray(10000, 'z'));
    }
    const float px[] = {0, 0, 0};
    ASSERT_TRUE(writeBmpFile(px, 1, 1, path.c_str()));
    EXPECT_EQ(readAll(path).size(), 58);
    // With no pixels to read, a null pointer is accepted and the headers alone are written. The
    // failure test below shows null refused for a 2 x 2 picture.
    ASSERT_TRUE(writeBmpFile(nullptr, 0, 0, path.c_str()));
    EXPECT_EQ(readAll(path).size(), 54);
}

// A save that cannot happen says so and leaves the old file as it was.
TEST(PartsPreviewImageFiles, FailuresReportFalseAndKeepTheOldFile)
{
    testsupport::ScratchDir dir("bmp6");
    const std::string plain = dir.file("plain");
    {
        QFile f(QString::fromStdString(plain));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    const float px[] = {1, 1, 1};
    const std::string below = plain + "/x.bmp";   // below a regular file: unwritable for root too
    EXPECT_FALSE(writeBmpFile(px, 1, 1, below.c_str()));
    EXPECT_FALSE(writeBmpFile(px, 1, 1, nullptr));
    EXPECT_FALSE(writeBmpFile(nullptr, 2, 2, plain.c_str()));
    EXPECT_EQ(readAll(plain), QByteArray("keep"));
    EXPECT_FALSE(writeBmpBlock(nullptr, plain.c_str()));
    // The size field says 60, which matches the array, so the wrong first two letters are the only
    // reason to refuse this block.
    const unsigned char notBmp[60] = {'X', 'Y', 60};
    EXPECT_FALSE(writeBmpBlock(notBmp, plain.c_str()));
    EXPECT_EQ(readAll(plain), QByteArray("keep"));
}

TEST(PartsPreviewImageFiles, BlockWriterCopiesWhatItsSizeFieldSays)
{
    testsupport::ScratchDir dir("bmp7");
    std::vector<unsigned char> block(200, 0xAB);
    block[0] = 'B'; block[1] = 'M';
    // The size is stored low byte first. The block is 200 bytes long, so the 130 beyond the stated
    // 70 must stay out of the file.
    block[2] = 70; block[3] = 0; block[4] = 0; block[5] = 0;
    const std::string path = dir.file("b.bmp");
    ASSERT_TRUE(writeBmpBlock(block.data(), path.c_str()));
    const QByteArray f = readAll(path);
    ASSERT_EQ(f.size(), 70);
    EXPECT_EQ(f, QByteArray(reinterpret_cast<const char*>(block.data()), 70));
}

// Each preview job has its own pair of files, so a late result of an older job or of
// another photo never lands in the picture on show.
TEST(PartsPreviewImageFiles, EveryPreviewJobHasItsOwnFiles)
{
    // Must come before the first path is asked for: it moves Qt's standard locations to test
    // folders, away from the user's real cache.
    QStandardPaths::setTestModeEnabled(true);
    const PreviewFiles a1 = previewFiles("/a/IMG_0001.JPG", 1);
    const PreviewFiles a2 = previewFiles("/a/IMG_0001.JPG", 2);
    // Same file name and job number as a1, so only the folder can tell the two apart.
    const PreviewFiles b1 = previewFiles("/b/IMG_0001.JPG", 1);
    EXPECT_NE(a1.before, a1.after);
    EXPECT_NE(a1.before, a2.before);
    EXPECT_NE(a1.after, a2.after);
    EXPECT_NE(a1.before, b1.before);
    // The path is normalised before it is used, and the same photo and job give the same name
    // again.
    EXPECT_EQ(a1.before, previewFiles("/a/../a/IMG_0001.JPG", 1).before);
    EXPECT_TRUE(a1.before.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    const float px[] = {0, 0, 0};
    ASSERT_TRUE(writeBmpFile(px, 1, 1, a1.before.toUtf8().constData()));
    ASSERT_TRUE(writeBmpFile(px, 1, 1, a1.after.toUtf8().constData()));
    removePreviewFiles(a1);
    EXPECT_FALSE(QFile::exists(a1.before));
    EXPECT_FALSE(QFile::exists(a1.after));
}
