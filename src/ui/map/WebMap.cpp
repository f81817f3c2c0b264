/*
 * Keeps the map's markers, polylines and polygons on the C++ side and sends the page only what
 * changed, as JSON batches emitted through BatchReady. Each setter calls Changed, which reaches
 * ItemChanged. Queue files the item once under its layer kind in FChanges, and Touched then either
 * emits a batch at once or, while FUpdateCount is above zero, leaves it for EndUpdate. Layer
 * states, view operations and the reset flag travel in the same batch, which TakeBatch builds
 * before emptying all pending state. Nothing is queued before SetPageLoaded, which then queues
 * every item in creation order.
 */
#include "ui/map/WebMap.h"

#include "geo/GreatCirclePath.h"

#include <QHash>

#include <algorithm>
#include <type_traits>

using namespace MapMessage;

// An item reaches the page only through its map: every setter ends here, and ItemChanged queues
// the item for the next batch.
void TMapItem::Changed() {
    FMap->ItemChanged(*this);
}

void TMapOverlayView::SetVisible(bool visible) {
    if (FVisible != visible) {
        FVisible = visible;
        // An overlay is sent as part of its marker, so a change to it marks the owning marker.
        FOwner->Changed();
    }
}

void TMapMarker::SetVisible(bool visible) {
    if (FVisible != visible) {
        FVisible = visible;
        Changed();
    }
}

void TMapMarker::SetRingColor(std::optional<TColor> color) {
    if (FRingColor != color) {
        FRingColor = color;
        Changed();
    }
}

void TMapMarker::SetLabel(const QString& text) {
    if (FLabel != text) {
        FLabel = text;
        Changed();
    }
}

TMapOverlayView& TMapMarker::AddOverlayView(const QString& html) {
    // Adding again replaces the text of the existing overlay and keeps the same object, so
    // references to it stay valid; Changed runs even when the text is the same.
    if (FOverlay) {
        FOverlay->FText = html;
    } else {
        FOverlay.reset(new TMapOverlayView(*this, html));
    }
    Changed();
    return *FOverlay;
}

void TMapPolyline::SetStrokeColor(TColor color) {
    if (FStrokeColor != color) {
        FStrokeColor = color;
        Changed();
    }
}

void TMapPolyline::SetStrokeWidth(int pixels) {
    if (FStrokeWidth != pixels) {
        FStrokeWidth = pixels;
        Changed();
    }
}

void TMapPolyline::SetGeodesic(bool geodesic) {
    if (FGeodesic != geodesic) {
        FGeodesic = geodesic;
        Changed();
    }
}

void TMapPolyline::SetOutlined(bool outlined) {
    if (FOutlined != outlined) {
        FOutlined = outlined;
        Changed();
    }
}

void TMapPolygon::SetStrokeColor(TColor color) {
    if (FStrokeColor != color) {
        FStrokeColor = color;
        Changed();
    }
}

void TMapPolygon::SetStrokeWidth(int pixels) {
    if (FStrokeWidth != pixels) {
        FStrokeWidth = pixels;
        Changed();
    }
}

void TMapPolygon::SetFillColor(TColor color) {
    if (FFillColor != color) {
        FFillColor = color;
        Changed();
    }
}

void TMapPolygon::SetFillOpacityPercent(int percent) {
    // The value is clamped before the comparison, so setting 150 after 100 counts as no change and
    // sends nothing.
    percent = std::clamp(percent, 0, 100);
    if (FFillOpacity != percent) {
        FFillOpacity = percent;
        Changed();
    }
}

