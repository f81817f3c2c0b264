// The network view, an addition off at every start: the ribbon group "Мережа" shows on the
// map every bearing of the window's date range, not only the focused command's, as raster
// tiles drawn in C++ (TNetworkTiles), and on demand the density of their intersections
// with its legend. Nothing of the designed window changes while it is off.
//
// - "Показати мережу" loads the range (TNetworkLoader, off the window's thread; the status
//   bar says what it waits for, then how many bearings and intersections came) and shows
//   it; off hides it. The range and the line length (the window's bearing distance) are
//   those at the load: switching it off and on again loads anew.
// - Filters: stations and frequency bands (menus of check boxes), a time of day, and a
//   time window (a slider over the range and a width in hours) whose older bearings fade;
//   "Відтворити" replays the range, moving the window on by a step each tick.
// - A click on the map finds the nearest bearing line, else the densest cell, and answers
//   with its info box.
// - Export: the picture at the view's size as PNG, and the view's density cells above a
//   threshold as GeoJSON; both are made off the window's thread.
//
// - "Растр для великих виборок" (kept among the additions' choices by the window) turns on
//   the map's raster for a large selection of the focused command's bearings
//   (TMapOverlays); the view only holds the check.
//
// - Live: with the window's live mode on (SetLiveSource) and a loaded range that includes
//   today, each change the live service finds reads the bearings added since the load and
//   joins them to the picture (TNetworkLoader with a base), keeping every choice; the
//   status bar counts them. A failed read says so there and keeps the picture.
//
// Every choice makes new layers with a new key (the tiles' URLs change with it); the
// page is sent the state (TNetworkPage). The group's controls are TNetworkRibbon's; the
// view answers what they tell and shows its state in them.
#pragma once

#include "tiles/NetworkPicture.h"
#include "ui/forms/NetworkLoader.h"
#include "ui/forms/NetworkRibbon.h"
#include "ui/map/NetworkPage.h"
#include "ui/map/NetworkTiles.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QTimer;
class TWebMapView;
class TDbConnection;
class TLiveChanges;
class TNetworkExports;
class TRibbon;

class TNetworkView : public QObject {
    Q_OBJECT

public:
    // What the view reads of the window.
    struct TWindowLink {
        std::function<QDate()> DateBegin;
        std::function<QDate()> DateEnd;
        std::function<double()> LineLengthMetres;
    };
    static constexpr int PlayIntervalMs = 500;
    static constexpr double HitTolerancePx = 6;

    TNetworkView(TDbConnection& cnn, TWindowLink link, QObject* parent = nullptr);
    ~TNetworkView() override;

    // The group "Мережа" with its controls.
    void AddRibbonGroup(TRibbon& ribbon, QWidget* tab);
    // Sets the group's texts and the page's legend again in the language now chosen; the
    // window calls it on QEvent::LanguageChange.
    void RetranslateUi();
    // The live mode's change detection, whose changes bring the added bearings in.
    void SetLiveSource(TLiveChanges& changes);
    // Puts the page's end on the view's web channel; before the view's page has loaded.
    void AttachView(TWebMapView& view);

    void SetShown(bool on);
    bool Shown() const noexcept { return FShown; }
    bool Loading() const noexcept;
    // The data of the last load; null before one has come.
    const std::shared_ptr<const TNetworkData>& Data() const noexcept { return FData; }

    const TNetworkChoice& Choice() const noexcept { return FChoice; }
    void SetChoice(const TNetworkChoice& choice);
    const TNetworkLayers& Layers() const noexcept { return FLayers; }

    // The time window ends at the slider's place; the slider counts minutes from the first
    // bearing's hour.
    void SetTimeWindow(bool on);
    void SetTimePosition(int minutes);
    void SetWindowHours(int hours);
    // Plays (or pauses) the replay; one step of it.
    void SetPlaying(bool on);
    bool Playing() const noexcept;
    void StepReplay();

    TNetworkPage& Page() noexcept { return FPage; }
    TNetworkTiles& Tiles() noexcept { return FTiles; }
    TNetworkLoader* Loader() noexcept { return FLoader; }
    // The state the page is sent (signal state of Page()); with the density on, it is sent
    // once its legend's scale, computed on the render threads, is there.
    QByteArray StateJson() const;
    // The info box of what lies at the point: the nearest line, else the densest cell.
    QString Hit(const TCoordinate& at, int zoom) const;

    // Writes the picture of the page's view (or the given one) in the background; signal
    // Exported tells the end. False when there is nothing to export.
    bool ExportPng(const QString& fileName, const TMapViewport& view);
    bool ExportDensityGeoJson(const QString& fileName, const TMapViewport& view,
                              double thresholdPerKm2);

    // The group's controls.
    TNetworkRibbon& Ribbon() noexcept { return *FRibbon; }

signals:
    void StatusTextChanged(const QString& text);
    void LayersChanged();
    void Exported(const QString& fileName, const QString& error);

private:
    void Load();
    void Loaded(const std::shared_ptr<const TNetworkData>& data);
    void LiveChanged();
    void Added(const std::shared_ptr<const TNetworkData>& data, qint64 count);
    // Takes the data's stations and times in; the choice of stations keeps what it hid.
    void TakeData(const std::shared_ptr<const TNetworkData>& data);
    void Failed(const QString& message);
    void Remake();
    void SendState();
    // The zoom of the legend's scale: the page's view's, 8 before it reports one.
    int LegendZoom() const;
    void ConnectRibbon();
    // Shows the view's state in the group's controls.
    void SyncControls();
    void FillStationMenu();
    void ExportPngExecute();
    void ExportGeoJsonExecute();

    TDbConnection& FCnn;
    TWindowLink FLink;
    TNetworkTiles FTiles;
    TNetworkPage FPage;
    TNetworkLoader* FLoader;
    TNetworkExports* FExports;
    TNetworkRibbon* FRibbon;
    QTimer* FPlay;
    bool FShown = false;
    TNetworkLoadRequest FLoaded; // the request of the data shown (without its base)
    bool FAdding = false;        // a read of added bearings is under way
    bool FAddAgain = false;      // and a change came meanwhile
    std::shared_ptr<const TNetworkData> FData;
    TNetworkChoice FChoice;
    TNetworkLayers FLayers;
    TBearingStyle FStyle;
    bool FWindowOn = false;
    int FPositionMinutes = 0;
    int FWindowHours = 6;
    int FLegendZoom = -1;
    quint64 FStateTicket = 0; // of the latest state made to be sent
    qint64 FRangeStart = 0;   // seconds as TBearingSet::Time: the first bearing's hour
    int FRangeMinutes = 0;    // from FRangeStart past the last bearing
};
