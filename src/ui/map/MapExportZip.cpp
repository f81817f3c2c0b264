/*
 * Builds a ZIP archive in memory with every entry stored uncompressed. For each entry, a local
 * header, its name and its bytes go to out, while a matching central directory record is gathered
 * separately. The directory and the end record follow the last entry. Crc32 checksums each entry,
 * and DosStamp gives every entry the same time. Sizes, offsets and counts are checked against
 * their 32- and 16-bit fields before anything could overflow them.
 */
#include "ui/map/MapExportZip.h"

#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <array>
#include <limits>

namespace {

// Little-endian, as every ZIP field is: 0x1234 is written as 0x34, 0x12.
void Put16(QByteArray& out, unsigned value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void Put32(QByteArray& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// MS-DOS date and time, as the headers keep them; years before 1980 are 1980.
struct TDosStamp {
    unsigned Time = 0, Date = 0x21; // 1980-01-01 00:00
};

TDosStamp DosStamp(const QDateTime& at) {
    const QDate d = at.date();
    const QTime t = at.time();
    // Seven bits of year counted from 1980 reach 2107; outside that range, or for an invalid time,
    // the default stamp is used.
    if (!at.isValid() || d.year() < 1980 || d.year() > 2107)
        return {};
    // Seconds are kept halved, so 14:30:45 packs as 14<<11 | 30<<5 | 22 = 29654.
    return {unsigned(t.hour() << 11 | t.minute() << 5 | t.second() / 2),
            unsigned((d.year() - 1980) << 9 | d.month() << 5 | d.day())};
}

constexpr unsigned VersionNeeded = 10; // stored entries, no folders of their own
constexpr unsigned Utf8Names = 1u << 11;

} // namespace

std::uint32_t Crc32(const QByteArray& data) {
    // Built once, on the first call; entry n is n run through eight reflected shift steps.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Starts from all ones and inverts at the end, as this CRC-32 is defined.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray StoredZip(const QVector<TZipEntry>& entries, const QDateTime& modified) {
    const TDosStamp stamp = DosStamp(modified);
    // Offsets and sizes are 32-bit fields, so nothing may pass 4294967295 bytes.
    constexpr qint64 limit = std::numeric_limits<std::uint32_t>::max();
    QByteArray out, directory;
    if (entries.size() > 0xFFFF)
        throw Exception(
            QCoreApplication::translate("MapExport", "too many files for a ZIP archive"));
    for (const TZipEntry& entry : entries) {
        const QByteArray name = entry.Name.toUtf8();
        const std::uint32_t crc = Crc32(entry.Data);
        const qint64 offset = out.size();
        // 30 bytes is the local header's fixed part: a four-byte signature plus the 26 bytes that
        // common writes.
        if (offset + 30 + name.size() + entry.Data.size() > limit || name.size() > 0xFFFF)
            throw Exception(
                QCoreApplication::translate("MapExport", "the file would be larger than 4 GB"));
        const auto common = [&](QByteArray& header) {
            Put16(header, VersionNeeded);
            Put16(header, Utf8Names);
            Put16(header, 0); // stored
            Put16(header, stamp.Time);
            Put16(header, stamp.Date);
            Put32(header, crc);
            // With nothing compressed, both sizes are the data's length.
            Put32(header, std::uint32_t(entry.Data.size())); // compressed
            Put32(header, std::uint32_t(entry.Data.size()));
            Put16(header, unsigned(name.size()));
            Put16(header, 0); // no extra field
        };
        Put32(out, 0x04034B50);
        common(out);
        out += name;
        out += entry.Data;

        Put32(directory, 0x02014B50);
        Put16(directory, VersionNeeded); // made by: MS-DOS attributes, version 1.0
        common(directory);
        Put16(directory, 0); // no comment
        Put16(directory, 0); // disk
        Put16(directory, 0); // internal attributes
        Put32(directory, 0); // external attributes
        // Where this entry's local header starts in out.
        Put32(directory, std::uint32_t(offset));
        directory += name;
    }
    if (out.size() + directory.size() > limit)
        throw Exception(
            QCoreApplication::translate("MapExport", "the file would be larger than 4 GB"));
    const qint64 directoryOffset = out.size();
    out += directory;
    Put32(out, 0x06054B50);
    Put16(out, 0); // this disk
    Put16(out, 0); // the directory's disk
    // The entry count on this disk and in total, which are the same with a single disk.
    Put16(out, unsigned(entries.size()));
    Put16(out, unsigned(entries.size()));
    Put32(out, std::uint32_t(directory.size()));
    Put32(out, std::uint32_t(directoryOffset));
    Put16(out, 0); // no comment
    return out;
}
