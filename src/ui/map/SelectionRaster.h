// A large selection of the focused command's bearings drawn as one raster layer instead of
// a vector line per bearing: the layer's tiles come through the program's URL scheme
// (TNetworkTiles, rendered on the tile render service's threads) and the page shows them
// through the web channel object "lodvarSelection" (web/network.js, the same state form as
// the network picture's, without a legend). A click on the raster answers with the info
// box of the latest bearing on the nearest line, built for that bearing only.
#pragma once

#include "tiles/BearingLayer.h"
#include "ui/map/NetworkPage.h"
#include "ui/map/NetworkTiles.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TSelectionRaster : public QObject {
    Q_OBJECT

public:
    static constexpr double HitTolerancePx = 6;

    explicit TSelectionRaster(QObject* parent = nullptr);

    // The info box (HTML, escaped) of the bearing of the set at the index; empty for none.
    using TInfoOf = std::function<QString(const TBearingSet& set, size_t index)>;

    // Shows the layer; AInfoOf answers for its bearings while it is shown.
    void Show(std::shared_ptr<const TBearingLayer> ALayer, TInfoOf AInfoOf);
    void Hide();
    // Renders the tiles of the page's view (as last reported, moved to the centre) while
    // the page learns of the layer; nothing before the page has reported a view.
    void RenderAhead(const TCoordinate& ACentre);
    bool Shown() const noexcept { return FLayer != nullptr; }
    const std::shared_ptr<const TBearingLayer>& Layer() const noexcept { return FLayer; }

    // The page's end, to be put on the view's web channel as "lodvarSelection".
    TNetworkPage& Page() noexcept { return FPage; }
    // The state the page is sent.
    QByteArray StateJson() const;
    // The info box of the bearing nearest the point at the zoom; empty for none.
    QString Hit(const TCoordinate& AAt, int AZoom) const;

private:
    // The page learns of a change once this turn of the event loop is done: after the
    // map's batch of the same redraw, so that it asks for the tiles of the view that batch
    // moves to, and a redraw's hide and show make one state (the old layer stays until
    // the new one has loaded).
    void StateChanged();
    void SendState();

    TNetworkTiles FTiles;
    TNetworkPage FPage;
    std::shared_ptr<const TBearingLayer> FLayer;
    TInfoOf FInfoOf;
    bool FStateQueued = false;
};
