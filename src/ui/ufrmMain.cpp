/*
 * Builds the main window in code: a ribbon of query, grouping, map and export controls above a
 * splitter. The splitter holds three data grids (commands, the chosen command's bearings,
 * intersections) beside a web map with a fix panel. The constructor's order matters: the grids
 * exist before the map overlays that read their selections, the overlays before the fix panel that
 * shows their model, and the store before its restore, after which the splitter sizes are applied.
 * Choosing a command reloads its details. The ribbon's toggles and edits reach TMapOverlays
 * through Guarded handlers. A requested show runs the initial load, and destruction saves the
 * store.
 */
#include "ui/ufrmMain.h"

#include "config/SettingsFiles.h"
#include "config/uUtils.h"
#include "data/uDMQueries.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "ui/LiveRefresh.h"
#include "ui/ServerStatus.h"
#include "ui/grid/Grid.h"
#include "ui/map/MapExport.h"
#include "ui/map/MapOverlays.h"
#include "ui/map/MapSnapshot.h"
#include "ui/map/MbTilesLayer.h"
#include "ui/map/WebMap.h"
#include "ui/map/WebMapView.h"
#include "ui/ribbon/Ribbon.h"
#include "ui/ribbon/RibbonEdits.h"
#include "ui/ribbon/RibbonIcons.h"
#include "ui/uPropertiesStore.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr int SplitterWidth = 8;              // pixels
constexpr int DesignPageWidth = 635;          // pixels
// These are the design heights of the commands-and-bearings pane and of the commands pane alone.
// They are used until a restored height replaces them.
constexpr int DesignCommandsAndLodvars = 368; // pixels
constexpr int DesignCommands = 160;           // pixels
constexpr int MaxPanelHeight = 20000;         // pixels; anything taller is no real layout
const QColor Green(0, 128, 0);

// A map handler may raise (a cell that is no number); its error box shows here, so no
// exception unwinds through the grids' and Qt's signal code.
template <class THandler>
auto Guarded(THandler handler) {
    // The returned lambda accepts and drops any signal arguments, so one wrapper fits
    // toggled(bool), valueChanged(double) and signals without arguments. Only Exception is caught.
    return [handler](auto&&...) {
        try {
            handler();
        } catch (const Exception& e) {
            ShowStandardError(e.Message());
        }
    };
}

// The defaults are a minimum width of 20, a width of 0 and centred text. Field names are read as
// Latin-1 and captions as UTF-8, since the captions hold Cyrillic text.
TGridColumn Col(const char* field, const char* caption, bool shown, int minWidth = 20,
                int width = 0, bool centred = true) {
    return {
        QString::fromLatin1(field), QString::fromUtf8(caption), shown, minWidth, width, centred};
}

// Each entry reads: field, caption, shown, minimum width, width.
std::vector<TGridColumn> CommandColumns() {
    return {
        Col("_id", "ID", true, 30, 30),          Col("_lodvar_cnt", "Пеленгів:", true, 60),
        Col("_id_arm", "АРМ ID", false, 60, 60), Col("_date", "Дата", true, 80),
        Col("_time", "Час", true, 60),           Col("_day_num", "№", true),
        Col("_arm_name", "АРМ", true, 100),      Col("_frequency", "Частота", true, 60),
        Col("_note", "Примітки", true, 150),     Col("_address", "", false),
        Col("_command_uuid", "", false, 100),    Col("_create_date", "Час створення", false, 80),
    };
}

std::vector<TGridColumn> LodvarColumns() {
    return {
        Col("id", "", false),
        Col("id_comset", "", false),
        Col("date", "Дата", true, 80),
        Col("time", "Час", true, 80),
        Col("arm_name", "АРМ", true, 100),
        Col("lodvar", "Пеленг", true),
        Col("note", "Приміткі", true),
        Col("lodvar_uuid", "", false, 20, 0, false),
        Col("interseption_uuid", "", false, 20, 0, false),
        Col("create_date", "", false, 20, 0, false),
        Col("intersections_cnt1", "Кількість З-к по П1", true),
        Col("intersections_cnt2", "Кількість З-к по П2", true),
        Col("unit_x_coord", "", false, 20, 0, false),
        Col("unit_y_coord", "", false, 20, 0, false),
    };
}

