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

namespace {

constexpr int SplitterWidth = 8;              // pixels
constexpr int DesignPageWidth = 635;          // pixels
constexpr int DesignCommandsAndLodvars = 368; // pixels
constexpr int DesignCommands = 160;           // pixels
constexpr int MaxPanelHeight = TMainWindowState::MaxPanelHeight;

QFont DesignFont() {
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(12);
    return font;
}

// A panel: the label in its colour above the grid.
QWidget* LabelledPanel(const char* name, QLabel* label, const QColor& colour, TGrid* grid) {
    auto* panel = new QWidget;
    panel->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    label->setFont(DesignFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    layout->addWidget(label);
    layout->addWidget(grid, 1);
    return panel;
}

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
    splitter->handle(1)->setObjectName(QString::fromLatin1(handleName));
    return splitter;
}

} // namespace

TfrmMain::TfrmMain(TDMQueries& queries, QWidget* parent) : QMainWindow(parent), dm(queries) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Lodvar"));
    setFont(DesignFont());
    resize(1229, 786 + TRibbon::DesignHeight);
    CreateRibbon();
    CreatePage();
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->addPermanentWidget(new TServerStatus(*dm.cnn, statusBar()));
    CreateMap();
    CreateFixPanel();
    CreateStore();
    CreateLiveRefresh();
    // The stored state comes back before anything runs; no handler sees it arrive, so a
    // grouping toggle that comes back unchecked leaves its group-by box shown.
    cxPropertiesStore1->RestoreFrom(cxPropertiesStore1->FileName());
    splitPage->setSizes({FState->PanelHeight(pnlCommandsAndLodvars), MaxPanelHeight});
    splitCommandsAndLodvars->setSizes({FState->PanelHeight(pnlCommands), MaxPanelHeight});
    ConnectHandlers();
    ConnectMap();
    ConnectFix({cbFixEstimate, edBearingSigma, cbStationColors}, {pnlFix, lblFix, tvFix},
               *FMapOverlays);
}

TfrmMain::~TfrmMain() {
    try {
        cxPropertiesStore1->StoreTo(cxPropertiesStore1->FileName());
    } catch (const Exception& e) {
        ShowMessage(e.Message());
    }
}

