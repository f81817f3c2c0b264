// The network picture's raster layers offered to the map pages. While a layer is offered,
// the pages' requests for lodvar://map/network/<key>/<z>/<x>/<y>.png (the key the layer's
// state in 16 hexadecimal digits) are answered with its tiles, rendered by the tile render
// service on its own threads and cached by layer state, never on the pages' thread. The
// key in the URL makes each state a new URL, so a page never shows a tile of a state gone;
// a request for a key no longer offered is answered with an empty (transparent) tile.
#pragma once

#include "tiles/NetworkExport.h"
#include "tiles/RasterLayer.h"
#include "tiles/TileRenderService.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TNetworkTiles : public QObject {
    Q_OBJECT

public:
    using TAnswer = std::function<void(const QByteArray& png)>;

    // Takes a request of the pages for a path that starts with "/network/": the PNG comes
    // through AAnswer on this thread, later or at once, unless AJob is gone by then. False
    // (and no answer) for a path of any other form.
    static bool Serve(const QString& path, QObject* job, TAnswer answer);
    // The URL template of a layer's tiles.
    static QString UrlTemplate(quint64 key);

    explicit TNetworkTiles(QObject* parent = nullptr);
    // Waits for the renders under way; their answers are dropped with it (it lives as long
    // as the pages it serves).
    ~TNetworkTiles() override;

    // Offers these layers (null ones are left out) in place of those offered before.
    void Offer(std::vector<std::shared_ptr<const TRasterLayer>> layers);
    const std::vector<std::shared_ptr<const TRasterLayer>>& Offered() const noexcept {
        return FLayers;
    }
    // Starts rendering the layer's tiles under the view into the cache, so that the pages'
    // requests for them, which follow the layer's state, find them done or under way.
    void RenderAhead(const std::shared_ptr<const TRasterLayer>& layer, const TMapViewport& view);
    // Runs work on the render threads; done (unless this is gone by then) on this one.
    void RunOnRenderThreads(std::function<void()> work, std::function<void()> done);
    // Blocks until the render threads are idle; their answers to this thread are still to
    // come (for tools and tests).
    void WaitForRenders() { FService.WaitForDone(); }

private:
    std::shared_ptr<const TRasterLayer> Find(quint64 key) const;

    std::vector<std::shared_ptr<const TRasterLayer>> FLayers;
    TTileRenderService FService;
};