std::vector<TGridColumn> IntersectionColumns() {
    std::vector<TGridColumn> columns = {
        Col("i_x", "Широта", true),
        Col("i_y", "Довгота", true),
        Col("_arm1_name", "АРМ1", true),
        Col("_arm2_name", "АРМ2", true),
        Col("_lodvar1_note", "Прим.1", true),
        Col("_lodvar2_note", "Прим.2", true),
        Col("_create_date", "Дата створення", true, 90, 90),
        Col("_lodvar1", "Пеленег1", false, 20, 0, false),
        Col("_lodvar2", "Пеленег2", false, 20, 0, false),
    };
    // The remaining key and coordinate fields are all hidden, with the same defaults and no
    // caption.
    for (const char* field :
         {"_intersection_uuid", "_unit1_uuid", "_unit2_uuid", "_lodvar1_uuid", "_lodvar1_id",
          "_lodvar2_uuid", "_lodvar2_id", "_command_uuid", "_command_id", "_arm1_uuid", "_arm1_id",
          "_arm2_uuid", "_arm2_id", "_coords", "_u1_x", "_u1_y", "_u2_x", "_u2_y"})
        columns.push_back(Col(field, "", false, 20, 0, false));
    // The two unit names come last and are hidden, but unlike the key fields above they keep
    // captions.
    columns.push_back(Col("_unit1_name", "Комплекс1", false, 20, 0, false));
    columns.push_back(Col("_unit2_name", "Комплекс2", false, 20, 0, false));
    return columns;
}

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
    // A QLabel paints its text with the WindowText role, so only this label takes the colour.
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
    // Neither panel can be dragged down to nothing and so vanish behind a handle.
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(first);
    splitter->addWidget(second);
    // The first panel keeps its size; the second takes what the window gains or loses.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // handle(1) is the handle between the two widgets; QSplitter never shows handle(0).
    splitter->handle(1)->setObjectName(QString::fromLatin1(handleName));
    return splitter;
}

// The dates of the edit for a query parameter; an empty edit has none to give.
QDateTime DateTimeOf(const TNullableDateEdit& edit, const QString& caption) {
    const QVariant value = edit.EditValue();
    // An empty edit stops the query with a message that names the field, instead of sending a
    // parameter without a date.
    if (!value.isValid())
        throw EConvertError(QStringLiteral("\"%1\" is empty: enter a date").arg(caption));
    return value.toDateTime();
}

QString NothingToExport() {
    return QStringLiteral("Nothing to export: the map shows no stations, bearings or "
                          "intersections.");
}

} // namespace

TfrmMain::TfrmMain(TDMQueries& queries, QWidget* parent)
    : QMainWindow(parent), dm(queries), FCommandsHeight(DesignCommands),
      FCommandsAndLodvarsHeight(DesignCommandsAndLodvars) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Lodvar"));
    setFont(DesignFont());
    // The ribbon's fixed height is added to the designed client height, so the area below the
    // ribbon keeps its designed size.
    resize(1229, 786 + TRibbon::DesignHeight);
    // The order of these calls matters. CreatePage builds dxPanel1, which CreateMap fills.
    // CreateMap makes the overlays whose fix model CreateFixPanel shows. CreateStore must come
    // before CreateLiveRefresh, which adds its own entry to the store.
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
    // The sizes are applied after the restore, so the first pane asks for its stored height when
    // the file held one, and its design height otherwise.
    splitPage->setSizes({FCommandsAndLodvarsHeight, MaxPanelHeight});
    splitCommandsAndLodvars->setSizes({FCommandsHeight, MaxPanelHeight});

    connect(actRefreshCommands, &QAction::triggered, this, &TfrmMain::actRefreshCommandsExecute);
    connect(rbgComandsQueryMode, &TRadioGroup::EditValueChanged, this,
            &TfrmMain::rbgComandsQueryModePropertiesEditValueChanged);
    connect(tvCommands, &TGridView::FocusedRecordChanged, this,
            &TfrmMain::tvCommandsFocusedRecordChanged);
    // The window's colouring runs first and the live refresh's decoration second, so anything
    // DecorateCell sets wins over the green shading.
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

    // map is the context object of each connection, so Qt drops the connections if the overlays
    // are destroyed first. Guarded turns their exceptions into error boxes.
    TMapOverlays* map = FMapOverlays;
    connect(tvLodvars, &TGridView::SelectionChanged, map,
            Guarded([map] { map->tvLodvarsSelectionChanged(); }));
    connect(tvIntersections, &TGridView::SelectionChanged, map,
            Guarded([map] { map->tvIntersectionsSelectionChanged(); }));
    connect(cbShowUnits, &QCheckBox::toggled, map,
            Guarded([map] { map->cbShowUnitsPropertiesEditValueChanged(); }));
    connect(cbShowIntersectionInfo, &QCheckBox::toggled, map,
            Guarded([map] { map->cbShowIntersectionInfoPropertiesEditValueChanged(); }));
    // Each accepted change of the spin box reaches the overlays at once, widened from int metres
    // to double.
    connect(edLodvarDist, &TNumberEdit::valueChanged, this,
            [this](int metres) { SetLodvarDistance(metres); });
    connect(actCenterMap, &QAction::triggered, map, Guarded([map] { map->actCenterMapExecute(); }));
    // The overlays and the live refresh both write to the same status bar, so the latest message
    // wins and an empty text clears it.
    connect(FMapOverlays, &TMapOverlays::StatusTextChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(text);
    });
    ConnectFix();
}

