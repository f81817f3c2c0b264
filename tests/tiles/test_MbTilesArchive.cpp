// The tile archive reader on its own: what is refused and why, what the metadata gives,
// tiles found by the map's row numbering (north first) in the archive's (south first) and
// told by their signature and header; archives made to hurt (endless views, huge blobs,
// images that claim to be huge, slow lookups, impossible zoom levels, files cut short);
// write-ahead logs and read-only folders; and the opener that keeps all of it off the
// caller's thread.
#include "../ui/map/MbTilesFixture.h"
#include "tiles/MbTiles.h"
#include "tiles/MbTilesOpener.h"

#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Limits short enough that an archive made to hang costs the suite a fraction of a second.
TMbTilesLimits Quick() {
    TMbTilesLimits limits;
    limits.OpenTime = 300ms;
    limits.TileTime = 200ms;
    return limits;
}

bool WaitFor(const std::function<bool()>& done, int milliseconds = 30000) {
    const QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class MbTilesArchive : public testing::Test {
protected:
    QString Path(const QString& name) const { return FDir.filePath(name); }
    QString Path(const char* name) const { return Path(S(name)); }

    // The message of the refusal, or "" when the archive opened.
    static QString Refusal(const QString& fileName, const TMbTilesLimits& limits = {}) {
        try {
            TMbTiles archive(fileName, limits);
            return {};
        } catch (const Exception& e) {
            return e.Message();
        }
    }

    QTemporaryDir FDir;
};

const QByteArray Red = SolidImage(Qt::red, "PNG", 8);

// A PNG whose header claims the given size; the pixels never match it.
QByteArray PngClaiming(quint32 width, quint32 height) {
    QByteArray bytes = Red;
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = char(width >> (24 - 8 * i));
        bytes[20 + i] = char(height >> (24 - 8 * i));
    }
    return bytes;
}

const char* const Endless = "WITH RECURSIVE r(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM r)";

// A tiles view whose rows never come: every statement on it runs for ever.
QString EndlessTilesView() {
    return S("CREATE VIEW tiles AS %1 SELECT 0 AS zoom_level, 0 AS tile_column, 0 AS tile_row, "
             "x'00' AS tile_data FROM r WHERE n < 0")
        .arg(S(Endless));
}

void WriteEndlessArchive(const QString& file) {
    TMbTilesFixture db(file, false);
    db.Exec(EndlessTilesView());
}

// A red tile at 1/0/0 (the archive's row 1), written in write-ahead-log mode and closed.
void WriteLoggedArchive(const QString& file) {
    TMbTilesFixture db(file);
    db.Exec(S("PRAGMA journal_mode = WAL"));
    db.Tile(1, 0, 1, Red);
}

} // namespace

TEST_F(MbTilesArchive, RefusesWhatIsNoRasterArchiveNamingFileAndReason) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", [](const QString&) {}, "does not exist"},
        {"folder", [](const QString& f) { QDir().mkpath(f); }, "is no file"},
        // Opening a pipe would wait for a writer for ever.
        {"named pipe", [](const QString& f) { ::mkfifo(QFile::encodeName(f), 0600); },
         "is no file"},
        {"text file",
         [](const QString& f) {
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray("name,value\nnot,sqlite\n").repeated(100));
         },
         "is not an MBTiles archive (not an SQLite database)"},
        {"empty file",
         [](const QString& f) {
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         "is not an MBTiles archive (it has no tiles table)"},
        {"cut short",
         [](const QString& f) {
             {
                 TMbTilesFixture db(f);
                 for (int x = 0; x < 50; ++x)
                     db.Tile(5, x, 0, SolidImage(Qt::red, "PNG", 64));
             }
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.resize(2000)); // less than the first page
         },
         "cannot be read: database disk image is malformed"},
        {"other database",
         [](const QString& f) {
             TMbTilesFixture db(f, false);
             db.Exec(S("CREATE TABLE maps (id INTEGER)"));
         },
         "is not an MBTiles archive (it has no tiles table)"},
        {"tiles without data",
         [](const QString& f) {
             TMbTilesFixture db(f, false);
             db.Exec(S("CREATE TABLE tiles (zoom_level, tile_column, tile_row)"));
         },
         "lacks zoom_level, tile_column, tile_row or tile_data"},
        {"no tiles", [](const QString& f) { TMbTilesFixture db(f); }, "holds no tiles"},
        {"tiles only at impossible levels",
         [](const QString& f) {
             TMbTilesFixture db(f);
             db.Tile(31, 0, 0, Red);
             db.Tile(-1, 0, 0, Red);
         },
         "holds no tiles"},
        {"vector tiles",
         [](const QString& f) {
             TMbTilesFixture db(f);
             db.Meta(S("format"), S("pbf"));
             db.Tile(0, 0, 0, QByteArray("\x1f\x8b\x08\x00", 4));
         },
         "holds vector tiles (pbf)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Path(S(c.name) + S(".mbtiles"));
        c.make(file);
        const QString message = Refusal(file);
        EXPECT_TRUE(message.startsWith(file + u' ')) << message.toStdString();
        EXPECT_TRUE(message.contains(S(c.reason))) << message.toStdString();
    }
}

