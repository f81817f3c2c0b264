/*
 * Writes a demo tile archive: an MBTiles-style SQLite file whose tiles are PNG images of a
 * labelled latitude and longitude grid on a translucent background. WriteDemoTiles checks the zoom
 * range, builds the archive in a part file named with the process id through a named Qt SQL
 * connection, and moves it onto the target only once it is complete. WriteArchive walks each zoom
 * level and the columns and rows that TileColumnsOf and TileRowsOf give for the bounds, drawing
 * each tile with DrawTile. Tiles are drawn with rows counted from the north, and each row number
 * is flipped to count from the south when stored.
 */
#include "tools/DemoTiles.h"

#include "platform/Exceptions.h"
#include "platform/OsServices.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Used both for the image size and for converting fractional tiles to pixel offsets.
constexpr int TileSize = 256; // pixels

// Tile coordinates as fractions: columns from the west, rows from the north (Web Mercator).
double ColumnAt(double longitude, int z) {
    // A fraction of the 2^z columns; for example, longitude 0 at z 3 gives 4.0, the west edge of
    // column 4.
    return (longitude + 180) / 360 * std::ldexp(1.0, z);
}
// Row 0 is the north edge; for example, latitude 0 at z 3 gives 4.0. Nothing is clamped here, so
// latitudes beyond the Mercator limit fall outside 0..2^z until SpanOf clamps them.
double RowAt(double latitude, int z) {
    const double phi = latitude * std::numbers::pi / 180;
    return (1 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2 * std::ldexp(1.0, z);
}
// The inverse of ColumnAt: a whole column number gives the longitude of that column's west edge.
double LongitudeAt(double column, int z) {
    return column / std::ldexp(1.0, z) * 360 - 180;
}
// The inverse of RowAt: row y gives a tile's north edge and y + 1 its south edge.
double LatitudeAt(double row, int z) {
    const double n = std::numbers::pi * (1 - 2 * row / std::ldexp(1.0, z));
    return std::atan(std::sinh(n)) * 180 / std::numbers::pi;
}

// Floors both ends and clamps them into 0..2^z - 1. For example, 2.3 and 5.0 at z 3 give 2..5, so
// an end lying exactly on a boundary also takes the tile beyond it.
TTileSpan SpanOf(double first, double last, int z) {
    const int top = (1 << z) - 1;
    return {std::clamp(static_cast<int>(std::floor(first)), 0, top),
            std::clamp(static_cast<int>(std::floor(last)), 0, top)};
}

// A graticule step (degrees) with the decimals its labels need: two or three lines a tile.
struct TStep {
    double Degrees;
    // Enough decimals to show the step's precision in labels.
    int Decimals;
};
// Picks the smallest listed step that is at least a third of a tile's width in longitude. At z 5
// the tile is 11.25°, a third is 3.75 and the step is 5; at z 10 the third is about 0.117 and the
// step is 0.2. Up to z 4 no step is large enough, so the fallback of 10° gives more lines per
// tile.
TStep StepFor(int z) {
    static constexpr TStep steps[] = {{0.01, 2}, {0.02, 2}, {0.05, 2}, {0.1, 1}, {0.2, 1},
                                      {0.5, 1},  {1, 0},    {2, 0},    {5, 0},   {10, 0}};
    const double tileDegrees = 360 / std::ldexp(1.0, z);
    for (const TStep& step : steps)
        if (step.Degrees >= tileDegrees / 3)
            return step;
    return steps[std::size(steps) - 1];
}

// The absolute value in the C locale, a degree sign and a hemisphere letter; zero takes the
// positive letter ("0°E"), and -0.5 with one decimal gives "0.5°W".
QString DegreesText(double value, int decimals, QChar positive, QChar negative) {
    return QLocale::c().toString(std::abs(value), 'f', decimals) + QChar(0x00B0) +
           (value < 0 ? negative : positive);
}

// Draws tile (z, x, y), with y counted from the north, into a 256-pixel ARGB image and returns it
// encoded as PNG.
QByteArray DrawTile(int z, int x, int y) {
    QImage image(TileSize, TileSize, QImage::Format_ARGB32);
    // An alpha of 150 out of 255 leaves the tile partly see-through over a base map.
    image.fill(QColor(236, 228, 205, 150));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    p.setFont(font);

    // The tile's edge and its name, so that every tile can be told from its neighbours.
    p.setPen(QPen(QColor(120, 110, 90, 160), 1, Qt::DashLine));
    // The half-pixel offset puts the one-pixel dashed edge on pixel centres, just inside the image
    // on every side.
    p.drawRect(QRectF(0.5, 0.5, TileSize - 1, TileSize - 1));
    p.setPen(QColor(90, 80, 60));
    // The name uses y counted from the north, not the row number that gets stored.
    p.drawText(QPointF(5, TileSize - 6), QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y));

    // A label that does not fit wholly into its tile is left out: the neighbour would cut it.
    const QFontMetricsF metrics(font);
    // Checks the text's advance and its ascent and descent against all four tile edges.
    const auto fits = [&metrics](const QPointF& at, const QString& text) {
        return at.x() >= 0 && at.x() + metrics.horizontalAdvance(text) <= TileSize &&
               at.y() - metrics.ascent() >= 0 && at.y() + metrics.descent() <= TileSize;
    };
    const TStep step = StepFor(z);
    // The tile's edges in degrees, from the inverse projections of its own and the next column and
    // row.
    const double west = LongitudeAt(x, z), east = LongitudeAt(x + 1, z);
    const double north = LatitudeAt(y, z), south = LatitudeAt(y + 1, z);
    p.setPen(QPen(QColor(150, 60, 30), 1.5));
    // Meridians at whole multiples of the step, from the first at or east of the west edge up to
    // but not including the east edge, so a line on a shared edge is drawn only by the tile to its
    // east.
    for (double k = std::ceil(west / step.Degrees); k * step.Degrees < east; ++k) {
        const double lon = k * step.Degrees;
        // Pixels from the tile's west edge; for example, at z 3 and x 4, longitude 10 gives column
        // 4.222 and px of about 56.9.
        const double px = (ColumnAt(lon, z) - x) * TileSize;
        p.drawLine(QPointF(px, 0), QPointF(px, TileSize));
        const QString text = DegreesText(lon, step.Decimals, u'E', u'W');
        if (fits(QPointF(px + 3, 13), text))
            p.drawText(QPointF(px + 3, 13), text);
    }
    // Parallels likewise, from the south edge up to but not including the north edge; a line on
    // the north edge is drawn by the tile above.
    for (double k = std::ceil(south / step.Degrees); k * step.Degrees < north; ++k) {
        const double lat = k * step.Degrees;
        // RowAt keeps the Mercator spacing, so parallels are not evenly spaced within a tile.
        const double py = (RowAt(lat, z) - y) * TileSize;
        p.drawLine(QPointF(0, py), QPointF(TileSize, py));
        const QString text = DegreesText(lat, step.Decimals, u'N', u'S');
        // The label sits 3 pixels above its line; one too near the top is dropped by fits.
        if (fits(QPointF(4, py - 3), text))
            p.drawText(QPointF(4, py - 3), text);
    }
    p.end();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 80); // light compression: drawn fast, small enough
    return png;
}