void TfrmMain::CreateMap() {
    tmsMap = new TWebMap(this);
    tmsMap->setObjectName(QStringLiteral("tmsMap"));
    tmsMapView = new TWebMapView(*tmsMap, TWebMapView::SiteTileUrlTemplate(), dxPanel1);
    tmsMapView->setObjectName(QStringLiteral("tmsMapView"));
    dxPanel1->layout()->addWidget(tmsMapView);
    // The overlays get the two grid selections, plus callbacks that read the check boxes at each
    // call. They therefore always see the current state.
    FMapOverlays = new TMapOverlays(
        *tmsMap, *dm.qUnits, LodvarsSelection(), IntersectionsSelection(),
        [this] { return cbShowUnits->isChecked(); },
        [this] { return cbShowIntersectionInfo->isChecked(); }, this);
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
    // The current directory is the per-user folder, which holds the main settings file.
    const TIniFile ini(MainSettingsFileName(QDir::currentPath() + QLatin1Char('/')));
    // The interval is read once, when the window is built; a later change in the file takes effect
    // only at the next start.
    FLiveRefresh->SetIntervalSeconds(ReadKey(ini, MainSettings::LiveInterval));
    // The commands grid gets its own drawing in the constructor, which calls DecorateCell as well.
    // These two grids get only the decoration.
    for (TGridView* view : {tvLodvars, tvIntersections})
        view->SetCustomDrawCell(
            [this, view](TGridCellDraw& cell) { FLiveRefresh->DecorateCell(*view, cell); });
    // Toggling starts or stops live mode directly. A restored state arrives with signals blocked,
    // so FormShow applies it.
    connect(cbLiveUpdate, &QCheckBox::toggled, FLiveRefresh, &TLiveRefresh::SetEnabled);
    connect(FLiveRefresh, &TLiveRefresh::StatusTextChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(text);
    });

    // Kept only while on: a state file of a window without live mode reads as before.
    cxPropertiesStore1->Add(
        cbLiveUpdate, QStringLiteral("EditValue"),
        [this] { return cbLiveUpdate->isChecked() ? QStringLiteral("\"True\"") : QString(); },
        [this](const QString& text) {
            // Any text other than True or False, ignoring case, reports failure and leaves the box
            // as it is. Signals are blocked, so live mode does not start before FormShow.
            const bool on = text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
            if (!on && text.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0)
                return false;
            const QSignalBlocker quiet(cbLiveUpdate);
            cbLiveUpdate->setChecked(on);
            return true;
        });
}

double TfrmMain::LodvarDistance() const noexcept {
    return FMapOverlays->LodvarDistance();
}

void TfrmMain::SetLodvarDistance(double metres) {
    // The spin box's int reaches here widened to double, and the overlays own the distance itself.
    FMapOverlays->edLodvarDistPropertiesEditValueChanged(metres);
}

TfrmMain::~TfrmMain() {
    try {
        // Save failures are shown in a message box instead of thrown, since an exception must not
        // escape a destructor.
        cxPropertiesStore1->StoreTo(cxPropertiesStore1->FileName());
    } catch (const Exception& e) {
        ShowMessage(e.Message());
    }
}

void TfrmMain::CreateRibbon() {
    // A plain QObject owns the actions, so they are deleted along with the window.
    alMain = new QObject(this);
    alMain->setObjectName(QStringLiteral("alMain"));
    actRefreshCommands = new QAction(ExchangeArrowsIcon(), QStringLiteral("Оновити"), alMain);
    actRefreshCommands->setObjectName(QStringLiteral("actRefreshCommands"));
    actCenterMap = new QAction(MapIcon(), QStringLiteral("Центрувати мапу"), alMain);
    actCenterMap->setObjectName(QStringLiteral("actCenterMap"));

    dxRibbon1 = new TRibbon(this);
    dxRibbon1->setObjectName(QStringLiteral("dxRibbon1"));
    QWidget* tab = dxRibbon1->AddTab(QStringLiteral("Команди-Пеленги-Засічки"));
    // Every check box built here starts checked. The restore may uncheck it later without emitting
    // toggled.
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
    // Both date edits start empty. Only the restore fills them, and while one is empty a refresh
    // reports which date is missing.
    settings->AddCaptionedItem(QStringLiteral("Початкова дата"), edDateBegin);
    settings->AddCaptionedItem(QStringLiteral("Кінцева дата"), edDateEnd);
    // The two captioned items fill rows 0 and 1 of column 0. The large button then opens column 1,
    // and the separator goes in column 2.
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
    // Values 1 to 3 are what QueryCommands passes as CommandsQueryMode. The group is not kept in
    // the store, so every start shows no mode chosen.
    rbgComandsQueryMode->AddItem(QStringLiteral("Всі команди"), 1);
    rbgComandsQueryMode->AddItem(QStringLiteral("Команди із пеленгами"), 2);
    rbgComandsQueryMode->AddItem(QStringLiteral("Команди без пеленгів"), 3);
    commands->AddItem(rbgComandsQueryMode);

    TRibbonGroup* lodvars = dxRibbon1->AddGroup(tab, QStringLiteral("Пеленги"));
    edLodvarDist = new TNumberEdit;
    edLodvarDist->setObjectName(QStringLiteral("edLodvarDist"));
    // The value is set before valueChanged is connected, so it reaches the overlays only when
    // FormShow passes it on.
    edLodvarDist->setValue(InitialLodvarDistance);
    lodvars->AddCaptionedItem(QStringLiteral("Відстань пеленга"), edLodvarDist);

    TRibbonGroup* intersections = dxRibbon1->AddGroup(tab, QStringLiteral("Засічки"));
    cbShowUnits = checkBox("cbShowUnits", "Показати МРПК");
    cbShowIntersectionInfo = checkBox("cbShowIntersectionInfo", "Інфо маркерів");
    intersections->AddItem(cbShowUnits);
    intersections->AddItem(cbShowIntersectionInfo);
    intersections->AddSeparator();
    // The two boxes fill rows 0 and 1 of column 0, the separator takes column 1, and the button
    // takes column 2.
    intersections->AddLargeButton(actCenterMap);

    // These calls run in the order the groups appear, left to right: the fix items join the
    // bearings group, and the Мапа and Експорт groups follow Засічки.
    AddFixRibbonItems(*lodvars);
    AddMapRibbonItems(tab);
    AddExportRibbonItems(tab);
    // The ribbon goes in the menu bar's place, above the central widget.
    setMenuWidget(dxRibbon1);
}

