#include "tiles/MbTiles.h"

#include "platform/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int MaxNameLength = 100;       // characters of the archive's name shown in the map
constexpr int MaxMetadataNameBytes = 64; // every name the map reads is far shorter
// Room beside the largest tile for the rest of its row: SQLite's length limit covers rows.
constexpr int RowSlackBytes = 64 * 1024;
// The deadline is looked at every this many steps of SQLite's machine: well under a
// millisecond apart.
constexpr int StepsBetweenChecks = 1000;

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

// An SQLite URI of the file: "file:///C:/..." on Windows, "file:///home/..." elsewhere,
// every character that could end the path percent-encoded.
QByteArray UriOf(const QString& absolutePath, bool immutable) {
    QString path = QDir::fromNativeSeparators(absolutePath);
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return "file://" + QUrl::toPercentEncoding(path, "/:") +
           (immutable ? "?immutable=1" : "?mode=ro");
}

QString ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

} // namespace

// The time a statement may still take, and the stops from outside; SQLite's progress
// handler asks it between steps and interrupts the statement once it says so.
struct TMbTiles::TDeadline {
    TClock::time_point At = TClock::time_point::max();
    std::chrono::milliseconds Allowed{0};
    std::stop_token Stop;
    std::atomic<bool> Stopped{false};

    void Start(std::chrono::milliseconds allowed) {
        Allowed = allowed;
        At = TClock::now() + allowed;
    }
    bool StopAsked() const {
        return Stopped.load(std::memory_order_relaxed) || Stop.stop_requested();
    }
    static int Handler(void* self) {
        const auto* deadline = static_cast<const TDeadline*>(self);
        return deadline->StopAsked() || TClock::now() > deadline->At ? 1 : 0;
    }
};

TMbTiles::TMbTiles(const QString& fileName, const TMbTilesLimits& limits, std::stop_token stop)
    : FFileName(fileName), FLimits(limits), FDeadline(std::make_unique<TDeadline>()) {
    FDeadline->Stop = std::move(stop);
    const QFileInfo file(fileName);
    if (!file.exists())
        Refuse(tr("does not exist"));
    // Not a regular file (a folder, a pipe, a device): opening it could wait for ever.
    if (!file.isFile())
        Refuse(tr("is no file"));
    if (!file.isReadable())
        Refuse(tr("cannot be read: no permission"));
    Connect(file.absoluteFilePath());

    FDeadline->Start(FLimits.OpenTime);
    bool hasMetadata = false;
    ReadSchema(hasMetadata);
    int code = SQLITE_OK;
    FTileQuery = Prepare("SELECT CASE WHEN length(tile_data) <= ?4 THEN tile_data END FROM tiles "
                         "WHERE zoom_level = ?1 AND tile_column = ?2 AND tile_row = ?3",
                         code);
    if (!FTileQuery)
        Refuse(code == SQLITE_ERROR ? tr("is not an MBTiles archive (its tiles table lacks "
                                         "zoom_level, tile_column, tile_row or tile_data)")
                                    : Reason(code));
    const QHash<QString, QString> metadata =
        hasMetadata ? ReadMetadata() : QHash<QString, QString>();
    if (metadata.value(QStringLiteral("format"))
            .trimmed()
            .compare(QLatin1String("pbf"), Qt::CaseInsensitive) == 0)
        Refuse(tr("holds vector tiles (pbf); the map shows raster tiles (PNG, JPEG or WebP) "
                  "only"));
    ReadLevels(metadata);
    FInfo.Name = metadata.value(QStringLiteral("name")).simplified().left(MaxNameLength);
    if (FInfo.Name.isEmpty())
        FInfo.Name = file.completeBaseName().left(MaxNameLength);
    FInfo.Bounds = BoundsOf(metadata.value(QStringLiteral("bounds")));
}

TMbTiles::~TMbTiles() = default;

void TMbTiles::Connect(const QString& absolutePath) {
    // A write-ahead log beside the file may hold tiles not yet in it: then SQLite reads
    // through the log (read-only). Otherwise the file is all there is, and an immutable
    // file is neither locked nor given a log or shared-memory file beside it.
    const bool log = QFileInfo::exists(absolutePath + QStringLiteral("-wal"));
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(UriOf(absolutePath, !log).constData(), &db,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    FDb.reset(db); // a failed open also leaves a handle to close
    if (opened != SQLITE_OK)
        Refuse(Reason(opened));
    // An archive is data from anywhere: its schema's views run with no rights beyond plain
    // reading, no other file is attached, no value outgrows a tile, and memory mapping
    // (where a file cut short under it ends the process) stays off.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, FLimits.MaxTileBytes + RowSlackBytes);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_exec(db, "PRAGMA mmap_size = 0; PRAGMA cell_size_check = ON", nullptr, nullptr,
                 nullptr);
    sqlite3_progress_handler(db, StepsBetweenChecks, &TDeadline::Handler, FDeadline.get());
}

TSqliteStatement TMbTiles::Prepare(const char* sql, int& code) const {
    sqlite3_stmt* statement = nullptr;
    code = sqlite3_prepare_v2(FDb.get(), sql, -1, &statement, nullptr);
    return TSqliteStatement(statement);
}

QString TMbTiles::Reason(int code) const {
    if (code == SQLITE_INTERRUPT && !FDeadline->StopAsked())
        return tr("cannot be read: no answer within %1 s")
            .arg(std::chrono::duration<double>(FDeadline->Allowed).count());
    const char* message = FDb ? sqlite3_errmsg(FDb.get()) : sqlite3_errstr(code);
    return tr("cannot be read: %1").arg(QString::fromUtf8(message));
}

