// The skin generator's GIF encoder, read back with Qt's GIF reader.
#include <gtest/gtest.h>

#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "GifWriter.h"

namespace {

QList<QImage> readAll(const QString& path)
{
    QImageReader reader(path);
    QList<QImage> frames;
    QImage f;
    while (reader.read(&f))
        frames.append(f.convertToFormat(QImage::Format_ARGB32));
    return frames;
}

TEST(GifWriter, RoundTripsFramesExactly)
{
    QTemporaryDir dir;
    QRandomGenerator rng(7);
    // Noise with 200 colours makes the code table fill and restart several times.
    QVector<QRgb> palette;
    for (int i = 0; i < 200; ++i)
        palette.append(qRgb(int(rng.bounded(256)), int(rng.bounded(256)), int(rng.bounded(256))));
    QList<QImage> frames;
    for (int n = 0; n < 3; ++n) {
        QImage f(173, 91, QImage::Format_ARGB32);
        for (int y = 0; y < f.height(); ++y)
            for (int x = 0; x < f.width(); ++x)
                f.setPixel(x, y, (x + y + n) % 17 == 0 ? qRgba(0, 0, 0, 0)
                                                       : palette[int(rng.bounded(200))]);
        frames.append(f);
    }
    const QString path = dir.path() + "/noise.gif";
    QString error;
    ASSERT_TRUE(skingen::writeGif(path, frames, 7, &error)) << error.toStdString();
    const QList<QImage> back = readAll(path);
    ASSERT_EQ(back.size(), frames.size());
    for (int n = 0; n < frames.size(); ++n) {
        ASSERT_EQ(back[n].size(), frames[n].size());
        for (int y = 0; y < frames[n].height(); ++y)
            for (int x = 0; x < frames[n].width(); ++x) {
                const QRgb want = frames[n].pixel(x, y), got = back[n].pixel(x, y);
                if (qAlpha(want) == 0)
                    ASSERT_EQ(qAlpha(got), 0) << n << " " << x << "," << y;
                else
                    ASSERT_EQ(got, want) << n << " " << x << "," << y;
            }
    }
    QImageReader reader(path);
    EXPECT_EQ(reader.imageCount(), 3);
    QImage first;
    ASSERT_TRUE(reader.read(&first));
    EXPECT_EQ(reader.loopCount(), -1);  // endless
    EXPECT_EQ(reader.nextImageDelay(), 70);
}

TEST(GifWriter, ManyColoursAreReducedNotLost)
{
    QTemporaryDir dir;
    QImage gradient(256, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            gradient.setPixel(x, y, qRgb(x, y * 4, 255 - x));
    const QString path = dir.path() + "/many.gif";
    ASSERT_TRUE(skingen::writeGif(path, {gradient, gradient.mirrored()}, 5, nullptr));
    const QList<QImage> back = readAll(path);
    ASSERT_EQ(back.size(), 2);
    int worst = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            const QRgb a = gradient.pixel(x, y), b = back[0].pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 32);
}

TEST(GifWriter, RefusesBadInput)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(skingen::writeGif(dir.path() + "/a.gif", {}, 5, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(skingen::writeGif(dir.path() + "/b.gif",
                                   {QImage(4, 4, QImage::Format_ARGB32),
                                    QImage(5, 4, QImage::Format_ARGB32)},
                                   5, &error));
    EXPECT_FALSE(skingen::writeGif(dir.path() + "/no/such/folder/c.gif",
                                   {QImage(4, 4, QImage::Format_ARGB32)}, 5, &error));
}

}  // namespace
