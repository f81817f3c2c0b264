// Local tile archives as the map pages get them: the answers of a layer by its number,
// empty for what it lacks, paths taken only in their plain form, requests whose page no
// longer wants them, an archive that goes while it is shown, a slow archive that leaves the
// pages' thread free, and the demo's own archive. (The reader itself: test_mbtiles_archive.)
#include "MbTilesFixture.h"
#include "tiles/MbTiles.h"
#include "tools/DemoTiles.h"
#include "ui/map/MbTilesLayer.h"

#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using TReply = TMbTilesLayer::TReply;

QString S(const char* text) {
    return QString::fromUtf8(text);
}

class MbTiles : public testing::Test {
protected:
    QString Path(const QString& name) const { return FDir.filePath(name); }
    QString Path(const char* name) const { return Path(S(name)); }

    // Asks as a page does and waits for the answer; none for a path the layers refuse.
    static std::optional<TReply> Ask(const QString& path) {
        QObject job;
        std::optional<TReply> reply;
        if (!TMbTilesLayer::Serve(path, &job, [&reply](const TReply& r) { reply = r; }))
            return std::nullopt;
        EXPECT_TRUE(QTest::qWaitFor([&reply] { return reply.has_value(); }, 10000));
        return reply;
    }

    // "/tiles/<n>" of a layer, to which "/z/x/y" is added.
    static QString Base(const TMbTilesLayer& layer) {
        return layer.MapLayer().UrlTemplate.mid(12).chopped(12);
    }

    QTemporaryDir FDir;
};

const QByteArray Red = SolidImage(Qt::red, "PNG", 8);

} // namespace

TEST_F(MbTiles, LayerAnswersThePagesByItsNumberAndEmptyForWhatItLacks) {
    const QString file = Path("layer.mbtiles");
    {
        TMbTilesFixture db(file);
        db.Meta(S("name"), S("<b>Мапа</b>"));
        db.Tile(1, 0, 1, Red);
        db.Tile(1, 1, 1, WebpImage());
    }
    TMbTilesLayer layer(std::make_unique<TMbTiles>(file));
    const TMapTileLayer shown = layer.MapLayer();
    EXPECT_EQ(shown.Name, S("<b>Мапа</b>"));
    EXPECT_EQ(shown.MinZoom, 1);
    EXPECT_EQ(shown.MaxZoom, 1);
    ASSERT_TRUE(shown.UrlTemplate.startsWith(S("lodvar://map/tiles/")));
    ASSERT_TRUE(shown.UrlTemplate.endsWith(S("/{z}/{x}/{y}")));
    const QString base = Base(layer);

    const auto red = Ask(base + S("/1/0/0"));
    ASSERT_TRUE(red);
    EXPECT_EQ(red->MimeType, QByteArray("image/png"));
    EXPECT_EQ(red->Bytes, Red);
    EXPECT_EQ(Ask(base + S("/1/1/0"))->MimeType, QByteArray("image/webp"));

    // What it lacks, and the tiles of a layer that is gone: a transparent image.
    const auto missing = Ask(base + S("/1/0/1"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->MimeType, QByteArray("image/png"));
    QImage empty;
    ASSERT_TRUE(empty.loadFromData(missing->Bytes, "PNG"));
    EXPECT_EQ(qAlpha(empty.pixel(0, 0)), 0);
    EXPECT_EQ(Ask(S("/tiles/999999/1/0/0"))->Bytes, missing->Bytes);
}

// Every number of a tile path is plain decimal digits within an int: a path the page's URL
// decoding turned into "1", a NUL and more is no path of layer 1.
TEST_F(MbTiles, PathsAreTakenOnlyInTheirPlainForm) {
    const QString file = Path("plain.mbtiles");
    {
        TMbTilesFixture db(file);
        db.Tile(1, 0, 1, Red);
    }
    TMbTilesLayer layer(std::make_unique<TMbTiles>(file));
    const QString n = Base(layer).mid(7);
    ASSERT_EQ(Ask(S("/tiles/") + n + S("/1/0/0"))->Bytes, Red);
    const QString nul(QChar(0));
    const QString refused[] = {
        S("/index.html"),
        S("/tiles/1/0/0"),
        S("/tiles/1/1/0/0/0"),
        S("/tiles/a/1/0/0"),
        S("/tiles/1/1/-1/0"),
        S("/tiles//1/0/0"),
        S("/tilesx/1/1/0/0"),
        S("/tiles/") + n + nul + S("junk/1/0/0"),
        S("/tiles/") + n + S("/1/0/0") + nul,
        S("/tiles/+") + n + S("/1/0/0"),
        S("/tiles/ ") + n + S("/1/0/0"),
        S("/tiles/") + n + S(" /1/0/0"),
        S("/tiles/") + n + S("/1/0/0x10"),
        S("/tiles/") + n + S("/１/0/0"), // a digit, but not an ASCII one
        S("/tiles/") + n + S("/1/4294967296/0"),
        S("/tiles/") + n + S("/1/2147483648/0"),
    };
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(Ask(path));
    }
}

