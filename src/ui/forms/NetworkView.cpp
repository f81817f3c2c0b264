/*
 * Drives the network view: it loads the window's date range through TNetworkLoader, makes layers
 * from the data and the operator's choice, offers their tiles, and sends the page a JSON state.
 * Ribbon signals come into setters, which update the view's fields, call SyncControls to show that
 * state in the ribbon, and call Remake, which rebuilds the layers and ends in SendState and a new
 * status text. Live changes read the added bearings on top of FData, and FAdding with FAddAgain
 * lets only one such read run at a time. A timer steps the replay, and data that arrive after the
 * view is switched off are dropped.
 */
#include "ui/forms/NetworkView.h"

#include "data/uDbConnection.h"
#include "data/uLiveChanges.h"
#include "platform/MessageBox.h"
#include "ui/forms/FileDialogs.h"
#include "ui/forms/Guarded.h"
#include "ui/forms/NetworkExports.h"
#include "ui/forms/NetworkTexts.h"
#include "ui/map/StationColors.h"
#include "ui/map/WebMapView.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

// The loader, exports, ribbon and timer are QObject children of the view, so Qt deletes them with
// it.
TNetworkView::TNetworkView(TDbConnection& cnn, TWindowLink link, QObject* parent)
    : QObject(parent), FCnn(cnn), FLink(std::move(link)), FTiles(this),
      FLoader(new TNetworkLoader(this)), FExports(new TNetworkExports(this)),
      FRibbon(new TNetworkRibbon(this)), FPlay(new QTimer(this)) {
    FPage.setObjectName(QStringLiteral("lodvarNetwork"));
    // Map clicks on the page are answered by Hit, which gives an empty text while the view is off.
    FPage.SetHit([this](const TCoordinate& at, int zoom) { return Hit(at, zoom); });
    // A page that becomes ready after the layers were made still gets the current state.
    connect(&FPage, &TNetworkPage::Ready, this, &TNetworkView::SendState);
    connect(&FPage, &TNetworkPage::ViewChanged, this, [this] {
        // Only the density legend depends on zoom, so a state is resent only when the tile zoom
        // differs from FLegendZoom, the zoom recorded at the last send.
        if (FLayers.Density && FPage.View().TileZoom() != FLegendZoom)
            SendState();
    });
    connect(FLoader, &TNetworkLoader::Progress, this, [this](qint64 read, qint64 total) {
        // While read is below total the bearings are still coming; at read == total the lines and
        // intersections are being computed.
        emit StatusTextChanged(
            read < total ? tr("Мережа: прочитано %L1 з %L2 пеленгів…").arg(read).arg(total)
                         : tr("Мережа: прочитано %L1 пеленгів, лічу лінії й засічки…").arg(read));
    });
    connect(FLoader, &TNetworkLoader::Loaded, this, &TNetworkView::Loaded);
    connect(FLoader, &TNetworkLoader::Added, this, &TNetworkView::Added);
    connect(FExports, &TNetworkExports::Exported, this, &TNetworkView::Exported);
    connect(FLoader, &TNetworkLoader::Failed, this, &TNetworkView::Failed);
    FPlay->setInterval(PlayIntervalMs);
    connect(FPlay, &QTimer::timeout, this, &TNetworkView::StepReplay);

    ConnectRibbon();
}

TNetworkView::~TNetworkView() = default;

void TNetworkView::AddRibbonGroup(TRibbon& ribbon, QWidget* tab) {
    FRibbon->AddTo(ribbon, tab);
}

