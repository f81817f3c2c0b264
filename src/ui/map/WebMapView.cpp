/*
 * Serves the map page, its scripts and its tiles to the embedded browser under the custom scheme,
 * and runs the view that shows the page. The scheme handler answers each request in turn: archive
 * tiles first, then network tiles, then bundled files. TMapBridge is the page's channel object; it
 * turns page messages into signals. The view connects these pieces. A "ready" message sends the
 * translated texts and then marks the map loaded, which sends it everything. Each BatchReady of
 * the map goes out through the bridge as a text message. A new load or a crash marks the map
 * unloaded until the next "ready".
 */
#include "ui/map/WebMapView.h"

#include "LodvarSiteConfig.h"
#include "ui/map/MbTilesLayer.h"
#include "ui/map/NetworkTiles.h"
#include "ui/map/WebMap.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

const QByteArray SchemeName = QByteArrayLiteral("lodvar");
const QString PageHost = QStringLiteral("map");
const QString BundleRoot = QStringLiteral(":/lodvar-map");

// The scheme must be known before the application object exists.
void RegisterMapScheme() {
    QWebEngineUrlScheme scheme(SchemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}
// Runs RegisterMapScheme during static initialisation, before main creates the application object,
// which is the only time registerScheme takes effect.
Q_CONSTRUCTOR_FUNCTION(RegisterMapScheme)

QString BundleUrl(const QString& path) {
    return QStringLiteral("%1://%2/%3").arg(QString::fromLatin1(SchemeName), PageHost, path);
}

QByteArray ReadResource(const QString& path) {
    QFile file(path);
    // A missing resource gives an empty array, which Reply reports as UrlNotFound.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Origin (scheme://host[:port]) of a URL template, for the page's image sources.
QString OriginOf(const QString& urlTemplate) {
    const QUrl url(
        QString(urlTemplate)
            .replace(QStringLiteral("{s}"), QStringLiteral("a"))
            .replace(QRegularExpression(QStringLiteral("\\{[a-z]+\\}")), QStringLiteral("0")));
    // An empty template (no tiles item in the query) ends here, so the page's placeholder becomes
    // empty.
    if (!url.isValid() || url.host().isEmpty()) {
        return {};
    }
    // A template with {s} in its host names several servers.
    const QString host = urlTemplate.contains(QStringLiteral("{s}."))
                             ? QStringLiteral("*.") + url.host().section(QLatin1Char('.'), 1)
                             : url.host();
    // url.port() is -1 when the template has no explicit port, so the port is added only when one
    // is given.
    return url.scheme() + QStringLiteral("://") + host +
           (url.port() > 0 ? QStringLiteral(":%1").arg(url.port()) : QString());
}

// Serves the page and its files from the bundle, and the tiles of the archives offered
// to the pages.
class TMapSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        const QString path = url.path();
        // Another host, or any path containing "..", is refused before the path is joined to
        // BundleRoot.
        if (url.host() != PageHost || path.contains(QStringLiteral(".."))) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // Tiles come later, from the archive's own thread; the job may be gone by then.
        if (TMbTilesLayer::Serve(path, job, [job](const TMbTilesLayer::TReply& tile) {
                Reply(job, tile.MimeType, tile.Bytes);
            }))
            return;
        // Network tiles are always answered as PNG.
        if (TNetworkTiles::Serve(path, job,
                                 [job](const QByteArray& png) { Reply(job, "image/png", png); }))
            return;
        QByteArray data;
        QByteArray mime;
        // The page's image-source placeholder is filled with the origin of the tiles query item,
        // so the page may load images from the tile servers.
        if (path == QStringLiteral("/index.html")) {
            data = ReadResource(BundleRoot + path);
            const QString tiles =
                QUrlQuery(url).queryItemValue(QStringLiteral("tiles"), QUrl::FullyDecoded);
            data.replace("%IMG_SOURCES%", OriginOf(tiles).toUtf8());
            mime = "text/html";
        } else if (path == QStringLiteral("/qwebchannel.js")) {
            data = ReadResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
            mime = "application/javascript";
        } else if (path == QStringLiteral("/basemap.js")) {
            // Static, so the base-map JSON is read and wrapped as a global script assignment only
            // once per process.
            static const QByteArray script =
                "window.lodvarBaseMap=" +
                ReadResource(BundleRoot +
                             QStringLiteral("/node_modules/world-atlas/countries-50m.json")) +
                ";";
            data = script;
            mime = "application/javascript";
        } else {
            data = ReadResource(BundleRoot + path);
            // The MIME type is chosen by extension; any other extension is served as
            // application/octet-stream.
            mime = path.endsWith(QStringLiteral(".html"))  ? "text/html"
                   : path.endsWith(QStringLiteral(".js"))  ? "application/javascript"
                   : path.endsWith(QStringLiteral(".css")) ? "text/css"
                   : path.endsWith(QStringLiteral(".svg")) ? "image/svg+xml"
                   : path.endsWith(QStringLiteral(".png")) ? "image/png"
                                                           : "application/octet-stream";
        }
        Reply(job, mime, data);
    }

private:
    static void Reply(QWebEngineUrlRequestJob* job, const QByteArray& mime,
                      const QByteArray& data) {
        // Empty data, whether from a missing or an empty file, is answered as not found.
        if (data.isEmpty()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The buffer is a child of the job, so it is deleted together with the job.
        auto* buffer = new QBuffer(job);
        buffer->setData(data);
        buffer->open(QIODevice::ReadOnly);
        job->reply(mime, buffer);
    }
};

} // namespace

