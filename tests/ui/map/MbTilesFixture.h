// Small MBTiles archives written for a test: an SQLite file made statement by statement,
// and tile images of one colour in each format the map shows.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <gtest/gtest.h>

// Writes an SQLite file; the standard schema unless told otherwise.
class TMbTilesFixture {
public:
    explicit TMbTilesFixture(const QString& fileName, bool standardSchema = true) {
        static int next = 0;
        FConnection = QStringLiteral("fixture-%1").arg(++next);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnection);
        db.setDatabaseName(fileName);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        if (standardSchema) {
            Exec(QStringLiteral("CREATE TABLE metadata (name TEXT, value TEXT)"));
            Exec(QStringLiteral("CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, "
                                "tile_row INTEGER, tile_data BLOB)"));
        }
    }
    ~TMbTilesFixture() {
        QSqlDatabase::database(FConnection, false).close();
        QSqlDatabase::removeDatabase(FConnection);
    }
    TMbTilesFixture(const TMbTilesFixture&) = delete;
    TMbTilesFixture& operator=(const TMbTilesFixture&) = delete;

    void Exec(const QString& statement, const QVariantList& values = {}) {
        QSqlQuery q(QSqlDatabase::database(FConnection, false));
        ASSERT_TRUE(q.prepare(statement)) << statement.toStdString();
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        ASSERT_TRUE(q.exec()) << statement.toStdString() << ": "
                              << q.lastError().text().toStdString();
    }
    void Meta(const QString& name, const QString& value) {
        Exec(QStringLiteral("INSERT INTO metadata VALUES (?, ?)"), {name, value});
    }
    // tmsRow counts from the south, as the archive stores it.
    void Tile(int z, int column, int tmsRow, const QByteArray& data) {
        Exec(QStringLiteral("INSERT INTO tiles VALUES (?, ?, ?, ?)"), {z, column, tmsRow, data});
    }

private:
    QString FConnection;
};

inline QByteArray SolidImage(const QColor& colour, const char* format, int side = 256) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A lossless WebP image of 1 by 1 pixel.
inline QByteArray WebpImage() {
    return QByteArray::fromBase64("UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==");
}