// They act on the bearings, so they stand in the bearings' group, behind a separator.
void TfrmMain::AddFixRibbonItems(TRibbonGroup& fix) {
    // edLodvarDist holds row 0 of column 0. The separator moves on to column 1, so the three fix
    // items fill rows 0 to 2 of column 2.
    fix.AddSeparator();
    cbFixEstimate = new QCheckBox(QStringLiteral("Оцінка місця"));
    cbFixEstimate->setObjectName(QStringLiteral("cbFixEstimate"));
    cbFixEstimate->setToolTip(
        QStringLiteral("Найімовірніше місце джерела за всіма вибраними пеленгами, з еліпсом 95 %"));
    edBearingSigma = new QDoubleSpinBox;
    edBearingSigma->setObjectName(QStringLiteral("edBearingSigma"));
    // The range 0.1 to 30 degrees, with one decimal, keeps a sigma of zero from being entered.
    edBearingSigma->setRange(0.1, 30);
    edBearingSigma->setDecimals(1);
    edBearingSigma->setSingleStep(0.5);
    edBearingSigma->setSuffix(QStringLiteral("°"));
    edBearingSigma->setValue(TFixModel::DefaultSigmaDegrees);
    cbStationColors = new QCheckBox(QStringLiteral("Кольори станцій"));
    cbStationColors->setObjectName(QStringLiteral("cbStationColors"));
    cbStationColors->setToolTip(cbStationColors->text());
    fix.AddItem(cbFixEstimate);
    fix.AddCaptionedItem(QStringLiteral("СКВ пеленга"), edBearingSigma);
    fix.AddItem(cbStationColors);
}

void TfrmMain::CreateFixPanel() {
    pnlFix = new QWidget;
    pnlFix->setObjectName(QStringLiteral("pnlFix"));
    auto* layout = new QVBoxLayout(pnlFix);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    lblFix = new QLabel;
    lblFix->setObjectName(QStringLiteral("lblFix"));
    lblFix->setWordWrap(true);
    lblFix->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tvFix = new QTableView;
    tvFix->setObjectName(QStringLiteral("tvFix"));
    // FMapOverlays must already exist here, which is why CreateMap runs before this.
    tvFix->setModel(&FMapOverlays->FixModel());
    tvFix->verticalHeader()->hide();
    tvFix->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tvFix->horizontalHeader()->setStretchLastSection(true);
    tvFix->setSelectionMode(QAbstractItemView::NoSelection);
    // Each row is the font's height plus 6 px of padding.
    tvFix->verticalHeader()->setDefaultSectionSize(tvFix->fontMetrics().height() + 6);
    layout->addWidget(lblFix);
    layout->addWidget(tvFix);
    // A strip under the map: the map keeps every pixel the panel does not need.
    pnlFix->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    pnlFix->setMaximumHeight(180);
    // The panel stays hidden until the fix estimate is toggled on in ConnectFix.
    pnlFix->setVisible(false);
    auto* mapLayout = static_cast<QVBoxLayout*>(dxPanel1->layout());
    mapLayout->addWidget(pnlFix);
    // The map view gets stretch 1 and the panel 0, so every pixel above the panel's 180 px cap
    // goes to the map.
    mapLayout->setStretchFactor(tmsMapView, 1);
}

