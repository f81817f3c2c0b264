// A tile archive offered to the map pages. While the layer lives, the pages' requests for
// lodvar://map/tiles/<n>/<z>/<x>/<y> are answered from its archive by the program itself,
// never through a network port; <n> is the layer's own number, so a page never mixes the
// tiles of two archives. The archive is read on a thread of the layer's own, one tile at a
// time in the order asked, so that a slow archive never holds up the pages' thread; a
// request whose job is gone by its turn (the page no longer wants the tile) is skipped. A
// tile the archive lacks or cannot give (missing, too slow, too large) is answered with an
// empty (transparent) image, so that the layers beneath show through and no single tile
// is an error. Once the archive's file is gone, the layer answers only empty tiles and
// reports the loss once (signal Lost), on the thread of the pages.
#pragma once

#include "tiles/MbTiles.h"
#include "ui/map/WebMap.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <memory>

class TMbTilesLayer : public QObject {
    Q_OBJECT

public:
    struct TReply {
        QByteArray MimeType;
        QByteArray Bytes;
    };
    using TAnswer = std::function<void(const TReply& reply)>;

    // Takes a request of the pages for a path that starts with "/tiles/": the answer comes
    // through AAnswer on this thread, later or at once, unless AJob is gone by then. False
    // (and no answer) for a path of any other form: every number plain decimal digits.
    static bool Serve(const QString& path, QObject* job, TAnswer answer);

    explicit TMbTilesLayer(std::unique_ptr<TMbTiles> archive, QObject* parent = nullptr);
    // Stops the read under way, waits for it, and answers every request still waiting
    // with an empty tile.
    ~TMbTilesLayer() override;

    const TMbTiles& Archive() const noexcept { return *FArchive; }
    // What the map shows of it: the archive's name, zoom range and bounds, and the URL
    // template of its tiles.
    TMapTileLayer MapLayer() const;
    bool IsLost() const noexcept { return FLost; }

signals:
    void Lost(const QString& fileName);

private:
    struct TRequest {
        QPointer<QObject> Job;
        TAnswer Answer;
        int Z = 0, X = 0, Y = 0;
    };

    void Ask(TRequest request);
    void ReadNext();
    void Answered(const TReply& reply, bool lost);

    std::unique_ptr<TMbTiles> FArchive;
    int FNumber;
    bool FLost = false;
    std::deque<TRequest> FWaiting; // the first one is being read while FReading
    bool FReading = false;
    QThreadPool FReader; // one thread: the archive is read by one at a time
};
