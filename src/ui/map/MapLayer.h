// A kind of layer of the map page: the name its part of a page message goes under, which
// the page looks up in its table of layer kinds (web/map.js, registerLayerKind; the message
// form is in web/PROTOCOL.md).
//
// - Item kinds (stations, bearings, intersections, fix, overlay) hold markers, lines and
//   polygons of the map model; TWebMap sends each kind's changed items in its part.
// - State kinds (the tile archive, the legend) hold one whole state, which their unit writes
//   and TWebMap::SetLayerState sends.
// A new kind is one unit (its kind object and what it puts on the map or its state's part),
// one entry in the page's table and its section of the protocol.
#pragma once

class TMapLayerKind {
public:
    explicit constexpr TMapLayerKind(const char* name) noexcept : FName(name) {}
    TMapLayerKind(const TMapLayerKind&) = delete;
    TMapLayerKind& operator=(const TMapLayerKind&) = delete;

    // ASCII, as in the page's table.
    const char* Name() const noexcept { return FName; }

private:
    const char* FName;
};

// Items put on the map with no kind of their own (a marker of another tag, the model's own
// users): drawn as they are given.
const TMapLayerKind& OverlayLayer();
