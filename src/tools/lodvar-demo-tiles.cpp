// lodvar-demo-tiles FILE [MIN_ZOOM MAX_ZOOM]: draws the demo's tile archive (a labelled
// graticule over the demo network's operating area) into FILE. Used by the demo and the
// benchmarks; it needs no display.
#include "platform/Exceptions.h"
#include "tools/DemoTiles.h"

#include <QGuiApplication>
#include <clocale>
#include <cstdio>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    // Tiles are drawn off screen: no display is needed or used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (arguments.size() != 1 && arguments.size() != 3) {
        std::fputs("usage: lodvar-demo-tiles FILE [MIN_ZOOM MAX_ZOOM]\n", stderr);
        return 2;
    }
    TDemoTiles tiles = DemoOperatingAreaTiles();
    if (arguments.size() == 3) {
        bool minOk = false;
        bool maxOk = false;
        tiles.MinZoom = arguments[1].toInt(&minOk);
        tiles.MaxZoom = arguments[2].toInt(&maxOk);
        if (!minOk || !maxOk) {
            std::fputs("lodvar-demo-tiles: zoom levels are whole numbers\n", stderr);
            return 2;
        }
    }
    try {
        const int count = WriteDemoTiles(arguments[0], tiles);
        std::printf("%d tiles, zoom %d to %d\n", count, tiles.MinZoom, tiles.MaxZoom);
        return 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "lodvar-demo-tiles: %s\n", e.what());
        return 1;
    }
}
