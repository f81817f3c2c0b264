// A tile archive offered to the map pages. While the layer lives, the pages' requests for
// lodvar://map/tiles/<n>/<z>/<x>/<y> are answered from its archive by the program itself,
// never through a network port; <n> is the layer's own number, so a page never mixes the
// tiles of two archives. A tile the archive lacks or cannot give is answered with an empty
// (transparent) image, so that the layers beneath show through and no single tile is an
// error. Once the archive's file is gone, the layer answers only empty tiles and reports
// the loss once (signal Lost), on the thread of the pages.
#pragma once

#include "tiles/MbTiles.h"
#include "ui/map/WebMap.h"

#include <QByteArray>
#include <QObject>
#include <memory>
#include <optional>

class TMbTilesLayer : public QObject {
    Q_OBJECT

public:
    struct TReply {
        QByteArray MimeType;
        QByteArray Bytes;
    };

    // The answer to a request path of the map pages that starts with "/tiles/"; none for
    // a path of any other form.
    static std::optional<TReply> Serve(const QString& path);

    explicit TMbTilesLayer(std::unique_ptr<TMbTiles> archive, QObject* parent = nullptr);
    ~TMbTilesLayer() override;

    const TMbTiles& Archive() const noexcept { return *FArchive; }
    // What the map shows of it: the archive's name, zoom range and bounds, and the URL
    // template of its tiles.
    TMapTileLayer MapLayer() const;
    bool IsLost() const noexcept { return FLost; }

signals:
    void Lost(const QString& fileName);

private:
    TReply Reply(int z, int x, int y);

    std::unique_ptr<TMbTiles> FArchive;
    int FNumber;
    bool FLost = false;
};