TEST_F(MbTilesArchive, UnreadableFileIsRefused) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QString file = Path("locked.mbtiles");
    {
        TMbTilesFixture db(file);
        db.Tile(0, 0, 0, Red);
    }
    QFile(file).setPermissions(QFileDevice::WriteOwner);
    EXPECT_TRUE(Refusal(file).contains(S("cannot be read: no permission")));
}

// Tiles at levels 2 and 7 (and, where a case adds them, at levels no map has); the
// metadata's range counts only while it holds tiles.
TEST_F(MbTilesArchive, InfoComesFromTheMetadataElseFromTheTiles) {
    struct Case {
        const char* name;
        QList<std::pair<const char*, const char*>> metadata;
        QList<qint64> moreLevels;
        const char* expectedName;
        int minZoom, maxZoom;
        std::optional<TTileBounds> bounds;
    };
    const TTileBounds area{23.95, 45.34, 47.0, 55.15};
    const Case cases[] = {
        {"whole",
         {{"name", "  Мапа   району "},
          {"minzoom", "4"},
          {"maxzoom", "12"},
          {"bounds", "23.95, 45.34,47.0,55.15"},
          {"format", "png"}},
         {},
         "Мапа району",
         4,
         12,
         area},
        {"none", {}, {}, "none", 2, 7, std::nullopt},
        {"zooms reversed", {{"minzoom", "9"}, {"maxzoom", "3"}}, {}, "zooms reversed", 2, 7, {}},
        {"zoom beyond the deepest", {{"minzoom", "0"}, {"maxzoom", "31"}}, {}, "", 2, 7, {}},
        {"range that holds no tiles", {{"minzoom", "30"}, {"maxzoom", "30"}}, {}, "", 2, 7, {}},
        {"range between the levels", {{"minzoom", "3"}, {"maxzoom", "6"}}, {}, "", 2, 7, {}},
        {"levels no map has", {}, {qint64(1) << 31, (qint64(1) << 32) + 4, 31, -1}, "", 2, 7, {}},
        {"bounds of three", {{"bounds", "1,2,3"}}, {}, "", 2, 7, {}},
        {"bounds west of east", {{"bounds", "40,45,30,55"}}, {}, "", 2, 7, {}},
        {"bounds off the globe", {{"bounds", "-200,45,30,55"}}, {}, "", 2, 7, {}},
        {"bounds not numbers", {{"bounds", "a,b,c,d"}}, {}, "", 2, 7, {}},
        {"bounds of nan", {{"bounds", "nan,45,30,55"}}, {}, "", 2, 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Path(S(c.name) + S(".mbtiles"));
        {
            TMbTilesFixture db(file);
            for (const auto& [name, value] : c.metadata)
                db.Meta(S(name), S(value));
            db.Tile(2, 1, 1, Red);
            db.Tile(7, 70, 80, Red);
            for (qint64 level : c.moreLevels)
                db.Exec(S("INSERT INTO tiles VALUES (?, 0, 0, ?)"), {level, Red});
        }
        const TMbTiles archive(file);
        EXPECT_EQ(archive.Info().Name, *c.expectedName ? S(c.expectedName) : S(c.name));
        EXPECT_EQ(archive.Info().MinZoom, c.minZoom);
        EXPECT_EQ(archive.Info().MaxZoom, c.maxZoom);
        EXPECT_EQ(archive.Info().Bounds, c.bounds);
    }
}

TEST_F(MbTilesArchive, TilesAreFoundNorthFirstAndToldByTheirSignature) {
    const QString file = Path("t.mbtiles");
    const QByteArray png = SolidImage(Qt::green, "PNG");
    const QByteArray jpeg = SolidImage(Qt::blue, "JPEG");
    const QByteArray webp = WebpImage();
    {
        TMbTilesFixture db(file);
        db.Tile(1, 0, 1, png);  // north-west quarter: the archive's row 1 is the north one
        db.Tile(1, 1, 1, jpeg); // north-east
        db.Tile(2, 3, 3, webp); // the north-east corner at zoom 2
        db.Tile(1, 0, 0, QByteArray("<html>not an image</html>"));
        db.Tile(1, 1, 0, QByteArray());
    }
    ASSERT_TRUE(TileFormatOf(png) == TTileFormat::Png);
    ASSERT_TRUE(TileFormatOf(jpeg) == TTileFormat::Jpeg);
    ASSERT_TRUE(TileFormatOf(webp) == TTileFormat::Webp);

    TMbTiles archive(file);
    EXPECT_EQ(archive.Tile(1, 0, 0), png);
    EXPECT_EQ(archive.Tile(1, 1, 0), jpeg);
    EXPECT_EQ(archive.Tile(2, 3, 0), webp);
    struct Empty {
        const char* why;
        int z, x, y;
    };
    for (const Empty& e :
         {Empty{"no image", 1, 0, 1}, Empty{"empty blob", 1, 1, 1}, Empty{"missing", 2, 0, 0},
          Empty{"negative zoom", -1, 0, 0}, Empty{"beyond the deepest zoom", 31, 0, 0},
          Empty{"column past the edge", 1, 2, 0}, Empty{"negative row", 1, 0, -1},
          Empty{"row of the deepest zoom", 30, 0, (1 << 30) - 1}}) {
        SCOPED_TRACE(e.why);
        EXPECT_TRUE(archive.Tile(e.z, e.x, e.y).isEmpty());
    }
}

// The file is opened through an SQLite URI: no character of its name may read as part of
// the URI's syntax.
TEST_F(MbTilesArchive, FileNamesAreTakenAsTheyAre) {
    for (const char* name : {"архів карти.mbtiles", "a#b?mode=rw&c=%20d.mbtiles", "50%.mbtiles"}) {
        SCOPED_TRACE(name);
        const QString file = Path(name);
        {
            TMbTilesFixture db(file);
            db.Tile(1, 0, 1, Red);
        }
        TMbTiles archive(file);
        EXPECT_EQ(archive.Tile(1, 0, 0), Red);
    }
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files).size(), 3) << "nothing made beside them";
}

