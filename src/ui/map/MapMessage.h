// Writing the messages of the map page (web/PROTOCOL.md): compact JSON built by hand, since
// a redraw may carry a hundred thousand items and a document object would cost several
// times the text.
#pragma once

#include "geo/DestinationPoint.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>

// The version of the page messages both sides speak; a message of another is refused.
inline constexpr int MapProtocolVersion = 2;

// A colour in the platform's form $00BBGGRR (blue in the third byte from the right).
using TColor = std::uint32_t;
inline constexpr TColor clBlue = 0x00FF0000;
inline constexpr TColor clRed = 0x000000FF;

// The colour as Qt's 0xAARRGGBB, opaque.
inline constexpr unsigned RgbOf(TColor color) noexcept {
    return 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

namespace MapMessage {

// A finite number in its shortest exact form; NaN and infinities as null.
void AppendNumber(QByteArray& out, double value);
void AppendNumber(QByteArray& out, std::uint64_t value);
// A JSON string of the text (UTF-8, control characters escaped).
void AppendString(QByteArray& out, const QString& text);
// "#rrggbb" of a colour.
void AppendCssColor(QByteArray& out, TColor color);
// [lat, lng, lat, lng, ...], flat: a third of the size of an array of pairs.
void AppendPoints(QByteArray& out, const QVector<TCoordinate>& points);
// Drops a trailing comma of a list just written.
void ChopComma(QByteArray& out);

} // namespace MapMessage