// The page's end of the web channel: messages both ways as JSON text (web/PROTOCOL.md).
class TMapBridge : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // To the page.
    void message(const QString& json);
    // From the page, once understood.
    void ready();
    void batchDrawn(int seq);

public slots:
    // A message of the page. One of another version or kind, or not JSON, is logged and
    // ignored: the page is ours, so it means a page and a program that do not belong together.
    void post(const QString& json) {
        QJsonParseError error{};
        // Text that is not a JSON object gives an empty object; its version then reads as -1, so
        // the message fails the test below.
        const QJsonObject message = QJsonDocument::fromJson(json.toUtf8(), &error).object();
        const QString kind = message.value(QStringLiteral("kind")).toString();
        const int version = message.value(QStringLiteral("version")).toInt(-1);
        if (error.error != QJsonParseError::NoError || version != MapProtocolVersion) {
            qWarning("map page: message ignored, not of protocol version %d: %s",
                     MapProtocolVersion, qUtf8Printable(json.left(200)));
        } else if (kind == QLatin1String("ready")) {
            emit ready();
        } else if (kind == QLatin1String("drawn") &&
                   message.value(QStringLiteral("seq")).isDouble()) {
            // The "seq" field must be a number; a "drawn" message without one falls through to the
            // unknown-kind warning.
            emit batchDrawn(message.value(QStringLiteral("seq")).toInt());
        } else if (kind == QLatin1String("error")) {
            qWarning("map page: %s",
                     qUtf8Printable(message.value(QStringLiteral("text")).toString()));
        } else {
            qWarning("map page: message of unknown kind ignored: %s",
                     qUtf8Printable(json.left(200)));
        }
    }
};

QWebEngineProfile* TWebMapView::Profile() {
    // The static local creates one profile on the first call and shares it with every view. A
    // profile built with only a parent has no storage name, which makes it off the record in Qt.
    // The handler is a child of the profile.
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile(qApp); // off the record: nothing is written to disk
        p->installUrlSchemeHandler(SchemeName, new TMapSchemeHandler(p));
        return p;
    }();
    return profile;
}

QString TWebMapView::SiteTileUrlTemplate() {
    // Replaces every {apikey} in the site template with the built-in key.
    return QString::fromUtf8(SiteConfig::MapTileUrl)
        .replace(QStringLiteral("{apikey}"), QString::fromUtf8(SiteConfig::MapApiKey));
}

