/*
 * Makes the transparent blank tile and tests whether an image draws anything at all.
 */
#include "tiles/RasterLayer.h"

#include <algorithm>
#include <vector>

QImage BlankTile() {
    QImage image(TileSizePx, TileSizePx, QImage::Format_Indexed8);
    // A one-entry palette of transparent black; filling with index 0 makes every pixel use it.
    image.setColorTable({qRgba(0, 0, 0, 0)});
    image.fill(0);
    return image;
}

bool IsBlank(const QImage& AImage) {
    if (AImage.format() == QImage::Format_Indexed8) {
        const QList<QRgb> table = AImage.colorTable();
        // Palette indices past the colour table count as visible, so only entries with zero alpha
        // are treated as empty.
        std::vector<bool> visible(256, true);
        for (qsizetype k = 0; k < table.size() && k < 256; ++k)
            visible[size_t(k)] = qAlpha(table[k]) != 0;
        for (int y = 0; y < AImage.height(); ++y) {
            const uchar* line = AImage.constScanLine(y);
            if (std::any_of(line, line + AImage.width(), [&](uchar p) { return visible[p]; }))
                return false;
        }
        return true;
    }
    // Any other format is converted to ARGB32, so a single alpha test covers all of them.
    const QImage argb = AImage.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        if (std::any_of(line, line + argb.width(), [](QRgb p) { return qAlpha(p) != 0; }))
            return false;
    }
    return true;
}
