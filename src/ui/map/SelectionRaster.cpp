/*
 * Drives a raster layer of bearings on a map page. Show and Hide change the single layer that
 * FTiles offers and schedule a state message. StateJson describes the layer by its tile URL
 * template, and Hit answers the page's clicks with the info box of the nearest line's latest
 * bearing. The page is sent the state again whenever it reports Ready.
 */
#include "ui/map/SelectionRaster.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

TSelectionRaster::TSelectionRaster(QObject* parent) : QObject(parent), FTiles(this) {
    FPage.setObjectName(QStringLiteral("lodvarSelection"));
    FPage.SetHit([this](const TCoordinate& at, int zoom) { return Hit(at, zoom); });
    connect(&FPage, &TNetworkPage::Ready, this, &TSelectionRaster::SendState);
}

void TSelectionRaster::Show(std::shared_ptr<const TBearingLayer> ALayer, TInfoOf AInfoOf) {
    FLayer = std::move(ALayer);
    FInfoOf = std::move(AInfoOf);
    // Offering only the new layer withdraws the previous one, so requests that still carry the old
    // key get blank tiles.
    FTiles.Offer({FLayer});
    StateChanged();
}

void TSelectionRaster::Hide() {
    // Hiding when nothing is shown sends no state.
    if (!FLayer)
        return;
    FLayer.reset();
    FInfoOf = nullptr;
    FTiles.Offer({});
    StateChanged();
}

void TSelectionRaster::RenderAhead(const TCoordinate& ACentre) {
    TMapViewport view = FPage.View();
    view.Centre = ACentre;
    if (FLayer && view.Valid())
        FTiles.RenderAhead(FLayer, view);
}

QByteArray TSelectionRaster::StateJson() const {
    QJsonArray layers;
    if (FLayer)
        layers.append(QJsonArray{TNetworkTiles::UrlTemplate(FLayer->Key()), 1.0});
    return QJsonDocument(QJsonObject{{QStringLiteral("layers"), layers},
                                     {QStringLiteral("legend"), QJsonValue::Null}})
        .toJson(QJsonDocument::Compact);
}

void TSelectionRaster::StateChanged() {
    // Calls made within one turn of the event loop are merged into a single queued SendState.
    if (FStateQueued)
        return;
    FStateQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FStateQueued = false;
            SendState();
        },
        Qt::QueuedConnection);
}

void TSelectionRaster::SendState() {
    emit FPage.state(QString::fromUtf8(StateJson()));
}

QString TSelectionRaster::Hit(const TCoordinate& AAt, int AZoom) const {
    if (!FLayer)
        return {};
    const TBearingHit line = FLayer->Nearest(AAt, AZoom, HitTolerancePx);
    // Newest is checked against the set's count before it is used as an index into the set given
    // to FInfoOf.
    if (!line.Found || line.Newest >= FLayer->Set().Count() || !FInfoOf)
        return {};
    QString html = FInfoOf(FLayer->Set(), line.Newest);
    if (html.isEmpty())
        return {};
    // When several bearings share the line, a count is added to the box.
    if (line.Bearings > 1)
        html += tr("Пеленгів на цій лінії: %L1").arg(line.Bearings);
    return html;
}
