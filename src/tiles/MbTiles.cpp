#include "tiles/MbTiles.h"

#include "platform/Exceptions.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

const QString Driver = QStringLiteral("QSQLITE");
constexpr int MaxNameLength = 100; // characters of the archive's name shown in the map

// Removes the named connection when it goes, after every query of it has gone.
class TConnectionName {
public:
    TConnectionName() {
        static std::atomic<int> next{0};
        FName = QStringLiteral("lodvar-mbtiles-%1").arg(++next);
    }
    ~TConnectionName() { QSqlDatabase::removeDatabase(FName); }
    TConnectionName(const TConnectionName&) = delete;
    TConnectionName& operator=(const TConnectionName&) = delete;
    const QString& Name() const noexcept { return FName; }

private:
    QString FName;
};

[[noreturn]] void Refuse(const QString& fileName, const QString& reason) {
    throw Exception(QStringLiteral("%1 %2").arg(fileName, reason));
}

std::optional<int> ZoomOf(const QString& text) {
    bool ok = false;
    const int zoom = text.trimmed().toInt(&ok);
    if (!ok || zoom < 0 || zoom > TMbTiles::MaxZoomLevel)
        return std::nullopt;
    return zoom;
}

// "left,bottom,right,top" in degrees; a rectangle that crosses the antimeridian or leaves
// the globe is no bound at all.
std::optional<TTileBounds> BoundsOf(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    double value[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        value[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value[i]))
            return std::nullopt;
    }
    const TTileBounds bounds{value[0], value[1], value[2], value[3]};
    if (bounds.West < -180 || bounds.East > 180 || bounds.West >= bounds.East ||
        bounds.South < -90 || bounds.North > 90 || bounds.South >= bounds.North)
        return std::nullopt;
    return bounds;
}

} // namespace

std::optional<TTileFormat> TileFormatOf(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return TTileFormat::Png;
    if (bytes.startsWith("\xff\xd8\xff"))
        return TTileFormat::Jpeg;
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return TTileFormat::Webp;
    return std::nullopt;
}

const char* MimeTypeOf(TTileFormat format) {
    switch (format) {
    case TTileFormat::Png:
        return "image/png";
    case TTileFormat::Jpeg:
        return "image/jpeg";
    case TTileFormat::Webp:
        return "image/webp";
    }
    return "application/octet-stream";
}

// Holds the connection's name; declared before the query so that it goes after it.
struct TMbTiles::TConnection : TConnectionName {};

TMbTiles::TMbTiles(const QString& fileName)
    : FFileName(fileName), FConnection(std::make_unique<TConnection>()) {
    if (!QSqlDatabase::isDriverAvailable(Driver))
        Refuse(fileName, QStringLiteral("cannot be read: the SQLite driver of Qt SQL is not "
                                        "installed"));
    const QFileInfo file(fileName);
    if (!file.exists())
        Refuse(fileName, QStringLiteral("does not exist"));
    if (!file.isFile())
        Refuse(fileName, QStringLiteral("is no file"));
    if (!file.isReadable())
        Refuse(fileName, QStringLiteral("cannot be read: no permission"));

    QSqlDatabase db = QSqlDatabase::addDatabase(Driver, FConnection->Name());
    db.setDatabaseName(fileName);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open())
        Refuse(fileName, QStringLiteral("cannot be opened: ") + db.lastError().text());

    // SQLite reads the file's header at the first statement: this one tells whether the
    // file is a database at all, then whether it holds tiles.
    QSqlQuery tables(db);
    if (!tables.exec(QStringLiteral("SELECT lower(name) FROM sqlite_master "
                                    "WHERE type IN ('table', 'view') "
                                    "AND lower(name) IN ('tiles', 'metadata')")))
        Refuse(fileName, QStringLiteral("is not an MBTiles archive (not an SQLite database)"));
    bool hasTiles = false;
    bool hasMetadata = false;
    while (tables.next()) {
        hasTiles |= tables.value(0).toString() == QLatin1String("tiles");
        hasMetadata |= tables.value(0).toString() == QLatin1String("metadata");
    }
    if (!hasTiles)
        Refuse(fileName, QStringLiteral("is not an MBTiles archive (it has no tiles table)"));

    FTileQuery = std::make_unique<QSqlQuery>(db);
    FTileQuery->setForwardOnly(true);
    if (!FTileQuery->prepare(QStringLiteral("SELECT tile_data FROM tiles WHERE zoom_level = ? "
                                            "AND tile_column = ? AND tile_row = ?")))
        Refuse(fileName, QStringLiteral("is not an MBTiles archive (its tiles table lacks "
                                        "zoom_level, tile_column, tile_row or tile_data)"));

    QHash<QString, QString> metadata;
    if (hasMetadata) {
        QSqlQuery rows(db);
        rows.setForwardOnly(true);
        if (rows.exec(QStringLiteral("SELECT name, value FROM metadata"))) {
            while (rows.next())
                metadata.insert(rows.value(0).toString().trimmed().toLower(),
                                rows.value(1).toString());
        }
    }
    if (metadata.value(QStringLiteral("format"))
            .trimmed()
            .compare(QLatin1String("pbf"), Qt::CaseInsensitive) == 0)
        Refuse(fileName, QStringLiteral("holds vector tiles (pbf); the map shows raster tiles "
                                        "(PNG, JPEG or WebP) only"));

    QSqlQuery any(db);
    if (!any.exec(QStringLiteral("SELECT 1 FROM tiles LIMIT 1")) || !any.next())
        Refuse(fileName, QStringLiteral("holds no tiles"));

    FInfo.Name = metadata.value(QStringLiteral("name")).simplified().left(MaxNameLength);
    if (FInfo.Name.isEmpty())
        FInfo.Name = file.completeBaseName().left(MaxNameLength);
    const std::optional<int> minZoom = ZoomOf(metadata.value(QStringLiteral("minzoom")));
    const std::optional<int> maxZoom = ZoomOf(metadata.value(QStringLiteral("maxzoom")));
    if (minZoom && maxZoom && *minZoom <= *maxZoom) {
        FInfo.MinZoom = *minZoom;
        FInfo.MaxZoom = *maxZoom;
    } else {
        // No sound range in the metadata: the levels the tiles have.
        QSqlQuery range(db);
        if (!range.exec(QStringLiteral("SELECT min(zoom_level), max(zoom_level) FROM tiles")) ||
            !range.next())
            Refuse(fileName, QStringLiteral("cannot be read: ") + range.lastError().text());
        FInfo.MinZoom = std::clamp(range.value(0).toInt(), 0, MaxZoomLevel);
        FInfo.MaxZoom = std::clamp(range.value(1).toInt(), FInfo.MinZoom, MaxZoomLevel);
    }
    FInfo.Bounds = BoundsOf(metadata.value(QStringLiteral("bounds")));
}

TMbTiles::~TMbTiles() = default;

QByteArray TMbTiles::Tile(int z, int x, int y) const {
    if (z < 0 || z > MaxZoomLevel)
        return {};
    const qint64 side = qint64(1) << z;
    if (x < 0 || y < 0 || x >= side || y >= side)
        return {};
    FTileQuery->bindValue(0, z);
    FTileQuery->bindValue(1, x);
    FTileQuery->bindValue(2, side - 1 - y); // rows count from the south in the archive
    QByteArray bytes;
    if (FTileQuery->exec() && FTileQuery->next())
        bytes = FTileQuery->value(0).toByteArray();
    FTileQuery->finish();
    return TileFormatOf(bytes) ? bytes : QByteArray();
}

bool TMbTiles::StillThere() const {
    return QFileInfo::exists(FFileName);
}
