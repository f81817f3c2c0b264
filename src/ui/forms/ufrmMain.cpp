/*
 * Builds the main window and wires its parts together: the constructor creates the ribbon, the
 * page of three grids, the status bar, the map with its overlays and fix panel, the two properties
 * stores and the live refresh, in an order where each step uses widgets made by an earlier one.
 * Only then are both stores restored, the splitter heights set from the restored state and the
 * handlers connected, so restored values do not fire handlers. The destructor writes both stores
 * back. Most handlers pass the work on to TCommandBrowser, TMapOverlays, TTileArchiveControl or
 * TMapExportDialogs. A non-spontaneous show event runs FormShow.
 */
#include "ui/forms/ufrmMain.h"

#include "config/SettingsFiles.h"
#include "data/uDMQueries.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "ui/forms/CommandBrowser.h"
#include "ui/forms/FixControls.h"
#include "ui/forms/GridBinding.h"
#include "ui/forms/Guarded.h"
#include "ui/forms/LiveRefresh.h"
#include "ui/forms/MainWindowColumns.h"
#include "ui/forms/MainWindowState.h"
#include "ui/forms/MapExportDialogs.h"
#include "ui/forms/NetworkView.h"
#include "ui/forms/ServerStatus.h"
#include "ui/forms/TileArchiveControl.h"
#include "ui/forms/uPropertiesStore.h"
#include "ui/grid/Grid.h"
#include "ui/map/MapOverlays.h"
#include "ui/map/WebMap.h"
#include "ui/map/WebMapView.h"
#include "ui/ribbon/LanguageSwitch.h"
#include "ui/ribbon/Ribbon.h"
#include "ui/ribbon/RibbonEdits.h"
#include "ui/ribbon/RibbonIcons.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <initializer_list>

namespace {

// Handle width of every splitter made by Splitter below.
constexpr int SplitterWidth = 8;              // pixels
// Starting width of the page side of splitMain; the map panel is given MaxPanelHeight as the
// second entry.
constexpr int DesignPageWidth = 635;          // pixels
// Design height that FState uses for pnlCommandsAndLodvars, the upper pane of splitPage.
constexpr int DesignCommandsAndLodvars = 368; // pixels
// Design height that FState uses for pnlCommands, the upper pane of splitCommandsAndLodvars.
constexpr int DesignCommands = 160;           // pixels
// Taken from TMainWindowState so the second entry of every setSizes call here matches the state's
// own limit.
constexpr int MaxPanelHeight = TMainWindowState::MaxPanelHeight;

// Set on the window and on every panel label. A pixel size is used rather than a point size, so
// the text is 12 pixels high whatever the screen's points-to-pixels ratio.
QFont DesignFont() {
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(12);
    return font;
}

// A panel: the label in its colour above the grid.
QWidget* LabelledPanel(const char* name, QLabel* label, const QColor& colour, TGrid* grid) {
    // The layout has no margins and 2 pixels of spacing. The grid gets stretch 1, so all height
    // beyond the label's goes to the grid. Adding the label and the grid to the layout reparents
    // both to the panel.
    auto* panel = new QWidget;
    panel->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    label->setFont(DesignFont());
    QPalette palette = label->palette();
    // The colour goes through the WindowText role, the role a QLabel paints its text with.
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    layout->addWidget(label);
    layout->addWidget(grid, 1);
    return panel;
}

// A named panel holding its widgets one above the other, with a margin (pixels) around.
QWidget* Holder(const char* name, int margin, std::initializer_list<QWidget*> children) {
    // An empty list gives an empty layout. dxPanel1 is made this way and filled later through
    // layout() in CreateMap and CreateFixPanel.
    auto* holder = new QWidget;
    holder->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margin, margin, margin, margin);
    for (QWidget* child : children)
        layout->addWidget(child);
    return holder;
}

