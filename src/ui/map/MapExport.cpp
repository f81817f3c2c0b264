/*
 * Picks an export format from a file name's suffix, builds the file's bytes with the matching
 * writer and passes them to SaveFileWhole, which writes a temporary file that replaces the target
 * only on commit. The format table serves the suffix lookup, the save dialog's filter and, through
 * SuffixOfFilter, the suffix for a name that has none. A widget image is checked for blankness and
 * encoded as PNG in memory before anything is written.
 */
#include "ui/map/MapExport.h"

#include "platform/Exceptions.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QWidget>
#include <cmath>

namespace {

struct TFormatEntry {
    TExportFormat Format;
    const char* Filter;
    QStringList Suffixes; // the first is the one a bare name gets
};

// Entries are in the order the dialog lists its filters.
const std::vector<TFormatEntry>& Formats() {
    static const std::vector<TFormatEntry> formats = {
        {TExportFormat::GeoJson,
         "GeoJSON (*.geojson *.json)",
         {QStringLiteral("geojson"), QStringLiteral("json")}},
        {TExportFormat::Kml, "KML (*.kml)", {QStringLiteral("kml")}},
        {TExportFormat::Kmz, "KMZ (*.kmz)", {QStringLiteral("kmz")}},
        {TExportFormat::Csv, "CSV (*.csv)", {QStringLiteral("csv")}},
    };
    return formats;
}

QString CannotWrite(const QString& fileName, const QString& reason) {
    return QCoreApplication::translate("MapExport", "Cannot write \"%1\": %2")
        .arg(QDir::toNativeSeparators(fileName), reason);
}

} // namespace

std::optional<TExportFormat> ExportFormatOfFile(const QString& fileName) {
    // QFileInfo::suffix takes the text after the last dot, so "route.backup.KML" is Kml and a name
    // without a dot matches nothing.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (const TFormatEntry& entry : Formats())
        if (entry.Suffixes.contains(suffix))
            return entry.Format;
    return std::nullopt;
}

QString ExportFileFilter() {
    QStringList filters;
    for (const TFormatEntry& entry : Formats())
        filters << QString::fromLatin1(entry.Filter);
    // Qt's file dialogs separate filters with ";;".
    return filters.join(QStringLiteral(";;"));
}

QString SuffixOfFilter(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral("\\*(\\.\\w+)"));
    // The first "*.x" pattern wins: "GeoJSON (*.geojson *.json)" gives ".geojson"; with no match
    // the capture is empty.
    return pattern.match(filter).captured(1);
}

void SaveFileWhole(const QString& fileName, const QByteArray& bytes) {
    QSaveFile file(fileName);
    // Unbuffered, so that every write reaches the system: a write that fills the disk comes
    // back short and without a reason, and the next one brings the system's ("No space
    // left on device") rather than "Unknown error".
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Exception(CannotWrite(fileName, file.errorString()));
    // A write may take only part of the bytes, so the loop resumes where the last one stopped.
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 more = file.write(bytes.constData() + written, bytes.size() - written);
        if (more <= 0) {
            const QString reason = file.errorString();
            // The reason is read before cancelling, and cancelling discards the temporary file, so
            // the target stays as it was.
            file.cancelWriting();
            throw Exception(CannotWrite(fileName, reason));
        }
        written += more;
    }
    // Only the commit replaces the target; a failed commit leaves it as it was.
    if (!file.commit())
        throw Exception(CannotWrite(fileName, file.errorString()));
}

void ExportMapSnapshot(const TMapSnapshot& snapshot, const QString& fileName) {
    const std::optional<TExportFormat> format = ExportFormatOfFile(fileName);
    if (!format)
        throw Exception(
            CannotWrite(fileName, QCoreApplication::translate(
                                      "MapExport",
                                      "the name must end in .geojson, .json, .kml, .kmz or .csv")));
    switch (*format) {
    case TExportFormat::GeoJson:
        SaveFileWhole(fileName, GeoJsonOf(snapshot));
        break;
    case TExportFormat::Kml:
        SaveFileWhole(fileName, KmlOf(snapshot));
        break;
    case TExportFormat::Kmz:
        SaveFileWhole(fileName, KmzOf(snapshot));
        break;
    case TExportFormat::Csv:
        SaveFileWhole(fileName, CsvOf(snapshot));
        break;
    }
}

void SaveWidgetImage(QWidget& widget, const QString& fileName) {
    const QPixmap pixmap = widget.grab();
    QImage image = pixmap.toImage();
    // A null grab, or one whose pixels all equal the top-left one, is blank; converting to RGB32
    // lets every pixel compare as one 32-bit value.
    const bool blank = image.isNull() || [&image] {
        const QImage flat = image.convertToFormat(QImage::Format_RGB32);
        const QRgb first = flat.pixel(0, 0);
        for (int y = 0; y < flat.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(flat.constScanLine(y));
            for (int x = 0; x < flat.width(); ++x)
                if (line[x] != first)
                    return false;
        }
        return true;
    }();
    if (blank)
        throw Exception(CannotWrite(
            fileName, QCoreApplication::translate("MapExport", "the map is not drawn yet")));
    // The file says how large its pixels are, so viewers show it at the size it had.
    const double dpr = pixmap.devicePixelRatio();
    // 96 dots per inch over 0.0254 metres per inch, times the pixel ratio: about 3780 at ratio 1,
    // 7559 at ratio 2.
    image.setDotsPerMeterX(int(std::lround(96 / 0.0254 * dpr)));
    image.setDotsPerMeterY(int(std::lround(96 / 0.0254 * dpr)));
    QByteArray png;
    // Encoding into memory first means a failed encoding never touches the file, and the bytes
    // then go through SaveFileWhole.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw Exception(CannotWrite(
            fileName, QCoreApplication::translate("MapExport", "the image could not be encoded")));
    SaveFileWhole(fileName, png);
}