void TfrmMain::ConnectFix() {
    TMapOverlays* map = FMapOverlays;
    // The panel's visibility and the overlays' fix computation follow the same box, so the panel
    // shows only while a fix is being computed.
    connect(cbFixEstimate, &QCheckBox::toggled, map, Guarded([this, map] {
                pnlFix->setVisible(cbFixEstimate->isChecked());
                map->SetFixEnabled(cbFixEstimate->isChecked());
            }));
    connect(edBearingSigma, &QDoubleSpinBox::valueChanged, map,
            Guarded([this, map] { map->SetBearingSigma(edBearingSigma->value()); }));
    connect(cbStationColors, &QCheckBox::toggled, map,
            Guarded([this, map] { map->SetStationColorsEnabled(cbStationColors->isChecked()); }));
    // The summary is read from the model whenever it resets or its data changes, so the label
    // always describes the table below it.
    const auto showSummary = [this] { lblFix->setText(FMapOverlays->FixModel().SummaryText()); };
    connect(&map->FixModel(), &QAbstractItemModel::modelReset, lblFix, showSummary);
    connect(&map->FixModel(), &QAbstractItemModel::dataChanged, lblFix, showSummary);
}

void TfrmMain::CreatePage() {
    gridCommands =
        new TGrid(QStringLiteral("gridCommands"), QStringLiteral("tvCommands"), CommandColumns());
    gridLodvars =
        new TGrid(QStringLiteral("gridLodvars"), QStringLiteral("tvLodvars"), LodvarColumns());
    gridInterceptions = new TGrid(QStringLiteral("gridInterceptions"),
                                  QStringLiteral("tvIntersections"), IntersectionColumns());
    // These are references to the views the grids own, kept as plain pointers for the handlers.
    tvCommands = &gridCommands->View();
    tvLodvars = &gridLodvars->View();
    tvIntersections = &gridInterceptions->View();

    tvCommands->SetDataSource(dm.srcCommands);
    gridCommands->SetFindPanelEnabled(true);
    tvCommands->SetEmptyText(QStringLiteral("<Немає даних>"));
    tvCommands->SetRowSizing(true);
    tvLodvars->SetDataSource(dm.srcLodvarsByCommand);
    // Several bearings can be selected at once, and the selection is what the overlays draw.
    tvLodvars->SetMultiSelect(true);
    tvLodvars->SetIncrementalSearch(true);
    gridLodvars->SetSelectionMarks(true);
    tvIntersections->SetDataSource(dm.srcIntersections);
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

    // Commands and bearings share an inner splitter. Its panel is the first pane of splitPage, and
    // the store keeps that panel's height.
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
    // The page pane has stretch 0, so window resizes go to the map pane.
    splitMain->setSizes({DesignPageWidth, MaxPanelHeight});
    setCentralWidget(splitMain);
}

// Before the first show the panels are not laid out yet, so the kept height is written back
// unchanged.
int TfrmMain::PanelHeight(const QWidget& panel, int designed) const {
    return FShown ? panel.height() : designed;
}

void TfrmMain::CreateStore() {
    cxPropertiesStore1 = new TPropertiesStore(QStringLiteral("cxPropertiesStore1"), this);
    TPropertiesStore& store = *cxPropertiesStore1;
    const QString editValue = QStringLiteral("EditValue");
    const QString height = QStringLiteral("Height");
    for (QCheckBox* box : {cbGroupCommands, cbGroupIntersections, cbGroupLodvars,
                           cbShowIntersectionInfo, cbShowUnits})
        store.Add(
            box, editValue,
            [box] {
                // The saved text is "True" or "False" inside the quotation marks.
                return box->isChecked() ? QStringLiteral("\"True\"") : QStringLiteral("\"False\"");
            },
            [box](const QString& text) {
                const bool on = text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
                if (!on && text.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0)
                    return false;
                // Signals are blocked, so a restored grouping toggle does not run its handler.
                const QSignalBlocker quiet(box);
                box->setChecked(on);
                return true;
            });
    for (TNullableDateEdit* edit : {edDateBegin, edDateEnd})
        store.Add(
            edit, editValue,
            [edit] {
                // An empty edit is saved as empty text. Otherwise the date and time are written to
                // the second.
                const QVariant value = edit->EditValue();
                return value.isValid()
                           ? value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                           : QString();
            },
            [edit](const QString& text) {
                // The restore accepts the saved format or ISO 8601. Empty or other text fails and
                // leaves the edit as it is.
                QDateTime value =
                    QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                if (!value.isValid())
                    value = QDateTime::fromString(text.trimmed(), Qt::ISODate);
                if (!value.isValid())
                    return false;
                const QSignalBlocker quiet(edit);
                edit->SetEditValue(value);
                // A date at or before the empty mark empties the edit, and the restore reports
                // that as a failure.
                return !edit->IsEmpty();
            });
    // For example, "250" sets out to 250. "-1", "25000" or "abc" fail and leave out unchanged.
    const auto heightOf = [](const QString& text, int& out) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!ok || value < 0 || value > MaxPanelHeight)
            return false;
        out = value;
        return true;
    };
    // A panel that fills the rest of its parent follows the panels above it: its height
    // is kept in the file, but the layout decides it.
    const auto addRestPanel = [this, &store, &height, heightOf](QWidget* panel) {
        store.Add(
            panel, height,
            [this, panel] { return FShown ? QString::number(panel->height()) : QString(); },
            [heightOf](const QString& text) {
                int ignored = 0;
                return heightOf(text, ignored);
            });
    };
    addRestPanel(gridCommands);
    // The restore writes FCommandsHeight, which the constructor passes to setSizes. The save
    // reports the live height once the window has been shown.
    store.Add(
        pnlCommands, height,
        [this] { return QString::number(PanelHeight(*pnlCommands, FCommandsHeight)); },
        [this, heightOf](const QString& text) { return heightOf(text, FCommandsHeight); });
    store.Add(
        pnlCommandsAndLodvars, height,
        [this] {
            return QString::number(PanelHeight(*pnlCommandsAndLodvars, FCommandsAndLodvarsHeight));
        },
        [this, heightOf](const QString& text) {
            return heightOf(text, FCommandsAndLodvarsHeight);
        });
    addRestPanel(pnlIntersections);
    addRestPanel(pnlLodvars);
}