// Children cannot be collapsed, so neither pane can be dragged to zero size.
QSplitter* Splitter(Qt::Orientation orientation, const char* name, const char* handleName,
                    QWidget* first, QWidget* second) {
    auto* splitter = new QSplitter(orientation);
    splitter->setObjectName(QString::fromLatin1(name));
    splitter->setHandleWidth(SplitterWidth);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(first);
    splitter->addWidget(second);
    // The first panel keeps its size; the second takes what the window gains or loses.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // Handle 0 sits before the first widget and is never shown, so handle 1 is the visible one
    // between the two panes; it takes the design name given.
    splitter->handle(1)->setObjectName(QString::fromLatin1(handleName));
    return splitter;
}

} // namespace

// The order matters. CreatePage needs the date edits from CreateRibbon. CreateMap needs
// FNetworkView, the row selections and dxPanel1. CreateFixPanel needs tmsMapView and FMapOverlays.
// CreateStore needs every check box. CreateLiveRefresh needs the stores and FGroupSettings. The
// height is 786 plus the ribbon's height, which makes room for the ribbon above the design's
// client area.
TfrmMain::TfrmMain(TDMQueries& queries, QWidget* parent) : QMainWindow(parent), dm(queries) {
    setObjectName(QStringLiteral("frmMain"));
    setFont(DesignFont());
    resize(1229, 786 + TRibbon::DesignHeight);
    CreateRibbon();
    CreatePage();
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    // The server indicator reads dm.cnn and stays at the right end of the status bar, apart from
    // temporary messages.
    statusBar()->addPermanentWidget(new TServerStatus(*dm.cnn, statusBar()));
    CreateMap();
    CreateFixPanel();
    CreateStore();
    CreateLiveRefresh();
    RetranslateUi();
    // The stored state comes back before anything runs; no handler sees it arrive, so a
    // grouping toggle that comes back unchecked leaves its group-by box shown. The
    // additions' toggles take effect as their handlers are connected.
    cxPropertiesStore1->RestoreFrom(cxPropertiesStore1->FileName());
    FAdditionsStore->RestoreFrom(FAdditionsStore->FileName());
    // The heights read here are the ones just restored, so this must follow RestoreFrom.
    splitPage->setSizes({FState->PanelHeight(pnlCommandsAndLodvars), MaxPanelHeight});
    splitCommandsAndLodvars->setSizes({FState->PanelHeight(pnlCommands), MaxPanelHeight});
    // Handlers are connected after the restore, so restored check states and dates reach them only
    // through later changes or through FormShow.
    ConnectHandlers();
    ConnectMap();
    ConnectFix(FixItems(), FixPanel(), *FMapOverlays);
}

// Each store is written on its own. An Exception from one is shown and does not keep the other
// from being written; other exception types are not caught here.
TfrmMain::~TfrmMain() {
    for (const TPropertiesStore* store : {cxPropertiesStore1, FAdditionsStore}) {
        try {
            store->StoreTo(store->FileName());
        } catch (const Exception& e) {
            ShowMessage(e.Message());
        }
    }
}

// Bundles the fix controls for RetranslateFix and ConnectFix. The fields are filled only after
// CreateRibbon has run.
TFixRibbonItems TfrmMain::FixItems() const {
    return {cbFixEstimate, edBearingSigma, cbStationColors};
}

// The fields are filled only after CreateFixPanel has run, so this is valid only from that point
// on.
TFixPanel TfrmMain::FixPanel() const {
    return {pnlFix, lblFixSigma, lblFix, tvFix};
}