// What the operator does with the group's controls.
void TNetworkView::ConnectRibbon() {
    TNetworkRibbon* ribbon = FRibbon;
    connect(ribbon, &TNetworkRibbon::ShownToggled, this, [this](bool on) { SetShown(on); });
    connect(ribbon, &TNetworkRibbon::DensityToggled, this, [this](bool on) {
        TNetworkChoice choice = FChoice;
        choice.Density = on;
        SetChoice(choice);
    });
    connect(ribbon, &TNetworkRibbon::StationToggled, this, [this](int index, bool on) {
        TNetworkChoice choice = FChoice;
        // An index beyond the station list leaves the choice equal, so SetChoice returns without a
        // remake.
        if (size_t(index) < choice.Stations.size())
            choice.Stations[size_t(index)] = on;
        SetChoice(choice);
    });
    connect(ribbon, &TNetworkRibbon::BandToggled, this, [this](int band, bool on) {
        TNetworkChoice choice = FChoice;
        choice.Bands[size_t(band)] = on;
        SetChoice(choice);
    });
    connect(ribbon, &TNetworkRibbon::TimeOfDayChanged, this, [this] {
        TNetworkChoice choice = FChoice;
        // Takes the ribbon's hours; none while its check is off.
        choice.TimeOfDay = FRibbon->TimeOfDay();
        SetChoice(choice);
    });
    connect(ribbon, &TNetworkRibbon::WindowToggled, this, [this](bool on) { SetTimeWindow(on); });
    connect(ribbon, &TNetworkRibbon::PositionMoved, this,
            [this](int minutes) { SetTimePosition(minutes); });
    connect(ribbon, &TNetworkRibbon::WindowHoursChanged, this,
            [this](int hours) { SetWindowHours(hours); });
    connect(ribbon, &TNetworkRibbon::PlayToggled, this, [this](bool on) { SetPlaying(on); });
    connect(ribbon, &TNetworkRibbon::ExportPngTriggered, this,
            Guarded([this] { ExportPngExecute(); }));
    connect(ribbon, &TNetworkRibbon::ExportGeoJsonTriggered, this,
            Guarded([this] { ExportGeoJsonExecute(); }));
}

void TNetworkView::RetranslateUi() {
    FRibbon->RetranslateUi();
    // The legend's title is translated, so the state is sent again.
    SendState();
}

void TNetworkView::AttachView(TWebMapView& view) {
    view.OfferToPage(QStringLiteral("lodvarNetwork"), FPage);
}

bool TNetworkView::Loading() const noexcept {
    return FLoader->Busy();
}

