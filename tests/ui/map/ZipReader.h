// A reader of ZIP archives for the tests: it walks the end record, the central directory
// and each local header, requires them to agree and each entry to be stored with the right
// CRC-32 (zlib's), and gives the entries back.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>
#include <zlib.h>

inline unsigned Get16(const QByteArray& b, qsizetype at) {
    return unsigned(static_cast<unsigned char>(b[at])) |
           unsigned(static_cast<unsigned char>(b[at + 1])) << 8;
}

inline std::uint32_t Get32(const QByteArray& b, qsizetype at) {
    return Get16(b, at) | std::uint32_t(Get16(b, at + 2)) << 16;
}

struct TReadEntry {
    QString Name;
    QByteArray Data;
    unsigned Flags = 0, Time = 0, Date = 0;
};

struct TReadZip {
    QVector<TReadEntry> Entries;
    QString Error; // empty for a sound archive
};

// The archive as a reader sees it: the end record, then each central directory entry and
// the local header it points at, which must agree; stored data whose CRC-32 is right.
inline TReadZip ReadZip(const QByteArray& zip) {
    TReadZip read;
    const auto fail = [&read](const QString& what) {
        read.Error += what + u'\n';
        return read;
    };
    if (zip.size() < 22)
        return fail(QStringLiteral("shorter than an end record"));
    const qsizetype end = zip.size() - 22;
    if (Get32(zip, end) != 0x06054B50)
        return fail(QStringLiteral("no end record"));
    const unsigned count = Get16(zip, end + 10);
    if (Get16(zip, end + 8) != count || Get16(zip, end + 4) != 0 || Get16(zip, end + 20) != 0)
        return fail(QStringLiteral("end record: disks or comment"));
    const qsizetype directory = Get32(zip, end + 16);
    if (directory + qsizetype(Get32(zip, end + 12)) != end)
        return fail(QStringLiteral("directory does not end at the end record"));
    qsizetype at = directory;
    qsizetype expectedLocal = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (at + 46 > end || Get32(zip, at) != 0x02014B50)
            return fail(QStringLiteral("directory entry %1").arg(i));
        const std::uint32_t crc = Get32(zip, at + 16);
        const std::uint32_t size = Get32(zip, at + 24);
        const unsigned nameLength = Get16(zip, at + 28);
        const qsizetype extra = Get16(zip, at + 30) + Get16(zip, at + 32);
        const qsizetype local = Get32(zip, at + 42);
        TReadEntry entry{QString::fromUtf8(zip.mid(at + 46, nameLength)),
                         {},
                         Get16(zip, at + 8),
                         Get16(zip, at + 12),
                         Get16(zip, at + 14)};
        if (Get16(zip, at + 10) != 0 || Get32(zip, at + 20) != size)
            return fail(entry.Name + QStringLiteral(": not stored"));
        if (local != expectedLocal)
            return fail(entry.Name + QStringLiteral(": local header not where the last ended"));
        if (Get32(zip, local) != 0x04034B50 || zip.mid(local + 4, 26) != zip.mid(at + 6, 26) ||
            zip.mid(local + 30, nameLength) != zip.mid(at + 46, nameLength))
            return fail(entry.Name + QStringLiteral(": local header differs from the directory"));
        const qsizetype data = local + 30 + nameLength + Get16(zip, local + 28);
        entry.Data = zip.mid(data, size);
        if (crc32(0, reinterpret_cast<const Bytef*>(entry.Data.constData()),
                  uInt(entry.Data.size())) != crc)
            return fail(entry.Name + QStringLiteral(": CRC-32"));
        expectedLocal = data + size;
        read.Entries.append(entry);
        at += 46 + nameLength + extra;
    }
    if (expectedLocal != directory)
        return fail(QStringLiteral("bytes between the last entry and the directory"));
    return read;
}