// Runs from the constructor and on every LanguageChange. The ribbon items, labels and tabs are
// created with empty texts, so every visible text comes from here. FNetworkView and the fix
// controls translate their own parts.
void TfrmMain::RetranslateUi() {
    setWindowTitle(tr("Lodvar"));
    actRefreshCommands->setText(tr("Оновити"));
    actCenterMap->setText(tr("Центрувати мапу"));
    dxRibbon1->setTabText(0, tr("Команди-Пеленги-Засічки"));
    FGroupSettings->SetCaption(tr("Налаштування"));
    TRibbonGroup::SetItemCaption(*edDateBegin, tr("Початкова дата"));
    TRibbonGroup::SetItemCaption(*edDateEnd, tr("Кінцева дата"));
    // A check box in the ribbon may be too narrow for its text, so the tooltip repeats the
    // caption.
    const auto setCheckBox = [](QCheckBox* box, const QString& caption) {
        box->setText(caption);
        box->setToolTip(caption);
    };
    setCheckBox(cbGroupCommands, tr("Групування команд"));
    setCheckBox(cbGroupLodvars, tr("Групування пеленгів"));
    setCheckBox(cbGroupIntersections, tr("Групування засічок"));
    FGroupCommands->SetCaption(tr("Команди"));
    rbgComandsQueryMode->SetItemCaption(1, tr("Всі команди"));
    rbgComandsQueryMode->SetItemCaption(2, tr("Команди із пеленгами"));
    rbgComandsQueryMode->SetItemCaption(3, tr("Команди без пеленгів"));
    FGroupLodvars->SetCaption(tr("Пеленги"));
    TRibbonGroup::SetItemCaption(*edLodvarDist, tr("Відстань пеленга"));
    FGroupIntersections->SetCaption(tr("Засічки"));
    setCheckBox(cbShowUnits, tr("Показати МРПК"));
    setCheckBox(cbShowIntersectionInfo, tr("Інфо маркерів"));
    FGroupLanguage->SetCaption(tr("Мова"));
    setCheckBox(cbLiveUpdate, tr("Автооновлення"));
    FNetworkView->RetranslateUi();
    RetranslateFix(FixItems(), FixPanel(), *FMapOverlays);

    pageCntrl->setTabText(0, tr("Команди-Пеленги-Засічки"));
    cxLabel1->setText(tr("Команди:"));
    cxLabel2->setText(tr("Пеленги:"));
    cxLabel3->setText(tr("Засічки:"));
    tvCommands->SetEmptyText(tr("<Немає даних>"));
    RetranslateColumns(*tvCommands, CommandColumns());
    RetranslateColumns(*tvLodvars, LodvarColumns());
    RetranslateColumns(*tvIntersections, IntersectionColumns());
}

// The base handler runs first for every event; only a language change goes further.
void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // Dates and calendars follow the language: the window takes the new default locale.
    setLocale(QLocale());
    RetranslateUi();
}

