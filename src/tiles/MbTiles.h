// A local MBTiles archive: raster map tiles in an SQLite file, as common tile tools write
// them. The table (or view) "tiles" holds zoom_level, tile_column, tile_row and tile_data,
// with rows counted from the south (TMS); the name/value table "metadata" names the
// archive, its zoom range, its bounds and its tile format. The archive is opened read-only
// through the SQLite driver of Qt SQL, on the thread that opens it; the program never
// writes it.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class QSqlQuery;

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

enum class TTileFormat { Png, Jpeg, Webp };

// The image format of tile bytes by their signature; none for anything else.
std::optional<TTileFormat> TileFormatOf(const QByteArray& bytes);
const char* MimeTypeOf(TTileFormat format);

class TMbTiles {
public:
    static constexpr int MaxZoomLevel = 30; // deeper levels have more tiles than an int counts

    // Opens and checks the archive. Raises Exception naming the file and what is wrong
    // with it: missing, unreadable, not SQLite, no tiles table or columns, no tiles, or
    // vector tiles (the map shows raster tiles only).
    explicit TMbTiles(const QString& fileName);
    ~TMbTiles();
    TMbTiles(const TMbTiles&) = delete;
    TMbTiles& operator=(const TMbTiles&) = delete;

    const QString& FileName() const noexcept { return FFileName; }
    const TMbTilesInfo& Info() const noexcept { return FInfo; }

    // The image of the tile at zoom z, column x and row y counted from the north (as the
    // map asks for them). Empty when the archive has no such tile, its bytes are no PNG,
    // JPEG or WebP image, or it cannot be read.
    QByteArray Tile(int z, int x, int y) const;

    // False once the file is gone from its place (deleted, renamed, its medium removed).
    bool StillThere() const;

private:
    QString FFileName;
    struct TConnection;
    std::unique_ptr<TConnection> FConnection; // removes the connection after the query
    TMbTilesInfo FInfo;
    std::unique_ptr<QSqlQuery> FTileQuery; // prepared once
};