void TNetworkView::SetShown(bool on) {
    // Repeating the current state returns early, so a second "on" does not load again.
    if (FShown == on)
        return;
    FShown = on;
    if (QCheckBox* box = FRibbon->cbNetwork) {
        // Blocks the check's signal, so setting it does not call back into SetShown through
        // ShownToggled.
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
    if (on) {
        Load();
        return;
    }
    // Switching off stops the loader and the replay, drops the layers and their tiles, sends an
    // empty state and clears the status text.
    FLoader->Stop();
    SetPlaying(false);
    FLayers = {};
    FTiles.Offer({});
    SendState();
    emit StatusTextChanged(QString());
    emit LayersChanged();
}

void TNetworkView::Load() {
    TNetworkLoadRequest request;
    request.Settings = FCnn.Settings();
    request.First = FLink.DateBegin();
    request.Last = FLink.DateEnd();
    request.LengthMetres = FLink.LineLengthMetres();
    // Without both dates the load ends through Failed before the loader starts.
    if (!request.First.isValid() || !request.Last.isValid()) {
        Failed(tr("Choose the first and the last date of the range"));
        return;
    }
    emit StatusTextChanged(tr("Мережа: читаю пеленги за %1–%2…")
                               .arg(request.First.toString(QStringLiteral("dd.MM.yyyy")),
                                    request.Last.toString(QStringLiteral("dd.MM.yyyy"))));
    // FLoaded keeps this request, which live reads copy and extend with a base.
    FAdding = FAddAgain = false;
    FLoaded = request;
    FLoader->Start(request);
}

void TNetworkView::Loaded(const std::shared_ptr<const TNetworkData>& data) {
    if (!FShown)
        return;
    // Clearing the station choice makes a full load show every station again, because TakeData
    // carries over a hidden flag only for indexes within FChoice.Stations.
    FChoice.Stations.clear();
    TakeData(data);
    // The slider starts at the range's end, so a window that is on ends at the newest bearing.
    FPositionMinutes = FRangeMinutes;
    FillStationMenu();
    SyncControls();
    Remake();
}

void TNetworkView::TakeData(const std::shared_ptr<const TNetworkData>& data) {
    // The stations hidden before stay hidden, by unit id; new ones are shown.
    std::vector<bool> shown;
    const TBearingSet& set = *data->Bearings;
    for (const TBearingStation& station : set.Stations()) {
        bool on = true;
        if (FData) {
            const auto& before = FData->Bearings->Stations();
            // Stations are matched by UnitId against the previous data; when several earlier
            // stations share an id, the last match decides.
            for (size_t i = 0; i < before.size() && i < FChoice.Stations.size(); ++i)
                if (before[i].UnitId == station.UnitId)
                    on = FChoice.Stations[i];
        }
        shown.push_back(on);
    }
    FChoice.Stations = std::move(shown);
    FData = data;
    FStyle.StationColours.clear();
    // Each station's colour comes from its coordinates, in the same order as the stations.
    for (const TBearingStation& station : set.Stations())
        FStyle.StationColours.push_back(
            RgbOf(StationColor(StationKey({station.Latitude, station.Longitude}))));
    // An empty set leaves first and last at 0.
    qint64 first = 0, last = 0;
    for (size_t i = 0; i < set.Count(); ++i) {
        first = i == 0 ? set.Time(i) : std::min(first, set.Time(i));
        last = i == 0 ? set.Time(i) : std::max(last, set.Time(i));
    }
    // Rounds first down to its hour, also for negative seconds; e.g. 7322 gives 7200, and -100
    // gives -100 - 3500 = -3600.
    FRangeStart = first - ((first % 3600) + 3600) % 3600;
    // Minutes up to the last bearing's minute, plus one so that it lies inside the range, capped
    // at 2^30 to fit an int; e.g. last = FRangeStart + 150 gives 150/60 + 1 = 3.
    FRangeMinutes = int(std::min<qint64>((last - FRangeStart) / 60 + 1, 1 << 30));
}

void TNetworkView::SetLiveSource(TLiveChanges& changes) {
    connect(&changes, &TLiveChanges::Changed, this, &TNetworkView::LiveChanged);
}

void TNetworkView::LiveChanged() {
    const QDate today = QDate::currentDate();
    // Changes count only while the view is shown with data and the loaded range includes today.
    if (!FShown || !FData || today < FLoaded.First || today > FLoaded.Last)
        return;
    if (FLoader->Busy()) {
        // During a running live read the change is kept for later; during a full load it is not
        // kept.
        FAddAgain = FAdding;
        return;
    }
    TNetworkLoadRequest request = FLoaded;
    request.Settings = FCnn.Settings();
    // With FData as its base, the result is the shown picture joined with the bearings added
    // since.
    request.Base = FData;
    FAdding = true;
    FLoader->Start(request);
}

void TNetworkView::Added(const std::shared_ptr<const TNetworkData>& data, qint64 count) {
    FAdding = false;
    if (!FShown)
        return;
    if (count > 0) {
        // Taken before TakeData moves the range's start and end.
        const bool atEnd = FPositionMinutes >= FRangeMinutes;
        const qint64 start = FRangeStart;
        TakeData(data);
        // The window stays where it was in time, unless it followed the newest bearing.
        FPositionMinutes = atEnd ? FRangeMinutes
                                 : std::clamp(int(FPositionMinutes + (start - FRangeStart) / 60), 0,
                                              FRangeMinutes);
        FillStationMenu();
        SyncControls();
        Remake();
        emit StatusTextChanged(NetworkSummaryText(*FData, FLayers, FChoice) +
                               tr("; нових: +%L1").arg(count));
    }
    // A change that came during this read starts another read, even when this one added nothing.
    if (FAddAgain) {
        FAddAgain = false;
        LiveChanged();
    }
}

void TNetworkView::Failed(const QString& message) {
    if (FAdding) { // the picture stays; the next change tries again
        FAdding = false;
        emit StatusTextChanged(tr("Мережа: нові пеленги не прочитано: %1").arg(message));
        return;
    }
    FShown = true; // so that the switch below takes away what an earlier load showed
    SetShown(false);
    ShowMessage(tr("Error while fetching the bearings of the range:\r") + message);
}

void TNetworkView::FillStationMenu() {
    QStringList names;
    for (const TBearingStation& station : FData->Bearings->Stations())
        names << station.Name;
    FRibbon->SetStations(names, FChoice.Stations);
}

void TNetworkView::SetChoice(const TNetworkChoice& choice) {
    // An equal choice rebuilds nothing.
    if (choice == FChoice)
        return;
    FChoice = choice;
    SyncControls();
    Remake();
}

void TNetworkView::SetTimeWindow(bool on) {
    FWindowOn = on;
    // The replay moves the window, so turning the window off also stops the replay.
    if (!on)
        SetPlaying(false);
    SyncControls();
    Remake();
}

void TNetworkView::SetTimePosition(int minutes) {
    FPositionMinutes = std::clamp(minutes, 0, FRangeMinutes);
    SyncControls();
    // The slider always moves, but the picture changes only while the window is on.
    if (FWindowOn)
        Remake();
}

void TNetworkView::SetWindowHours(int hours) {
    // The window is at least one hour wide.
    FWindowHours = std::max(1, hours);
    SyncControls();
    if (FWindowOn)
        Remake();
}

bool TNetworkView::Playing() const noexcept {
    return FPlay->isActive();
}

void TNetworkView::SetPlaying(bool on) {
    // Without data there is no replay.
    on = on && FData;
    if (on == Playing()) {
        // Resyncs the controls even when nothing changes, so the ribbon's play control shows the
        // real state.
        SyncControls();
        return;
    }
    if (on) {
        // From the start when the last replay ended at the end.
        if (FPositionMinutes >= FRangeMinutes)
            FPositionMinutes = std::min(FRangeMinutes, FWindowHours * 60);
        FWindowOn = true;
        FPlay->start();
        SyncControls();
        Remake();
    } else {
        FPlay->stop();
        SyncControls();
    }
}

void TNetworkView::StepReplay() {
    // A sixth of the window, at least 10 minutes; e.g. 6 hours gives 60 minutes and 1 hour gives
    // 10.
    const int step = std::max(10, FWindowHours * 60 / 6);
    FPositionMinutes = std::min(FRangeMinutes, FPositionMinutes + step);
    // The timer stops at the range's end; the next play restarts from the beginning through
    // SetPlaying.
    if (FPositionMinutes >= FRangeMinutes)
        FPlay->stop();
    SyncControls();
    Remake();
}

void TNetworkView::SyncControls() {
    TNetworkRibbon::TState state;
    state.Loaded = FShown && FData;
    state.Playing = Playing();
    state.RangeMinutes = FRangeMinutes;
    state.PositionMinutes = FPositionMinutes;
    state.WindowOn = FWindowOn;
    state.WindowHours = FWindowHours;
    state.Density = FChoice.Density;
    FRibbon->Show(state);
}

void TNetworkView::Remake() {
    if (!FShown || !FData)
        return;
    // The window is recomputed from the position on each remake and is absent while the window is
    // off.
    FChoice.Window.reset();
    if (FWindowOn) {
        const qint64 end = FRangeStart + qint64(FPositionMinutes) * 60;
        // Ends at the slider's minute and spans FWindowHours back; e.g. position 120 with 6 hours
        // gives [start + 7200 - 21600, start + 7200].
        FChoice.Window = TLayerFilter::TWindow{end - qint64(FWindowHours) * 3600, end};
    }
    FLayers = MakeNetworkLayers(*FData, FChoice, FStyle);
    FTiles.Offer({FLayers.Bearings, FLayers.Density});
    // The view's tiles start on the render threads while the state travels to the page.
    FTiles.RenderAhead(FLayers.Bearings, FPage.View());
    FTiles.RenderAhead(FLayers.Density, FPage.View());
    SendState();
    emit StatusTextChanged(NetworkSummaryText(*FData, FLayers, FChoice));
    emit LayersChanged();
}

QByteArray TNetworkView::StateJson() const {
    // While the view is off, the state of empty layers is sent.
    return NetworkStateJson(FShown ? FLayers : TNetworkLayers{}, FChoice, LegendZoom());
}

// The density legend's scale runs over every intersection of the layer: it is computed on
// the render threads, and the state goes to the page once it is there. Only the latest
// state is sent: an answer that a later one overtook is dropped.
void TNetworkView::SendState() {
    // Stays -1 while the view is invalid, although the legend then uses zoom 8, so the first valid
    // zoom triggers a resend.
    FLegendZoom = FPage.View().Valid() ? FPage.View().TileZoom() : -1;
    // Each send takes a new ticket, and only the newest one may emit from the callback.
    const quint64 ticket = ++FStateTicket;
    const std::shared_ptr<const TDensityLayer> density = FShown ? FLayers.Density : nullptr;
    if (!density) {
        emit FPage.state(QString::fromUtf8(StateJson()));
        return;
    }
    // The scale at this zoom is computed on the render threads first, and the state built after it
    // reuses it.
    FTiles.RunOnRenderThreads([density, zoom = LegendZoom()] { density->Scale(zoom); },
                              [this, ticket] {
                                  if (ticket == FStateTicket)
                                      emit FPage.state(QString::fromUtf8(StateJson()));
                              });
}

int TNetworkView::LegendZoom() const {
    const TMapViewport& view = FPage.View();
    // Zoom 8 is used until the page reports a valid view.
    return view.Valid() ? view.TileZoom() : 8;
}

QString TNetworkView::Hit(const TCoordinate& at, int zoom) const {
    return FShown ? NetworkHitText(FLayers, at, zoom, HitTolerancePx) : QString();
}

bool TNetworkView::ExportPng(const QString& fileName, const TMapViewport& view) {
    // Nothing is exported without a bearings layer or a valid view.
    if (!FLayers.Bearings || !view.Valid())
        return false;
    emit StatusTextChanged(tr("Мережа: зберігаю %1…").arg(fileName));
    FExports->WritePng(fileName, FLayers, view);
    return true;
}

bool TNetworkView::ExportDensityGeoJson(const QString& fileName, const TMapViewport& view,
                                        double thresholdPerKm2) {
    if (!FData || !FShown || !view.Valid())
        return false;
    std::shared_ptr<const TDensityLayer> density = FLayers.Density;
    // Without a shown density layer, a layer is built from the intersections filtered by the
    // current choice, so export works with the density off.
    if (!density)
        density = std::make_shared<const TDensityLayer>(FData->Intersections,
                                                        NetworkFilter(*FData->Bearings, FChoice));
    emit StatusTextChanged(tr("Мережа: зберігаю %1…").arg(fileName));
    FExports->WriteDensityGeoJson(fileName, std::move(density), view, thresholdPerKm2);
    return true;
}

void TNetworkView::ExportPngExecute() {
    const QString fileName = QFileDialog::getSaveFileName(
        FRibbon->DialogParent(), tr("PNG мережі"), DocumentsFolder(), tr("Зображення PNG (*.png)"));
    if (!fileName.isEmpty() && !ExportPng(fileName, FPage.View()))
        ShowMessage(tr("Error while exporting the network:\rthe map has no view yet"));
}

void TNetworkView::ExportGeoJsonExecute() {
    const TMapViewport view = FPage.View();
    const double max =
        FLayers.Density && view.Valid() ? FLayers.Density->Scale(view.TileZoom()).MaxPerKm2 : 0;
    bool ok = false;
    const double threshold =
        QInputDialog::getDouble(FRibbon->DialogParent(), tr("GeoJSON щільності"),
                                tr("Поріг щільності, засічок на км²:"), max / 10, 0, 1e12, 4, &ok);
    if (!ok)
        return;
    const QString fileName =
        QFileDialog::getSaveFileName(FRibbon->DialogParent(), tr("GeoJSON щільності"),
                                     DocumentsFolder(), tr("GeoJSON (*.geojson)"));
    // A false result here also covers a view that is off or has no data, with the same message.
    if (!fileName.isEmpty() && !ExportDensityGeoJson(fileName, view, threshold))
        ShowMessage(tr("Error while exporting the network:\rthe map has no view yet"));
}