const TGridSelection& TfrmMain::LodvarsSelection() const {
    // The grid view itself is the selection that the overlays read.
    return *tvLodvars;
}

const TGridSelection& TfrmMain::IntersectionsSelection() const {
    return *tvIntersections;
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored.
    // Only a show the program requests runs FormShow.
    if (event->spontaneous())
        return;
    // FShown is set before FormShow, so heights saved from now on are the real laid-out ones.
    FShown = true;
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
    OpenConfiguredTileArchive();
}

void TfrmMain::SetDateParams() {
    TDbQuery& q = *dm.qCommands;
    // If the begin date is empty, DateTimeOf throws here and DateEnd is left as it was.
    q.ParamByName(QStringLiteral("DateBegin"))
        .AsDateTime(DateTimeOf(*edDateBegin, QStringLiteral("Початкова дата")));
    q.ParamByName(QStringLiteral("DateEnd"))
        .AsDateTime(DateTimeOf(*edDateEnd, QStringLiteral("Кінцева дата")));
}

void TfrmMain::actRefreshCommandsExecute() {
    // Every command-related query and every view is paused, so none of them redraws per row while
    // the commands reopen.
    TDbQuery* const queries[] = {dm.qCommands, dm.qIntersections, dm.qLodvars,
                                 dm.qLodvarsByCommand};
    TGridView* const views[] = {tvCommands, tvIntersections, tvLodvars};
    // The grids and the detail query hear of the reload once, when it is done.
    for (TDbQuery* q : queries)
        q->DisableControls();
    for (TGridView* view : views)
        view->BeginUpdate();
    try {
        // The reload happens only while the one page is current. Otherwise nothing reloads, but
        // the controls are still resumed.
        if (pageCntrl->currentWidget() == pageInterception) {
            dm.qCommands->Close();
            SetDateParams();
            dm.qCommands->Open();
        }
    } catch (const Exception& e) {
        // The error is shown here, so the code below always resumes the queries and views after a
        // failed Open or an empty date.
        ShowMessage(QStringLiteral("Error while fetching \"commands\":\r") + e.Message());
    }
    for (TDbQuery* q : queries)
        q->EnableControls();
    for (TGridView* view : views)
        view->EndUpdate();
}

void TfrmMain::QueryCommands(int mode) {
    // Unlike the refresh, this also sets the query mode, and it neither checks the page nor pauses
    // the grids.
    try {
        dm.qCommands->Close();
        SetDateParams();
        dm.qCommands->ParamByName(QStringLiteral("CommandsQueryMode")).AsInteger(mode);
        dm.qCommands->Open();
    } catch (const Exception& e) {
        ShowMessage(QStringLiteral("Error while fetching Commands:\r") + e.Message());
    }
}

void TfrmMain::rbgComandsQueryModePropertiesEditValueChanged() {
    // The signal fires only when a button becomes checked, so EditValue is valid here and holds 1,
    // 2 or 3.
    FCommandsQueryMode = rbgComandsQueryMode->EditValue().toInt();
    QueryCommands(FCommandsQueryMode);
}

void TfrmMain::tvCommandsFocusedRecordChanged() {
    // Intersections are closed first, so a command without bearings, or no command at all, leaves
    // that grid empty.
    dm.qIntersections->Close();
    const TDbQuery& q = *dm.qCommands;
    // A failed reload leaves the commands closed: then there is no command to load for.
    if (!q.Active() || q.RecNo() < 0)
        return;
    // Details are loaded only for a command that has bearings, intersections before bearings.
    if (q.FieldByName(QStringLiteral("_lodvar_cnt")).AsLargeInt() > 0) {
        const int id = q.FieldByName(QStringLiteral("_id")).AsInteger();
        LoadCommandIntersections(id);
        LoadCommandLodvars(id);
    }
}

// The one loader serves both detail queries. Each caller passes its own query and the prefix of
// its error text.
void TfrmMain::LoadCommandDetail(TDbQuery& query, int commandId, const QString& failure) {
    try {
        // As in the refresh, details load only while the one page is current.
        if (pageCntrl->currentWidget() == pageInterception) {
            query.Close();
            query.ParamByName(QStringLiteral("command_id")).AsInteger(commandId);
            query.Open();
        }
    } catch (const Exception& e) {
        ShowMessage(failure + e.Message());
    }
}

