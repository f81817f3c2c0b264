// Export of what the map shows (a TMapSnapshot) to files that other tools open:
// - GeoJSON (RFC 7946): a FeatureCollection in WGS 84, longitude first; a line that the map
//   cuts at the antimeridian is a MultiLineString; every feature's properties carry its
//   kind, its row's values under the grid's field names, and line colours and widths under
//   the common simplestyle names ("stroke", "stroke-width", "fill", "fill-opacity").
// - KML 2.2: a Document with a Style per marker kind and station colour and per line colour
//   (aabbggrr), a Folder of Placemarks per kind, names and descriptions as escaped text, the
//   ellipse as a Polygon. KMZ: the same with its icons, in one ZIP archive.
// - CSV (RFC 4180): UTF-8 with a byte order mark (so Excel reads Cyrillic), CRLF line ends,
//   comma separators; one row per bearing or intersection: its kind, every column its grid
//   shows (the grid's captions and text, line breaks kept), and per line its drawn end
//   points and colour.
// The format follows the file name's suffix. Files are written whole or not at all.
#pragma once

#include "ui/map/MapSnapshot.h"

#include <QByteArray>
#include <QString>
#include <optional>

class QWidget;

enum class TExportFormat { GeoJson, Kml, Kmz, Csv };

// By the suffix (case-insensitive): .geojson and .json, .kml, .kmz, .csv; none for any other.
std::optional<TExportFormat> ExportFormatOfFile(const QString& fileName);
// The save dialog's filter, one entry per format, GeoJSON first.
QString ExportFileFilter();
// The first suffix (with its dot) a dialog's filter names, e.g. ".kml"; empty for none.
QString SuffixOfFilter(const QString& filter);

// The markers' icons in KML: the viewer's own pins, tinted in the stations' colours (a
// .kml file, which carries no images), or the files that a KMZ file carries beside it.
enum class TKmlIcons { ViewerPins, Bundled };
namespace KmzIcons {
inline constexpr const char* Station = "icons/station.png";
inline constexpr const char* Intersection = "icons/intersection.png";
inline constexpr const char* Fix = "icons/fix.png";
} // namespace KmzIcons

QByteArray GeoJsonOf(const TMapSnapshot& snapshot);
QByteArray KmlOf(const TMapSnapshot& snapshot, TKmlIcons icons = TKmlIcons::ViewerPins);
// A ZIP archive of doc.kml (KmlOf with the icons bundled) and the icons it names.
QByteArray KmzOf(const TMapSnapshot& snapshot);
QByteArray CsvOf(const TMapSnapshot& snapshot);

// Writes the bytes to the file through a temporary file that replaces it only once it is
// whole. Raises Exception naming the file and the reason; the file is then left as it was.
void SaveFileWhole(const QString& fileName, const QByteArray& bytes);

// Writes the snapshot in the format of the file's suffix; raises Exception for an unknown
// suffix or a file that cannot be written.
void ExportMapSnapshot(const TMapSnapshot& snapshot, const QString& fileName);

// The widget as shown, at the screen's resolution (its device pixel ratio kept), as PNG.
// Raises Exception when the grab is blank (one colour: nothing drawn yet) or the file
// cannot be written.
void SaveWidgetImage(QWidget& widget, const QString& fileName);