TEST_F(MbTilesArchive, TilesMayBeAViewOverDeduplicatedImages) {
    // The layout of tools that store each distinct image once.
    const QString file = Path("dedup.mbtiles");
    {
        TMbTilesFixture db(file, false);
        db.Exec(S("CREATE TABLE map (zoom_level, tile_column, tile_row, tile_id)"));
        db.Exec(S("CREATE TABLE images (tile_id, tile_data)"));
        db.Exec(S("CREATE VIEW TILES AS SELECT zoom_level, tile_column, tile_row, "
                  "tile_data FROM map JOIN images USING (tile_id)"));
        db.Exec(S("INSERT INTO images VALUES ('a', ?)"), {Red});
        db.Exec(S("INSERT INTO map VALUES (3, 4, 2, 'a'), (3, 5, 2, 'a')"));
    }
    TMbTiles archive(file);
    EXPECT_EQ(archive.Info().MinZoom, 3);
    EXPECT_EQ(archive.Tile(3, 4, 5), Red);
    EXPECT_EQ(archive.Tile(3, 5, 5), Red);
}

TEST(TileImageHeader, TellsTheSizeTheHeaderStates) {
    // Lossy WebP: the frame tag, the start code 9d 01 2a, 14-bit width and height.
    QByteArray vp8 = QByteArray("RIFF\0\0\0\0WEBPVP8 \0\0\0\0", 20) + QByteArray::fromHex("000000"
                                                                                          "9d012a"
                                                                                          "2c01"
                                                                                          "c800");
    // Extended WebP: flags, three reserved bytes, width - 1 and height - 1 in 24 bits.
    QByteArray vp8x =
        QByteArray("RIFF\0\0\0\0WEBPVP8X\0\0\0\0", 20) + QByteArray::fromHex("10000000"
                                                                             "872300"
                                                                             "0f2700");
    // A JPEG frame header behind an application segment: 300 wide, 200 high.
    const QByteArray jpeg =
        SolidImage(Qt::blue, "JPEG").left(2) + QByteArray::fromHex("ffe0000a4a46494600010100"
                                                                   "ffc0001108"
                                                                   "00c8"
                                                                   "012c"
                                                                   "03");
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<QSize> size;
    } cases[] = {
        {"PNG", SolidImage(Qt::red, "PNG", 8), QSize(8, 8)},
        {"PNG claiming a huge image", PngClaiming(100000, 3), QSize(100000, 3)},
        {"PNG cut in its header", Red.left(20), std::nullopt},
        {"PNG of no width", PngClaiming(0, 8), std::nullopt},
        {"JPEG written by Qt", SolidImage(Qt::blue, "JPEG"), QSize(256, 256)},
        {"JPEG with a segment before the frame", jpeg, QSize(300, 200)},
        {"JPEG cut before its frame", jpeg.left(16), std::nullopt},
        {"JPEG whose data starts before a frame", QByteArray::fromHex("ffd8ffda0002"),
         std::nullopt},
        {"WebP lossless", WebpImage(), QSize(1, 1)},
        {"WebP lossy", vp8, QSize(300, 200)},
        {"WebP lossy without its start code", QByteArray(vp8).replace(23, 3, "abc"), std::nullopt},
        {"WebP extended", vp8x, QSize(9096, 10000)},
        {"WebP cut short", vp8x.left(29), std::nullopt},
        {"no image", QByteArray("<html>"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TileImageSize(c.bytes), c.size);
    }
}