void TfrmMain::LoadCommandLodvars(int commandId) {
    LoadCommandDetail(*dm.qLodvarsByCommand, commandId,
                      QStringLiteral("Error while fetching Lodvars:\r"));
}

void TfrmMain::LoadCommandIntersections(int commandId) {
    LoadCommandDetail(*dm.qIntersections, commandId,
                      QStringLiteral("Error while fetching \"intersections\":\r"));
}

void TfrmMain::tvCommandsCustomDrawCell(TGridCellDraw& cell) const {
    const QVariant count = cell.Row.Value(QStringLiteral("_lodvar_cnt"));
    // A null count is an invalid variant and leaves the cell's colour alone.
    if (count.isValid() && count.toLongLong() > 0)
        cell.BrushColor = Green;
    // Selection is checked last, so a selected row shows the highlight instead of green.
    if (cell.Selected) {
        cell.BrushColor = palette().color(QPalette::Highlight);
        cell.FontColor = QColor(255, 255, 255);
    }
}

void TfrmMain::cbGroupCommandsPropertiesEditValueChanged() {
    // Each grouping box shows or hides the group-by box of its own grid.
    tvCommands->SetGroupByBox(cbGroupCommands->isChecked());
}

void TfrmMain::cbGroupLodvarsPropertiesEditValueChanged() {
    tvLodvars->SetGroupByBox(cbGroupLodvars->isChecked());
}

void TfrmMain::cbGroupIntersectionsPropertiesEditValueChanged() {
    tvIntersections->SetGroupByBox(cbGroupIntersections->isChecked());
}

void TfrmMain::AddExportRibbonItems(QWidget* tab) {
    actExport = new QAction(ExportIcon(), QStringLiteral("Експорт"), alMain);
    actExport->setObjectName(QStringLiteral("actExport"));
    actExport->setToolTip(QStringLiteral("Зберегти показане на мапі у файл GeoJSON, KML або CSV"));
    actSaveImage = new QAction(PictureIcon(), QStringLiteral("Зберегти зображення"), alMain);
    actSaveImage->setObjectName(QStringLiteral("actSaveImage"));
    actSaveImage->setToolTip(QStringLiteral("Зберегти мапу, як її видно, у файл PNG"));
    // The group follows Мапа, and its two large buttons take columns 0 and 1.
    TRibbonGroup* group = dxRibbon1->AddGroup(tab, QStringLiteral("Експорт"));
    group->AddLargeButton(actExport);
    group->AddLargeButton(actSaveImage);
    connect(actExport, &QAction::triggered, this, Guarded([this] { actExportExecute(); }));
    connect(actSaveImage, &QAction::triggered, this, Guarded([this] { actSaveImageExecute(); }));
}

TMapSnapshot TfrmMain::MapSnapshot() const {
    // Each grid goes in with the columns it currently shows, so the export carries what the
    // operator sees.
    return TakeMapSnapshot(*tmsMap, *FMapOverlays, {*tvLodvars, ShownColumns(*tvLodvars)},
                           {*tvIntersections, ShownColumns(*tvIntersections)});
}

bool TfrmMain::ExportMap(const QString& fileName) {
    try {
        const TMapSnapshot snapshot = MapSnapshot();
        // ExportMap checks for emptiness itself, so it can be called without the check in
        // actExportExecute.
        if (snapshot.IsEmpty()) {
            ShowMessage(NothingToExport());
            return false;
        }
        ExportMapSnapshot(snapshot, fileName);
        return true;
    } catch (const Exception& e) {
        ShowMessage(QStringLiteral("Error while exporting the map:\r") + e.Message());
        return false;
    }
}

bool TfrmMain::SaveMapImage(const QString& fileName) {
    try {
        SaveWidgetImage(*tmsMapView, fileName);
        return true;
    } catch (const Exception& e) {
        ShowMessage(QStringLiteral("Error while saving the map image:\r") + e.Message());
        return false;
    }
}

QString TfrmMain::AskSaveFileName(const QString& caption, const QString& suggested,
                                  const QString& filter) {
    // The folder is chosen once: Documents if it exists, else the home folder. After that each
    // save remembers its own folder for the rest of the run.
    if (FExportFolder.isEmpty()) {
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        FExportFolder = QDir(documents).exists() ? documents : QDir::homePath();
    }
    QString chosenFilter;
    QString fileName = QFileDialog::getSaveFileName(
        this, caption, QDir(FExportFolder).filePath(suggested), filter, &chosenFilter);
    // Empty means the operator cancelled the dialog.
    if (fileName.isEmpty())
        return {};
    // A bare name takes the suffix of the chosen file type.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += SuffixOfFilter(chosenFilter);
    FExportFolder = QFileInfo(fileName).absolutePath();
    return fileName;
}