template <typename TItem>
void TMapItemList<TItem>::Clear() {
    // Collects each distinct layer kind the list held; the small vector is searched linearly.
    std::vector<const TMapLayerKind*> kinds;
    for (const auto& item : FItems) {
        if (std::find(kinds.begin(), kinds.end(), &item->Layer()) == kinds.end()) {
            kinds.push_back(&item->Layer());
        }
    }
    // The items are destroyed before Cleared runs, so Cleared's requeue finds only the other
    // lists' items, and Cleared drops this list's pointers from FChanges, which now point at
    // destroyed items.
    FItems.clear();
    // The list is chosen at compile time from the item type.
    if constexpr (std::is_same_v<TItem, TMapMarker>) {
        FMap->Cleared(TWebMap::TList::Markers, kinds);
    } else if constexpr (std::is_same_v<TItem, TMapPolyline>) {
        FMap->Cleared(TWebMap::TList::Lines, kinds);
    } else {
        FMap->Cleared(TWebMap::TList::Polygons, kinds);
    }
}

// Explicit instantiation lets the template's member definitions stay in this file.
template class TMapItemList<TMapMarker>;
template class TMapItemList<TMapPolyline>;
template class TMapItemList<TMapPolygon>;

TWebMap::TWebMap(QObject* parent)
    : QObject(parent), Markers(*this), Polylines(*this), Polygons(*this) {}

TWebMap::~TWebMap() = default;

TMapMarker& TWebMap::AddMarker(const TCoordinate& at, const QString& title, const QString& iconURL,
                               const TMapLayerKind& layer) {
    // Ids come from one counter shared by all three lists, so no two items share an id.
    Markers.FItems.emplace_back(new TMapMarker(*this, FNextId++, layer, at, title, iconURL));
    TMapMarker& marker = *Markers.FItems.back();
    // A new item is queued at once when the page has loaded, so it goes out with the next batch.
    ItemChanged(marker);
    return marker;
}

TMapPolyline& TWebMap::AddPolyline(const QVector<TCoordinate>& points, bool closed,
                                   const TMapLayerKind& layer) {
    Polylines.FItems.emplace_back(new TMapPolyline(*this, FNextId++, layer, points, closed));
    TMapPolyline& line = *Polylines.FItems.back();
    ItemChanged(line);
    return line;
}

TMapPolygon& TWebMap::AddPolygon(const QVector<TCoordinate>& points, const TMapLayerKind& layer) {
    Polygons.FItems.emplace_back(new TMapPolygon(*this, FNextId++, layer, points));
    TMapPolygon& polygon = *Polygons.FItems.back();
    ItemChanged(polygon);
    return polygon;
}

void TWebMap::SetLayerState(const TMapLayerKind& kind, const QByteArray& part) {
    auto state = std::find_if(FStates.begin(), FStates.end(),
                              [&kind](const TLayerState& s) { return s.Kind == &kind; });
    // A kind's state is created only for a non-empty part; an empty part for an unknown kind needs
    // no message.
    if (state == FStates.end()) {
        if (part.isEmpty()) {
            return; // the page has none either
        }
        state = FStates.insert(FStates.end(), TLayerState{&kind, {}, false});
    } else if (state->Part == part) {
        return;
    }
    state->Part = part;
    // Changed stays set until TakeBatch sends the state whole.
    state->Changed = true;
    Touched();
}

void TWebMap::SetLegend(const QVector<TMapLegendEntry>& entries) {
    if (FLegend != entries) {
        FLegend = entries;
        SetLayerState(LegendLayer(), LegendPart(FLegend));
    }
}

void TWebMap::SetTileArchive(const std::optional<TMapTileLayer>& layer) {
    if (FTileArchive != layer) {
        FTileArchive = layer;
        SetLayerState(TileArchiveLayer(), TileArchivePart(FTileArchive));
    }
}

void TWebMap::SetHomeArea(const TCoordinate& northEast, const TCoordinate& southWest) {
    // The area is only stored here; it is sent as an "h" view operation each time the page loads.
    FHome.emplace(northEast, southWest);
}

// Appends one operation as ["op",n,n,...] to a comma-separated list; AppendView("c", {lat, lng})
// adds ["c",<lat>,<lng>].
void TWebMap::AppendView(const char* op, std::initializer_list<double> values) {
    if (!FViewOps.isEmpty()) {
        FViewOps += ',';
    }
    FViewOps += "[\"";
    FViewOps += op;
    FViewOps += '"';
    for (const double v : values) {
        FViewOps += ',';
        AppendNumber(FViewOps, v);
    }
    FViewOps += ']';
}