// Runs one statement and turns a failure into an Exception naming the archive and the driver's
// error text.
void Exec(QSqlQuery& query, const QString& statement, const QString& fileName) {
    if (!query.exec(statement))
        throw Exception(
            QStringLiteral("%1 cannot be written: %2").arg(fileName, query.lastError().text()));
}

// Creates the schema, then inserts the metadata and the tiles inside one transaction ending in
// COMMIT, and returns the number of tiles stored. If an exception is thrown, COMMIT is never
// issued and the caller removes the part file.
int WriteArchive(const QSqlDatabase& db, const QString& fileName, const TDemoTiles& tiles) {
    QSqlQuery q(db);
    Exec(q, QStringLiteral("CREATE TABLE metadata (name TEXT, value TEXT)"), fileName);
    Exec(q,
         QStringLiteral("CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, "
                        "tile_row INTEGER, tile_data BLOB)"),
         fileName);
    // The unique index makes a repeated (zoom, column, row) fail its insert instead of being
    // stored twice.
    Exec(q,
         QStringLiteral("CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, "
                        "tile_row)"),
         fileName);
    Exec(q, QStringLiteral("BEGIN"), fileName);
    const TTileBounds& b = tiles.Bounds;
    const QLocale c = QLocale::c();
    // West, south, east and north in the C locale with 17 significant digits, so the doubles read
    // back exactly.
    const QString bounds = QStringList{c.toString(b.West, 'g', 17), c.toString(b.South, 'g', 17),
                                       c.toString(b.East, 'g', 17), c.toString(b.North, 'g', 17)}
                               .join(QLatin1Char(','));
    const std::pair<QString, QString> metadata[] = {
        {QStringLiteral("name"), tiles.Name},
        {QStringLiteral("format"), QStringLiteral("png")},
        {QStringLiteral("type"), QStringLiteral("overlay")},
        {QStringLiteral("version"), QStringLiteral("1")},
        {QStringLiteral("description"), QStringLiteral("Labelled graticule drawn by Lodvar")},
        {QStringLiteral("bounds"), bounds},
        {QStringLiteral("minzoom"), QString::number(tiles.MinZoom)},
        {QStringLiteral("maxzoom"), QString::number(tiles.MaxZoom)},
    };
    // One prepared statement, reused with new bound values for each row.
    q.prepare(QStringLiteral("INSERT INTO metadata (name, value) VALUES (?, ?)"));
    for (const auto& [name, value] : metadata) {
        q.bindValue(0, name);
        q.bindValue(1, value);
        if (!q.exec())
            throw Exception(
                QStringLiteral("%1 cannot be written: %2").arg(fileName, q.lastError().text()));
    }
    int count = 0;
    q.prepare(QStringLiteral("INSERT INTO tiles (zoom_level, tile_column, tile_row, tile_data) "
                             "VALUES (?, ?, ?, ?)"));
    for (int z = tiles.MinZoom; z <= tiles.MaxZoom; ++z) {
        // Every zoom level takes its spans from the same bounds, so each level covers the whole
        // area.
        const TTileSpan columns = TileColumnsOf(b, z);
        const TTileSpan rows = TileRowsOf(b, z);
        for (int x = columns.First; x <= columns.Last; ++x) {
            for (int y = rows.First; y <= rows.Last; ++y) {
                q.bindValue(0, z);
                q.bindValue(1, x);
                // For example, z 3 and y 2 are stored as row 5 (8 - 1 - 2).
                q.bindValue(2, (1 << z) - 1 - y); // the archive counts rows from the south
                q.bindValue(3, DrawTile(z, x, y));
                if (!q.exec())
                    throw Exception(QStringLiteral("%1 cannot be written: %2")
                                        .arg(fileName, q.lastError().text()));
                // Counted only after a successful insert.
                ++count;
            }
        }
    }
    // Only this COMMIT makes the metadata and tiles lasting as one transaction.
    Exec(q, QStringLiteral("COMMIT"), fileName);
    return count;
}

} // namespace