void TfrmMain::CreateRibbon() {
    alMain = new QObject(this);
    alMain->setObjectName(QStringLiteral("alMain"));
    actRefreshCommands = new QAction(ExchangeArrowsIcon(), QStringLiteral("Оновити"), alMain);
    actRefreshCommands->setObjectName(QStringLiteral("actRefreshCommands"));
    actCenterMap = new QAction(MapIcon(), QStringLiteral("Центрувати мапу"), alMain);
    actCenterMap->setObjectName(QStringLiteral("actCenterMap"));
    tmsMap = new TWebMap(this);
    tmsMap->setObjectName(QStringLiteral("tmsMap"));

    dxRibbon1 = new TRibbon(this);
    dxRibbon1->setObjectName(QStringLiteral("dxRibbon1"));
    QWidget* tab = dxRibbon1->AddTab(QStringLiteral("Команди-Пеленги-Засічки"));
    const auto checkBox = [](const char* name, const char* caption) {
        auto* box = new QCheckBox(QString::fromUtf8(caption));
        box->setObjectName(QString::fromLatin1(name));
        box->setToolTip(box->text());
        box->setChecked(true);
        return box;
    };

    TRibbonGroup* settings = dxRibbon1->AddGroup(tab, QStringLiteral("Налаштування"));
    edDateBegin = new TNullableDateEdit;
    edDateBegin->setObjectName(QStringLiteral("edDateBegin"));
    edDateEnd = new TNullableDateEdit;
    edDateEnd->setObjectName(QStringLiteral("edDateEnd"));
    settings->AddCaptionedItem(QStringLiteral("Початкова дата"), edDateBegin);
    settings->AddCaptionedItem(QStringLiteral("Кінцева дата"), edDateEnd);
    settings->AddLargeButton(actRefreshCommands);
    settings->AddSeparator();
    cbGroupCommands = checkBox("cbGroupCommands", "Групування команд");
    cbGroupLodvars = checkBox("cbGroupLodvars", "Групування пеленгів");
    cbGroupIntersections = checkBox("cbGroupIntersections", "Групування засічок");
    for (QCheckBox* box : {cbGroupCommands, cbGroupLodvars, cbGroupIntersections})
        settings->AddItem(box);

    TRibbonGroup* commands = dxRibbon1->AddGroup(tab, QStringLiteral("Команди"));
    rbgComandsQueryMode = new TRadioGroup;
    rbgComandsQueryMode->setObjectName(QStringLiteral("rbgComandsQueryMode"));
    rbgComandsQueryMode->AddItem(QStringLiteral("Всі команди"), 1);
    rbgComandsQueryMode->AddItem(QStringLiteral("Команди із пеленгами"), 2);
    rbgComandsQueryMode->AddItem(QStringLiteral("Команди без пеленгів"), 3);
    commands->AddItem(rbgComandsQueryMode);

    TRibbonGroup* lodvars = dxRibbon1->AddGroup(tab, QStringLiteral("Пеленги"));
    edLodvarDist = new TNumberEdit;
    edLodvarDist->setObjectName(QStringLiteral("edLodvarDist"));
    edLodvarDist->setValue(InitialLodvarDistance);
    lodvars->AddCaptionedItem(QStringLiteral("Відстань пеленга"), edLodvarDist);

    TRibbonGroup* intersections = dxRibbon1->AddGroup(tab, QStringLiteral("Засічки"));
    cbShowUnits = checkBox("cbShowUnits", "Показати МРПК");
    cbShowIntersectionInfo = checkBox("cbShowIntersectionInfo", "Інфо маркерів");
    intersections->AddItem(cbShowUnits);
    intersections->AddItem(cbShowIntersectionInfo);
    intersections->AddSeparator();
    intersections->AddLargeButton(actCenterMap);

    const TFixRibbonItems fix = AddFixRibbonItems(*lodvars);
    cbFixEstimate = fix.Estimate;
    edBearingSigma = fix.Sigma;
    cbStationColors = fix.StationColors;
    FTileArchive = new TTileArchiveControl(*this, *tmsMap, alMain);
    actTileArchive = FTileArchive->Action();
    FTileArchive->AddRibbonGroup(*dxRibbon1, tab);
    FNetworkView =
        new TNetworkView(*dm.cnn,
                         {[this] { return edDateBegin->EditValue().toDateTime().date(); },
                          [this] { return edDateEnd->EditValue().toDateTime().date(); },
                          [this] { return double(edLodvarDist->value()); }},
                         this);
    FNetworkView->AddRibbonGroup(*dxRibbon1, tab);
    FMapExport = new TMapExportDialogs(
        *this, [this] { return MapSnapshot(); }, [this]() -> QWidget& { return *tmsMapView; },
        alMain);
    FMapExport->AddRibbonGroup(*dxRibbon1, tab);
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
    FLodvarRows = std::make_unique<TGridRowSelection>(*tvLodvars);
    FIntersectionRows = std::make_unique<TGridRowSelection>(*tvIntersections);
    FCommandBrowser = std::make_unique<TCommandBrowser>(
        dm, TCommandBrowser::TControls{
                *edDateBegin, *edDateEnd, *tvCommands, *tvLodvars, *tvIntersections,
                [this] { return pageCntrl->currentWidget() == pageInterception; }});

    BindDataSource(*tvCommands, *dm.srcCommands);
    gridCommands->SetFindPanelEnabled(true);
    tvCommands->SetEmptyText(QStringLiteral("<Немає даних>"));
    tvCommands->SetRowSizing(true);
    BindDataSource(*tvLodvars, *dm.srcLodvarsByCommand);
    tvLodvars->SetMultiSelect(true);
    tvLodvars->SetIncrementalSearch(true);
    gridLodvars->SetSelectionMarks(true);
    BindDataSource(*tvIntersections, *dm.srcIntersections);
    tvIntersections->SetMultiSelect(true);
    gridInterceptions->SetFindPanelEnabled(true);

    cxLabel1 = new QLabel(QStringLiteral("Команди:"));
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    cxLabel2 = new QLabel(QStringLiteral("Пеленги:"));
    cxLabel2->setObjectName(QStringLiteral("cxLabel2"));
    cxLabel3 = new QLabel(QStringLiteral("Засічки:"));
    cxLabel3->setObjectName(QStringLiteral("cxLabel3"));
    pnlCommands = LabelledPanel("pnlCommands", cxLabel1, QColor(255, 0, 0), gridCommands);
    pnlLodvars = LabelledPanel("pnlLodvars", cxLabel2, QColor(0, 0, 255), gridLodvars);
    pnlIntersections =
        LabelledPanel("pnlIntersections", cxLabel3, QColor(128, 128, 0), gridInterceptions);

    splitCommandsAndLodvars =
        Splitter(Qt::Vertical, "splitCommandsAndLodvars", "cxSplitter4", pnlCommands, pnlLodvars);
    pnlCommandsAndLodvars = new QWidget;
    pnlCommandsAndLodvars->setObjectName(QStringLiteral("pnlCommandsAndLodvars"));
    auto* both = new QVBoxLayout(pnlCommandsAndLodvars);
    both->setContentsMargins(0, 0, 0, 0);
    both->addWidget(splitCommandsAndLodvars);
    splitPage =
        Splitter(Qt::Vertical, "splitPage", "cxSplitter1", pnlCommandsAndLodvars, pnlIntersections);

    pageInterception = new QWidget;
    pageInterception->setObjectName(QStringLiteral("pageInterception"));
    auto* page = new QVBoxLayout(pageInterception);
    page->setContentsMargins(2, 2, 2, 2);
    page->addWidget(splitPage);
    pageCntrl = new QTabWidget;
    pageCntrl->setObjectName(QStringLiteral("pageCntrl"));
    pageCntrl->addTab(pageInterception, QStringLiteral("Команди-Пеленги-Засічки"));
    pnlPageControl = new QWidget;
    pnlPageControl->setObjectName(QStringLiteral("pnlPageControl"));
    auto* pageControl = new QVBoxLayout(pnlPageControl);
    pageControl->setContentsMargins(0, 0, 0, 0);
    pageControl->addWidget(pageCntrl);

    dxPanel1 = new QWidget;
    dxPanel1->setObjectName(QStringLiteral("dxPanel1"));
    auto* map = new QVBoxLayout(dxPanel1);
    map->setContentsMargins(0, 0, 0, 0);
    splitMain = Splitter(Qt::Horizontal, "splitMain", "cxSplitter2", pnlPageControl, dxPanel1);
    splitMain->setSizes({DesignPageWidth, MaxPanelHeight});
    setCentralWidget(splitMain);
}