// The actions are parented to alMain, a bare QObject used as an action holder. tmsMap is created
// here, ahead of CreateMap, because TTileArchiveControl needs it.
void TfrmMain::CreateRibbon() {
    alMain = new QObject(this);
    alMain->setObjectName(QStringLiteral("alMain"));
    actRefreshCommands = new QAction(ExchangeArrowsIcon(), QString(), alMain);
    actRefreshCommands->setObjectName(QStringLiteral("actRefreshCommands"));
    actCenterMap = new QAction(MapIcon(), QString(), alMain);
    actCenterMap->setObjectName(QStringLiteral("actCenterMap"));
    tmsMap = new TWebMap(this);
    tmsMap->setObjectName(QStringLiteral("tmsMap"));

    dxRibbon1 = new TRibbon(this);
    dxRibbon1->setObjectName(QStringLiteral("dxRibbon1"));
    QWidget* tab = dxRibbon1->AddTab(QString());
    // Every check box starts checked. That value stays until a restored state changes it.
    const auto checkBox = [](const char* name) {
        auto* box = new QCheckBox;
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(true);
        return box;
    };

    TRibbonGroup* settings = FGroupSettings = dxRibbon1->AddGroup(tab, QString());
    edDateBegin = new TNullableDateEdit;
    edDateBegin->setObjectName(QStringLiteral("edDateBegin"));
    edDateEnd = new TNullableDateEdit;
    edDateEnd->setObjectName(QStringLiteral("edDateEnd"));
    settings->AddCaptionedItem(QString(), edDateBegin);
    settings->AddCaptionedItem(QString(), edDateEnd);
    settings->AddLargeButton(actRefreshCommands);
    settings->AddSeparator();
    cbGroupCommands = checkBox("cbGroupCommands");
    cbGroupLodvars = checkBox("cbGroupLodvars");
    cbGroupIntersections = checkBox("cbGroupIntersections");
    for (QCheckBox* box : {cbGroupCommands, cbGroupLodvars, cbGroupIntersections})
        settings->AddItem(box);

    FGroupCommands = dxRibbon1->AddGroup(tab, QString());
    rbgComandsQueryMode = new TRadioGroup;
    rbgComandsQueryMode->setObjectName(QStringLiteral("rbgComandsQueryMode"));
    // The radio items carry the query modes 1 to 3, the values CommandsQueryMode reports.
    for (const int mode : {1, 2, 3})
        rbgComandsQueryMode->AddItem(QString(), mode);
    FGroupCommands->AddItem(rbgComandsQueryMode);

    TRibbonGroup* lodvars = FGroupLodvars = dxRibbon1->AddGroup(tab, QString());
    edLodvarDist = new TNumberEdit;
    edLodvarDist->setObjectName(QStringLiteral("edLodvarDist"));
    // Not kept in any store, so the distance is 2000000 m at every start.
    edLodvarDist->setValue(InitialLodvarDistance);
    lodvars->AddCaptionedItem(QString(), edLodvarDist);

    TRibbonGroup* intersections = FGroupIntersections = dxRibbon1->AddGroup(tab, QString());
    cbShowUnits = checkBox("cbShowUnits");
    cbShowIntersectionInfo = checkBox("cbShowIntersectionInfo");
    intersections->AddItem(cbShowUnits);
    intersections->AddItem(cbShowIntersectionInfo);
    intersections->AddSeparator();
    intersections->AddLargeButton(actCenterMap);

    // The fix-estimate items go into the bearings group; the returned pointers are kept for
    // FixItems.
    const TFixRibbonItems fix = AddFixRibbonItems(*lodvars);
    cbFixEstimate = fix.Estimate;
    edBearingSigma = fix.Sigma;
    cbStationColors = fix.StationColors;
    FTileArchive = new TTileArchiveControl(*this, *tmsMap, alMain);
    actTileArchive = FTileArchive->Action();
    FTileArchive->AddRibbonGroup(*dxRibbon1, tab);
    // The lambdas read the edits each time they are called, so the network view always gets the
    // current dates and distance, not the ones set at construction.
    FNetworkView =
        new TNetworkView(*dm.cnn,
                         {[this] { return edDateBegin->EditValue().toDateTime().date(); },
                          [this] { return edDateEnd->EditValue().toDateTime().date(); },
                          [this] { return double(edLodvarDist->value()); }},
                         this);
    FNetworkView->AddRibbonGroup(*dxRibbon1, tab);
    // tmsMapView does not exist yet at this point, since CreateMap makes it later. The lambda
    // dereferences it only when called.
    FMapExport = new TMapExportDialogs(
        *this, [this] { return MapSnapshot(); }, [this]() -> QWidget& { return *tmsMapView; },
        alMain);
    FMapExport->AddRibbonGroup(*dxRibbon1, tab);
    FGroupLanguage = dxRibbon1->AddGroup(tab, QString());
    // The language switch works with the main settings file of the session settings folder.
    FGroupLanguage->AddItem(
        new TLanguageSwitch(MainSettingsFileName(SessionSettingsFolder()), FGroupLanguage));
    // The ribbon takes the menu bar's place above the central widget.
    setMenuWidget(dxRibbon1);
}

