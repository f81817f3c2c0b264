// A ZIP archive (PKWARE APPNOTE 6.3) of stored, uncompressed entries, as a KMZ file is: the
// entries in the order given, names in UTF-8 (general purpose bit 11), each with its CRC-32,
// then the central directory. Stored entries need no compression library, and every
// reader of the format takes them.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <cstdint>

struct TZipEntry {
    QString Name; // relative, "/" between folders
    QByteArray Data;
};

// CRC-32 of ISO-HDLC (the one ZIP, PNG and Ethernet use: reflected polynomial 0xEDB88320).
std::uint32_t Crc32(const QByteArray& data);

// The archive; every entry dated at modified (local time, to two seconds, as the format
// keeps it). Raises Exception when the archive would outgrow the format without its 64-bit
// extension (4 GB, 65,535 entries).
QByteArray StoredZip(const QVector<TZipEntry>& entries, const QDateTime& modified);
