// GIF89a writer: one global palette of 256 entries, LZW-coded frames, NETSCAPE loop block.
#include "GifWriter.h"

#include <QFile>
#include <QHash>

#include <cstdint>
#include <vector>

namespace skingen {
namespace {

constexpr int kPaletteSize = 256;
constexpr int kMinCodeSize = 8;  // LZW root size for an 8-bit palette
constexpr int kMaxCode = 4095;

// Packs variable-width codes LSB first and cuts them into sub-blocks of up to 255 bytes.
class CodeStream {
public:
    void put(uint32_t code, int bits)
    {
        m_acc |= code << m_accBits;
        m_accBits += bits;
        while (m_accBits >= 8) {
            m_bytes.push_back(uint8_t(m_acc & 0xFF));
            m_acc >>= 8;
            m_accBits -= 8;
        }
    }
    QByteArray finish()
    {
        if (m_accBits > 0)
            m_bytes.push_back(uint8_t(m_acc & 0xFF));
        QByteArray out;
        for (size_t i = 0; i < m_bytes.size(); i += 255) {
            const size_t n = std::min<size_t>(255, m_bytes.size() - i);
            out.append(char(n));
            out.append(reinterpret_cast<const char*>(m_bytes.data() + i), int(n));
        }
        out.append(char(0));
        return out;
    }

private:
    uint32_t m_acc = 0;
    int m_accBits = 0;
    std::vector<uint8_t> m_bytes;
};

QByteArray lzwEncode(const std::vector<uint8_t>& indexes)
{
    const uint32_t clearCode = 1u << kMinCodeSize;
    const uint32_t endCode = clearCode + 1;
    CodeStream out;
    int codeSize = kMinCodeSize + 1;
    uint32_t lastCode = endCode;          // highest code in the table
    QHash<uint32_t, uint32_t> table;      // (prefix code << 8 | next index) -> code
    out.put(clearCode, codeSize);
    int64_t current = -1;
    for (uint8_t k : indexes) {
        if (current < 0) {
            current = k;
            continue;
        }
        const uint32_t key = (uint32_t(current) << 8) | k;
        const auto found = table.constFind(key);
        if (found != table.constEnd()) {
            current = *found;
            continue;
        }
        out.put(uint32_t(current), codeSize);
        table.insert(key, ++lastCode);
        if (lastCode >= (1u << codeSize))
            ++codeSize;
        if (lastCode == kMaxCode) {
            out.put(clearCode, codeSize);
            table.clear();
            codeSize = kMinCodeSize + 1;
            lastCode = endCode;
        }
        current = k;
    }
    if (current >= 0)
        out.put(uint32_t(current), codeSize);
    out.put(clearCode, codeSize);
    out.put(endCode, kMinCodeSize + 1);
    return out.finish();
}

void putWord(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

// One palette for all frames: exact colours when they fit, else fewer bits per channel.
struct Palette {
    bool transparent = false;
    int shift = 0;
    QHash<QRgb, int> index;
    QVector<QRgb> colours;
};

QRgb reduce(QRgb c, int shift)
{
    const int mask = 0xFF & ~((1 << shift) - 1);
    return qRgb(qRed(c) & mask, qGreen(c) & mask, qBlue(c) & mask);
}

Palette buildPalette(const QList<QImage>& frames)
{
    for (int shift = 0; shift < 8; ++shift) {
        Palette p;
        p.shift = shift;
        p.colours.append(qRgb(0, 0, 0));  // index 0: transparent (or unused)
        bool fits = true;
        for (const QImage& f : frames) {
            for (int y = 0; y < f.height() && fits; ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(f.constScanLine(y));
                for (int x = 0; x < f.width(); ++x) {
                    if (qAlpha(line[x]) < 128) {
                        p.transparent = true;
                        continue;
                    }
                    const QRgb c = reduce(line[x], shift);
                    if (p.index.contains(c))
                        continue;
                    if (p.colours.size() >= kPaletteSize) {
                        fits = false;
                        break;
                    }
                    p.index.insert(c, p.colours.size());
                    p.colours.append(c);
                }
            }
        }
        if (fits)
            return p;
    }
    return Palette();  // unreachable: 1 bit per channel always fits
}

}  // namespace

bool writeGif(const QString& path, const QList<QImage>& input, int delayCs, QString* error)
{
    if (input.isEmpty()) {
        if (error) *error = QStringLiteral("no frames");
        return false;
    }
    QList<QImage> frames;
    const QSize size = input.first().size();
    for (const QImage& f : input) {
        if (f.size() != size) {
            if (error) *error = QStringLiteral("frames differ in size");
            return false;
        }
        // Un-premultiplied, so the colours of half-covered pixels are their own.
        frames.append(f.convertToFormat(QImage::Format_ARGB32));
    }
    const Palette pal = buildPalette(frames);

    QByteArray gif("GIF89a");
    putWord(gif, size.width());
    putWord(gif, size.height());
    gif.append(char(0xF7));  // global table of 256 entries, 8-bit colour resolution
    gif.append(char(0));     // background index
    gif.append(char(0));     // square pixels
    for (int i = 0; i < kPaletteSize; ++i) {
        const QRgb c = i < pal.colours.size() ? pal.colours[i] : qRgb(0, 0, 0);
        gif.append(char(qRed(c)));
        gif.append(char(qGreen(c)));
        gif.append(char(qBlue(c)));
    }
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);  // loop for ever
    putWord(gif, 0);
    gif.append(char(0));

    for (const QImage& f : frames) {
        // Graphic control: dispose to background so transparent parts clear the last frame.
        gif.append("\x21\xF9\x04", 3);
        gif.append(char((2 << 2) | (pal.transparent ? 1 : 0)));
        putWord(gif, delayCs);
        gif.append(char(0));
        gif.append(char(0));
        gif.append(char(0x2C));
        putWord(gif, 0);
        putWord(gif, 0);
        putWord(gif, size.width());
        putWord(gif, size.height());
        gif.append(char(0));
        gif.append(char(kMinCodeSize));
        std::vector<uint8_t> indexes;
        indexes.reserve(size_t(size.width()) * size_t(size.height()));
        for (int y = 0; y < f.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(f.constScanLine(y));
            for (int x = 0; x < f.width(); ++x) {
                indexes.push_back(qAlpha(line[x]) < 128
                                      ? 0
                                      : uint8_t(pal.index.value(reduce(line[x], pal.shift))));
            }
        }
        gif.append(lzwEncode(indexes));
    }
    gif.append(char(0x3B));

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(gif) != gif.size()) {
        if (error) *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

}  // namespace skingen