void TfrmMain::CreateMap() {
    tmsMapView = new TWebMapView(*tmsMap, TWebMapView::SiteTileUrlTemplate(), dxPanel1);
    tmsMapView->setObjectName(QStringLiteral("tmsMapView"));
    dxPanel1->layout()->addWidget(tmsMapView);
    FNetworkView->AttachView(*tmsMapView);
    connect(FNetworkView, &TNetworkView::StatusTextChanged, this, &TfrmMain::ShowStatusText);
    FMapOverlays = new TMapOverlays(
        *tmsMap, *dm.qUnits, LodvarsSelection(), IntersectionsSelection(),
        [this] { return cbShowUnits->isChecked(); },
        [this] { return cbShowIntersectionInfo->isChecked(); }, this);
}

void TfrmMain::CreateFixPanel() {
    const TFixPanel fix = AddFixPanel(*static_cast<QVBoxLayout*>(dxPanel1->layout()), tmsMapView,
                                      FMapOverlays->FixModel());
    pnlFix = fix.Panel;
    lblFix = fix.Summary;
    tvFix = fix.Table;
}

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
}

// Live mode: its toggle, its state-file entry and its refresh, apart from the designed
// parts of the window (with the toggle off nothing of it runs).
void TfrmMain::CreateLiveRefresh() {
    cbLiveUpdate = new QCheckBox(QStringLiteral("Автооновлення"));
    cbLiveUpdate->setObjectName(QStringLiteral("cbLiveUpdate"));
    cbLiveUpdate->setToolTip(cbLiveUpdate->text());
    // Beside "Оновити", in the settings group of the one tab.
    for (TRibbonGroup* group : dxRibbon1->widget(0)->findChildren<TRibbonGroup*>())
        if (group->Caption() == QStringLiteral("Налаштування"))
            group->AddItem(cbLiveUpdate);

    FLiveRefresh = new TLiveRefresh(dm, *tvCommands, *tvLodvars, *tvIntersections, this);
    FLiveRefresh->setObjectName(QStringLiteral("FLiveRefresh"));
    const TIniFile ini(MainSettingsFileName(SessionSettingsFolder()));
    FLiveRefresh->SetIntervalSeconds(ReadKey(ini, MainSettings::LiveInterval));
    for (TGridView* view : {tvLodvars, tvIntersections})
        view->SetCustomDrawCell(
            [this, view](TGridCellDraw& cell) { FLiveRefresh->DecorateCell(*view, cell); });
    connect(cbLiveUpdate, &QCheckBox::toggled, FLiveRefresh, &TLiveRefresh::SetEnabled);
    connect(FLiveRefresh, &TLiveRefresh::StatusTextChanged, this, &TfrmMain::ShowStatusText);
    // Kept only while on: a state file of a window without live mode reads as before.
    FState->AddCheckBox(cbLiveUpdate, true);
}