void TfrmMain::CreatePage() {
    gridCommands =
        new TGrid(QStringLiteral("gridCommands"), QStringLiteral("tvCommands"), CommandColumns());
    gridLodvars =
        new TGrid(QStringLiteral("gridLodvars"), QStringLiteral("tvLodvars"), LodvarColumns());
    gridInterceptions = new TGrid(QStringLiteral("gridInterceptions"),
                                  QStringLiteral("tvIntersections"), IntersectionColumns());
    tvCommands = &gridCommands->View();
    tvLodvars = &gridLodvars->View();
    tvIntersections = &gridInterceptions->View();
    // These row selections are what LodvarsSelection and IntersectionsSelection give to the map
    // and to exports.
    FLodvarRows = std::make_unique<TGridRowSelection>(*tvLodvars);
    FIntersectionRows = std::make_unique<TGridRowSelection>(*tvIntersections);
    // Holds references to the date edits and the views, so CreateRibbon must already have run. The
    // first lambda tells the browser whether the page of grids is the current tab. The other two
    // route its waits to the status bar through BeginWait and EndWait.
    FCommandBrowser = std::make_unique<TCommandBrowser>(
        dm, TCommandBrowser::TControls{
                *edDateBegin, *edDateEnd, *tvCommands, *tvLodvars, *tvIntersections,
                [this] { return pageCntrl->currentWidget() == pageInterception; },
                [this](const QString& text) { BeginWait(text); }, [this] { EndWait(); }});

    // Each view shows one of the data module's sources: commands, bearings of the focused command,
    // intersections.
    BindDataSource(*tvCommands, *dm.srcCommands);
    gridCommands->SetFindPanelEnabled(true);
    tvCommands->SetRowSizing(true);
    BindDataSource(*tvLodvars, *dm.srcLodvarsByCommand);
    tvLodvars->SetMultiSelect(true);
    tvLodvars->SetIncrementalSearch(true);
    gridLodvars->SetSelectionMarks(true);
    BindDataSource(*tvIntersections, *dm.srcIntersections);
    tvIntersections->SetMultiSelect(true);
    gridInterceptions->SetFindPanelEnabled(true);

    cxLabel1 = new QLabel;
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    cxLabel2 = new QLabel;
    cxLabel2->setObjectName(QStringLiteral("cxLabel2"));
    cxLabel3 = new QLabel;
    cxLabel3->setObjectName(QStringLiteral("cxLabel3"));
    pnlCommands = LabelledPanel("pnlCommands", cxLabel1, QColor(255, 0, 0), gridCommands);
    pnlLodvars = LabelledPanel("pnlLodvars", cxLabel2, QColor(0, 0, 255), gridLodvars);
    pnlIntersections =
        LabelledPanel("pnlIntersections", cxLabel3, QColor(128, 128, 0), gridInterceptions);

    // Commands over bearings, wrapped in pnlCommandsAndLodvars, form the upper pane of splitPage,
    // above intersections. The upper panes keep their size, matching the two panels FState keeps
    // with design heights.
    splitCommandsAndLodvars =
        Splitter(Qt::Vertical, "splitCommandsAndLodvars", "cxSplitter4", pnlCommands, pnlLodvars);
    pnlCommandsAndLodvars = Holder("pnlCommandsAndLodvars", 0, {splitCommandsAndLodvars});
    splitPage =
        Splitter(Qt::Vertical, "splitPage", "cxSplitter1", pnlCommandsAndLodvars, pnlIntersections);

    pageInterception = Holder("pageInterception", 2, {splitPage});
    pageCntrl = new QTabWidget;
    pageCntrl->setObjectName(QStringLiteral("pageCntrl"));
    pageCntrl->addTab(pageInterception, QString());
    pnlPageControl = Holder("pnlPageControl", 0, {pageCntrl});

    // Still empty here.
    dxPanel1 = Holder("dxPanel1", 0, {}); // the map and its panels come in CreateMap
    splitMain = Splitter(Qt::Horizontal, "splitMain", "cxSplitter2", pnlPageControl, dxPanel1);
    splitMain->setSizes({DesignPageWidth, MaxPanelHeight});
    setCentralWidget(splitMain);
}

void TfrmMain::CreateMap() {
    // The map page fills dxPanel1 first; the fix panel is added to the same layout afterwards.
    tmsMapView = new TWebMapView(*tmsMap, TWebMapView::SiteTileUrlTemplate(), dxPanel1);
    tmsMapView->setObjectName(QStringLiteral("tmsMapView"));
    dxPanel1->layout()->addWidget(tmsMapView);
    FNetworkView->AttachView(*tmsMapView);
    connect(FNetworkView, &TNetworkView::StatusTextChanged, this, &TfrmMain::ShowStatusText);
    // The two lambdas read the check boxes each time, so the overlays follow their current state.
    FMapOverlays = new TMapOverlays(
        *tmsMap, *dm.qUnits, LodvarsSelection(), IntersectionsSelection(),
        [this] { return cbShowUnits->isChecked(); },
        [this] { return cbShowIntersectionInfo->isChecked(); }, this);
    // The station colours are kept in a file of the session settings folder.
    FMapOverlays->StationColorSource().KeepIn(SessionSettingsFolder() +
                                              QLatin1String(TStationColors::FileName));
    // The map page can reach the selection raster under the name lodvarSelection.
    tmsMapView->OfferToPage(QStringLiteral("lodvarSelection"),
                            FMapOverlays->SelectionRaster().Page());
}

