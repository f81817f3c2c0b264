/*
 * Reads a tile's format from its leading signature and its pixel size from the format's header
 * fields, without decoding. TileImageSize picks the reader by format. The readers check offsets
 * against the byte count before reading, and SizeOf turns the stated sides into a QSize or none.
 */
#include "tiles/TileImageHeader.h"

namespace {

unsigned Byte(const QByteArray& bytes, qsizetype at) {
    return static_cast<unsigned char>(bytes[at]);
}

unsigned BigEndian16(const QByteArray& bytes, qsizetype at) {
    return Byte(bytes, at) << 8 | Byte(bytes, at + 1);
}

unsigned BigEndian32(const QByteArray& bytes, qsizetype at) {
    return BigEndian16(bytes, at) << 16 | BigEndian16(bytes, at + 2);
}

// The byte at at + count - 1 is the most significant, so the bytes 0x34 0x12 give 0x1234.
unsigned LittleEndian(const QByteArray& bytes, qsizetype at, int count) {
    unsigned value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | Byte(bytes, at + i);
    return value;
}

std::optional<QSize> SizeOf(unsigned width, unsigned height) {
    // Sides beyond an int are no image the map could show either.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return std::nullopt;
    return QSize(int(width), int(height));
}

// The IHDR chunk comes first, right after the signature.
std::optional<QSize> PngSize(const QByteArray& bytes) {
    // The signature takes bytes 0-7, the chunk length 8-11 and the chunk type 12-15; width and
    // height follow as big-endian 32-bit values at 16 and 20.
    if (bytes.size() < 24 || bytes.mid(12, 4) != "IHDR")
        return std::nullopt;
    return SizeOf(BigEndian32(bytes, 16), BigEndian32(bytes, 20));
}

// The size stands in the frame header (SOF0 to SOF15 but DHT, JPG and DAC); the segments
// before it are skipped by their lengths.
std::optional<QSize> JpegSize(const QByteArray& bytes) {
    // Reading starts after the two-byte start-of-image marker.
    qsizetype at = 2;
    while (at < bytes.size()) {
        if (Byte(bytes, at) != 0xFF)
            return std::nullopt;
        while (at < bytes.size() && Byte(bytes, at) == 0xFF)
            ++at; // fill bytes
        if (at >= bytes.size())
            return std::nullopt;
        const unsigned marker = Byte(bytes, at++);
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a segment
        if (marker == 0xD9 || marker == 0xDA || at + 2 > bytes.size())
            return std::nullopt; // the image ends or its data starts before any frame
        // The length counts its own two bytes, so stepping by it reaches the next marker; a length
        // below 2 could not get past the length field itself.
        const unsigned length = BigEndian16(bytes, at);
        if (length < 2)
            return std::nullopt;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
            return at + 7 <= bytes.size()
                       ? SizeOf(BigEndian16(bytes, at + 5), BigEndian16(bytes, at + 3))
                       : std::nullopt;
        at += length;
    }
    return std::nullopt;
}

// The first chunk after the RIFF header: lossy (VP8), lossless (VP8L) or extended (VP8X).
std::optional<QSize> WebpSize(const QByteArray& bytes) {
    if (bytes.size() < 30)
        return std::nullopt;
    const QByteArray chunk = bytes.mid(12, 4);
    // A VP8 frame has a three-byte frame tag at 20 and the start code 9D 01 2A at 23, followed by
    // 14-bit width and height fields.
    if (chunk == "VP8 " && Byte(bytes, 23) == 0x9D && Byte(bytes, 24) == 0x01 &&
        Byte(bytes, 25) == 0x2A)
        return SizeOf(LittleEndian(bytes, 26, 2) & 0x3FFF, LittleEndian(bytes, 28, 2) & 0x3FFF);
    if (chunk == "VP8L" && Byte(bytes, 20) == 0x2F) {
        // VP8L packs width - 1 and height - 1 into 14 bits each, after the 0x2F signature byte.
        const unsigned bits = LittleEndian(bytes, 21, 4);
        return SizeOf((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (chunk == "VP8X")
        return SizeOf(LittleEndian(bytes, 24, 3) + 1, LittleEndian(bytes, 27, 3) + 1);
    return std::nullopt;
}

} // namespace

std::optional<TTileFormat> TileFormatOf(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return TTileFormat::Png;
    if (bytes.startsWith("\xff\xd8\xff"))
        return TTileFormat::Jpeg;
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return TTileFormat::Webp;
    return std::nullopt;
}

const char* MimeTypeOf(TTileFormat format) {
    switch (format) {
    case TTileFormat::Png:
        return "image/png";
    case TTileFormat::Jpeg:
        return "image/jpeg";
    case TTileFormat::Webp:
        return "image/webp";
    }
    // Reached only for a value outside the enum's three.
    return "application/octet-stream";
}

std::optional<QSize> TileImageSize(const QByteArray& bytes) {
    const std::optional<TTileFormat> format = TileFormatOf(bytes);
    if (!format)
        return std::nullopt;
    switch (*format) {
    case TTileFormat::Png:
        return PngSize(bytes);
    case TTileFormat::Jpeg:
        return JpegSize(bytes);
    case TTileFormat::Webp:
        return WebpSize(bytes);
    }
    return std::nullopt;
}
