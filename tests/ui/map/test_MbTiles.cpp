// Local tile archives: what is refused and why, what the metadata gives, tiles found by the
// map's row numbering (north first) in the archive's (south first) and told by their
// signature, the answers the pages get, an archive that goes while it is shown, and the
// demo's own archive.
#include "MbTilesFixture.h"
#include "tiles/MbTiles.h"
#include "tools/DemoTiles.h"
#include "ui/map/MbTilesLayer.h"

#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class MbTiles : public testing::Test {
protected:
    QString Path(const QString& name) const { return FDir.filePath(name); }

    // The message of the refusal, or "" when the archive opened.
    static QString Refusal(const QString& fileName) {
        try {
            TMbTiles archive(fileName);
            return {};
        } catch (const Exception& e) {
            return e.Message();
        }
    }

    QTemporaryDir FDir;
};

const QByteArray Red = SolidImage(Qt::red, "PNG", 8);

} // namespace

TEST_F(MbTiles, RefusesWhatIsNoRasterArchiveNamingFileAndReason) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", [](const QString&) {}, "does not exist"},
        {"folder", [](const QString& f) { QDir().mkpath(f); }, "is no file"},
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
        {"other database",
         [](const QString& f) {
             TMbTilesFixture db(f, false);
             db.Exec(QStringLiteral("CREATE TABLE maps (id INTEGER)"));
         },
         "is not an MBTiles archive (it has no tiles table)"},
        {"tiles without data",
         [](const QString& f) {
             TMbTilesFixture db(f, false);
             db.Exec(QStringLiteral("CREATE TABLE tiles (zoom_level, tile_column, tile_row)"));
         },
         "lacks zoom_level, tile_column, tile_row or tile_data"},
        {"no tiles", [](const QString& f) { TMbTilesFixture db(f); }, "holds no tiles"},
        {"vector tiles",
         [](const QString& f) {
             TMbTilesFixture db(f);
             db.Meta(QStringLiteral("format"), QStringLiteral("pbf"));
             db.Tile(0, 0, 0, QByteArray("\x1f\x8b\x08\x00", 4));
         },
         "holds vector tiles (pbf)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Path(QString::fromUtf8(c.name) + QStringLiteral(".mbtiles"));
        c.make(file);
        const QString message = Refusal(file);
        EXPECT_TRUE(message.startsWith(file + u' ')) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
    }
}

TEST_F(MbTiles, UnreadableFileIsRefused) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QString file = Path(QStringLiteral("locked.mbtiles"));
    {
        TMbTilesFixture db(file);
        db.Tile(0, 0, 0, Red);
    }
    QFile(file).setPermissions(QFileDevice::WriteOwner);
    EXPECT_TRUE(Refusal(file).contains(QStringLiteral("cannot be read: no permission")));
}

TEST_F(MbTiles, InfoComesFromTheMetadataElseFromTheTiles) {
    struct Case {
        const char* name;
        QList<std::pair<const char*, const char*>> metadata;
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
         "Мапа району",
         4,
         12,
         area},
        {"none", {}, "none", 2, 7, std::nullopt},
        {"zooms reversed", {{"minzoom", "9"}, {"maxzoom", "3"}}, "zooms reversed", 2, 7, {}},
        {"zoom beyond the deepest", {{"minzoom", "0"}, {"maxzoom", "31"}}, "", 2, 7, {}},
        {"bounds of three", {{"bounds", "1,2,3"}}, "", 2, 7, {}},
        {"bounds west of east", {{"bounds", "40,45,30,55"}}, "", 2, 7, {}},
        {"bounds off the globe", {{"bounds", "-200,45,30,55"}}, "", 2, 7, {}},
        {"bounds not numbers", {{"bounds", "a,b,c,d"}}, "", 2, 7, {}},
        {"bounds of nan", {{"bounds", "nan,45,30,55"}}, "", 2, 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Path(QString::fromUtf8(c.name) + QStringLiteral(".mbtiles"));
        {
            TMbTilesFixture db(file);
            for (const auto& [name, value] : c.metadata)
                db.Meta(QString::fromUtf8(name), QString::fromUtf8(value));
            db.Tile(2, 1, 1, Red);
            db.Tile(7, 70, 80, Red);
        }
        const TMbTiles archive(file);
        const QString expectedName =
            *c.expectedName ? QString::fromUtf8(c.expectedName) : QString::fromUtf8(c.name);
        EXPECT_EQ(archive.Info().Name, expectedName);
        EXPECT_EQ(archive.Info().MinZoom, c.minZoom);
        EXPECT_EQ(archive.Info().MaxZoom, c.maxZoom);
        EXPECT_EQ(archive.Info().Bounds, c.bounds);
    }
}