void TfrmMain::CreateFixPanel() {
    // The cast holds because dxPanel1 was made by Holder, which always gives it a QVBoxLayout.
    const TFixPanel fix = AddFixPanel(*static_cast<QVBoxLayout*>(dxPanel1->layout()), tmsMapView,
                                      FMapOverlays->FixModel());
    pnlFix = fix.Panel;
    lblFixSigma = fix.Sigma;
    lblFix = fix.Summary;
    tvFix = fix.Table;
}

// FState keeps the design's twelve properties: five check boxes, two dates and five panel heights.
// Rest panels take the remaining height; sized panels have a design height to fall back to.
// Nothing is read until the constructor calls RestoreFrom.
void TfrmMain::CreateStore() {
    cxPropertiesStore1 = new TPropertiesStore(QStringLiteral("cxPropertiesStore1"), this);
    FState = std::make_unique<TMainWindowState>(*cxPropertiesStore1);
    for (QCheckBox* box : {cbGroupCommands, cbGroupIntersections, cbGroupLodvars,
                           cbShowIntersectionInfo, cbShowUnits})
        FState->AddCheckBox(box);
    for (TNullableDateEdit* edit : {edDateBegin, edDateEnd})
        FState->AddDateEdit(edit);
    FState->AddRestPanel(gridCommands);
    FState->AddSizedPanel(pnlCommands, DesignCommands);
    FState->AddSizedPanel(pnlCommandsAndLodvars, DesignCommandsAndLodvars);
    FState->AddRestPanel(pnlIntersections);
    FState->AddRestPanel(pnlLodvars);

    // The additions' choices, in a file of their own: the design's store keeps exactly its
    // twelve properties.
    FAdditionsStore = new TPropertiesStore(AdditionsStoreName, this);
    FAdditions = std::make_unique<TMainWindowState>(*FAdditionsStore);
    FAdditions->AddCheckBox(cbFixEstimate);
    FAdditions->AddNumberEdit(edBearingSigma);
    FAdditions->AddCheckBox(cbStationColors);
    FAdditions->AddCheckBox(FNetworkView->Ribbon().cbNetworkRasterLarge);
}

// Live mode: its toggle, its state-file entry and its refresh, apart from the designed
// parts of the window (with the toggle off nothing of it runs).
void TfrmMain::CreateLiveRefresh() {
    cbLiveUpdate = new QCheckBox;
    cbLiveUpdate->setObjectName(QStringLiteral("cbLiveUpdate"));
    // Beside "Оновити", in the settings group of the one tab.
    FGroupSettings->AddItem(cbLiveUpdate);

    FLiveRefresh = new TLiveRefresh(dm, *tvCommands, *tvLodvars, *tvIntersections, this);
    FLiveRefresh->setObjectName(QStringLiteral("FLiveRefresh"));
    // The poll interval is read once, when the window is built.
    const TIniFile ini(MainSettingsFileName(SessionSettingsFolder()));
    FLiveRefresh->SetIntervalSeconds(ReadKey(ini, MainSettings::LiveInterval));
    // The commands view gets its decoration in ConnectHandlers, together with its command
    // colouring.
    for (TGridView* view : {tvLodvars, tvIntersections})
        view->SetCustomDrawCell(
            [this, view](TGridCellDraw& cell) { FLiveRefresh->DecorateCell(*view, cell); });
    connect(cbLiveUpdate, &QCheckBox::toggled, FLiveRefresh, &TLiveRefresh::SetEnabled);
    FNetworkView->SetLiveSource(FLiveRefresh->Changes());
    // A label of its own: the operator's waits come and go in the temporary message.
    lblLive = new QLabel(statusBar());
    lblLive->setObjectName(QStringLiteral("lblLive"));
    lblLive->hide();
    statusBar()->addPermanentWidget(lblLive);
    // The label is hidden whenever the text is empty, so it takes no room in the status bar while
    // live mode has nothing to say.
    connect(FLiveRefresh, &TLiveRefresh::StatusTextChanged, lblLive, [this](const QString& text) {
        lblLive->setText(text);
        lblLive->setVisible(!text.isEmpty());
    });
    // Kept and written in the additions' file.
    FAdditions->AddCheckBox(cbLiveUpdate);
    // Read, never written: the design's state file held it in an earlier version.
    FState->AddCheckBox(cbLiveUpdate, TMainWindowState::ReadOnly);
}