void TWebMapView::OfferToPage(const QString& name, QObject& object) {
    page()->webChannel()->registerObject(name, &object);
}

TWebMapView::TWebMapView(TWebMap& map, QWidget* parent)
    : TWebMapView(map, SiteTileUrlTemplate(), parent) {}

TWebMapView::TWebMapView(TWebMap& map, const QString& tileUrlTemplate, QWidget* parent)
    : QWebEngineView(parent), FMap(map), FBridge(new TMapBridge(this)) {
    auto* page = new QWebEnginePage(Profile(), this);
    auto* channel = new QWebChannel(page);
    // Page scripts look up the bridge by this name.
    channel->registerObject(QStringLiteral("lodvarBridge"), FBridge);
    page->setWebChannel(channel);
    page->setBackgroundColor(Qt::black);
    setPage(page);
    // The map is the only page this view shows: no menu to reload or leave it, no drops.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);

    connect(FBridge, &TMapBridge::ready, this, [this] {
        SendTexts(); // before the first batch, which may show the layer control
        FMap.SetPageLoaded();
    });
    // Records the newest drawn sequence number for DrawnBatch before telling listeners.
    connect(FBridge, &TMapBridge::batchDrawn, this, [this](int seq) {
        FDrawnBatch = seq;
        emit BatchDrawn(seq);
    });
    // With FBridge as the context, the forwarding stops once the bridge is destroyed.
    connect(&FMap, &TWebMap::BatchReady, FBridge,
            [this](const QByteArray& batch) { emit FBridge->message(QString::fromUtf8(batch)); });
    // Any new load, including a reload, holds back batches until the page sends "ready" again.
    connect(page, &QWebEnginePage::loadStarted, this, [this] { FMap.SetPageUnloaded(); });
    // A crashed page is loaded again and gets the whole map anew.
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this, page](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                FMap.SetPageUnloaded();
                // Only abnormal terminations reload the page; a normal one leaves it unloaded.
                if (status != QWebEnginePage::NormalTerminationStatus) {
                    page->triggerAction(QWebEnginePage::Reload);
                }
            });

    QUrl url(BundleUrl(QStringLiteral("index.html")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("icons"), QString::fromUtf8(SiteConfig::IconHost));
    // Without a tiles item the page is offline only. The template is percent-encoded so that its
    // own characters do not split the query; the handler reads it back fully decoded.
    if (!tileUrlTemplate.isEmpty()) {
        query.addQueryItem(QStringLiteral("tiles"),
                           QString::fromUtf8(QUrl::toPercentEncoding(tileUrlTemplate)));
    }
    url.setQuery(query);
    page->load(url);
}

QHash<QString, QString> TWebMapView::PageTexts() {
    // Keys are the protocol's names; tr runs on every call, so a language change yields new
    // values.
    return {{QStringLiteral("baseMap"), tr("Базова мапа")},
            {QStringLiteral("onlineMap"), tr("Онлайн-мапа")},
            {QStringLiteral("legend"), tr("МРПК")},
            {QStringLiteral("more"), tr("ще %1")}};
}

void TWebMapView::SendTexts() {
    QJsonObject texts;
    const QHash<QString, QString> all = PageTexts();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        texts.insert(it.key(), it.value());
    }
    const QJsonObject message{{QStringLiteral("version"), MapProtocolVersion},
                              {QStringLiteral("texts"), texts}};
    // The texts message carries the protocol version like every other message sent to the page.
    emit FBridge->message(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void TWebMapView::changeEvent(QEvent* event) {
    QWebEngineView::changeEvent(event);
    // Before the page is loaded, the ready handler sends the texts, so they are not sent here.
    if (event->type() == QEvent::LanguageChange && FMap.PageLoaded()) {
        SendTexts();
    }
}

TWebMapView::~TWebMapView() {
    // Marks the map unloaded first, so no further batch is sent to the page while it is being
    // deleted.
    FMap.SetPageUnloaded();
    // The page must go before the view, which would otherwise still reach it.
    delete page();
}

#include "WebMapView.moc"
