// KMZ: the stored ZIP archive read back field by field (local headers, central directory,
// end record, each entry's CRC-32 checked with zlib's), and the KMZ of a map with coloured
// stations, whose doc.kml names only icons that the archive holds.
#include "ZipReader.h"
#include "ui/map/MapExport.h"
#include "ui/map/MapExportZip.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

QByteArray AllBytes() {
    QByteArray bytes;
    for (int i = 0; i < 256 * 3; ++i)
        bytes += char(i);
    return bytes;
}

// A bearing from a coloured station, the station's marker, and an estimate.
TMapSnapshot ColouredSnapshot(TColor station) {
    TMapSnapshot snapshot;
    snapshot.Kind = TMapSnapshot::TKind::Bearings;
    snapshot.Columns = {{QStringLiteral("note"), QStringLiteral("Примітка")}};
    snapshot.Units = {{{50, 30}, QStringLiteral("Alpha"), station}};
    TExportLine line{{50, 30}, {51, 31}, 45, station, 3, {{{50, 30}, {51, 31}}}};
    snapshot.Rows = {
        {{50, 30}, QStringLiteral("АРМ | 45"), {line}, {QStringLiteral("n")}, station}};
    TExportFix fix;
    fix.Position = {50.5, 30.5};
    fix.Summary = QStringLiteral("fix");
    fix.Ellipse = {{50.4, 30.5}, {50.5, 30.6}, {50.6, 30.5}};
    snapshot.Fix = fix;
    return snapshot;
}

QStringList Hrefs(const QByteArray& kml) {
    static const QRegularExpression href(QStringLiteral("<href>([^<]*)</href>"));
    QStringList all;
    for (const QRegularExpressionMatch& m : href.globalMatch(QString::fromUtf8(kml)))
        all << m.captured(1);
    return all;
}

} // namespace

TEST(MapExportZip, Crc32MatchesTheCheckValues) {
    const struct {
        const char* name;
        QByteArray data;
        std::uint32_t crc;
    } cases[] = {
        {"empty", {}, 0},
        {"check string of the CRC catalogue", QByteArrayLiteral("123456789"), 0xCBF43926u},
        {"pangram", QByteArrayLiteral("The quick brown fox jumps over the lazy dog"), 0x414FA339u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Crc32(c.data), c.crc) << c.name;
    const QByteArray bytes = AllBytes();
    EXPECT_EQ(Crc32(bytes),
              crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

TEST(MapExportZip, EntriesReadBackAsWritten) {
    const QDateTime at(QDate(2026, 12, 13), QTime(10, 7, 31));
    const struct {
        const char* name;
        QVector<TZipEntry> entries;
    } cases[] = {
        {"no entries", {}},
        {"one text", {{QStringLiteral("doc.kml"), QByteArrayLiteral("<kml/>")}}},
        {"UTF-8 name, empty file and every byte value",
         {{QStringLiteral("doc.kml"), QByteArrayLiteral("<kml/>")},
          {QStringLiteral("іконки/порожня.png"), {}},
          {QStringLiteral("icons/all.bin"), AllBytes()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TReadZip zip = ReadZip(StoredZip(c.entries, at));
        ASSERT_TRUE(zip.Error.isEmpty()) << zip.Error.toStdString();
        ASSERT_EQ(zip.Entries.size(), c.entries.size());
        for (qsizetype i = 0; i < zip.Entries.size(); ++i) {
            EXPECT_EQ(zip.Entries[i].Name, c.entries[i].Name);
            EXPECT_EQ(zip.Entries[i].Data, c.entries[i].Data);
            EXPECT_EQ(zip.Entries[i].Flags, 1u << 11) << "names in UTF-8";
            // MS-DOS date and time: 2026-12-13 10:07:30 (two-second steps).
            EXPECT_EQ(zip.Entries[i].Date, (2026u - 1980) << 9 | 12u << 5 | 13u);
            EXPECT_EQ(zip.Entries[i].Time, 10u << 11 | 7u << 5 | 15u);
        }
    }
}

// The KMZ holds doc.kml first and every icon it names; the icons are images; the stations'
// styles carry their colour. The plain KML of the same map names no file at all and no
// host: the viewer's own pins, tinted.
TEST(MapExportZip, KmzCarriesTheIconsItsDocumentNames) {
    const TColor station = 0x00003F99; // #993F00
    const TMapSnapshot snapshot = ColouredSnapshot(station);
    const TReadZip kmz = ReadZip(KmzOf(snapshot));
    ASSERT_TRUE(kmz.Error.isEmpty()) << kmz.Error.toStdString();
    ASSERT_FALSE(kmz.Entries.isEmpty());
    EXPECT_EQ(kmz.Entries[0].Name, QStringLiteral("doc.kml"));
    const QByteArray doc = kmz.Entries[0].Data;
    QSet<QString> inside;
    for (const TReadEntry& entry : kmz.Entries)
        inside << entry.Name;
    const QStringList hrefs = Hrefs(doc);
    EXPECT_EQ(QSet<QString>(hrefs.cbegin(), hrefs.cend()),
              (QSet<QString>{QString::fromLatin1(KmzIcons::Station),
                             QString::fromLatin1(KmzIcons::Fix)}));
    for (const QString& href : hrefs)
        EXPECT_TRUE(inside.contains(href)) << href.toStdString();
    for (const TReadEntry& entry : kmz.Entries.mid(1)) {
        SCOPED_TRACE(entry.Name.toStdString());
        const QImage icon = QImage::fromData(entry.Data, "PNG");
        EXPECT_EQ(icon.size(), QSize(32, 32));
    }
    EXPECT_TRUE(doc.contains("<color>ff003f99</color>")) << "aabbggrr of #993F00";
    EXPECT_TRUE(doc.contains("<styleUrl>#unit-993f00</styleUrl>"));
    EXPECT_TRUE(doc.contains("<styleUrl>#bearing-993f00</styleUrl>"));

    const QByteArray kml = KmlOf(snapshot);
    EXPECT_TRUE(Hrefs(kml).isEmpty());
    EXPECT_FALSE(kml.contains("<Icon>")) << "no icon host: the file shows the same everywhere";
    EXPECT_TRUE(kml.contains("<styleUrl>#unit-993f00</styleUrl>"));
}