void TfrmMain::ConnectHandlers() {
    connect(actRefreshCommands, &QAction::triggered, this, &TfrmMain::actRefreshCommandsExecute);
    connect(rbgComandsQueryMode, &TRadioGroup::EditValueChanged, this,
            &TfrmMain::rbgComandsQueryModePropertiesEditValueChanged);
    connect(tvCommands, &TGridView::FocusedRecordChanged, this,
            &TfrmMain::tvCommandsFocusedRecordChanged);
    tvCommands->SetCustomDrawCell([this](TGridCellDraw& cell) {
        tvCommandsCustomDrawCell(cell);
        FLiveRefresh->DecorateCell(*tvCommands, cell);
    });
    connect(cbGroupCommands, &QCheckBox::toggled, this,
            &TfrmMain::cbGroupCommandsPropertiesEditValueChanged);
    connect(cbGroupLodvars, &QCheckBox::toggled, this,
            &TfrmMain::cbGroupLodvarsPropertiesEditValueChanged);
    connect(cbGroupIntersections, &QCheckBox::toggled, this,
            &TfrmMain::cbGroupIntersectionsPropertiesEditValueChanged);
}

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
    connect(edLodvarDist, &TNumberEdit::valueChanged, this,
            [this](int metres) { SetLodvarDistance(metres); });
    connect(actCenterMap, &QAction::triggered, map, Guarded([map] { map->actCenterMapExecute(); }));
    connect(FMapOverlays, &TMapOverlays::StatusTextChanged, this, &TfrmMain::ShowStatusText);
}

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

const TDataRowSelection& TfrmMain::LodvarsSelection() const {
    return *FLodvarRows;
}

const TDataRowSelection& TfrmMain::IntersectionsSelection() const {
    return *FIntersectionRows;
}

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

void TfrmMain::tvCommandsCustomDrawCell(TGridCellDraw& cell) const {
    FCommandBrowser->ColourCommandCell(cell, palette());
}

void TfrmMain::cbGroupCommandsPropertiesEditValueChanged() {
    tvCommands->SetGroupByBox(cbGroupCommands->isChecked());
}

void TfrmMain::cbGroupLodvarsPropertiesEditValueChanged() {
    tvLodvars->SetGroupByBox(cbGroupLodvars->isChecked());
}

void TfrmMain::cbGroupIntersectionsPropertiesEditValueChanged() {
    tvIntersections->SetGroupByBox(cbGroupIntersections->isChecked());
}
