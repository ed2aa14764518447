#pragma once
// A small 64-bit little-endian ELF file with a ".note.lumaris.version" section, as the build
// writes one into each program and library: a stand-in for an installed file of a given
// version, and a base for damaged ones.
#include <QByteArray>
#include <QtEndian>

namespace elfnote {

struct Layout
{
    int names = 64;        // the section name table
    int note = 0;          // the version note
    int table = 0;         // the section headers
    QByteArray bytes;
};

inline void put(QByteArray& b, int at, quint64 value, int width)
{
    for (int i = 0; i < width; ++i)
        b[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline Layout make(const QByteArray& version, const QByteArray& owner = "Lumaris")
{
    Layout l;
    const QByteArray names("\0.shstrtab\0.note.lumaris.version\0", 33);
    QByteArray note(12, '\0');
    QByteArray name = owner + '\0';
    QByteArray desc = version + '\0';
    put(note, 0, static_cast<quint64>(name.size()), 4);
    put(note, 4, static_cast<quint64>(desc.size()), 4);
    put(note, 8, 1, 4);
    while (name.size() % 4) name += '\0';
    while (desc.size() % 4) desc += '\0';
    note += name + desc;

    l.bytes = QByteArray(64, '\0');
    l.bytes += names;
    while (l.bytes.size() % 4) l.bytes += '\0';
    l.note = l.bytes.size();
    l.bytes += note;
    while (l.bytes.size() % 8) l.bytes += '\0';
    l.table = l.bytes.size();
    l.bytes += QByteArray(3 * 64, '\0');

    QByteArray& b = l.bytes;
    b[0] = 0x7f; b[1] = 'E'; b[2] = 'L'; b[3] = 'F';
    b[4] = 2; b[5] = 1; b[6] = 1;
    put(b, 0x10, 3, 2);       // a shared object
    put(b, 0x12, 62, 2);      // x86-64
    put(b, 0x14, 1, 4);
    put(b, 0x28, static_cast<quint64>(l.table), 8);
    put(b, 0x34, 64, 2);
    put(b, 0x3A, 64, 2);
    put(b, 0x3C, 3, 2);
    put(b, 0x3E, 1, 2);
    const int strtab = l.table + 64, noteHeader = l.table + 128;
    put(b, strtab, 1, 4);
    put(b, strtab + 4, 3, 4);
    put(b, strtab + 0x18, static_cast<quint64>(l.names), 8);
    put(b, strtab + 0x20, static_cast<quint64>(names.size()), 8);
    put(b, noteHeader, 11, 4);
    put(b, noteHeader + 4, 7, 4);
    put(b, noteHeader + 8, 2, 8);
    put(b, noteHeader + 0x18, static_cast<quint64>(l.note), 8);
    put(b, noteHeader + 0x20, static_cast<quint64>(note.size()), 8);
    put(b, noteHeader + 0x30, 4, 8);
    return l;
}

/** Offsets of fields a damaged file overwrites. */
constexpr int kSectionTableOffset = 0x28, kSectionCount = 0x3C, kNamesIndex = 0x3E;
inline int noteSectionSize(const Layout& l) { return l.table + 128 + 0x20; }
inline int noteSectionOffset(const Layout& l) { return l.table + 128 + 0x18; }
inline int noteNameSize(const Layout& l) { return l.note; }
inline int noteDescSize(const Layout& l) { return l.note + 4; }

}  // namespace elfnote