void TWebMap::SetCenterCoordinate(const TCoordinate& center) {
    // View moves made before the page has loaded are dropped, not queued for later.
    if (!FPageLoaded) {
        return;
    }
    AppendView("c", {center.Latitude, center.Longitude});
    Touched();
}

void TWebMap::ZoomToBounds(const TCoordinate& northEast, const TCoordinate& southWest) {
    if (!FPageLoaded) {
        return;
    }
    AppendView("b",
               {northEast.Latitude, northEast.Longitude, southWest.Latitude, southWest.Longitude});
    Touched();
}

void TWebMap::EndUpdate() {
    // Updates nest: only the outermost EndUpdate sends, and only when something was touched; a
    // call when the count is already zero is ignored.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FPending) {
        emit BatchReady(TakeBatch());
    }
}

void TWebMap::SetPageLoaded() {
    FPageLoaded = true;
    // A fresh page holds nothing of ours: everything goes, in the order of creation.
    FReset = true;
    // Changes queued for the old page are discarded, and QueueAll fills the list again.
    FChanges.clear();
    for (TLayerState& state : FStates) {
        // Only states with content are resent, since the fresh page has none.
        state.Changed = !state.Part.isEmpty();
    }
    FViewOps.clear();
    if (FHome) {
        const auto& [ne, sw] = *FHome;
        AppendView("h", {ne.Latitude, ne.Longitude, sw.Latitude, sw.Longitude});
    }
    QueueAll();
    emit Loaded();
    // Touched emits the reset batch at once unless an update is in progress.
    Touched();
}

void TWebMap::QueueAll() {
    for (const auto& m : Markers) {
        // The flags are reset first because the cleared FChanges no longer hold these items;
        // otherwise Queue would skip them.
        m->FQueued = false;
    }
    for (const auto& l : Polylines) {
        l->FQueued = false;
    }
    for (const auto& p : Polygons) {
        p->FQueued = false;
    }
    for (const auto& m : Markers) {
        Queue(*m);
    }
    for (const auto& l : Polylines) {
        Queue(*l);
    }
    for (const auto& p : Polygons) {
        Queue(*p);
    }
}

void TWebMap::ItemChanged(TMapItem& item) {
    if (!FPageLoaded) {
        return; // the page gets everything when it has loaded
    }
    Queue(item);
    Touched();
}

TWebMap::TKindChanges& TWebMap::ChangesOf(const TMapLayerKind& kind) {
    // A redraw touches a handful of kinds: a look along the list beats a map.
    for (TKindChanges& changes : FChanges) {
        if (changes.Kind == &kind) {
            return changes;
        }
    }
    // A new kind entry starts with Clear false and empty lists.
    FChanges.push_back(TKindChanges{&kind, false, {}, {}, {}});
    return FChanges.back();
}

void TWebMap::Queue(TMapItem& item) {
    // FQueued makes queueing happen once per batch: an item changed several times goes out once,
    // with its latest values, because TakeBatch reads the items while it writes them.
    if (item.FQueued) {
        return;
    }
    item.FQueued = true;
    TKindChanges& changes = ChangesOf(item.Layer());
    // Markers and polygons are told apart by dynamic type, and any other item is taken as a
    // polyline.
    if (auto* marker = dynamic_cast<TMapMarker*>(&item)) {
        changes.Markers.push_back(marker);
    } else if (auto* polygon = dynamic_cast<TMapPolygon*>(&item)) {
        changes.Polygons.push_back(polygon);
    } else {
        changes.Lines.push_back(static_cast<TMapPolyline*>(&item));
    }
}