TEST_F(MbTiles, ArchiveThatGoesIsReportedOnceThenAnsweredEmpty) {
    const QString file = Path("stick.mbtiles");
    {
        TMbTilesFixture db(file);
        db.Tile(1, 0, 1, Red);
    }
    TMbTilesLayer layer(std::make_unique<TMbTiles>(file));
    const QString base = Base(layer);
    QSignalSpy lost(&layer, &TMbTilesLayer::Lost);
    EXPECT_EQ(Ask(base + S("/1/0/0"))->Bytes, Red);
    EXPECT_TRUE(layer.Archive().StillThere());

    ASSERT_TRUE(QFile::rename(file, file + S(".moved")));
    EXPECT_FALSE(layer.Archive().StillThere());
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(Ask(base + S("/1/0/0"))->Bytes, Red);
    ASSERT_EQ(lost.count(), 1);
    EXPECT_EQ(lost.at(0).at(0).toString(), file);
    EXPECT_TRUE(layer.IsLost());
}

// Requests wait their turn; one whose job is gone by then is never answered (nor read),
// and the layer's end answers the rest with empty tiles.
TEST_F(MbTiles, RequestsWhosePageIsGoneAreSkippedAndTheEndAnswersTheRest) {
    const QString file = Path("turns.mbtiles");
    {
        TMbTilesFixture db(file);
        db.Tile(1, 0, 1, Red);
    }
    auto layer = std::make_unique<TMbTilesLayer>(std::make_unique<TMbTiles>(file));
    const QString path = Base(*layer) + S("/1/0/0");
    QStringList answered;
    auto gone = std::make_unique<QObject>();
    QObject kept, last;
    const auto answer = [&answered](const char* name) {
        return [&answered, name](const TReply& reply) {
            answered << S(name) + (reply.Bytes == Red ? S(" red") : S(" empty"));
        };
    };
    ASSERT_TRUE(TMbTilesLayer::Serve(path, &kept, answer("first")));
    ASSERT_TRUE(TMbTilesLayer::Serve(path, gone.get(), answer("gone")));
    ASSERT_TRUE(TMbTilesLayer::Serve(path, &kept, answer("third")));
    gone.reset();
    ASSERT_TRUE(QTest::qWaitFor([&answered] { return answered.size() == 2; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(answered, QStringList({S("first red"), S("third red")}));

    ASSERT_TRUE(TMbTilesLayer::Serve(path, &last, answer("waiting")));
    layer.reset();
    EXPECT_EQ(answered.size(), 3);
    EXPECT_EQ(answered.value(2), S("waiting empty"));
}

// While the archive takes its time over tiles, the pages' thread goes on with its events;
// each slow tile is answered empty once its time is up.
TEST_F(MbTiles, SlowArchiveLeavesThePagesThreadFree) {
    const QString file = Path("slow.mbtiles");
    {
        TMbTilesFixture db(file, false);
        db.Exec(S("CREATE TABLE t (zoom_level, tile_column, tile_row, tile_data)"));
        db.Exec(S("INSERT INTO t VALUES (2, 0, 3, ?), (2, 1, 3, NULL)"), {Red});
        db.Exec(S("CREATE VIEW tiles AS SELECT zoom_level, tile_column, tile_row, CASE WHEN "
                  "tile_column = 1 THEN (WITH RECURSIVE r(n) AS (SELECT 0 UNION ALL SELECT "
                  "n + 1 FROM r) SELECT n FROM r WHERE n < 0) ELSE tile_data END AS tile_data "
                  "FROM t"));
    }
    TMbTilesLimits limits;
    limits.TileTime = 300ms;
    TMbTilesLayer layer(std::make_unique<TMbTiles>(file, limits));
    const QString base = Base(layer);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    QObject job;
    QList<QByteArray> tiles;
    for (const char* tile : {"/2/1/0", "/2/1/0", "/2/0/0"})
        ASSERT_TRUE(TMbTilesLayer::Serve(base + S(tile), &job,
                                         [&tiles](const TReply& reply) { tiles << reply.Bytes; }));
    EXPECT_TRUE(tiles.isEmpty()) << "nothing is read on the pages' thread";
    ASSERT_TRUE(QTest::qWaitFor([&tiles] { return tiles.size() == 3; }, 10000));
    EXPECT_NE(tiles[0], Red);
    EXPECT_EQ(tiles[1], tiles[0]) << "both slow ones empty";
    EXPECT_EQ(tiles[2], Red);
    // Over half a second of ticks came in meanwhile: a handful is proof enough.
    EXPECT_GE(ticks, 10);
}

TEST_F(MbTiles, DemoArchiveCoversItsBoundsAtEveryLevel) {
    const QString file = Path("demo.mbtiles");
    TDemoTiles demo = DemoOperatingAreaTiles();
    demo.MinZoom = 3;
    demo.MaxZoom = 5;
    const int count = WriteDemoTiles(file, demo);
    EXPECT_FALSE(QFile::exists(file + S(".part-%1").arg(getpid())));
    TMbTiles archive(file);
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
    EXPECT_THROW(WriteDemoTiles(Path("none.mbtiles"), demo), Exception);
    EXPECT_FALSE(QFile::exists(Path("none.mbtiles")));
}