void TMbTiles::Refuse(const QString& reason) const {
    throw Exception(QStringLiteral("%1 %2").arg(FFileName, reason));
}

// SQLite reads the file's header at the first statement: this one tells whether the file
// is a database at all, then whether it holds tiles.
void TMbTiles::ReadSchema(bool& hasMetadata) {
    int code = SQLITE_OK;
    const TSqliteStatement tables =
        Prepare("SELECT lower(name) FROM sqlite_master WHERE type IN ('table', 'view') "
                "AND lower(name) IN ('tiles', 'metadata')",
                code);
    bool hasTiles = false;
    while (tables && (code = sqlite3_step(tables.get())) == SQLITE_ROW) {
        const QString name = ColumnText(tables.get(), 0);
        hasTiles |= name == QLatin1String("tiles");
        hasMetadata |= name == QLatin1String("metadata");
    }
    if (code == SQLITE_NOTADB)
        Refuse(tr("is not an MBTiles archive (not an SQLite database)"));
    if (code != SQLITE_DONE)
        Refuse(Reason(code));
    if (!hasTiles)
        Refuse(tr("is not an MBTiles archive (it has no tiles table)"));
}

// The names in lower case; a table that cannot be read as names and values is no
// metadata, but one that takes too long refuses the archive.
QHash<QString, QString> TMbTiles::ReadMetadata() {
    QHash<QString, QString> metadata;
    int code = SQLITE_OK;
    const TSqliteStatement rows = Prepare("SELECT name, value FROM metadata LIMIT ?1", code);
    if (!rows)
        return metadata;
    sqlite3_bind_int(rows.get(), 1, FLimits.MaxMetadataRows);
    while ((code = sqlite3_step(rows.get())) == SQLITE_ROW) {
        if (sqlite3_column_bytes(rows.get(), 0) > MaxMetadataNameBytes ||
            sqlite3_column_bytes(rows.get(), 1) > FLimits.MaxMetadataValueBytes)
            continue;
        metadata.insert(ColumnText(rows.get(), 0).trimmed().toLower(), ColumnText(rows.get(), 1));
    }
    if (code == SQLITE_INTERRUPT)
        Refuse(Reason(code));
    return metadata;
}

// The metadata's range while it holds tiles; else the levels the tiles have, counting
// only 0 to 30 (a level beyond holds more tiles than the map counts).
void TMbTiles::ReadLevels(const QHash<QString, QString>& metadata) {
    int code = SQLITE_OK;
    const TSqliteStatement query =
        Prepare("SELECT 1 FROM tiles WHERE zoom_level BETWEEN ?1 AND ?2 LIMIT 1", code);
    if (!query)
        Refuse(Reason(code));
    const std::optional<int> minZoom = ZoomOf(metadata.value(QStringLiteral("minzoom")));
    const std::optional<int> maxZoom = ZoomOf(metadata.value(QStringLiteral("maxzoom")));
    if (minZoom && maxZoom && *minZoom <= *maxZoom && HasTiles(query.get(), *minZoom, *maxZoom)) {
        FInfo.MinZoom = *minZoom;
        FInfo.MaxZoom = *maxZoom;
        return;
    }
    if (!HasTiles(query.get(), 0, MaxZoomLevel))
        Refuse(tr("holds no tiles"));
    // Halving the range: a handful of lookups even where the levels are not indexed.
    int low = 0, high = MaxZoomLevel;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (HasTiles(query.get(), 0, middle))
            high = middle;
        else
            low = middle + 1;
    }
    FInfo.MinZoom = low;
    high = MaxZoomLevel;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (HasTiles(query.get(), middle, MaxZoomLevel))
            low = middle;
        else
            high = middle - 1;
    }
    FInfo.MaxZoom = high;
}

bool TMbTiles::HasTiles(sqlite3_stmt* query, int minZoom, int maxZoom) const {
    sqlite3_reset(query);
    sqlite3_bind_int(query, 1, minZoom);
    sqlite3_bind_int(query, 2, maxZoom);
    const int code = sqlite3_step(query);
    if (code != SQLITE_ROW && code != SQLITE_DONE)
        Refuse(Reason(code));
    return code == SQLITE_ROW;
}

QByteArray TMbTiles::Tile(int z, int x, int y) {
    if (z < 0 || z > MaxZoomLevel || FDeadline->StopAsked())
        return {};
    const qint64 side = qint64(1) << z;
    if (x < 0 || y < 0 || x >= side || y >= side)
        return {};
    sqlite3_stmt* query = FTileQuery.get();
    FDeadline->Start(FLimits.TileTime);
    sqlite3_bind_int(query, 1, z);
    sqlite3_bind_int64(query, 2, x);
    sqlite3_bind_int64(query, 3, side - 1 - y); // rows count from the south in the archive
    sqlite3_bind_int(query, 4, FLimits.MaxTileBytes);
    QByteArray bytes;
    // A tile over the size limit reads as NULL; one breaking a limit of SQLite as an error.
    if (sqlite3_step(query) == SQLITE_ROW) {
        const void* blob = sqlite3_column_blob(query, 0);
        bytes = QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(query, 0));
    }
    sqlite3_reset(query);
    return Acceptable(bytes) ? bytes : QByteArray();
}

// An image of a known format whose header claims no more pixels than a tile has.
bool TMbTiles::Acceptable(const QByteArray& bytes) const {
    const std::optional<QSize> size = TileImageSize(bytes);
    return size && size->width() <= FLimits.MaxTileSide && size->height() <= FLimits.MaxTileSide;
}

bool TMbTiles::StillThere() const {
    return QFileInfo::exists(FFileName);
}

void TMbTiles::Stop() noexcept {
    FDeadline->Stopped.store(true, std::memory_order_relaxed);
}