// The page removes a kind's items all together: the kinds that lost items are cleared there
// and their remaining items (of the other lists) sent again.
void TWebMap::Cleared(TList list, const std::vector<const TMapLayerKind*>& kinds) {
    if (!FPageLoaded) {
        return;
    }
    // These pointers refer to destroyed items, so they are removed from every kind, not only the
    // cleared ones.
    for (TKindChanges& changes : FChanges) { // the queued items of the list are gone
        switch (list) {
        case TList::Markers:
            changes.Markers.clear();
            break;
        case TList::Lines:
            changes.Lines.clear();
            break;
        case TList::Polygons:
            changes.Polygons.clear();
            break;
        }
    }
    for (const TMapLayerKind* kind : kinds) {
        ChangesOf(*kind).Clear = true;
    }
    // Only items of the cleared kinds are resent; Queue skips any that are already queued.
    const auto requeue = [&kinds, this](const auto& items) {
        for (const auto& item : items) {
            if (std::find(kinds.begin(), kinds.end(), &item->Layer()) != kinds.end()) {
                Queue(*item);
            }
        }
    };
    requeue(Markers);
    requeue(Polylines);
    requeue(Polygons);
    Touched();
}

void TWebMap::Touched() {
    if (!FPageLoaded) {
        return;
    }
    FPending = true;
    // Outside an update, each touch sends its own batch.
    if (FUpdateCount == 0) {
        emit BatchReady(TakeBatch());
    }
}

namespace {

// [id, lat, lng, title, icon index, visible, info HTML or null, info visible
//  (, "#rrggbb" ring or null, label)]: ring and label only when the marker has either, so
// the plain form stays short.
void AppendMarker(QByteArray& out, const TMapMarker& m, QHash<QString, int>& iconIndex,
                  QByteArray& icons) {
    // Icons are numbered per kind part. The first marker that uses a URL gives it the next index,
    // and later markers refer to it by that number: URLs a, b, a give the indices 0, 1, 0 and the
    // icons [a, b].
    auto icon = iconIndex.constFind(m.IconURL());
    if (icon == iconIndex.cend()) {
        icon = iconIndex.insert(m.IconURL(), static_cast<int>(iconIndex.size()));
        if (!icons.isEmpty()) {
            icons += ',';
        }
        AppendString(icons, m.IconURL());
    }
    out += '[';
    AppendNumber(out, m.Id());
    out += ',';
    AppendNumber(out, m.Coordinate().Latitude);
    out += ',';
    AppendNumber(out, m.Coordinate().Longitude);
    out += ',';
    AppendString(out, m.Title());
    out += ',';
    AppendNumber(out, static_cast<std::uint64_t>(*icon));
    out += m.Visible() ? ",1," : ",0,";
    if (const TMapOverlayView* info = m.OverlayView()) {
        AppendString(out, info->Text());
        out += info->Visible() ? ",1" : ",0";
    } else {
        out += "null,0";
    }
    // Either field forces both to be written, with null for a missing ring and an empty string for
    // a missing label.
    if (m.RingColor() || !m.Label().isEmpty()) {
        out += ',';
        if (m.RingColor()) {
            AppendCssColor(out, *m.RingColor());
        } else {
            out += "null";
        }
        out += ',';
        AppendString(out, m.Label());
    }
    // Each element ends with a comma, and the caller's ChopComma removes the last one.
    out += "],";
}

// [id, [[lat, lng, lat, lng, ...], ...parts], "#rrggbb", width, outlined]: the path as drawn,
// densified along great circles and closed here, so the page draws it as given.
void AppendLine(QByteArray& out, const TMapPolyline& l) {
    out += '[';
    AppendNumber(out, l.Id());
    out += ",[";
    QVector<TCoordinate> points = l.Coordinates();
    // Closing copies the first point onto the end; a single point is left as it is.
    if (l.Closed() && points.size() > 1) {
        points.append(points.front());
    }
    if (l.Geodesic() && points.size() > 1) {
        // GreatCircleLine can return several parts, and each is written as its own array; a closed
        // path is closed before it is densified.
        for (const TPath& part : GreatCircleLine(points)) {
            AppendPoints(out, part);
            out += ',';
        }
        // Drops the comma after the last part.
        ChopComma(out);
    } else {
        AppendPoints(out, points);
    }
    out += "],";
    AppendCssColor(out, l.StrokeColor());
    out += ',';
    // A negative width is sent as 0, because the value is written unsigned.
    AppendNumber(out, static_cast<std::uint64_t>(std::max(l.StrokeWidth(), 0)));
    out += l.Outlined() ? ",1]," : ",0],";
}

// [id, [lat, lng, ...], "#stroke", width, "#fill", fill opacity percent].
void AppendPolygon(QByteArray& out, const TMapPolygon& p) {
    out += '[';
    AppendNumber(out, p.Id());
    out += ',';
    AppendPoints(out, p.Coordinates());
    out += ',';
    AppendCssColor(out, p.StrokeColor());
    out += ',';
    AppendNumber(out, static_cast<std::uint64_t>(std::max(p.StrokeWidth(), 0)));
    out += ',';
    AppendCssColor(out, p.FillColor());
    out += ',';
    // The percentage is already held between 0 and 100 by SetFillOpacityPercent.
    AppendNumber(out, static_cast<std::uint64_t>(p.FillOpacityPercent()));
    out += "],";
}

// Opens a part object without closing it; the caller adds the lists or the state and then the
// closing brace.
void AppendKind(QByteArray& out, const TMapLayerKind& kind, bool clear) {
    out += "{\"kind\":\"";
    out += kind.Name();
    out += clear ? "\",\"clear\":1" : "\",\"clear\":0";
}

} // namespace