TEST_F(MbTiles, TilesAreFoundNorthFirstAndToldByTheirSignature) {
    const QString file = Path(QStringLiteral("t.mbtiles"));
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

    const TMbTiles archive(file);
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

TEST_F(MbTiles, TilesMayBeAViewOverDeduplicatedImages) {
    // The layout of tools that store each distinct image once.
    const QString file = Path(QStringLiteral("dedup.mbtiles"));
    {
        TMbTilesFixture db(file, false);
        db.Exec(QStringLiteral("CREATE TABLE map (zoom_level, tile_column, tile_row, tile_id)"));
        db.Exec(QStringLiteral("CREATE TABLE images (tile_id, tile_data)"));
        db.Exec(QStringLiteral("CREATE VIEW TILES AS SELECT zoom_level, tile_column, tile_row, "
                               "tile_data FROM map JOIN images USING (tile_id)"));
        db.Exec(QStringLiteral("INSERT INTO images VALUES ('a', ?)"), {Red});
        db.Exec(QStringLiteral("INSERT INTO map VALUES (3, 4, 2, 'a'), (3, 5, 2, 'a')"));
    }
    const TMbTiles archive(file);
    EXPECT_EQ(archive.Info().MinZoom, 3);
    EXPECT_EQ(archive.Tile(3, 4, 5), Red);
    EXPECT_EQ(archive.Tile(3, 5, 5), Red);
}

TEST_F(MbTiles, LayerAnswersThePagesByItsNumberAndEmptyForWhatItLacks) {
    const QString file = Path(QStringLiteral("layer.mbtiles"));
    {
        TMbTilesFixture db(file);
        db.Meta(QStringLiteral("name"), QStringLiteral("<b>Мапа</b>"));
        db.Tile(1, 0, 1, Red);
        db.Tile(1, 1, 1, WebpImage());
    }
    TMbTilesLayer layer(std::make_unique<TMbTiles>(file));
    const TMapTileLayer shown = layer.MapLayer();
    EXPECT_EQ(shown.Name, QStringLiteral("<b>Мапа</b>"));
    EXPECT_EQ(shown.MinZoom, 1);
    EXPECT_EQ(shown.MaxZoom, 1);
    ASSERT_TRUE(shown.UrlTemplate.startsWith(QStringLiteral("lodvar://map/tiles/")));
    ASSERT_TRUE(shown.UrlTemplate.endsWith(QStringLiteral("/{z}/{x}/{y}")));
    const QString base = shown.UrlTemplate.mid(12).chopped(12); // "/tiles/<n>"

    const auto red = TMbTilesLayer::Serve(base + QStringLiteral("/1/0/0"));
    ASSERT_TRUE(red);
    EXPECT_EQ(red->MimeType, QByteArray("image/png"));
    EXPECT_EQ(red->Bytes, Red);
    EXPECT_EQ(TMbTilesLayer::Serve(base + QStringLiteral("/1/1/0"))->MimeType,
              QByteArray("image/webp"));

    // What it lacks, and the tiles of a layer that is gone: a transparent image.
    const auto missing = TMbTilesLayer::Serve(base + QStringLiteral("/1/0/1"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->MimeType, QByteArray("image/png"));
    QImage empty;
    ASSERT_TRUE(empty.loadFromData(missing->Bytes, "PNG"));
    EXPECT_EQ(qAlpha(empty.pixel(0, 0)), 0);
    EXPECT_EQ(TMbTilesLayer::Serve(QStringLiteral("/tiles/999999/1/0/0"))->Bytes, missing->Bytes);

    for (const char* path : {"/index.html", "/tiles/1/0/0", "/tiles/1/1/0/0/0", "/tiles/a/1/0/0",
                             "/tiles/1/1/-1/0", "/tiles//1/0/0", "/tilesx/1/1/0/0"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(TMbTilesLayer::Serve(QString::fromLatin1(path)));
    }
}

TEST_F(MbTiles, ArchiveThatGoesIsReportedOnceThenAnsweredEmpty) {
    const QString file = Path(QStringLiteral("stick.mbtiles"));
    {
        TMbTilesFixture db(file);
        db.Tile(1, 0, 1, Red);
    }
    TMbTilesLayer layer(std::make_unique<TMbTiles>(file));
    const QString base = layer.MapLayer().UrlTemplate.mid(12).chopped(12);
    QSignalSpy lost(&layer, &TMbTilesLayer::Lost);
    EXPECT_EQ(TMbTilesLayer::Serve(base + QStringLiteral("/1/0/0"))->Bytes, Red);
    EXPECT_TRUE(layer.Archive().StillThere());

    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".moved")));
    EXPECT_FALSE(layer.Archive().StillThere());
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(TMbTilesLayer::Serve(base + QStringLiteral("/1/0/0"))->Bytes, Red);
    ASSERT_EQ(lost.count(), 1);
    EXPECT_EQ(lost.at(0).at(0).toString(), file);
    EXPECT_TRUE(layer.IsLost());
}

TEST_F(MbTiles, DemoArchiveCoversItsBoundsAtEveryLevel) {
    const QString file = Path(QStringLiteral("demo.mbtiles"));
    TDemoTiles demo = DemoOperatingAreaTiles();
    demo.MinZoom = 3;
    demo.MaxZoom = 5;
    const int count = WriteDemoTiles(file, demo);
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part-%1").arg(getpid())));
    const TMbTiles archive(file);
    EXPECT_EQ(archive.Info().Name, demo.Name);
    EXPECT_EQ(archive.Info().MinZoom, 3);
    EXPECT_EQ(archive.Info().MaxZoom, 5);
    ASSERT_TRUE(archive.Info().Bounds);
    EXPECT_DOUBLE_EQ(archive.Info().Bounds->East, demo.Bounds.East);
    EXPECT_EQ(count, 2 + 2 + 6);
    // Kyiv (50.45 N, 30.52 E) lies in the map's tile 5/18/10; the Atlantic's 5/12/10 is
    // outside the operating area.
    QImage kyiv;
    ASSERT_TRUE(kyiv.loadFromData(archive.Tile(5, 18, 10), "PNG"));
    EXPECT_EQ(kyiv.size(), QSize(256, 256));
    EXPECT_GT(qAlpha(kyiv.pixel(128, 128)), 0) << "a tinted tile, not an empty one";
    EXPECT_TRUE(archive.Tile(5, 12, 10).isEmpty());

    // A refused range writes nothing.
    demo.MinZoom = 6;
    EXPECT_THROW(WriteDemoTiles(Path(QStringLiteral("none.mbtiles")), demo), Exception);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("none.mbtiles"))));
}