// A fixed name, bounds and zoom levels 3 and 10, inside the 0..20 range that WriteDemoTiles
// accepts.
TDemoTiles DemoOperatingAreaTiles() {
    return {QStringLiteral("Демо: сітка над районом дій"),
            {23.950354756230258, 45.3473299028322, 47.00449557216678, 55.15242200298276},
            3,
            10};
}

// With a west bound east of the east bound, First comes out larger than Last and no columns are
// written.
TTileSpan TileColumnsOf(const TTileBounds& bounds, int z) {
    return SpanOf(ColumnAt(bounds.West, z), ColumnAt(bounds.East, z), z);
}

// North gives the smaller row number, because rows run from the north.
TTileSpan TileRowsOf(const TTileBounds& bounds, int z) {
    return SpanOf(RowAt(bounds.North, z), RowAt(bounds.South, z), z);
}

// Zoom levels must lie within 0..20 with the minimum not above the maximum, so 1 << z fits an int
// everywhere it is used.
int WriteDemoTiles(const QString& fileName, const TDemoTiles& tiles) {
    if (tiles.MinZoom < 0 || tiles.MaxZoom > 20 || tiles.MinZoom > tiles.MaxZoom)
        throw Exception(QStringLiteral("zoom levels %1 to %2: give a range within 0 to 20")
                            .arg(tiles.MinZoom)
                            .arg(tiles.MaxZoom));
    // The process id keeps two processes writing the same target from sharing one part file.
    const QString part =
        QStringLiteral("%1.part-%2").arg(fileName).arg(QCoreApplication::applicationPid());
    // A leftover part file of the same name is removed first, so the open below starts a new
    // database where CREATE TABLE finds no old tables.
    QFile::remove(part);
    const QString connection = QStringLiteral("lodvar-demo-tiles");
    int count = 0;
    try {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(part);
            if (!db.open())
                throw Exception(QStringLiteral("%1 cannot be written: %2")
                                    .arg(fileName, db.lastError().text()));
            count = WriteArchive(db, fileName, tiles);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    } catch (...) {
        QSqlDatabase::removeDatabase(connection);
        QFile::remove(part);
        throw;
    }
    // The archive is closed and its connection removed before the part file is moved onto the
    // target.
    if (!Os::MoveReplacing(part, fileName)) {
        QFile::remove(part);
        throw Exception(QStringLiteral("%1 cannot be written: the finished archive could not "
                                       "take its place")
                            .arg(fileName));
    }
    return count;
}