// Connects the ribbon and the commands grid to this window's handlers. The constructor calls it
// only after the stores are restored.
void TfrmMain::ConnectHandlers() {
    connect(actRefreshCommands, &QAction::triggered, this, &TfrmMain::actRefreshCommandsExecute);
    connect(rbgComandsQueryMode, &TRadioGroup::EditValueChanged, this,
            &TfrmMain::rbgComandsQueryModePropertiesEditValueChanged);
    connect(tvCommands, &TGridView::FocusedRecordChanged, this,
            &TfrmMain::tvCommandsFocusedRecordChanged);
    tvCommands->SetCustomDrawCell([this](TGridCellDraw& cell) {
        tvCommandsCustomDrawCell(cell);
        // The one drawer of the commands view does both jobs: the command colouring first, then
        // the live decoration.
        FLiveRefresh->DecorateCell(*tvCommands, cell);
    });
    connect(cbGroupCommands, &QCheckBox::toggled, this,
            &TfrmMain::cbGroupCommandsPropertiesEditValueChanged);
    connect(cbGroupLodvars, &QCheckBox::toggled, this,
            &TfrmMain::cbGroupLodvarsPropertiesEditValueChanged);
    connect(cbGroupIntersections, &QCheckBox::toggled, this,
            &TfrmMain::cbGroupIntersectionsPropertiesEditValueChanged);
}

// Each connection uses map as its context object, so Qt drops it when the overlays are destroyed.
void TfrmMain::ConnectMap() {
    TMapOverlays* map = FMapOverlays;
    connect(tvLodvars, &TGridView::SelectionChanged, map,
            Guarded([map] { map->tvLodvarsSelectionChanged(); }));
    connect(tvIntersections, &TGridView::SelectionChanged, map,
            Guarded([map] { map->tvIntersectionsSelectionChanged(); }));
    connect(cbShowUnits, &QCheckBox::toggled, map,
            Guarded([map] { map->cbShowUnitsPropertiesEditValueChanged(); }));
    connect(cbShowIntersectionInfo, &QCheckBox::toggled, map,
            Guarded([map] { map->cbShowIntersectionInfoPropertiesEditValueChanged(); }));
    // The edit signals whole metres; SetLodvarDistance takes a double.
    connect(edLodvarDist, &TNumberEdit::valueChanged, this,
            [this](int metres) { SetLodvarDistance(metres); });
    connect(actCenterMap, &QAction::triggered, map, Guarded([map] { map->actCenterMapExecute(); }));
    connect(FMapOverlays, &TMapOverlays::StatusTextChanged, this, &TfrmMain::ShowStatusText);
    QCheckBox* raster = FNetworkView->Ribbon().cbNetworkRasterLarge;
    connect(raster, &QCheckBox::toggled, map,
            Guarded([map, raster] { map->SetRasterForLargeSelections(raster->isChecked()); }));
    // The store was restored before this connection existed, so the restored state is applied here
    // by hand.
    map->SetRasterForLargeSelections(raster->isChecked()); // as the additions' store left it
}

// Pushes the current message so that EndWait can bring it back. For example, with message A shown,
// BeginWait("x") pushes A and BeginWait("y") pushes x. The first EndWait then shows x and the
// second shows A.
void TfrmMain::BeginWait(const QString& text) {
    FMessagesBeforeWaits << statusBar()->currentMessage();
    statusBar()->showMessage(text);
    // Painted now: the window's thread blocks right after.
    statusBar()->repaint();
}

void TfrmMain::EndWait() {
    // With nothing pushed, the message is cleared.
    ShowStatusText(FMessagesBeforeWaits.isEmpty() ? QString() : FMessagesBeforeWaits.takeLast());
}

