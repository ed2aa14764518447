/*
 * Writes preview pictures as BMP files and settles the names of a photo's preview files.
 * writeBmpFile builds a complete 24-bit file in memory from float RGB pixels, while writeBmpBlock
 * and bmpBlockCopy take a ready BMP and read its length from its header. Both writers end in
 * writeWhole, which replaces the target only once all bytes are written. keepAsBeforeCopy turns
 * one job's before picture into the photo's own copy by renaming it.
 */
#include "controller/PreviewImageFiles.h"

#include "controller/WorkFolders.h"
#include "engine/parallel/Parallel.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr uint32_t kHeaderBytes = 54;

void put16(unsigned char* at, uint16_t v)
{
    at[0] = static_cast<unsigned char>(v & 0xff);
    at[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

uint32_t get32(const unsigned char* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// 1.0 gives 255 and 0.999 gives 254: the product is truncated, not rounded.
unsigned char toByte(float v)
{
    if (!(v > 0.f))   // also NaN
        return 0;
    // Must come before the cast: converting a float outside the target type's range is undefined
    // in C++.
    if (v >= 1.f)
        return 255;
    return static_cast<unsigned char>(v * 255.f);
}

bool writeWhole(const QString& path, const char* data, qint64 size)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data, size) != size) {
        // Discards the temporary file, so an earlier file at `path` stays as it was.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

bool writeBmpFile(const float* pixels, uint32_t width, uint32_t height, const char* path)
{
    if (!path || !*path)
        return false;
    // Null pixels are accepted only for an empty picture, where no pixel is read.
    if (width && height && !pixels)
        return false;
    // BMP rows are padded to a multiple of four bytes: width 5 needs 15 bytes and gets 16.
    const uint64_t stride = (uint64_t(width) * 3 + 3) / 4 * 4;
    const uint64_t dataBytes = stride * height;
    // The header stores the file size in 32 bits, so header and rows together must fit that.
    if (dataBytes > std::numeric_limits<uint32_t>::max() - kHeaderBytes)
        return false;

    std::vector<unsigned char> file;
    try {
        // The zero fill also supplies the row padding and the header fields not set below.
        file.assign(kHeaderBytes + dataBytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    unsigned char* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, uint32_t(kHeaderBytes + dataBytes));
    put32(h + 10, kHeaderBytes);
    put32(h + 14, 40);
    put32(h + 18, width);
    put32(h + 22, height);
    put16(h + 26, 1);
    put16(h + 28, 24);
    put32(h + 34, uint32_t(dataBytes));

    unsigned char* rows = h + kHeaderBytes;
    xkral::parallelFor(int64_t(height), [&](int64_t y) {
        const float* src = pixels + uint64_t(y) * width * 3;
        // A positive height in the header means rows run bottom up: with height 3, source row 0
        // lands in file row 2. Each y writes its own row, so the parallel calls share no output
        // bytes.
        unsigned char* dst = rows + (uint64_t(height) - 1 - uint64_t(y)) * stride;
        for (uint32_t x = 0; x < width; ++x, src += 3, dst += 3) {
            // BMP stores blue, green, red; the source holds red first.
            dst[0] = toByte(src[2]);
            dst[1] = toByte(src[1]);
            dst[2] = toByte(src[0]);
        }
    });
    return writeWhole(QString::fromUtf8(path), reinterpret_cast<const char*>(h), qint64(file.size()));
}

bool writeBmpBlock(const unsigned char* block, const char* path)
{
    if (!block || !path || !*path)
        return false;
    if (block[0] != 'B' || block[1] != 'M')
        return false;
    // The length comes from the block itself, so the caller must pass a block that really holds
    // that many bytes.
    const uint32_t size = get32(block + 2);
    if (size < kHeaderBytes)
        return false;
    return writeWhole(QString::fromUtf8(path), reinterpret_cast<const char*>(block), qint64(size));
}

QByteArray bmpBlockCopy(const unsigned char* block)
{
    if (!block || block[0] != 'B' || block[1] != 'M')
        return QByteArray();
    const uint32_t size = get32(block + 2);
    // The upper bound keeps the cast to int below from turning negative.
    if (size < kHeaderBytes || size > uint32_t(std::numeric_limits<int>::max()))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(block), int(size));
}

PreviewFiles previewFiles(const QString& sourcePath, int serial)
{
    // The serial keeps the files of different jobs for one photo apart: serial 7 ends in
    // "_7_left.bmp".
    const QString stem = picFolder() + photoTag(sourcePath) + QLatin1Char('_') + QString::number(serial);
    return PreviewFiles{stem + QStringLiteral("_left.bmp"), stem + QStringLiteral("_right.bmp"),
                        stem + QStringLiteral("_thumb.bmp")};
}

void removePreviewFiles(const PreviewFiles& files)
{
    if (!files.before.isEmpty())
        QFile::remove(files.before);
    if (!files.after.isEmpty())
        QFile::remove(files.after);
    if (!files.thumbnail.isEmpty())
        QFile::remove(files.thumbnail);
}

QString beforeCopyPath(const QString& sourcePath)
{
    return picFolder() + photoTag(sourcePath) + QStringLiteral("_before.bmp");
}

QString keepAsBeforeCopy(const QString& jobBefore, const QString& sourcePath)
{
    const QString copy = beforeCopyPath(sourcePath);
    // std::rename replaces an earlier copy, which QFile::rename would refuse to do. On failure the
    // job's file keeps its name.
    if (std::rename(QFile::encodeName(jobBefore).constData(), QFile::encodeName(copy).constData()) != 0)
        return QString();
    return copy;
}
