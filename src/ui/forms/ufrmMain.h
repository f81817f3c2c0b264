// The main window: a ribbon with the date range, the refresh, the grouping toggles, the
// command query mode and the map controls; on the left, in one page, the commands of the
// date range, the bearings and the intersections of the focused command, each in a grid
// under its label with splitters between them; the map panel on the right; a status bar.
//
// Every component is a child object named as the window's design names it (tests and the
// properties store find them by name). The properties store "cxPropertiesStore1" reads
// the state file of the current directory while the window is constructed and writes it
// when the window is destroyed: the five check boxes, the two dates and five panel
// heights (TMainWindowState). The query mode and the bearing distance are not kept: every
// start begins without a mode and with 2000000 m.
//
// Showing the window runs FormShow: the refresh, the station markers (with "Показати МРПК"
// on), the operating area on the map, then the bearing distance is taken. The map panel
// holds the map `tmsMap` in its page view; what goes on it is TMapOverlays' work, and the
// commands, bearings and intersections are loaded by TCommandBrowser. Each operation
// reports its failure in a message box with its own label before the error's message, and
// the window goes on working.
//
// Additions, off until the operator turns them on (their choices are then kept in a file
// of their own, "lodvar-additions.ini"): the bearings' ribbon group turns on the fix
// estimate (its panel under the map lists the estimate and each bearing's residual, with a
// check box to leave a bearing out) with the bearing standard deviation it assumes, and the
// station colours on the map; the live mode (TLiveRefresh); the export of what the map shows
// (TMapExportDialogs); the offline map (TTileArchiveControl); the language of the texts
// ("Мова", TLanguageSwitch), which every text of the window follows at once; the network
// view (TNetworkView), whose check "Растр для великих виборок" draws a large selection of
// bearings as a raster (TMapOverlays).
#pragma once

#include "ui/forms/FixControls.h"

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QTableView;
class QLabel;
class QSplitter;
class QTabWidget;
class TCommandBrowser;
class TDMQueries;
class TDataRowSelection;
class TGrid;
class TGridRowSelection;
class TGridView;
class TLiveRefresh;
class TMainWindowState;
class TMapExportDialogs;
class TMapOverlays;
class TNetworkView;
class TNullableDateEdit;
class TNumberEdit;
class TPropertiesStore;
class TRadioGroup;
class TRibbon;
class TRibbonGroup;
class TTileArchiveControl;
class TWebMap;
class TWebMapView;
struct TGridCellDraw;
struct TMapSnapshot;