// Empty text clears the temporary message instead of showing an empty one.
void TfrmMain::ShowStatusText(const QString& text) {
    if (text.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(text);
}

double TfrmMain::LodvarDistance() const noexcept {
    return FMapOverlays->LodvarDistance();
}

void TfrmMain::SetLodvarDistance(double metres) {
    FMapOverlays->edLodvarDistPropertiesEditValueChanged(metres);
}

// Valid only after CreatePage has made FLodvarRows; CreateMap is the first caller.
const TDataRowSelection& TfrmMain::LodvarsSelection() const {
    return *FLodvarRows;
}

const TDataRowSelection& TfrmMain::IntersectionsSelection() const {
    return *FIntersectionRows;
}

// Combines the map, its overlays and both lower grids with their selected rows, for the export
// dialogs.
TMapSnapshot TfrmMain::MapSnapshot() const {
    return TakeMapSnapshot(*tmsMap, *FMapOverlays, ExportGridOf(*tvLodvars, *FLodvarRows),
                           ExportGridOf(*tvIntersections, *FIntersectionRows));
}

bool TfrmMain::ExportMap(const QString& fileName) {
    return FMapExport->ExportMap(fileName);
}

bool TfrmMain::SaveMapImage(const QString& fileName) {
    return FMapExport->SaveMapImage(fileName);
}

void TfrmMain::OpenTileArchive(const QString& fileName) {
    FTileArchive->OpenTileArchive(fileName);
}

void TfrmMain::ChooseTileArchive(const QString& fileName) {
    FTileArchive->ChooseTileArchive(fileName);
}

// Spontaneous show events, which come from the window system, do nothing here. Every show the
// application itself makes runs the state's WindowShown and then FormShow.
void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    FState->WindowShown();
    FormShow();
}

void TfrmMain::FormShow() {
    // 1. The commands of the restored dates, exactly as the ribbon button loads them.
    actRefreshCommands->trigger();
    // 2. The station markers (toggle on), the operating area, and the length of bearing
    //    lines from the edit (2000000 m at every start).
    FMapOverlays->FormShow(double(edLodvarDist->value()));
    // 3. Live mode, when the operator left it on.
    FLiveRefresh->SetEnabled(cbLiveUpdate->isChecked());
    // 4. The tile archive of the main settings file, if one is named.
    FTileArchive->OpenConfiguredTileArchive();
}

void TfrmMain::actRefreshCommandsExecute() {
    FCommandBrowser->Refresh();
}

void TfrmMain::QueryCommands(int mode) {
    FCommandBrowser->QueryCommands(mode);
}

void TfrmMain::rbgComandsQueryModePropertiesEditValueChanged() {
    // The mode is stored before querying, so CommandsQueryMode already reports it while the query
    // runs.
    FCommandsQueryMode = rbgComandsQueryMode->EditValue().toInt();
    QueryCommands(FCommandsQueryMode);
}

void TfrmMain::tvCommandsFocusedRecordChanged() {
    FCommandBrowser->FocusedCommandChanged();
}

void TfrmMain::LoadCommandLodvars(int commandId) {
    FCommandBrowser->LoadCommandLodvars(commandId);
}

void TfrmMain::LoadCommandIntersections(int commandId) {
    FCommandBrowser->LoadCommandIntersections(commandId);
}

// Cell colours are worked out against the window's current palette.
void TfrmMain::tvCommandsCustomDrawCell(TGridCellDraw& cell) const {
    FCommandBrowser->ColourCommandCell(cell, palette());
}

// Checked shows the view's group-by box; unchecked hides it. Restored states reach these handlers
// only through later toggles.
void TfrmMain::cbGroupCommandsPropertiesEditValueChanged() {
    tvCommands->SetGroupByBox(cbGroupCommands->isChecked());
}

void TfrmMain::cbGroupLodvarsPropertiesEditValueChanged() {
    tvLodvars->SetGroupByBox(cbGroupLodvars->isChecked());
}

void TfrmMain::cbGroupIntersectionsPropertiesEditValueChanged() {
    tvIntersections->SetGroupByBox(cbGroupIntersections->isChecked());
}
