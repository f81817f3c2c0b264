/*
 * Low-level writers that append JSON pieces to a QByteArray. They handle numbers, escaped strings,
 * CSS colours and flat coordinate lists. The layer and overlay code chains them into page
 * messages, and ChopComma tidies each list written with a comma after every item.
 */
#include "ui/map/MapMessage.h"

#include <charconv>
#include <cmath>

namespace MapMessage {

void AppendNumber(QByteArray& out, double value) {
    if (!std::isfinite(value)) {
        out += "null"; // JSON has no NaN; the page leaves such an item out
        return;
    }
    char buffer[32];
    // std::to_chars without a format or precision gives the shortest text that reads back to the
    // same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

void AppendNumber(QByteArray& out, std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

void AppendString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        // Only the quote and the backslash need a backslash before them.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendCssColor(QByteArray& out, TColor color) {
    static const char hex[] = "0123456789abcdef";
    out += "\"#";
    // Shifts 0, 8 and 16 take red, green and blue from $00BBGGRR. For example clRed, 0x000000FF,
    // gives "#ff0000".
    for (const int shift : {0, 8, 16}) {
        const unsigned byte = (color >> shift) & 0xFF;
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    }
    out += '"';
}

void AppendPoints(QByteArray& out, const QVector<TCoordinate>& points) {
    out += '[';
    for (const TCoordinate& p : points) {
        AppendNumber(out, p.Latitude);
        out += ',';
        AppendNumber(out, p.Longitude);
        out += ',';
    }
    ChopComma(out);
    out += ']';
}

// Only a trailing comma goes, so a list opened but left empty, such as "[", is kept as it is.
void ChopComma(QByteArray& out) {
    if (!out.isEmpty() && out.back() == ',') {
        out.chop(1);
    }
}

} // namespace MapMessage
