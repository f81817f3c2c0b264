// The map page: shows what the program's map model holds. The program and the page talk
// through the web channel object "lodvarBridge" in the messages of PROTOCOL.md beside this
// file: each part of a program's message goes to the entry of its layer kind in the table
// below (registerLayerKind; other scripts of the page may add entries). A message the page
// does not understand is refused with an error in the console, and reported to the program.
'use strict';

(function () {
    const PROTOCOL_VERSION = 2;
    const INFO_SPREAD_LIMIT = 400; // more info boxes than this are left where they stand
    const INFO_FOLD_SHIFT = 150;   // pixels: a box pushed further from its marker folds

    const map = L.map('map', {
        preferCanvas: true,
        attributionControl: false,
        zoomSnap: 0.25,
    });
    map.setView([51.507833, 27.509642], 12);

    let bridge = null;
    function post(message) {
        if (!('version' in message)) {
            message.version = PROTOCOL_VERSION;
        }
        if (bridge) {
            bridge.post(JSON.stringify(message));
        }
    }
    function refuse(text) {
        console.error('lodvar map: ' + text);
        post({ kind: 'error', text });
    }

    // The page's own words, in the program's language (message field "texts").
    const texts = { baseMap: '', onlineMap: '', legend: '' };

    // Natural Earth countries (land with coastlines and borders) beneath everything, so the
    // map is usable offline. One layer per country: a pan redraws only those in view.
    const basePane = map.createPane('basemap');
    basePane.style.zIndex = 150;
    const topo = window.lodvarBaseMap;
    const countries = L.geoJSON(topojson.feature(topo, topo.objects.countries), {
        renderer: L.canvas({ pane: 'basemap' }),
        interactive: false,
        style: { color: '#7f8f70', weight: 1, fillColor: '#1c2a22', fillOpacity: 1 },
    }).addTo(map);

    // Online tiles, when the site configured them, lie over the base map and the archive's
    // tiles; where they do not load, what lies beneath shows through.
    const tileTemplate = new URLSearchParams(window.location.search).get('tiles');
    const tiles = tileTemplate ? L.tileLayer(tileTemplate, { maxZoom: 19 }).addTo(map) : null;

    // Tiles of a local archive, served by the program, between the base map and the online
    // tiles. The layer's zoom range bounds the view's while no other tile layer is shown
    // (Leaflet's own rule for layers with a zoom range); outside its range the layer shows
    // nothing, not the scaled tiles of the last zoom it had.
    map.createPane('archive').style.zIndex = 175;
    const EMPTY_TILE = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNgYAAAAAMAASsJTYQAAAAASUVORK5CYII=';
    let archive = null;
    let archiveName = '';
    let layerControl = null;

    function archiveInRange() {
        const z = Math.round(map.getZoom());
        return archive.options.minZoom <= z && z <= archive.options.maxZoom;
    }
    function showArchiveInRange() {
        if (archive) {
            archive.setOpacity(archiveInRange() ? 1 : 0);
        }
    }
    map.on('zoomend', showArchiveInRange);

    // The control lists the base map and the tile layers (names are HTML to Leaflet, so
    // every name goes in as text); with no tile layer there is nothing to switch.
    function putLayerControl() {
        if (layerControl) {
            layerControl.remove();
            layerControl = null;
        }
        if (!archive && !tiles) {
            return;
        }
        // One entry a layer, whatever its name: an archive may be named like another layer.
        layerControl = L.control.layers(null, null, { collapsed: false, sortLayers: false });
        layerControl.addOverlay(countries, escapeText(texts.baseMap));
        if (archive) {
            layerControl.addOverlay(archive, escapeText(archiveName));
        }
        if (tiles) {
            layerControl.addOverlay(tiles, escapeText(texts.onlineMap));
        }
        layerControl.addTo(map);
    }

    function escapeText(text) {
        const span = document.createElement('span');
        span.textContent = text;
        return span.innerHTML;
    }

    function putArchive(layer) {
        if (archive) {
            archive.remove();
            archive = null;
        }
        archiveName = layer ? layer.n : '';
        if (layer) {
            const options = { pane: 'archive', minZoom: layer.z0, maxZoom: layer.z1,
                              errorTileUrl: EMPTY_TILE };
            if (layer.b && layer.b.every((v) => v !== null)) {
                options.bounds = [[layer.b[0], layer.b[1]], [layer.b[2], layer.b[3]]];
            }
            // Leaflet brings the zoom into a new layer's range with an animation that ends
            // after, and so undoes, a view change of the same message: let it jump instead.
            const threshold = map.options.zoomAnimationThreshold;
            map.options.zoomAnimationThreshold = -1;
            archive = L.tileLayer(layer.u, options).addTo(map);
            map.options.zoomAnimationThreshold = threshold;
            showArchiveInRange();
        }
        putLayerControl();
    }

    // Every item shown, by its id (unique over all kinds), for the program's own checks.
    const markers = new Map();  // id -> L.Marker (also while hidden)
    const infos = new Map();    // id of its marker -> info box (on the map while shown)
    const lines = new Map();    // id -> L.Polyline
    const polygons = new Map(); // id -> L.Polygon
    const rings = new Map();    // id of its marker -> L.CircleMarker in the station's colour
    const edges = new Map();    // id of a line or a ringed marker -> its edge (edgeFor)
    const labels = new Map();   // id of its marker -> its label text, while shown

    // The marker icons of the program's icon host are our own drawings in the bundle.
    const iconHost = new URLSearchParams(window.location.search).get('icons');
    const bundledIcons = new Map([
        ['/icons8-antenna-30-grey.png', { url: 'icons/antenna.svg', size: 30 }],
        ['/icons8-plane-50.png', { url: 'icons/plane.svg', size: 50 }],
    ]);
    const iconCache = new Map();
    function iconFor(url) {
        let icon = iconCache.get(url);
        if (!icon) {
            let source = { url, size: 32 };
            try {
                const parsed = new URL(url);
                if (parsed.protocol === 'https:' && parsed.host === iconHost &&
                    bundledIcons.has(parsed.pathname)) {
                    source = bundledIcons.get(parsed.pathname);
                }
            } catch (e) {
                // not a URL: Leaflet shows a broken image, as for any icon that cannot load
            }
            const size = source.size;
            icon = L.icon({ iconUrl: source.url, iconSize: [size, size],
                            iconAnchor: [size / 2, size / 2] });
            iconCache.set(url, icon);
        }
        return icon;
    }

    // Info boxes are plain elements beside their markers in a pane of their own, placed by
    // CSS alone. The element is made when the box is shown and dropped with it, so that a
    // removed box keeps nothing alive.
    // Over the station names (tooltips, 650), under popups (700): a box the operator asked
    // for reads whole where a name would cross it.
    map.createPane('lodvarInfo').style.zIndex = 660;
    const infoIcons = new Map(); // marker icon size -> L.DivIcon shell of a box
    function infoFor(latlng, html, iconSize) {
        let shell = infoIcons.get(iconSize);
        if (!shell) {
            shell = L.divIcon({ className: 'lodvar-info-anchor', iconSize: null,
                                iconAnchor: [-(iconSize / 2 + 4), 0] });
            infoIcons.set(iconSize, shell);
        }
        const box = L.marker(latlng, { icon: shell, pane: 'lodvarInfo', interactive: false,
                                       keyboard: false });
        box.lodvarHtml = html;
        return box;
    }
    function fillInfo(box) {
        const element = box.getElement();
        if (element && !element.firstChild) {
            const content = document.createElement('div');
            content.className = 'lodvar-info';
            content.innerHTML = box.lodvarHtml; // escaped by the program; no script may run
            element.appendChild(content);
        }
    }

    // [[lat, lng], ...] of a flat list; null when a point is missing (not a finite number).
    function pointsOf(flat) {
        const points = [];
        for (let i = 0; i + 1 < flat.length; i += 2) {
            if (flat[i] === null || flat[i + 1] === null) {
                return null;
            }
            points.push([flat[i], flat[i + 1]]);
        }
        return points;
    }

    const overlayRenderer = L.canvas({ padding: 0.5 });

    // The edge around a station's colour: dark for a light colour, light for a dark one, so
    // the colour stands out from its edge and the edge from light and dark tiles alike.
    function edgeFor(color) {
        const rgb = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(color);
        if (!rgb) {
            return '#000';
        }
        const [r, g, b] = rgb.slice(1).map((h) => parseInt(h, 16) / 255);
        return 0.2126 * r + 0.7152 * g + 0.0722 * b < 0.3 ? '#fff' : '#000';
    }

    // Info boxes of the kinds that keep them apart (itemKind's infoRole), across kinds: the
    // boxes of 'first' kinds (stations) are placed before all others, so a station's box
    // stays by its station and an intersection's box moves around it. Each box keeps its
    // height; a box that would cover one placed before it (from the top of the screen down)
    // moves below it. A 'spread' box that would land more than INFO_FOLD_SHIFT below its
    // marker folds into a "+N" count on the first 'spread' box it met; a click on the count
    // opens that pile (its boxes stack as far down as they need) until the next drawing.
    // Positions are read once, then written.
    const infoLayers = [];       // { layer, first } of each kind that takes part
    const openPiles = new Set(); // boxes whose folded boxes are shown
    function spreadInfos() {
        const leading = [];
        const moving = [];
        for (const { layer, first } of infoLayers) {
            (first ? leading : moving).push(...layer.getLayers());
        }
        for (const box of openPiles) {
            if (!moving.includes(box)) {
                openPiles.delete(box);
            }
        }
        const all = leading.concat(moving);
        for (const box of all) {
            const content = box.getElement() && box.getElement().firstChild;
            if (content) {
                content.style.marginTop = '0px';
                content.style.display = '';
                const count = content.querySelector('.lodvar-fold');
                if (count) {
                    count.remove();
                }
            }
        }
        if (all.length < 2 || all.length > INFO_SPREAD_LIMIT) {
            return;
        }
        const measure = (boxes, folds) => boxes.map((box) => {
            const content = box.getElement() && box.getElement().firstChild;
            if (!content) {
                return null;
            }
            return { box, content, folds, point: map.latLngToLayerPoint(box.getLatLng()),
                     dx: -box.options.icon.options.iconAnchor[0] };
        }).filter((b) => b).sort((a, b) => a.point.y - b.point.y);
        const ordered = measure(leading, false).concat(measure(moving, true));
        for (const b of ordered) {
            b.width = b.content.offsetWidth;
            b.height = b.content.offsetHeight;
        }
        const placed = [];
        for (const b of ordered) {
            const left = b.point.x + b.dx;
            const natural = b.point.y - b.height / 2;
            let top = natural;
            let pile = null; // the first 'spread' box this one met
            for (let moved = true; moved;) {
                moved = false;
                for (const p of placed) {
                    if (left < p.right && p.left < left + b.width &&
                        top < p.bottom && p.top < top + b.height) {
                        top = p.bottom + 2;
                        moved = true;
                        pile = pile || p.pile;
                    }
                }
            }
            if (b.folds && pile && top - natural > INFO_FOLD_SHIFT && !openPiles.has(pile.box)) {
                b.content.style.display = 'none';
                pile.folded += 1;
                continue;
            }
            // A 'first' box carries no pile: nothing folds onto a station's box.
            const self = b.folds ? pile || { box: b.box, content: b.content, folded: 0 } : null;
            placed.push({ left, right: left + b.width, top, bottom: top + b.height, pile: self });
            if (top !== natural) {
                b.content.style.marginTop = (top - natural) + 'px';
            }
        }
        for (const p of placed) {
            if (p.pile && p.pile.folded > 0 && !p.pile.content.querySelector('.lodvar-fold')) {
                const count = document.createElement('span');
                count.className = 'lodvar-fold';
                count.textContent = '+' + p.pile.folded;
                L.DomEvent.disableClickPropagation(count);
                L.DomEvent.on(count, 'click', (e) => {
                    L.DomEvent.stop(e);
                    openPiles.add(p.pile.box);
                    spreadInfos();
                });
                p.pile.content.appendChild(count);
            }
        }
    }
    map.on('zoomend viewreset', spreadInfos);

    // A layer kind of markers, lines and polygons (PROTOCOL.md, "Item kinds"), in layer
    // groups of its own: clearing it removes only its items. Its shown info boxes take part
    // in keeping boxes apart as infoRole says: 'spread' (moved where they would cover
    // another box, folded when pushed far), 'first' (placed before the 'spread' ones, which
    // move around them) or 'none'.
    function itemKind({ infoRole = 'none' } = {}) {
        const polygonLayer = L.layerGroup().addTo(map);
        const outlineLayer = L.layerGroup().addTo(map);
        const lineLayer = L.layerGroup().addTo(map);
        const ringLayer = L.layerGroup().addTo(map);
        const markerLayer = L.layerGroup().addTo(map);
        const infoLayer = L.layerGroup().addTo(map);
        if (infoRole !== 'none') {
            infoLayers.push({ layer: infoLayer, first: infoRole === 'first' });
        }
        const ids = new Set();     // ids of markers, lines and polygons of this kind

        function removeItem(id) {
            const marker = markers.get(id);
            if (marker) {
                marker.unbindTooltip();
                markerLayer.removeLayer(marker);
                markers.delete(id);
            }
            const info = infos.get(id);
            if (info) {
                infoLayer.removeLayer(info);
                infos.delete(id);
            }
            const ring = rings.get(id);
            if (ring) {
                ringLayer.removeLayer(ring);
                rings.delete(id);
            }
            labels.delete(id);
            const line = lines.get(id);
            if (line) {
                lineLayer.removeLayer(line);
                lines.delete(id);
            }
            const outline = edges.get(id);
            if (outline) {
                outlineLayer.removeLayer(outline);
                edges.delete(id);
            }
            const polygon = polygons.get(id);
            if (polygon) {
                polygonLayer.removeLayer(polygon);
                polygons.delete(id);
            }
            ids.delete(id);
        }

        function putMarker(item, icons) {
            const [id, lat, lng, title, icon, visible, info, infoVisible, ring, label] = item;
            removeItem(id);
            if (lat === null || lng === null) {
                return;
            }
            ids.add(id);
            const markerIcon = iconFor(icons[icon]);
            const size = markerIcon.options.iconSize[0];
            const marker = L.marker([lat, lng], { icon: markerIcon, title, keyboard: false });
            markers.set(id, marker);
            if (visible) {
                markerLayer.addLayer(marker);
            }
            if (info !== null) {
                const box = infoFor([lat, lng], info, size);
                infos.set(id, box);
                if (visible && infoVisible) {
                    infoLayer.addLayer(box);
                    fillInfo(box);
                }
            }
            if (ring && visible) {
                // The station's colour between two edges (edgeFor): it reads on any tiles.
                const circle = L.circleMarker([lat, lng], {
                    renderer: overlayRenderer, radius: size / 2 + 3, color: ring, weight: 3,
                    opacity: 1, fill: false, interactive: false,
                });
                const edge = L.circleMarker([lat, lng], {
                    renderer: overlayRenderer, radius: size / 2 + 3, color: edgeFor(ring), weight: 6,
                    opacity: 0.6, fill: false, interactive: false,
                });
                rings.set(id, circle);
                edges.set(id, edge);
                outlineLayer.addLayer(edge);
                ringLayer.addLayer(circle);
            }
            // The label goes with the info box: shown while the box is.
            if (label && visible && info !== null && infoVisible) {
                const text = document.createElement('span');
                text.textContent = label; // a name from the database: text, never markup
                marker.bindTooltip(text, { permanent: true, direction: 'bottom', offset: [0, 8],
                                            className: 'lodvar-label', interactive: false });
                labels.set(id, label);
            }
        }

        // [id, [[lat, lng, ...], ...parts], "#rrggbb", width, outlined]: drawn as given.
        function putLine(item) {
            const [id, flatParts, color, weight, outlined] = item;
            removeItem(id);
            const parts = [];
            for (const flat of flatParts) {
                const points = pointsOf(flat);
                if (!points) {
                    return;
                }
                if (points.length >= 2) {
                    parts.push(points);
                }
            }
            if (!parts.length) {
                return;
            }
            ids.add(id);
            const path = parts.length === 1 ? parts[0] : parts;
            if (outlined) {
                const edge = L.polyline(path, {
                    renderer: overlayRenderer, color: edgeFor(color), weight: weight + 3, opacity: 0.6,
                    interactive: false,
                });
                edges.set(id, edge);
                outlineLayer.addLayer(edge);
            }
            const line = L.polyline(path, {
                renderer: overlayRenderer, color, weight, opacity: 1, interactive: false,
            });
            lines.set(id, line);
            lineLayer.addLayer(line);
        }

        function putPolygon(item) {
            const [id, flat, color, weight, fillColor, fillPercent] = item;
            removeItem(id);
            const points = pointsOf(flat);
            if (!points || points.length < 3) {
                return;
            }
            ids.add(id);
            const polygon = L.polygon(points, {
                renderer: overlayRenderer, color, weight, opacity: 1, fillColor,
                fillOpacity: fillPercent / 100, interactive: false,
            });
            polygons.set(id, polygon);
            polygonLayer.addLayer(polygon);
        }

        function clear() {
            for (const id of [...ids]) {
                removeItem(id);
            }
        }

        function apply(part) {
            if (part.clear) {
                clear();
                if (infoRole === 'spread') {
                    openPiles.clear();
                }
            }
            for (const item of part.m || []) {
                putMarker(item, part.icons);
            }
            for (const item of part.l || []) {
                putLine(item);
            }
            for (const item of part.p || []) {
                putPolygon(item);
            }
            if (infoRole !== 'none') {
                spreadInfos();
            }
        }

        return { apply, clear };
    }

    // The legend: a caption, then a swatch and a name per row, as text nodes (names are
    // never markup).
    const legend = L.control({ position: 'bottomright' });
    legend.onAdd = () => L.DomUtil.create('div', 'lodvar-legend');
    let legendEntries = [];
    function putLegend(entries) {
        legendEntries = entries;
        legend.remove();
        if (!entries.length) {
            return;
        }
        legend.addTo(map);
        const box = legend.getContainer();
        if (texts.legend) {
            L.DomUtil.create('div', 'lodvar-legend-caption', box).textContent = texts.legend;
        }
        for (const [name, color] of entries) {
            const row = L.DomUtil.create('div', 'lodvar-legend-row', box);
            const swatch = L.DomUtil.create('span', 'lodvar-legend-swatch', row);
            swatch.style.background = color;
            row.appendChild(document.createTextNode(name));
        }
    }

    // The table of layer kinds: name -> { apply(part), clear() }.
    const layerKinds = new Map();
    function registerLayerKind(kind, handler) {
        if (typeof kind !== 'string' || !handler || typeof handler.apply !== 'function' ||
            typeof handler.clear !== 'function') {
            throw new TypeError('registerLayerKind(kind, {apply(part), clear()})');
        }
        layerKinds.set(kind, handler);
    }
    // In the order of painting, lowest first.
    registerLayerKind('fix', itemKind({ infoRole: 'first' }));
    registerLayerKind('overlay', itemKind());
    registerLayerKind('bearings', itemKind());
    registerLayerKind('intersections', itemKind({ infoRole: 'spread' }));
    registerLayerKind('stations', itemKind({ infoRole: 'first' }));
    registerLayerKind('archive', { apply: (part) => putArchive(part.layer), clear: () => putArchive(null) });
    registerLayerKind('legend', { apply: (part) => putLegend(part.entries || []), clear: () => putLegend([]) });

    // "c": centre keeping the zoom; "b": fit the rectangle; "h": the map's first view, the
    // rectangle fitted within the zoom range of the tile layers shown.
    function changeView(op) {
        if (op[0] === 'c') {
            map.setView([op[1], op[2]], map.getZoom(), { animate: false });
        } else if (op[0] === 'b' || op[0] === 'h') {
            map.fitBounds([[op[3], op[4]], [op[1], op[2]]], { animate: false });
        } else {
            refuse('view change "' + op[0] + '" not understood; ignored');
        }
    }

    function putTexts(words) {
        Object.assign(texts, words);
        putLayerControl();
        putLegend(legendEntries);
    }

    function receive(text) {
        let message;
        try {
            message = JSON.parse(text);
        } catch (e) {
            refuse('message is not JSON; refused');
            return;
        }
        if (!message || message.version !== PROTOCOL_VERSION) {
            refuse('message of protocol version ' + (message && message.version) +
                   ' refused; the page speaks version ' + PROTOCOL_VERSION);
            return;
        }
        if (message.texts) {
            putTexts(message.texts);
        }
        if (message.reset) {
            for (const kind of layerKinds.values()) {
                kind.clear();
            }
        }
        for (const part of message.parts || []) {
            const kind = layerKinds.get(part.kind);
            if (kind) {
                kind.apply(part);
            } else {
                refuse('layer kind "' + part.kind + '" not understood; its part is ignored');
            }
        }
        for (const op of message.view || []) {
            changeView(op);
        }
        if ('seq' in message) {
            // Leaflet redraws its canvas in the next animation frame; report after it.
            const seq = message.seq;
            requestAnimationFrame(() => setTimeout(() => post({ kind: 'drawn', seq }), 0));
        }
    }

    // What the page shows, for the program's own checks, and the table for other scripts.
    window.lodvarPage = {
        map, markers, infos, lines, countries, tiles, polygons, rings, edges, labels,
        legend: () => legendEntries,
        archive: () => archive,
        layerControl: () => layerControl,
        texts: () => texts,
        registerLayerKind,
        receive,
        post,
    };

    new QWebChannel(qt.webChannelTransport, (channel) => {
        bridge = channel.objects.lodvarBridge;
        bridge.message.connect(receive);
        post({ kind: 'ready' });
        // Scripts of other layers reach their own objects on the one channel, whether they
        // run before it is ready (the event) or after (the property).
        window.lodvarPage.channel = channel;
        document.dispatchEvent(new CustomEvent('lodvar-channel', { detail: channel }));
    });
})();