QByteArray TWebMap::TakeBatch() {
    qsizetype items = 0;
    for (const TKindChanges& c : FChanges) {
        items += qsizetype(c.Markers.size() + c.Lines.size() + c.Polygons.size());
    }
    QByteArray out;
    // The reservation is an estimate of about 120 bytes per item; the buffer still grows past it
    // if needed.
    out.reserve(160 + 120 * items + FViewOps.size());
    out += "{\"version\":";
    AppendNumber(out, static_cast<std::uint64_t>(MapProtocolVersion));
    out += ",\"seq\":";
    // The sequence number is incremented for every batch, including a reset batch.
    AppendNumber(out, static_cast<std::uint64_t>(++FBatchSeq));
    if (FReset) {
        out += ",\"reset\":1";
    }
    out += ",\"parts\":[";
    for (TKindChanges& c : FChanges) {
        // Kind parts appear in the order their kinds were first touched since the last batch.
        AppendKind(out, *c.Kind, c.Clear);
        if (!c.Markers.empty()) {
            // The icon table is built per part, so the indices in "m" refer to that part's
            // "icons".
            QHash<QString, int> iconIndex;
            QByteArray icons;
            out += ",\"m\":[";
            for (TMapMarker* m : c.Markers) {
                // Clearing the flag here lets the item be queued again for the next batch.
                m->FQueued = false;
                AppendMarker(out, *m, iconIndex, icons);
            }
            ChopComma(out);
            out += "],\"icons\":[";
            out += icons;
            out += ']';
        }
        if (!c.Lines.empty()) {
            out += ",\"l\":[";
            for (TMapPolyline* l : c.Lines) {
                l->FQueued = false;
                AppendLine(out, *l);
            }
            ChopComma(out);
            out += ']';
        }
        if (!c.Polygons.empty()) {
            out += ",\"p\":[";
            for (TMapPolygon* p : c.Polygons) {
                p->FQueued = false;
                AppendPolygon(out, *p);
            }
            ChopComma(out);
            out += ']';
        }
        out += "},";
    }
    // Changed layer states follow the item parts; each is sent with clear set, together with its
    // whole part, or alone when the part is now empty, which removes it.
    for (TLayerState& state : FStates) {
        if (state.Changed) {
            AppendKind(out, *state.Kind, true); // a state is sent whole
            if (!state.Part.isEmpty()) {
                out += ',';
                out += state.Part;
            }
            out += "},";
            state.Changed = false;
        }
    }
    ChopComma(out);
    out += "],\"view\":[";
    out += FViewOps;
    out += "]}";

    // All pending state is reset, so the next batch carries only later changes.
    FChanges.clear();
    FReset = false;
    FViewOps.clear();
    FPending = false;
    return out;
}
