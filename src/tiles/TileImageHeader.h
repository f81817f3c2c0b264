// What tile bytes say of themselves before anything decodes them: the image format by its
// signature, and the image's size in pixels from its header. The page decodes every tile
// it gets, so a tile whose header claims a huge image is refused from these alone.
#pragma once

#include <QByteArray>
#include <QSize>
#include <optional>

enum class TTileFormat { Png, Jpeg, Webp };

// The image format of tile bytes by their signature; none for anything else.
std::optional<TTileFormat> TileFormatOf(const QByteArray& bytes);
const char* MimeTypeOf(TTileFormat format);

// Width and height in pixels as the header of a PNG (IHDR), JPEG (its frame header) or
// WebP (VP8, VP8L or VP8X) image states them; none when the header is missing, cut short
// or states no size.
std::optional<QSize> TileImageSize(const QByteArray& bytes);