// Each archive is made to hurt, and each costs the reader no more than its limits: the
// open is refused within its time, or the harmful tiles are answered as missing while the
// others are there.
TEST_F(MbTilesArchive, HostileArchivesAreRefusedOrAnsweredEmptyWithinTheirLimits) {
    struct TileCheck {
        int z, x, y;
        bool red; // false: missing
    };
    struct Case {
        const char* name;
        QStringList statements;
        const char* refusal; // part of the message; nullptr: it opens
        QList<TileCheck> tiles;
    };
    const QString meta = S("CREATE TABLE metadata (name TEXT, value TEXT)");
    const QString table = S("CREATE TABLE t (zoom_level INTEGER, tile_column INTEGER, "
                            "tile_row INTEGER, tile_data BLOB)");
    const QString redAt300 = S("INSERT INTO t VALUES (3, 0, 7, x'%1')").arg(S(Red.toHex()));
    const auto tilesView = [&](const QString& data) {
        return S("CREATE VIEW tiles AS SELECT zoom_level, tile_column, tile_row, %1 AS tile_data "
                 "FROM t")
            .arg(data);
    };
    const QString endlessMetadata = S("CREATE VIEW metadata AS %1 SELECT 'k' || n AS name, "
                                      "'v' AS value FROM r")
                                        .arg(S(Endless));
    const Case cases[] = {
        {"tiles view that never ends",
         {meta, EndlessTilesView()},
         "cannot be read: no answer within 0.3 s",
         {}},
        {"metadata view that never ends: its first rows are read",
         {endlessMetadata, table, redAt300, tilesView(S("tile_data"))},
         nullptr,
         {{3, 0, 0, true}}},
        {"metadata view that must end before its first row",
         {S("CREATE VIEW metadata AS %1 SELECT 'k' || n AS name, 'v' AS value FROM r ORDER BY "
            "n DESC")
              .arg(S(Endless)),
          table, redAt300, tilesView(S("tile_data"))},
         "cannot be read: no answer within 0.3 s",
         {}},
        {"tiles of 300 MB made on the fly",
         {meta, table, redAt300,
          tilesView(S("CASE WHEN tile_column = 1 THEN CAST(x'%1' || zeroblob(300000000) AS BLOB) "
                      "ELSE tile_data END")
                        .arg(S(Red.toHex()))),
          S("INSERT INTO t VALUES (3, 1, 7, NULL)")},
         nullptr,
         {{3, 0, 0, true}, {3, 1, 0, false}}},
        {"a stored tile above the size limit",
         {meta, table, redAt300,
          S("INSERT INTO t VALUES (3, 1, 7, CAST(x'%1' || zeroblob(5000000) AS BLOB))")
              .arg(S(Red.toHex())),
          tilesView(S("tile_data"))},
         nullptr,
         {{3, 0, 0, true}, {3, 1, 0, false}}},
        {"images whose headers claim more pixels than a tile has",
         {meta, table, redAt300,
          S("INSERT INTO t VALUES (3, 1, 7, x'%1'), (3, 2, 7, x'%2'), (3, 3, 7, x'%3')")
              .arg(S(PngClaiming(100000, 100000).toHex()), S(PngClaiming(1025, 256).toHex()),
                   S(PngClaiming(1024, 1024).toHex())),
          tilesView(S("tile_data"))},
         nullptr,
         {{3, 0, 0, true}, {3, 1, 0, false}, {3, 2, 0, false}}},
        {"a lookup that never ends",
         {meta, table, redAt300, S("INSERT INTO t VALUES (3, 1, 7, NULL)"),
          tilesView(S("CASE WHEN tile_column = 1 THEN (%1 SELECT n FROM r WHERE n < 0) ELSE "
                      "tile_data END")
                        .arg(S(Endless)))},
         nullptr,
         {{3, 1, 0, false}, {3, 0, 0, true}}},
        {"metadata of more rows than are read",
         {meta, table, redAt300, tilesView(S("tile_data")),
          S("%1 INSERT INTO metadata SELECT 'k' || n, 'v' FROM r LIMIT 1000").arg(S(Endless)),
          S("INSERT INTO metadata VALUES ('minzoom', '0'), ('maxzoom', '0'), ('name', 'far')")},
         nullptr,
         {{3, 0, 0, true}}},
        {"a metadata value too long to be a name",
         {meta, table, redAt300, tilesView(S("tile_data")),
          S("INSERT INTO metadata VALUES ('name', printf('%.70000c', 'x'))")},
         nullptr,
         {{3, 0, 0, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Path(S(c.name).left(40) + S(".mbtiles"));
        {
            TMbTilesFixture db(file, false);
            for (const QString& statement : c.statements)
                db.Exec(statement);
        }
        if (c.refusal) {
            const QString message = Refusal(file, Quick());
            EXPECT_EQ(message, file + u' ' + S(c.refusal));
            continue;
        }
        TMbTiles archive(file, Quick());
        // Rows and values beyond the caps are not read: no name, no range from them.
        EXPECT_EQ(archive.Info().Name, QFileInfo(file).completeBaseName());
        EXPECT_EQ(archive.Info().MinZoom, 3);
        EXPECT_EQ(archive.Info().MaxZoom, 3);
        for (const TileCheck& t : c.tiles) {
            SCOPED_TRACE(t.x);
            EXPECT_EQ(archive.Tile(t.z, t.x, t.y), t.red ? Red : QByteArray());
        }
    }
}

// An archive written in write-ahead-log mode and closed (the log folded back in) is read
// without leaving a log or shared-memory file beside it; one whose writer is still at work
// is read through its log.
TEST_F(MbTilesArchive, WriteAheadLogArchivesLeaveNothingBehind) {
    const QString file = Path("wal.mbtiles");
    WriteLoggedArchive(file);
    ASSERT_FALSE(QFile::exists(file + S("-wal")));
    {
        TMbTiles archive(file);
        EXPECT_EQ(archive.Tile(1, 0, 0), Red);
    }
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{S("wal.mbtiles")});

    const QString live = Path("live.mbtiles");
    TMbTilesFixture writer(live);
    writer.Exec(S("PRAGMA journal_mode = WAL"));
    writer.Tile(4, 3, 2, Red);
    ASSERT_TRUE(QFile::exists(live + S("-wal")));
    TMbTiles archive(live);
    EXPECT_EQ(archive.Info().MinZoom, 4);
    EXPECT_EQ(archive.Tile(4, 3, 13), Red);
}

// A folder the program cannot write to (a read-only file system: root writes every folder
// of a writable one) holds an archive like any other.
TEST_F(MbTilesArchive, ReadOnlyFolderIsNoObstacle) {
    const QString mount = Path("ro");
    ASSERT_TRUE(QDir().mkpath(mount));
    if (QProcess::execute(S("mount"),
                          {S("-t"), S("tmpfs"), S("-o"), S("size=1m"), S("tmpfs"), mount}) != 0)
        GTEST_SKIP() << "no file system can be mounted here";
    const QString file = mount + S("/wal.mbtiles");
    WriteLoggedArchive(file);
    const bool readOnly = QProcess::execute(S("mount"), {S("-o"), S("remount,ro"), mount}) == 0;
    if (readOnly) {
        TMbTiles archive(file);
        EXPECT_EQ(archive.Tile(1, 0, 0), Red);
    }
    QProcess::execute(S("umount"), {mount});
    if (!readOnly)
        GTEST_SKIP() << "the file system could not be made read-only";
}

// While an archive that never answers is opened, the caller's thread goes on with its
// events; the refusal then arrives there.
TEST_F(MbTilesArchive, OpenerKeepsTheCallersThreadFree) {
    const QString file = Path("endless.mbtiles");
    WriteEndlessArchive(file);
    TMbTilesLimits limits;
    limits.OpenTime = 1s;
    TMbTilesOpener opener(limits);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    std::optional<QString> error;
    opener.Open(file, [&](std::unique_ptr<TMbTiles> archive, const QString& message) {
        EXPECT_FALSE(archive);
        error = message;
    });
    EXPECT_TRUE(opener.IsOpening());
    ASSERT_TRUE(WaitFor([&] { return error.has_value(); }));
    EXPECT_EQ(*error, file + S(" cannot be read: no answer within 1 s"));
    EXPECT_FALSE(opener.IsOpening());
    // A second's worth of ticks came in while it was opened: a handful is proof enough.
    EXPECT_GE(ticks, 10);
}

TEST_F(MbTilesArchive, OpenerReportsOnlyTheLatestAndStopsTheRestWhenItEnds) {
    const QString endless = Path("endless.mbtiles");
    WriteEndlessArchive(endless);
    const QString good = Path("good.mbtiles");
    {
        TMbTilesFixture db(good);
        db.Tile(2, 1, 1, Red);
    }
    TMbTilesLimits never; // an hour: only a stop ends these opens
    never.OpenTime = std::chrono::hours(1);
    QStringList reports;
    {
        TMbTilesOpener opener(never);
        opener.Open(endless, [&](std::unique_ptr<TMbTiles>, const QString& e) { reports << e; });
        opener.Open(good, [&](std::unique_ptr<TMbTiles> archive, const QString&) {
            ASSERT_TRUE(archive);
            reports << archive->FileName();
        });
        ASSERT_TRUE(WaitFor([&] { return !reports.isEmpty(); }));
        EXPECT_EQ(reports, QStringList{good}) << "the superseded open never reports";

        opener.Open(endless, [&](std::unique_ptr<TMbTiles>, const QString& e) { reports << e; });
    } // its end stops the endless open; the suite's time bound catches a wait for ever
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, QStringList{good});
}
