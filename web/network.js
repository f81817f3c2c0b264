// The network picture on the map page: the raster layers the program renders (every bearing
// of a range, the density of their intersections) as tile layers above the base map, the
// density legend, and the info box of a click. The program's object "lodvarNetwork" on the
// web channel sends the state as one JSON text:
//
//   { layers: [[url template, opacity], ...],      bottom first; empty: nothing shown
//     legend: { title, rows: [[text, "#rrggbbaa"], ...], note } | null }
//
// All texts come from the program. The page reports its view after each move, the layers
// of a state once their tiles in view have loaded, and asks the program what lies under a
// click (an HTML text the program has escaped; empty: nothing).
//
// A large selection of the focused command's bearings comes the same way as a raster of
// its own, through the object "lodvarSelection" (its state never has a legend).
'use strict';

(function () {
    const page = window.lodvarPage;
    const map = page.map;

    // The program's tiles show as soon as they come: Leaflet's fade would hold each one back
    // for a fifth of a second, and a picture of many tiles for longer.
    const InstantTileLayer = L.TileLayer.extend({
        _tileReady(coords, err, tile) {
            const owner = this._map;
            const fade = owner ? owner._fadeAnimated : false;
            if (owner) {
                owner._fadeAnimated = false;
            }
            try {
                return L.TileLayer.prototype._tileReady.call(this, coords, err, tile);
            } finally {
                if (owner) {
                    owner._fadeAnimated = fade;
                }
            }
        },
    });

    // Calls done once none of the entries' layers is loading.
    function whenLoaded(entries, done) {
        const pending = entries.filter((entry) => entry.layer.isLoading());
        if (!pending.length) {
            done();
            return;
        }
        let left = pending.length;
        for (const entry of pending) {
            entry.layer.once('load', () => {
                left -= 1;
                if (left === 0) {
                    done();
                }
            });
        }
    }

    // One raster picture: its channel object, its pane (over the base map, the archive and the
    // online tiles; under the vector overlays) and what the page offers the program's checks.
    function rasterPicture(objectName, pane, zIndex, checks) {
        map.createPane(pane).style.zIndex = zIndex;

        let layers = [];     // [{ url, layer }] as shown
        let legendState = null;
        const legend = L.control({ position: 'bottomleft' });
        legend.onAdd = () => L.DomUtil.create('div', 'lodvar-legend');

        function putLegend(state) {
            legendState = state;
            legend.remove();
            if (!state) {
                return;
            }
            legend.addTo(map);
            const box = legend.getContainer();
            const title = L.DomUtil.create('div', 'lodvar-legend-row', box);
            title.appendChild(document.createTextNode(state.title));
            title.style.fontWeight = 'bold';
            for (const [text, color] of state.rows) {
                const row = L.DomUtil.create('div', 'lodvar-legend-row', box);
                const swatch = L.DomUtil.create('span', 'lodvar-legend-swatch', row);
                swatch.style.background = color;
                row.appendChild(document.createTextNode(text));
            }
            if (state.note) {
                const note = L.DomUtil.create('div', 'lodvar-legend-row', box);
                note.appendChild(document.createTextNode(state.note));
            }
        }

        // A new state's layers go on before the old ones go, so a change never flashes empty.
        function putLayers(wanted) {
            const old = layers;
            layers = wanted.map(([url, opacity], index) => {
                const kept = old.find((entry) => entry.url === url);
                if (kept) {
                    kept.layer.setOpacity(opacity).setZIndex(index);
                    return kept;
                }
                const layer = new InstantTileLayer(url, { pane, opacity, zIndex: index,
                                                          maxZoom: 22, keepBuffer: 1 });
                layer.addTo(map);
                return { url, layer };
            });
            const gone = old.filter((entry) => !layers.includes(entry));
            whenLoaded(layers, () => gone.forEach((entry) => entry.layer.remove()));
        }

        function apply(net, text) {
            const state = JSON.parse(text);
            putLayers(state.layers);
            putLegend(state.legend);
            const shown = layers;
            whenLoaded(shown, () => net.loaded(shown.map((entry) => entry.url)));
        }

        function reportView(net) {
            const centre = map.getCenter();
            const size = map.getSize();
            net.view(centre.lat, centre.lng, map.getZoom(), size.x, size.y);
        }

        // What the page shows, for the program's own checks.
        page[checks] = {
            layers: () => layers.map((entry) => entry.url),
            legend: () => legendState,
            loading: () => layers.some((entry) => entry.layer.isLoading()),
        };

        function connect(channel) {
            const net = channel.objects[objectName];
            if (!net) {
                return;
            }
            net.state.connect((text) => apply(net, text));
            map.on('moveend', () => reportView(net));
            map.on('click', (e) => {
                if (!layers.length) {
                    return;
                }
                net.hit(e.latlng.lat, e.latlng.lng, Math.round(map.getZoom()), (html) => {
                    if (html) {
                        // escaped by the program; no script may run anyway
                        L.popup().setLatLng(e.latlng).setContent(html).openOn(map);
                    }
                });
            });
            reportView(net);
            net.pageReady();
        }
        // The channel may be ready before this script runs, or after.
        if (page.channel) {
            connect(page.channel);
        } else {
            document.addEventListener('lodvar-channel', (event) => connect(event.detail), { once: true });
        }
    }

    rasterPicture('lodvarNetwork', 'network', 350, 'network');
    rasterPicture('lodvarSelection', 'selection', 360, 'selection');
})();