void TfrmMain::actExportExecute() {
    // The empty check comes before the dialog, so the operator is not asked for a file name that
    // would go unused.
    if (MapSnapshot().IsEmpty()) {
        ShowMessage(NothingToExport());
        return;
    }
    // The timestamp runs to the second, so suggestions made in different seconds never clash.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString fileName =
        AskSaveFileName(QStringLiteral("Експорт"), QStringLiteral("lodvar-%1.geojson").arg(stamp),
                        ExportFileFilter());
    if (!fileName.isEmpty())
        ExportMap(fileName);
}

void TfrmMain::actSaveImageExecute() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString fileName =
        AskSaveFileName(QStringLiteral("Зберегти зображення"),
                        QStringLiteral("lodvar-%1.png").arg(stamp), QStringLiteral("PNG (*.png)"));
    if (!fileName.isEmpty())
        SaveMapImage(fileName);
}

void TfrmMain::AddMapRibbonItems(QWidget* tab) {
    actTileArchive = new QAction(MapLayersIcon(), QStringLiteral("Офлайн-мапа"), alMain);
    actTileArchive->setObjectName(QStringLiteral("actTileArchive"));
    actTileArchive->setToolTip(
        QStringLiteral("Відкрити архів тайлів MBTiles: детальна мапа без інтернету"));
    TRibbonGroup* group = dxRibbon1->AddGroup(tab, QStringLiteral("Мапа"));
    group->AddLargeButton(actTileArchive);
    connect(actTileArchive, &QAction::triggered, this,
            Guarded([this] { actTileArchiveExecute(); }));
}

void TfrmMain::OpenConfiguredTileArchive() {
    const TIniFile ini(MainSettingsFileName(QDir::currentPath() + QLatin1Char('/')));
    // Environment variables in the setting are expanded, and empty text means no archive is
    // configured.
    const QString fileName = ExpandEnvStr(ReadKey(ini, MainSettings::MbTiles)).trimmed();
    if (!fileName.isEmpty())
        OpenTileArchive(fileName);
}

bool TfrmMain::OpenTileArchive(const QString& fileName) {
    std::unique_ptr<TMbTilesLayer> layer;
    try {
        // The layer is built inside a unique_ptr, so a failed open leaves the current archive in
        // place.
        layer = std::make_unique<TMbTilesLayer>(std::make_unique<TMbTiles>(fileName));
    } catch (const Exception& e) {
        ShowMessage(QStringLiteral("Error while opening the tile archive:\r") + e.Message());
        return false;
    }
    // The page learns of a loss while it asks for a tile; the box waits for the event loop.
    connect(layer.get(), &TMbTilesLayer::Lost, this, &TfrmMain::TileArchiveLost,
            Qt::QueuedConnection);
    // The map switches to the new layer before the move below destroys the previous one.
    tmsMap->SetTileArchive(layer->MapLayer());
    FTileArchive = std::move(layer);
    return true;
}

bool TfrmMain::ChooseTileArchive(const QString& fileName) {
    // The path is made absolute and native before it is opened and stored, so it does not depend
    // on the current directory.
    const QString chosen = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    if (!OpenTileArchive(chosen))
        return false;
    try {
        // The archive stays open even when storing its path fails, so true is returned either way.
        if (chosen.size() > TIniFile::MaxValueLength)
            throw Exception(QStringLiteral("the archive's path is longer than %1 characters")
                                .arg(TIniFile::MaxValueLength));
        const TIniFile ini(MainSettingsFileName(QDir::currentPath() + QLatin1Char('/')));
        WriteKey(ini, MainSettings::MbTiles, chosen);
    } catch (const Exception& e) {
        ShowMessage(QStringLiteral("The tile archive is shown, but it cannot be remembered for "
                                   "the next start:\r") +
                    e.Message());
    }
    return true;
}

void TfrmMain::TileArchiveLost(const QString& fileName) {
    // A loss for a file other than the current archive's is ignored. Because the signal is queued,
    // it can arrive after another archive has replaced the one that reported it.
    if (!FTileArchive || FTileArchive->Archive().FileName() != fileName)
        return;
    // The map lets go of the layer before the layer itself is destroyed.
    tmsMap->SetTileArchive(std::nullopt);
    FTileArchive.reset();
    ShowMessage(QStringLiteral("The tile archive is no longer available:\r%1\rThe map goes on "
                               "without it.")
                    .arg(fileName));
}

void TfrmMain::actTileArchiveExecute() {
    QString folder =
        FTileArchive ? QFileInfo(FTileArchive->Archive().FileName()).absolutePath() : QString();
    // The dialog opens in the current archive's folder when that folder still exists, else in
    // Documents or the home folder.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        folder = QDir(documents).exists() ? documents : QDir::homePath();
    }
    const QString fileName =
        QFileDialog::getOpenFileName(this, QStringLiteral("Офлайн-мапа"), folder,
                                     QStringLiteral("MBTiles (*.mbtiles);;Усі файли (*)"));
    if (!fileName.isEmpty())
        ChooseTileArchive(fileName);
}
