#include "ui/map/MbTilesLayer.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QStringList>

namespace {

const QString Prefix = QStringLiteral("/tiles/");

// The layers by number; only the thread of the pages touches it.
QHash<int, TMbTilesLayer*>& Layers() {
    static QHash<int, TMbTilesLayer*> layers;
    return layers;
}

const TMbTilesLayer::TReply& EmptyTile() {
    static const TMbTilesLayer::TReply empty = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return TMbTilesLayer::TReply{QByteArrayLiteral("image/png"), png};
    }();
    return empty;
}

std::optional<int> NumberOf(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= 0 ? std::optional<int>(n) : std::nullopt;
}

} // namespace

std::optional<TMbTilesLayer::TReply> TMbTilesLayer::Serve(const QString& path) {
    if (!path.startsWith(Prefix))
        return std::nullopt;
    const QStringList parts = path.mid(Prefix.size()).split(QLatin1Char('/'));
    if (parts.size() != 4)
        return std::nullopt;
    std::optional<int> numbers[4];
    for (int i = 0; i < 4; ++i) {
        numbers[i] = NumberOf(parts[i]);
        if (!numbers[i])
            return std::nullopt;
    }
    // A layer removed a moment ago may still be asked for tiles.
    TMbTilesLayer* layer = Layers().value(*numbers[0]);
    return layer ? layer->Reply(*numbers[1], *numbers[2], *numbers[3]) : EmptyTile();
}

TMbTilesLayer::TMbTilesLayer(std::unique_ptr<TMbTiles> archive, QObject* parent)
    : QObject(parent), FArchive(std::move(archive)) {
    static int next = 0;
    FNumber = ++next;
    Layers().insert(FNumber, this);
}

TMbTilesLayer::~TMbTilesLayer() {
    Layers().remove(FNumber);
}

TMapTileLayer TMbTilesLayer::MapLayer() const {
    const TMbTilesInfo& info = FArchive->Info();
    return {info.Name, QStringLiteral("lodvar://map/tiles/%1/{z}/{x}/{y}").arg(FNumber),
            info.MinZoom, info.MaxZoom, info.Bounds};
}

TMbTilesLayer::TReply TMbTilesLayer::Reply(int z, int x, int y) {
    if (FLost)
        return EmptyTile();
    if (!FArchive->StillThere()) {
        FLost = true;
        emit Lost(FArchive->FileName());
        return EmptyTile();
    }
    QByteArray bytes = FArchive->Tile(z, x, y);
    if (bytes.isEmpty())
        return EmptyTile();
    const std::optional<TTileFormat> format = TileFormatOf(bytes);
    return {MimeTypeOf(*format), std::move(bytes)};
}