class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int InitialLodvarDistance = 2000000; // metres
    // The state file of the additions' choices, beside "cxPropertiesStore1".
    static inline const QString AdditionsStoreName = QStringLiteral("lodvar-additions.ini");

    explicit TfrmMain(TDMQueries& queries, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // What the map reads of the window: the selected rows of the two lower grids (their
    // views signal SelectionChanged) and the length of bearing lines.
    const TDataRowSelection& LodvarsSelection() const;
    const TDataRowSelection& IntersectionsSelection() const;
    double LodvarDistance() const noexcept; // metres
    void SetLodvarDistance(double metres);
    // The query mode last chosen (1, 2 or 3); 0 until the first choice.
    int CommandsQueryMode() const noexcept { return FCommandsQueryMode; }

    void FormShow();
    void actRefreshCommandsExecute();
    void QueryCommands(int mode);
    void LoadCommandLodvars(int commandId);
    void LoadCommandIntersections(int commandId);
    void rbgComandsQueryModePropertiesEditValueChanged();
    void tvCommandsFocusedRecordChanged();
    void tvCommandsCustomDrawCell(TGridCellDraw& cell) const;
    void cbGroupCommandsPropertiesEditValueChanged();
    void cbGroupLodvarsPropertiesEditValueChanged();
    void cbGroupIntersectionsPropertiesEditValueChanged();

    // Components, by their design names.
    TRibbon* dxRibbon1;
    QWidget* pnlPageControl;
    QTabWidget* pageCntrl;
    QWidget* pageInterception;
    QWidget* dxPanel1;          // the map panel
    TWebMap* tmsMap;            // what the map shows
    TWebMapView* tmsMapView;    // the map's page, in dxPanel1
    TMapOverlays* FMapOverlays; // the window's map operations and handlers
    QSplitter* splitMain;       // handle cxSplitter2: between the page and the map panel
    QWidget* pnlCommandsAndLodvars;
    QWidget* pnlCommands;
    QWidget* pnlLodvars;
    QWidget* pnlIntersections;
    QSplitter* splitPage;               // handle cxSplitter1: under pnlCommandsAndLodvars
    QSplitter* splitCommandsAndLodvars; // handle cxSplitter4: under pnlCommands
    QLabel* cxLabel1;
    QLabel* cxLabel2;
    QLabel* cxLabel3;
    TGrid* gridCommands;
    TGrid* gridLodvars;
    TGrid* gridInterceptions;
    TGridView* tvCommands;
    TGridView* tvLodvars;
    TGridView* tvIntersections;
    TNullableDateEdit* edDateBegin;
    TNullableDateEdit* edDateEnd;
    QCheckBox* cbGroupCommands;
    QCheckBox* cbGroupLodvars;
    QCheckBox* cbGroupIntersections;
    TRadioGroup* rbgComandsQueryMode;
    TNumberEdit* edLodvarDist;
    QCheckBox* cbShowUnits;
    QCheckBox* cbShowIntersectionInfo;
    QObject* alMain;
    QAction* actRefreshCommands;
    QAction* actCenterMap;
    TPropertiesStore* cxPropertiesStore1;

    // The fix estimate and the station colours.
    QCheckBox* cbFixEstimate;
    QDoubleSpinBox* edBearingSigma; // degrees
    QCheckBox* cbStationColors;
    QWidget* pnlFix;     // under the map, shown while the fix estimate is on
    QLabel* lblFixSigma; // the bearing standard deviation in use
    QLabel* lblFix;      // the estimate, or why there is none
    QTableView* tvFix;   // the bearings with their residuals
    // Live mode: the ribbon toggle "Автооновлення" (off by default, kept with the
    // additions' choices) and what it drives; the poll interval comes from the main
    // settings file. Its status text stands in the status bar's label lblLive.
    QCheckBox* cbLiveUpdate;
    TLiveRefresh* FLiveRefresh;
    QLabel* lblLive;
    // Export of what the map shows; each returns whether a file was written.
    TMapExportDialogs* FMapExport;
    TMapSnapshot MapSnapshot() const;
    bool ExportMap(const QString& fileName);
    bool SaveMapImage(const QString& fileName);
    // Offline map: "Офлайн-мапа"; OpenTileArchive shows an archive, ChooseTileArchive also
    // remembers it. Both open it in the background: the window goes on meanwhile.
    TTileArchiveControl* FTileArchive;
    QAction* actTileArchive;
    void OpenTileArchive(const QString& fileName);
    void ChooseTileArchive(const QString& fileName);
    // The network view: every bearing of the date range as raster layers (TNetworkView).
    TNetworkView* FNetworkView;

    // The additions' choices (fix estimate, deviation, station colours, live mode), kept
    // in AdditionsStoreName so that a reader of the design's file finds only its own.
    TPropertiesStore* FAdditionsStore;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Sets every text of the window in the current language.
    void RetranslateUi();
    TFixRibbonItems FixItems() const;
    TFixPanel FixPanel() const;
    void CreateRibbon();
    void CreatePage();
    void CreateStore();
    void CreateMap();
    void CreateFixPanel();
    void ConnectHandlers();
    void ConnectMap();
    void CreateLiveRefresh();
    void ShowStatusText(const QString& text);
    // The status bar's message says what the window waits for while an operation of the
    // operator blocks it; the message before comes back after. Pairs nest.
    void BeginWait(const QString& text);
    void EndWait();

    TDMQueries& dm;
    std::unique_ptr<TCommandBrowser> FCommandBrowser;
    std::unique_ptr<TGridRowSelection> FLodvarRows;
    std::unique_ptr<TGridRowSelection> FIntersectionRows;
    std::unique_ptr<TMainWindowState> FState;
    std::unique_ptr<TMainWindowState> FAdditions;
    TRibbonGroup* FGroupSettings;
    TRibbonGroup* FGroupCommands;
    TRibbonGroup* FGroupLodvars;
    TRibbonGroup* FGroupIntersections;
    TRibbonGroup* FGroupLanguage;
    QStringList FMessagesBeforeWaits;
    int FCommandsQueryMode = 0;
};
