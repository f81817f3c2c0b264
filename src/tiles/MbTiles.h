// A local MBTiles archive: raster map tiles in an SQLite file, as common tile tools write
// them. The table (or view) "tiles" holds zoom_level, tile_column, tile_row and tile_data,
// with rows counted from the south (TMS); the name/value table "metadata" names the
// archive, its zoom range, its bounds and its tile format. The program never writes it.
//
// An archive is a file from anywhere, and its views may compute anything, so everything it
// costs is bounded (TMbTilesLimits): the open and each tile have a deadline, metadata rows
// and values, tile bytes and the image size a tile's header claims have caps. An archive
// that runs out of time or breaks a cap while it opens is refused; a tile that does is
// answered as missing. The file is opened read-only and, unless a write-ahead log lies
// beside it, immutable: nothing is created beside it, and a read-only folder is no
// obstacle. The object may move between threads but is used by one at a time; Stop alone
// may come from any thread.
#pragma once

#include "tiles/SqliteHandles.h"
#include "tiles/TileImageHeader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

// Degrees of WGS 84: longitudes west and east, latitudes south and north.
struct TTileBounds {
    double West = 0;
    double South = 0;
    double East = 0;
    double North = 0;
    bool operator==(const TTileBounds&) const = default;
};

struct TMbTilesInfo {
    QString Name; // metadata "name", else the file's base name; plain text
    int MinZoom = 0;
    int MaxZoom = 0;
    std::optional<TTileBounds> Bounds; // metadata "bounds" when it is a sound rectangle
};

// What an archive may cost. A sound archive (indexed tiles of a few hundred kilobytes)
// stays far below every one of them.
struct TMbTilesLimits {
    std::chrono::milliseconds OpenTime{5000}; // the whole open, every statement in it
    std::chrono::milliseconds TileTime{1000}; // one tile
    int MaxTileBytes = 4 * 1024 * 1024;
    int MaxTileSide = 1024;            // pixels, width and height, as the header states them
    int MaxMetadataRows = 1000;        // rows beyond it are not read
    int MaxMetadataValueBytes = 65536; // a longer value is ignored
};

class TMbTiles {
    Q_DECLARE_TR_FUNCTIONS(TMbTiles)

public:
    static constexpr int MaxZoomLevel = 30; // deeper levels have more tiles than an int counts

    // Opens and checks the archive. Raises Exception naming the file and what is wrong
    // with it: missing, unreadable, not SQLite, SQLite's own reason (e.g. malformed), no
    // answer within the open's time, no tiles table or columns, no tiles at levels 0 to 30,
    // or vector tiles (the map shows raster tiles only). AStop, once requested, ends the
    // open (and every later read) at the next step of the statement under way.
    explicit TMbTiles(const QString& fileName, const TMbTilesLimits& limits = {},
                      std::stop_token stop = {});
    ~TMbTiles();
    TMbTiles(const TMbTiles&) = delete;
    TMbTiles& operator=(const TMbTiles&) = delete;

    const QString& FileName() const noexcept { return FFileName; }
    const TMbTilesInfo& Info() const noexcept { return FInfo; }

    // The image of the tile at zoom z, column x and row y counted from the north (as the
    // map asks for them). Empty when the archive has no such tile, its bytes are no PNG,
    // JPEG or WebP image, it breaks a limit (time, bytes, pixels), or it cannot be read.
    QByteArray Tile(int z, int x, int y);

    // False once the file is gone from its place (deleted, renamed, its medium removed).
    bool StillThere() const;

    // Ends the statement under way, and makes every later read give up at once. From any
    // thread, while the archive exists.
    void Stop() noexcept;

private:
    struct TDeadline;

    void Connect(const QString& absolutePath);
    TSqliteStatement Prepare(const char* sql, int& code) const;
    QString Reason(int code) const;
    [[noreturn]] void Refuse(const QString& reason) const;
    void ReadSchema(bool& hasMetadata);
    QHash<QString, QString> ReadMetadata();
    void ReadLevels(const QHash<QString, QString>& metadata);
    bool HasTiles(sqlite3_stmt* query, int minZoom, int maxZoom) const;
    bool Acceptable(const QByteArray& bytes) const;

    QString FFileName;
    TMbTilesLimits FLimits;
    std::unique_ptr<TDeadline> FDeadline; // before the connection: its handler reads it
    TSqlite FDb;
    TSqliteStatement FTileQuery; // prepared once
    TMbTilesInfo FInfo;
};
